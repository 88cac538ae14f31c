// The crystal drawn with OpenGL into a widget of the compatibility profile
// (skipped where no OpenGL context can be made; run under xvfb-run with
// QT_QPA_PLATFORM=xcb). With QUORIN_SCREENSHOT_DIR set, every frame is also
// saved there.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <memory>

#include "crystal/TCrystal.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

// An orthographic view of `pixelsPerAngstrom` with the crystal's own
// drawing; lit like the program's 3-D views unless `flat`.
class CrystalGLView : public QOpenGLWidget {
public:
  CrystalGLView(TCrystal* crystal, float pixelsPerAngstrom, bool flat)
      : mCrystal(crystal), mScale(pixelsPerAngstrom), mFlat(flat) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    resize(400, 400);
  }

protected:
  void paintGL() override {
    glClearColor(0.55f, 0.6f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double hw = width() / 2.0 / mScale, hh = height() / 2.0 / mScale;
    glOrtho(-hw, hw, -hh, hh, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    if (mFlat) {
      glDisable(GL_LIGHTING);
    } else {
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_NORMALIZE);
      glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      const GLfloat position[4] = {-0.4f, 0.6f, 1.0f, 0.0f};
      glLightfv(GL_LIGHT0, GL_POSITION, position);
    }
    mCrystal->DrawGL(this);
  }

private:
  TCrystal* mCrystal;
  float mScale;
  bool mFlat;
};

// Renders a frame; a null image when no OpenGL context could be made.
QImage RenderGL(TCrystal& crystal, const char* name, float pixelsPerAngstrom = 30.0f, bool flat = false) {
  // The offscreen platform has no OpenGL widgets.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return QImage();
  CrystalGLView view(&crystal, pixelsPerAngstrom, flat);
  view.show();
  QApplication::processEvents();
  if (!view.context() || !view.context()->isValid()) return QImage();
  QImage image = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty() && QDir().mkpath(folder)) image.save(folder + "/crystal-gl-" + name + ".png");
  return image;
}

std::unique_ptr<TCrystal> TiltedSilicon() {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  QRect display(0, 0, 400, 400);
  crystal->UpdateDisplayRect(display);
  TVector direction{1, 1, 0, 0};
  crystal->SetTransformationMatrix(direction);
  crystal->Rotate(xAxis, 20.0f);
  crystal->Rotate(yAxis, 15.0f);
  crystal->CreateUnitCellViewAtoms();
  crystal->UpdateViewAtoms();
  return crystal;
}

int CountDifferent(const QImage& image, QRgb background) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
  return n;
}

// Pixels in the colour of a bond between two silicon atoms: the cylinders
// are drawn in the atoms' colour, so count them by the shape instead: with
// bonds more of the frame is covered than with the same spheres alone.
TEST(CrystalGL, SiliconInTheThreeModelViews) {
  auto crystal = TiltedSilicon();
  crystal->mShowBonds = true;
  crystal->mModelView = 0;
  crystal->mAtomSizeFactor = 0.3f;
  QImage ballsAndSticks = RenderGL(*crystal, "silicon-ball-and-stick");
  if (ballsAndSticks.isNull()) GTEST_SKIP() << "no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  const QRgb background = ballsAndSticks.pixel(2, 2);
  EXPECT_GT(crystal->mBondList.GetNumberOfBonds(), 0);
  crystal->mShowBonds = false;
  QImage ballsOnly = RenderGL(*crystal, "silicon-balls-without-bonds");
  EXPECT_GT(CountDifferent(ballsAndSticks, background), CountDifferent(ballsOnly, background) + 500);

  crystal->mModelView = 1;
  QImage wireframe = RenderGL(*crystal, "silicon-wireframe");
  const int wires = CountDifferent(wireframe, background);
  EXPECT_GT(wires, 200);
  EXPECT_LT(wires, CountDifferent(ballsOnly, background));

  crystal->mModelView = 2;
  crystal->mAtomSizeFactor = 1.0f;
  QImage spaceFilling = RenderGL(*crystal, "silicon-space-filling");
  EXPECT_GT(CountDifferent(spaceFilling, background), CountDifferent(ballsAndSticks, background));
}

