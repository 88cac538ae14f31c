// The iso-surface views and windows: the views' cell grid, modes, wheel,
// spin and blending without drawing; the thresholding window's titles, iso
// value, typed values, sampling step, complex ranges and log scale; the
// threshold view opened from the image window; and, where an OpenGL context
// can be made, the surfaces drawn, generated once, saved and printed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <QWheelEvent>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/ui/IsoSurfaceViews.h"
#include "display/view3d/ui/SaveScreen.h"
#include "display/view3d/ui/TImage3DSurfaceDisplayWindow.h"
#include "gui/QuorinGlobals.h"
#include "image/ImageWindowHooks.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// A volume of w x h x d whose voxels run from 0 to top along x (complex:
// real part the ramp minus an offset, imaginary part 1).
std::unique_ptr<TImage3D> Ramp(int w, int h, int d, float top, const char* name = "cell") {
  auto volume = std::make_unique<TImage3D>(w, h, d, RealArraySpace, 90.0f);
  for (int64_t v = 0; v < volume->array->count; ++v) volume->array->data[v] = top * float(v % w) / float(w - 1);
  volume->name = name;
  return volume;
}

// A sphere of distance values (radius 20 voxels on a 48³ grid, centre off the grid).
std::unique_ptr<TImage3D> Sphere(const char* name = "sphere") {
  const int n = 48;
  auto volume = std::make_unique<TImage3D>(n, n, n, RealArraySpace, 90.0f);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        volume->array->data[(size_t(z) * n + y) * n + x] =
            float(std::sqrt(std::pow(x - 23.3, 2) + std::pow(y - 24.1, 2) + std::pow(z - 23.7, 2)));
  volume->name = name;
  return volume;
}

int gAnswers[2] = {50, 1};
int gAsked = 0;
int Answer(QWidget*, const QString&, const QString&, int, int, int) { return gAnswers[gAsked++ % 2]; }

void SendWheel(QWidget* w, int delta) {
  QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &event);
}

void SendDoubleClick(QWidget* w, Qt::MouseButton button) {
  QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}


class IsoSurfaceWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    previous = GL_Widget::gIntegerQuestion;
    GL_Widget::gIntegerQuestion = Answer;
    gAsked = 0;
    gAnswers[0] = 50;
    gAnswers[1] = 1;
  }
  void TearDown() override {
    GL_Widget::gIntegerQuestion = previous;
    gFrontWindow = nullptr;
  }
  GL_Widget::IntegerQuestion previous = nullptr;
};

}  // namespace

TEST_F(IsoSurfaceWindowTest, TheViewsCellsBoxAndModes) {
  auto volume = Ramp(64, 64, 32, 8.0f);
  volume->samplingY = 2.0f;
  TImage3DSurfaceDisplayWindow window(volume.get());
  TImage3DSurfaceWidget* view = window.surfaceWidget();
  EXPECT_EQ(view->cellsPerAxis(), 16);
  EXPECT_FLOAT_EQ(view->cellSize(), 0.0625f);
  const auto box = view->boxScale();
  EXPECT_FLOAT_EQ(box.x, 1.0f);
  EXPECT_FLOAT_EQ(box.y, 1.0f);
  EXPECT_FLOAT_EQ(box.z, 0.5f);

  // Opacity: below 100 blends (mode 1), 100 does not (mode 2); the alpha
  // reaches the surface at the next generation.
  EXPECT_EQ(view->blendingMode(), 2u);
  view->setOpacity(50);
  EXPECT_EQ(view->blendingMode(), 1u);
  view->setOpacity(30);
  EXPECT_FLOAT_EQ(view->style().cubeAlpha, 0.3f);
  view->setOpacity(100);
  EXPECT_EQ(view->blendingMode(), 2u);

  GL_Widget opaque(volume.get(), 2.0f, 1.0f, true), seeThrough(volume.get(), 2.0f, 0.5f, false);
  EXPECT_EQ(opaque.blendingMode(), 2u);
  EXPECT_EQ(seeThrough.blendingMode(), 1u);
  EXPECT_FLOAT_EQ(seeThrough.style().cubeAlpha, 0.6f);
  EXPECT_EQ(opaque.style().shading, view3d::Shading::UnnormalisedLight);
  EXPECT_FALSE(opaque.style().spectrum);
  EXPECT_TRUE(seeThrough.style().spectrum);
  EXPECT_EQ(view->style().shading, view3d::Shading::CosineToDiagonal);
}

