#include "tests/crystal/GLCanvasSupport.h"

#include <GL/gl.h>

#include <QDir>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

void EnsureCrystalGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_crystal";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // kept to the end of the process
}

GLTestCanvas::GLTestCanvas() = default;

GLTestCanvas::~GLTestCanvas() {
  if (mContext && mSurface) mContext->makeCurrent(mSurface.get());
  mFbo.reset();
  if (mContext) mContext->doneCurrent();
}

bool GLTestCanvas::Make(int width, int height) {
  EnsureCrystalGuiApplication();
  QSurfaceFormat format;
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  mContext = std::make_unique<QOpenGLContext>();
  mContext->setFormat(format);
  if (!mContext->create()) return false;
  mSurface = std::make_unique<QOffscreenSurface>();
  mSurface->setFormat(mContext->format());
  mSurface->create();
  if (!mSurface->isValid() || !mContext->makeCurrent(mSurface.get())) return false;
  mFbo = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth);
  if (!mFbo->isValid() || !mFbo->bind()) return false;
  glViewport(0, 0, width, height);
  return true;
}

void GLTestCanvas::Begin(bool lit, QRgb background) {
  glClearColor(qRed(background) / 255.0f, qGreen(background) / 255.0f, qBlue(background) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-10, 10, -10, 10, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  if (lit) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat position[4] = {-0.5f, 0.7f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
  } else {
    glDisable(GL_LIGHTING);
  }
}

QImage GLTestCanvas::Grab() {
  glFinish();
  // The framebuffer's colours as drawn: blending leaves alpha below 1, which
  // a conversion from premultiplied colours would divide out.
  QImage image = mFbo->toImage();
  image.reinterpretAsFormat(QImage::Format_RGB32);
  return image;
}

QRgb GLTestCanvas::At(const QImage& image, double x, double y) {
  const int px = int((x + 10) / 20 * image.width());
  const int py = int((10 - y) / 20 * image.height());
  return image.pixel(px, py);
}

void SaveCrystalScreenshot(const QImage& image, const char* name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath(QString("crystal_%1.png").arg(name)));
}