TEST(CrystalGL, PlaneOutlineAndOriginLabels) {
  auto crystal = TiltedSilicon();
  crystal->mAtomSizeFactor = 0.25f;
  crystal->mDrawUnitCellOutline = true;
  crystal->mDrawOrigin = true;
  crystal->mDrawZoneAxis = true;
  crystal->mShowPlane = true;
  crystal->mPlaneIndices = TVector{1, 1, 1, 0};
  crystal->mPlaneColor = TRGBColor{1.0f, 0.2f, 0.2f, 1.0f};
  crystal->mPlaneOpacity = 0.5f;
  crystal->CreatePlane();
  ASSERT_GE(crystal->mNumPlaneCorners, 3);
  RenderGL(*crystal, "silicon-111-plane-outline-origin-lit");
  QImage image = RenderGL(*crystal, "silicon-111-plane-outline-origin", 30.0f, true);
  if (image.isNull()) GTEST_SKIP() << "no OpenGL context";
  // Cyan outline, yellow axis marks and red labels are on the frame; the
  // translucent plane lets the background through, tinted red.
  bool cyan = false, yellow = false, tinted = false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, y));
      cyan |= c.red() < 110 && c.green() > 200 && c.blue() > 200;
      yellow |= c.red() > 150 && c.green() > 150 && c.blue() < 60;
      tinted |= c.red() > 150 && c.green() > 60 && c.green() < 140 && c.blue() > 60 && c.blue() < 140;
    }
  EXPECT_TRUE(cyan);
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(tinted);
}

// One white atom at the centre of its cell, drawn without lighting: 0.8 of
// white in state 0 and half of that when picked (state 1).
TEST(CrystalGL, APickedAtomAtHalfBrightnessAndTheDiffractionModeWithoutAtoms) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(6, 6, 6, 90, 90, 90, 1, false, {{"Cu", 0.5, 0.5, 0.5}}));
  QRect display(0, 0, 400, 400);
  crystal->UpdateDisplayRect(display);
  crystal->CreateUnitCellViewAtoms();
  crystal->UpdateViewAtoms();
  ASSERT_EQ(crystal->mNumScreenAtoms, 1);
  crystal->mScreenAtoms[0].atom.color = AtomColor{65535, 65535, 65535, 0, 1.0f};
  crystal->mDrawUnitCellOutline = false;
  QImage normal = RenderGL(*crystal, "atom-state-0", 30.0f, true);
  if (normal.isNull()) GTEST_SKIP() << "no OpenGL context";
  // 30 pixels per A in the projection: the view scale the frame recorded.
  EXPECT_NEAR(crystal->mGLValue, 30.0f, 1e-3);
  crystal->mScreenAtoms[0].drawingState = kDrawPicked;
  QImage picked = RenderGL(*crystal, "atom-state-1", 30.0f, true);
  const QColor n(normal.pixel(200, 200)), p(picked.pixel(200, 200));
  EXPECT_NEAR(n.red(), 204, 1);
  EXPECT_NEAR(p.red(), 102, 1);
  EXPECT_NEAR(p.green(), n.green() / 2.0, 1);

  // Display mode 1 (diffraction) draws no atoms and no cell.
  crystal->mScreenAtoms[0].drawingState = kDrawNormal;
  crystal->mLatticeView = 1;
  crystal->mDrawUnitCellOutline = true;
  QImage pattern = RenderGL(*crystal, "diffraction-mode-without-atoms", 30.0f, true);
  EXPECT_EQ(CountDifferent(pattern, pattern.pixel(2, 2)), 0);
}

}  // namespace