TEST_F(IsoSurfaceWindowTest, WheelZoomsAndDoubleClickSpins) {
  auto volume = Ramp(8, 8, 8, 8.0f);
  TImage3DSurfaceDisplayWindow window(volume.get());
  TImage3DSurfaceWidget* view = window.surfaceWidget();
  GL_Widget other(volume.get(), 2.0f, 0.5f, false);
  struct Case {
    int delta;
    double surfaceFactor, glFactor;
  };
  const Case cases[] = {{5, 1.0, std::pow(0.5, 0.0)},
                        {-5, 1.0, 1.0},
                        {120, std::pow(1.2, 0.5), std::pow(0.5, 0.06)},
                        {-120, std::pow(1.2, -0.5), std::pow(0.5, -0.06)},
                        {31, std::pow(1.2, 31.0 / 240), 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    const double before = view->zoomFactor(), glBefore = other.zoomFactor();
    SendWheel(view, c.delta);
    SendWheel(&other, c.delta);
    EXPECT_NEAR(view->zoomFactor() / before, c.surfaceFactor, 1e-12);
    EXPECT_NEAR(other.zoomFactor() / glBefore, c.glFactor, 1e-12);
  }

  for (IsoSurfaceView* v : {static_cast<IsoSurfaceView*>(view), static_cast<IsoSurfaceView*>(&other)}) {
    SendDoubleClick(v, Qt::RightButton);
    EXPECT_FALSE(v->spinning());
    SendDoubleClick(v, Qt::LeftButton);
    ASSERT_TRUE(v->spinning());
    // Every tick of the spin timer turns it by a quarter degree; other timers do not.
    const int id = v->spinTimerId();
    for (int tick = 0; tick < 4; ++tick) {
      QTimerEvent event(id);
      QCoreApplication::sendEvent(v, &event);
    }
    QTimerEvent stranger(id + 1000);
    QCoreApplication::sendEvent(v, &stranger);
    EXPECT_FLOAT_EQ(v->spinAngle(), 1.0f);
    SendDoubleClick(v, Qt::LeftButton);
    EXPECT_FALSE(v->spinning());
    QTimerEvent late(id);
    QCoreApplication::sendEvent(v, &late);
    EXPECT_FLOAT_EQ(v->spinAngle(), 1.0f);
  }
}

TEST_F(IsoSurfaceWindowTest, DraggingRotatesByHalfATurnPerWidth) {
  auto volume = Ramp(8, 8, 8, 8.0f);
  GL_Widget view(volume.get(), 2.0f, 0.5f, false);
  view.resize(200, 100);
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, at, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
  };
  mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::LeftButton);
  EXPECT_FLOAT_EQ(view.rotationY(), 180.0f * 50 / 200);
  EXPECT_FLOAT_EQ(view.rotationX(), 180.0f * 20 / 100);
  mouse(QEvent::MouseMove, {80, 30}, Qt::NoButton, Qt::RightButton);
  EXPECT_FLOAT_EQ(view.rotationZ(), 180.0f * 20 / 200);
  EXPECT_FLOAT_EQ(view.rotationY(), 180.0f * 50 / 200);
}

