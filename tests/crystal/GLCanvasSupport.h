#pragma once
// An offscreen OpenGL compatibility context with a framebuffer object, for
// the crystal geometry's OpenGL drawings: an orthographic view of x, y in
// -10 .. 10 looking down -z, optionally lit by one directional light. Make
// fails (and the tests skip) where the platform has no OpenGL.

#include <QImage>
#include <QRgb>
#include <memory>

class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLFramebufferObject;

// Makes sure a QGuiApplication exists (offscreen when no platform is chosen).
void EnsureCrystalGuiApplication();

class GLTestCanvas {
public:
  GLTestCanvas();
  ~GLTestCanvas();
  bool Make(int width, int height);
  // Clears to the colour and sets the view; lit adds the light.
  void Begin(bool lit, QRgb background = 0xffffffff);
  QImage Grab();
  // The pixel at the scene point (x, y).
  static QRgb At(const QImage& image, double x, double y);

private:
  std::unique_ptr<QOpenGLContext> mContext;
  std::unique_ptr<QOffscreenSurface> mSurface;
  std::unique_ptr<QOpenGLFramebufferObject> mFbo;
};

// Saves the image as crystal_<name>.png in $QUORIN_SCREENSHOT_DIR, when set.
void SaveCrystalScreenshot(const QImage& image, const char* name);
