// The geometric phase analysis window on a synthetic lattice image: the
// opening state, reflection picking in the view, the radius rule, circles
// drawn only over the power spectrum, a circle deleted through the view,
// and the phase images stored and recalculated in place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/crystallography/TGeometricPhaseImage.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

namespace {

class GeometricPhaseWindowTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

// 2 + cos 2π·44x/512 + cos 2π·20y/512 on 512² at 0.02 nm: spectrum peaks
// at (256 ± 44, 256) and (256, 256 ± 20).
std::unique_ptr<TImage> Lattice() {
  const int n = 512;
  std::vector<float> v(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      v[size_t(y) * n + size_t(x)] =
          float(2 + std::cos(2 * std::numbers::pi * 44 * x / n) + std::cos(2 * std::numbers::pi * 20 * y / n));
  auto image = std::make_unique<TImage>(n, n, v.data(), 90.0f, FloatData);
  image->mCalibrationX = image->mCalibrationY = 0.02f;
  image->mCalibrationUnit = 2;
  image->SetName("lattice");
  return image;
}

template <typename T>
T* Find(QWidget& w, const char* name) {
  return w.findChild<T*>(name);
}

bool Enabled(QWidget& w, const char* name) { return Find<QWidget>(w, name)->isEnabled(); }

void Press(TGPImageWidget* view, double x, double y) {
  QPointF p(x, y);
  view->ImageToWindowPoint(p);
  QMouseEvent press(QEvent::MouseButtonPress, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view, &release);
}

// A tool palette of the test's own.
struct ToolHolder : TCurrentToolHolder {
  ToolHolder() : previous(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~ToolHolder() override { SetCurrentToolHolder(previous); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  TCurrentToolHolder* previous;
  int tool = 0;
};

struct OpenWindow {
  OpenWindow() : image(Lattice()), window(new TGeometricPhaseAnalysisWindow(image.get())) {
    window->show();
    QApplication::processEvents();
  }
  ~OpenWindow() { delete window; }
  void pick(int g, double x, double y) {
    Find<QToolButton>(*window, g == 1 ? "g1Tool" : "g2Tool")->click();
    Press(window->View(), x, y);
  }
  std::unique_ptr<TImage> image;
  TGeometricPhaseAnalysisWindow* window;
};

} // namespace

TEST_F(GeometricPhaseWindowTest, OpensOnTheImageAndItsPowerSpectrum) {
  OpenWindow o;
  TGeometricPhaseAnalysisWindow& w = *o.window;
  ASSERT_EQ(w.EntryCount(), 2);
  EXPECT_EQ(w.FindGeometricPhaseImage(0)->image->GetName(), "HRTEM Image");
  EXPECT_EQ(w.FindGeometricPhaseImage(1)->image->GetName(), "PowerSpectrum");
  EXPECT_EQ(Find<QComboBox>(w, "imageSelector")->currentIndex(), 1);
  EXPECT_EQ(w.currentIndex, 1);
  EXPECT_TRUE(w.windowTitle().endsWith("PowerSpectrum"));
  EXPECT_TRUE(Find<QRadioButton>(w, "grayscale")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(w, "g1RadioButton")->isChecked());
  for (const char* off : {"calculatePhase", "refineGVector", "createMoire", "calculateDisplacements", "calculateStrain",
                          "calculateLattice", "g1Set", "g2Set", "addPhase", "setAsPhaseImage", "unwrapXY", "unwrapYX",
                          "createMap"})
    EXPECT_FALSE(Enabled(w, off)) << off;
  for (const char* on : {"imageSelector", "g1Tool", "g2Tool", "g1RadioButton", "g2RadioButton", "g1Radius"})
    EXPECT_TRUE(Enabled(w, on)) << on;
  EXPECT_EQ(ClippedTexts(&w), "");
  EXPECT_FLOAT_EQ(w.reciprocalSampling[0], 1.0f / 10.24f);
  EXPECT_FLOAT_EQ(w.reciprocalSampling[1], 1.0f / 10.24f);
  EXPECT_EQ(w.sourceUnits, 2u);
  // The lookup ignores case; re-selecting the current entry changes nothing.
  EXPECT_EQ(w.FindGeometricPhaseImage(QStringLiteral("powerspectrum")), w.FindGeometricPhaseImage(1));
  TImage* shown = w.currentImage;
  w.SelectCurrentImage(1);
  EXPECT_EQ(w.currentImage, shown);
  w.SelectCurrentImage(7);
  EXPECT_EQ(w.currentImage, shown);
  // Limits 0 and 1 give the labels 0 to 1 in quarters.
  w.currentImage->SetBlackAndWhiteLimits(0, 1);
  w.updateColorBar();
  const char* labels[5] = {"0", "0.25", "0.5", "0.75", "1"};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(Find<QLabel>(w, QString::asprintf("value%d", k).toLatin1().constData())->text(), labels[k]);
}

TEST_F(GeometricPhaseWindowTest, PickingMakesCirclesWithTheRadiusRule) {
  OpenWindow o;
  TGeometricPhaseAnalysisWindow& w = *o.window;
  o.pick(1, 300, 256);
  ASSERT_NE(w.g1Circle, nullptr);
  EXPECT_NEAR(w.g1Circle->gVector[0], 44, 1e-3);
  EXPECT_NEAR(w.g1Circle->gVector[1], 0, 1e-3);
  EXPECT_NEAR(w.g1Circle->mRadius, 22, 1e-3);
  EXPECT_EQ(Find<QLabel>(w, "g1X")->text(), "44.00");
  EXPECT_EQ(w.pickingG, 0);
  EXPECT_TRUE(Enabled(w, "calculatePhase"));
  EXPECT_EQ(Find<QPushButton>(w, "calculatePhase")->text(), "Calculate Phase Image 1");
  EXPECT_TRUE(Enabled(w, "g1Set"));
  o.pick(2, 256, 236);
  ASSERT_NE(w.g2Circle, nullptr);
  EXPECT_NEAR(w.g2Circle->gVector[1], -20, 1e-3);
  EXPECT_NEAR(w.g2Circle->mRadius, 22, 1e-3);  // from the g1 circle
  EXPECT_EQ(Find<QLabel>(w, "g2Y")->text(), "20.00");  // counted upwards
  EXPECT_TRUE(Find<QRadioButton>(w, "g2RadioButton")->isChecked());
  // A small g1 circle leaves g2 its own half length.
  Find<QLineEdit>(w, "g1Radius")->setText("8");
  Find<QPushButton>(w, "g1Set")->click();
  EXPECT_FLOAT_EQ(w.g1Circle->mRadius, 8);
  o.pick(2, 256, 236);
  EXPECT_NEAR(w.g2Circle->mRadius, 10, 1e-3);
  // Picking g1 again replaces its circle and deselects g2.
  TGSelectionCircle* old = w.g1Circle;
  o.pick(1, 212, 256);
  EXPECT_NE(w.g1Circle, nullptr);
  EXPECT_NEAR(w.g1Circle->gVector[0], -44, 1e-3);
  EXPECT_FALSE(w.g2Circle->IsSelected());
  EXPECT_EQ(w.View()->GetDisplayList()->count, 2);
  (void)old;
  // No peak: a log line and no change.
  {
    CapturingMessageSink sink;
    TGSelectionCircle* before = w.g1Circle;
    o.pick(1, 1, 1);  // the search square leaves the spectrum
    EXPECT_TRUE(sink.log().contains("no peak at position")) << sink.log().toStdString();
    EXPECT_EQ(w.g1Circle, before);
    Find<QToolButton>(w, "g1Tool")->click();  // leave picking
  }
  // Circles are drawn over the power spectrum only.
  w.SelectCurrentImage(0);
  w.View()->repaint();
  EXPECT_FALSE(w.g2Circle->shown);
  // A selection tool outside a phase image is refused with a message.
  {
    CapturingMessageSink sink;
    ToolHolder tools;
    tools.tool = 2;
    Press(w.View(), 100, 100);
    EXPECT_EQ(w.View()->GetSelection(), nullptr);
    EXPECT_TRUE(sink.messages().join("").contains("The Selection Tool should be used on a Phase Image"));
  }
  SaveScreenshot(&w, "gpa_window_circles");
}

TEST_F(GeometricPhaseWindowTest, ACircleDeletedThroughTheViewIsForgotten) {
  OpenWindow o;
  TGeometricPhaseAnalysisWindow& w = *o.window;
  o.pick(1, 300, 256);
  o.pick(2, 256, 236);
  TGSelectionCircle* circle = w.g1Circle;
  w.View()->SetCurrentObject(nullptr);
  w.View()->GetDisplayList()->RemoveObject(circle);  // as the view's delete does
  EXPECT_EQ(w.g1Circle, nullptr);
  EXPECT_EQ(w.View()->g1Circle, nullptr);
  Find<QRadioButton>(w, "g1RadioButton")->click();
  Find<QRadioButton>(w, "g2RadioButton")->click();
  Find<QPushButton>(w, "g1Set")->click();
  Find<QPushButton>(w, "g2Set")->click();
  w.UpdateControls(FourCharCode("GPSl"));
  EXPECT_FALSE(Enabled(w, "g1Set"));
  EXPECT_NE(w.g2Circle, nullptr);
}

TEST_F(GeometricPhaseWindowTest, PhaseImagesAreStoredAndRecalculatedInPlace) {
  OpenWindow o;
  TGeometricPhaseAnalysisWindow& w = *o.window;
  o.pick(1, 300, 256);
  TCalculateGeometricPhaseData chosen{2, 10, true, false, false, false};
  w.runPhaseDialog = [&](TCalculateGeometricPhaseData& d) {
    d = chosen;
    return true;
  };
  Find<QRadioButton>(w, "g1RadioButton")->click();
  w.doCalculatePhaseImage();
  int index = -1;
  TGeometricPhaseImage* phase = w.FindGeometricPhaseImage(QStringLiteral("Phase Image 1"), &index);
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(w.currentGPImage, phase);
  EXPECT_EQ(w.EntryCount(), 3);
  // A pure fringe at whole-number g: the phase is 0 everywhere.
  EXPECT_NEAR(phase->image->GetArray()->data[256 * 512 + 256], 0.0f, 1e-3);
  const float black = phase->image->mBlackLimit, white = phase->image->mWhiteLimit;
  TImage* pixels = phase->image;
  phase->image->SetBlackAndWhiteLimits(-3, 3);
  w.doCalculatePhaseImage();
  EXPECT_EQ(w.EntryCount(), 3);
  EXPECT_EQ(w.FindGeometricPhaseImage(QStringLiteral("Phase Image 1")), phase);
  EXPECT_EQ(phase->image, pixels);
  EXPECT_EQ(phase->image->mBlackLimit, -3.0f);  // no new limits
  EXPECT_EQ(phase->image->mWhiteLimit, 3.0f);
  EXPECT_LT(black, white);
  // Local g alone adds its two images and no phase entry of g2.
  o.pick(2, 256, 236);
  chosen = {0, 10, false, true, false, false};
  w.doCalculatePhaseImage();
  EXPECT_EQ(w.FindGeometricPhaseImage(QStringLiteral("Phase Image 2")), nullptr);
  EXPECT_NE(w.FindGeometricPhaseImage(QStringLiteral("G2x")), nullptr);
  EXPECT_NE(w.FindGeometricPhaseImage(QStringLiteral("G2y")), nullptr);
  EXPECT_NEAR(w.FindGeometricPhaseImage(QStringLiteral("G2y"))->image->GetArray()->data[256 * 512 + 256], 20.0f, 0.05f);
  // Cancel changes nothing.
  w.runPhaseDialog = [](TCalculateGeometricPhaseData&) { return false; };
  const int count = w.EntryCount();
  w.doCalculatePhaseImage();
  EXPECT_EQ(w.EntryCount(), count);
  SaveScreenshot(&w, "gpa_window_phase");
}

// A circle 12 pixels right of and 5 above the zero frequency reads "12.00"
// and "5.00". A press with the pointer tool that leaves the g2 circle
// current while g1 is active checks "G2" without its handler (no switch of
// the shown image), offers "Calculate Phase Image 2" and both Set buttons.
TEST_F(GeometricPhaseWindowTest, LabelsAndAPressThatMakesTheG2CircleCurrent) {
  const int n = 512;
  std::vector<float> v(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      v[size_t(y) * n + x] = float(2 + std::cos(2 * std::numbers::pi * (12.0 * x - 5.0 * y) / n) +
                                   std::cos(2 * std::numbers::pi * 40.0 * x / n));
  TImage image(n, n, v.data(), 90.0f, FloatData);
  TGeometricPhaseAnalysisWindow w(&image);
  w.show();
  QApplication::processEvents();
  Find<QToolButton>(w, "g1Tool")->click();
  Press(w.View(), 268, 251);
  EXPECT_EQ(Find<QLabel>(w, "g1X")->text(), "12.00");
  EXPECT_EQ(Find<QLabel>(w, "g1Y")->text(), "5.00");
  Find<QToolButton>(w, "g2Tool")->click();
  Press(w.View(), 296, 256);
  ASSERT_NE(w.g2Circle, nullptr);
  Find<QRadioButton>(w, "g1RadioButton")->click();
  EXPECT_EQ(Find<QPushButton>(w, "calculatePhase")->text(), "Calculate Phase Image 1");

  ToolHolder tools;
  tools.tool = 0;
  const TImage* shown = w.currentImage;
  Press(w.View(), 296 + w.g2Circle->mRadius, 256);  // on the g2 circle's outline
  ASSERT_EQ(w.View()->GetCurrentObject(), static_cast<TObject*>(w.g2Circle));
  EXPECT_TRUE(Find<QRadioButton>(w, "g2RadioButton")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(w, "g1RadioButton")->isChecked());
  EXPECT_EQ(w.currentImage, shown);
  EXPECT_TRUE(Enabled(w, "calculatePhase"));
  EXPECT_EQ(Find<QPushButton>(w, "calculatePhase")->text(), "Calculate Phase Image 2");
  EXPECT_TRUE(Enabled(w, "g1Set"));
  EXPECT_TRUE(Enabled(w, "g2Set"));
}

// The menus' palette commands colour the shown entry and check its radio
// button while the window is in front; Close is offered.
TEST_F(GeometricPhaseWindowTest, TakesThePaletteCommandsAndClose) {
  OpenWindow o;
  TGeometricPhaseAnalysisWindow& w = *o.window;
  bool enabled = false, marked = false;
  ASSERT_TRUE(w.GetCommandStatus(FourCharCode("blbd"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(marked);
  EXPECT_TRUE(w.handleCommand(int(FourCharCode("blbd"))));
  EXPECT_TRUE(Find<QRadioButton>(w, "lava")->isChecked());
  ASSERT_TRUE(w.GetCommandStatus(FourCharCode("blbd"), &enabled, &marked));
  EXPECT_TRUE(marked);
  EXPECT_TRUE(w.handleCommand(int(FourCharCode("rnbo"))));
  EXPECT_TRUE(Find<QRadioButton>(w, "rainbow")->isChecked());
  w.SelectCurrentImage(0);  // another entry keeps its own palette
  EXPECT_TRUE(Find<QRadioButton>(w, "grayscale")->isChecked());
  ASSERT_TRUE(w.GetCommandStatus(FourCharCode("clos"), &enabled, &marked));
  EXPECT_TRUE(enabled);
}