TEST_F(IsoSurfaceWindowTest, TitlesOfTheWindows) {
  auto cell = Ramp(8, 8, 8, 8.0f, "cell");
  TImage3DSurfaceDisplayWindow volumeWindow(cell.get());
  EXPECT_EQ(volumeWindow.windowTitle(), "cell- 3D Surface Thresholding Display");

  TImageStack stack;
  for (int k = 0; k < 3; ++k) {
    std::vector<float> values(16, float(k));
    stack.AddImage(new TImage(4, 4, values.data(), 1.0f, FloatData));
  }
  stack.mName = "tilt";
  TImage3DSurfaceDisplayWindow stackWindow(&stack);
  EXPECT_EQ(stackWindow.windowTitle(), "tilt: 3D Surface Thresholding Display");
  EXPECT_EQ(stackWindow.volume()->depth, 3);

  auto rho = Ramp(8, 8, 8, 1.0f, "rho");
  TIsoSurfaceWindow iso(rho.get(), 0.25f, true, 1.0f);
  EXPECT_EQ(iso.windowTitle(), "Iso-Surface of rho  - Iso-Surface Value 0.25");

  auto unnamed = Ramp(8, 8, 8, 8.0f, "");
  T3DSurfaceWindow threshold(unnamed.get());
  EXPECT_EQ(threshold.windowTitle(), "3D Surface of ");
  // The prompts: 50 % of 0 to 8, step 1.
  EXPECT_FLOAT_EQ(threshold.view()->isoValue(), 4.0f);
  EXPECT_EQ(threshold.view()->cellsPerAxis(), 8);
  EXPECT_NE(threshold.volume(), unnamed.get());
}

TEST_F(IsoSurfaceWindowTest, IsoValueTypedValuesAndTheSamplingStep) {
  auto volume = Ramp(9, 4, 4, 8.0f);
  TImage3DSurfaceDisplayWindow window(volume.get());
  auto* field = window.control<QLineEdit>("isoSurfaceValue");
  auto* slider = window.control<QSlider>("isoSurfaceSlider");
  EXPECT_DOUBLE_EQ(window.isoValue(), 2.0);
  EXPECT_EQ(field->text(), "2");
  EXPECT_EQ(window.control<QLabel>("maxValue")->text(), "8");
  EXPECT_FALSE(window.control<QComboBox>("complexDisplayMode")->isEnabled());

  // Typed values snap to whole percent of the range and rewrite the field.
  struct Typed {
    const char* text;
    int percent;
    const char* shown;
  };
  const Typed typed[] = {{"3.01", 38, "3.04"}, {"7.999", 100, "8"}, {"abc", 0, "0"}, {"-4", -50, "-4"}};
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    window.isoSurfaceValueEdited(t.text);
    EXPECT_EQ(field->text(), t.shown);
    EXPECT_EQ(slider->value(), std::clamp(t.percent, 0, 100));
    EXPECT_FLOAT_EQ(window.currentIsoValue(), float(8.0 * t.percent / 100));
  }
  window.sliderValueChanged(75);
  EXPECT_EQ(field->text(), "6");

  // A step that is not a whole number of at least 1 is refused; the step before stays.
  auto* step = window.control<QLineEdit>("samplingInterval");
  step->setText("2");
  EXPECT_EQ(window.samplingInterval(), 2);
  for (const char* bad : {"0", "2.5", "abc", "-3"}) {
    SCOPED_TRACE(bad);
    CapturingMessageSink sink;
    step->setText(bad);
    EXPECT_EQ(window.samplingInterval(), 2);
    EXPECT_EQ(step->text(), "2");
    EXPECT_EQ(sink.messages().size(), 1);
  }

  // An empty range: a typed value puts the slider at 0.
  auto flat = Ramp(9, 4, 4, 0.0f);
  for (int64_t v = 0; v < flat->array->count; ++v) flat->array->data[v] = 3.0f;
  TImage3DSurfaceDisplayWindow still(flat.get());
  still.isoSurfaceValueEdited("5");
  EXPECT_EQ(still.control<QSlider>("isoSurfaceSlider")->value(), 0);
  EXPECT_FLOAT_EQ(still.currentIsoValue(), 3.0f);
}

TEST_F(IsoSurfaceWindowTest, ComplexRangesAndTheLogScale) {
  // Real part -2 to 5, imaginary part 1 to 2.
  auto volume = std::make_unique<TImage3D>(8, 2, 2, ComplexArraySpace, 90.0f);
  for (int64_t v = 0; v < volume->array->count; ++v) {
    const int x = int(v % 8);
    volume->array->data[2 * v] = -2.0f + float(x);
    volume->array->data[2 * v + 1] = 1.0f + float(x) / 7.0f;
  }
  TImage3DSurfaceDisplayWindow window(volume.get());
  auto* log = window.control<QCheckBox>("logScale");
  auto* modes = window.control<QComboBox>("complexDisplayMode");
  EXPECT_TRUE(modes->isEnabled());
  EXPECT_TRUE(log->isEnabled());  // the modulus lies above 0
  // The range of each quantity over the eight columns.
  const auto range = [](double (*of)(std::complex<double>)) {
    double low = 1e300, high = -1e300;
    for (int x = 0; x < 8; ++x) {
      const double v = of(std::complex<double>(-2.0 + x, float(1.0f + float(x) / 7.0f)));
      low = std::min(low, v);
      high = std::max(high, v);
    }
    return std::pair(low, high);
  };
  struct Mode {
    int index;
    std::pair<double, double> range;
    bool logOffered;
  };
  const Mode cases[] = {
      {1, range([](std::complex<double> c) { return std::arg(c); }), false},
      {3, range([](std::complex<double> c) { return c.real(); }), false},
      {4, range([](std::complex<double> c) { return c.imag(); }), true},
      {2, range([](std::complex<double> c) { return std::norm(c); }), true},
  };
  for (const Mode& m : cases) {
    SCOPED_TRACE(m.index);
    log->setChecked(true);
    modes->setCurrentIndex(m.index);
    EXPECT_EQ(log->isEnabled(), m.logOffered);
    EXPECT_EQ(log->isChecked(), m.logOffered);
    // A ticked box offers the range of ln(v + 1).
    const auto shown = [&](double v) { return m.logOffered ? std::log(v + 1.0) : v; };
    EXPECT_NEAR(window.rangeMinimum(), shown(m.range.first), 1e-5);
    EXPECT_NEAR(window.rangeMaximum(), shown(m.range.second), 1e-5);
  }

  // Ticking the log scale: sampling and range go to ln(v + 1); the percentage stays.
  modes->setCurrentIndex(4);
  log->setChecked(false);
  window.sliderValueChanged(40);
  log->setChecked(true);
  EXPECT_TRUE(window.surfaceWidget()->logScale());
  EXPECT_NEAR(window.rangeMinimum(), std::log(2.0), 1e-6);
  EXPECT_NEAR(window.rangeMaximum(), std::log(3.0), 1e-6);
  EXPECT_NEAR(window.isoValue(), std::log(2.0) + 0.4 * (std::log(3.0) - std::log(2.0)), 1e-6);
  EXPECT_TRUE(window.surfaceWidget()->sampler().logScale);
  log->setChecked(false);
  EXPECT_FALSE(window.surfaceWidget()->sampler().logScale);
  EXPECT_NEAR(window.isoValue(), 1.4, 1e-6);
}

TEST_F(IsoSurfaceWindowTest, TheThresholdViewOpensForAStackImageOnly) {
  InstallImageWindows();
  InstallIsoSurfaceWindows();
  auto* stack = new TImageStack();
  for (int k = 0; k < 4; ++k) {
    std::vector<float> values(64);
    for (int p = 0; p < 64; ++p) values[size_t(p)] = float(k * p);
    stack->AddImage(new TImage(8, 8, values.data(), 1.0f, FloatData));
  }
  stack->mName = "tilt.mrc";
  stack->Display();
  QCoreApplication::processEvents();
  auto* window = dynamic_cast<TImageWindow*>(stack->mWindow);
  ASSERT_NE(window, nullptr);
  const auto opened = [] {
    QList<T3DSurfaceWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<T3DSurfaceWindow*>(w)) found << s;
    return found;
  };
  window->doCommandThresholdVolume();
  const auto windows = opened();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0]->windowTitle(), "3D Surface of tilt.mrc");
  EXPECT_EQ(windows[0]->geometry().size(), QSize(1400, 900));
  EXPECT_EQ(windows[0]->volume()->depth, 4);
  delete windows[0];

  std::vector<float> values(16, 1.0f);
  auto* plain = new TImage(4, 4, values.data(), 1.0f, FloatData);
  plain->Display();
  QCoreApplication::processEvents();
  auto* plainWindow = dynamic_cast<TImageWindow*>(plain->GetWindow());
  ASSERT_NE(plainWindow, nullptr);
  plainWindow->doCommandThresholdVolume();
  EXPECT_TRUE(opened().isEmpty());
  // Both stay open (closing asks about saving them) until the program ends.
  plainWindow->hide();
  window->hide();
}

// ---- drawing (needs an OpenGL context) ------------------------------------------------------------

TEST_F(IsoSurfaceWindowTest, SurfacesAreDrawnAndAGLWidgetGeneratesOnce) {
  auto sphere = Sphere();
  TImage3DSurfaceDisplayWindow window(sphere.get());
  window.control<QLineEdit>("samplingInterval")->setText("2");
  window.setIsoSurfaceValue(15.0f);
  window.generateIsoSurface();  // asked before the first frame
  TImage3DSurfaceWidget* view = window.surfaceWidget();
  if (!ViewCanDraw(*view)) GTEST_SKIP() << "no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  EXPECT_TRUE(view->hasSurface());
  EXPECT_EQ(view->generations(), 1);
  view3d::TriangleCollector mesh;
  view->polygonise(mesh);
  EXPECT_EQ(view->surfaceTriangles(), mesh.triangles());
  EXPECT_GT(mesh.triangles(), 1000u);
  const QImage frame = window.qImage();
  ASSERT_FALSE(frame.isNull());
  const QRgb background = frame.pixel(1, 1);
  const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
  EXPECT_NE(centre, background);
  // QUORIN_SCREENSHOT_DIR keeps the frames to look at: single colour,
  // spectrum and wire frame in both views.
  const QString keep = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  const auto save = [&](QOpenGLWidget* v, const char* name) {
    if (!keep.isEmpty()) v->grabFramebuffer().save(QDir(keep).filePath(QString("sphere-%1.png").arg(name)));
  };
  save(view, "surface-widget-single");
  window.control<QCheckBox>("useMultiColors")->setChecked(true);
  window.generateIsoSurface();
  save(view, "surface-widget-spectrum");
  window.PG2();
  const QImage wire = window.qImage();
  save(view, "surface-widget-wireframe");
  int lit = 0, litWire = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      lit += frame.pixel(x, y) != background;
      litWire += wire.pixel(x, y) != background;
    }
  EXPECT_LT(litWire, lit);  // the wires leave gaps
  window.PG1();
  // Partition 2 draws nothing.
  window.PR2();
  EXPECT_EQ(window.qImage().pixel(frame.width() / 2, frame.height() / 2), background);
  window.PR1();

  GL_Widget once(sphere.get(), 15.0f, 1.0f, true);
  once.generateImage3DLevelSet();  // before its context: kept
  EXPECT_TRUE(once.generationPending());
  once.resize(200, 200);
  once.show();
  ASSERT_TRUE(ViewCanDraw(once));
  EXPECT_EQ(once.generations(), 1);
  once.generateImage3DLevelSet();
  EXPECT_EQ(once.generations(), 1);
  EXPECT_FALSE(once.grabFramebuffer().isNull());
  save(&once, "gl-widget-single");
  once.Polygon_Mode(2);
  save(&once, "gl-widget-wireframe");
  GL_Widget spectrum(sphere.get(), 15.0f, 0.5f, false);
  spectrum.resize(200, 200);
  spectrum.show();
  ASSERT_TRUE(ViewCanDraw(spectrum));
  save(&spectrum, "gl-widget-spectrum");
}

