// The steps of the geometric phase analysis window after the phase images,
// on images of Gaussian atoms on a square lattice (cell 8 px): displacements,
// strain on physical axes, the local lattice in Å, g refinement, moiré,
// unwrapping and Set As Phase Image, adding a phase, vector maps, the
// refusals and the reruns that replace their entries.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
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

#include "analysis/ui/crystallography/GeometricPhaseVectorMap.h"
#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/crystallography/TGeometricPhaseImage.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TLineArray.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr double kResultTurn = 2 * std::numbers::pi;
constexpr float kResultTurnF = 2.0f * std::numbers::pi_v<float>;

class GeometricPhaseResultsTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

// Gaussian atoms at C + F(R0 − C), R0 on the 8 px lattice, C the centre.
std::unique_ptr<TImage> AtomLattice(int w, int h, const double f[4], float sx, float sy, int unit) {
  std::vector<float> v(size_t(w) * h, 0.0f);
  const double cx = w / 2, cy = h / 2;
  for (int j = -8; j * 8 < h + 64; ++j)
    for (int i = -8; i * 8 < w + 64; ++i) {
      const double x0 = i * 8 - cx, y0 = j * 8 - cy;
      const double x = cx + f[0] * x0 + f[1] * y0, y = cy + f[2] * x0 + f[3] * y0;
      for (int py = int(y) - 6; py <= int(y) + 6; ++py)
        for (int px = int(x) - 6; px <= int(x) + 6; ++px)
          if (px >= 0 && py >= 0 && px < w && py < h)
            v[size_t(py) * w + px] += float(std::exp(-((px - x) * (px - x) + (py - y) * (py - y)) / 5.12));
    }
  auto image = std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
  image->mCalibrationX = sx;
  image->mCalibrationY = sy;
  image->mCalibrationUnit = unit;
  image->SetName("atoms");
  return image;
}

const double kUndistorted[4] = {1, 0, 0, 1};

template <typename T>
T* ResultChild(QWidget& w, const char* name) {
  return w.findChild<T*>(name);
}

void ResultPress(TGPImageWidget* view, double x, double y, QEvent::Type type = QEvent::MouseButtonPress) {
  QPointF p(x, y);
  view->ImageToWindowPoint(p);
  QMouseEvent press(type, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  if (type != QEvent::MouseButtonPress) return;
  QMouseEvent release(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view, &release);
}

float ResultPixel(TGeometricPhaseImage* entry, int x, int y) {
  return entry->image->GetArray()->data[size_t(y) * entry->image->Width() + x];
}

// The largest |pixel − expected| over the central 60 %.
double ResultCentralError(TGeometricPhaseImage* entry, double expected) {
  const int w = entry->image->Width(), h = entry->image->Height();
  double worst = 0;
  for (int y = int(0.2 * h); y < int(0.8 * h); ++y)
    for (int x = int(0.2 * w); x < int(0.8 * w); ++x) worst = std::max(worst, std::fabs(ResultPixel(entry, x, y) - expected));
  return worst;
}

// The window on an atom image with g1 and g2 picked at the reflections of
// the undistorted lattice and both phase images computed (Gaussian mask).
struct PhaseAnalysis {
  explicit PhaseAnalysis(std::unique_ptr<TImage> atoms) : image(std::move(atoms)) {
    window = new TGeometricPhaseAnalysisWindow(image.get());
    window->show();
    QApplication::processEvents();
    const int w = image->Width(), h = image->Height();
    pick(1, w / 2 + w / 8, h / 2);
    pick(2, w / 2, h / 2 + h / 8);
    // The reflections of the undistorted lattice (a picked peak lies on the
    // distorted one).
    window->g1Position[0] = w / 2 + w / 8, window->g1Position[1] = h / 2;
    window->g2Position[0] = w / 2, window->g2Position[1] = h / 2 + h / 8;
    window->runPhaseDialog = [](TCalculateGeometricPhaseData& d) {
      d.maskRadius = 16;
      return true;
    };
    for (const char* g : {"g1RadioButton", "g2RadioButton"}) {
      ResultChild<QRadioButton>(*window, g)->click();
      window->doCalculatePhaseImage();
    }
  }
  ~PhaseAnalysis() { delete window; }
  void pick(int g, double x, double y) {
    ResultChild<QToolButton>(*window, g == 1 ? "g1Tool" : "g2Tool")->click();
    window->SetCurrentImage("PowerSpectrum");
    ResultPress(window->View(), x, y);
  }
  TGeometricPhaseImage* entry(const char* name) const { return window->FindGeometricPhaseImage(QString(name)); }
  int count(const char* name) const {
    int n = 0;
    for (int i = 0; i < window->EntryCount(); ++i)
      n += window->FindGeometricPhaseImage(i)->image->GetName() == name;
    return n;
  }
  bool enabled(const char* name) const { return ResultChild<QWidget>(*window, name)->isEnabled(); }
  std::unique_ptr<TImage> image;
  TGeometricPhaseAnalysisWindow* window;
  CapturingMessageSink sink;
};


} // namespace

// Displacements, strain and local lattice of an undistorted lattice at
// 0.02 nm per pixel: ux, uy 0 in Å; a = (1.6, 0) Å and b = (0, −1.6) Å
// within 0.1 %; reruns replace their entries in place; createMap follows
// the displacement images.
TEST_F(GeometricPhaseResultsTest, DisplacementsStrainAndLatticeOfACalibratedLattice) {
  PhaseAnalysis a(AtomLattice(512, 512, kUndistorted, 0.02f, 0.02f, 2));
  TGeometricPhaseAnalysisWindow& w = *a.window;
  ASSERT_TRUE(a.entry("Phase Image 1") && a.entry("Phase Image 2"));
  EXPECT_TRUE(a.enabled("calculateDisplacements"));
  EXPECT_TRUE(a.enabled("calculateStrain"));
  EXPECT_TRUE(a.enabled("calculateLattice"));
  EXPECT_FALSE(a.enabled("createMap"));

  // A cancelled run makes nothing and leaves the map unavailable.
  w.runDisplacementDialog = [](TCalculateGeometricPhaseDisplacementData&) { return false; };
  ResultChild<QPushButton>(w, "calculateDisplacements")->click();
  EXPECT_EQ(a.entry("ux"), nullptr);
  EXPECT_FALSE(a.enabled("createMap"));

  w.runDisplacementDialog = [](TCalculateGeometricPhaseDisplacementData& d) {
    EXPECT_EQ(d.latticeCoordinates, 0);
    EXPECT_EQ(d.g1H, 1);
    EXPECT_EQ(d.g2K, 1);
    return true;
  };
  w.doCalculateDisplacements();
  TGeometricPhaseImage* ux = a.entry("ux");
  ASSERT_TRUE(ux && a.entry("uy"));
  EXPECT_EQ(w.currentGPImage, ux);
  EXPECT_EQ(ux->image->mCalibrationUnit, 1);  // Å
  EXPECT_FLOAT_EQ(ux->image->mCalibrationX, 0.2f);
  EXPECT_LT(ResultCentralError(ux, 0.0), 2e-3);
  EXPECT_LT(ResultCentralError(a.entry("uy"), 0.0), 2e-3);
  EXPECT_TRUE(a.enabled("createMap"));
  const int entries = w.EntryCount();
  w.doCalculateDisplacements();
  EXPECT_EQ(w.EntryCount(), entries);
  EXPECT_EQ(a.entry("ux"), ux);

  w.runStrainDialog = [](TCalculateGeometricPhaseStrainData& d) {
    EXPECT_TRUE(d.symmetricStrain && d.principalStrains);
    EXPECT_FALSE(d.deformationMatrix || d.rigidRotation || d.principalStrainAngle);
    return true;
  };
  w.doCalculateStrain();
  for (const char* name : {"exx'", "exy'", "eyy'", "e1", "e2"}) {
    ASSERT_NE(a.entry(name), nullptr) << name;
    EXPECT_LT(ResultCentralError(a.entry(name), 0.0), 1e-3) << name;
  }
  EXPECT_EQ(a.entry("Dxx"), nullptr);
  EXPECT_EQ(w.currentImage->GetName(), "e2");
  TGeometricPhaseImage* exx = a.entry("exx'");
  w.doCalculateStrain();
  EXPECT_EQ(a.count("exx'"), 1);
  EXPECT_EQ(a.entry("exx'"), exx);

  w.runLatticeDialog = [](TCalculateGeometricPhaseLatticeData&) { return true; };
  w.doCalculateLocalLattice();
  ASSERT_NE(a.entry("ax"), nullptr);
  EXPECT_EQ(w.currentImage->GetName(), "ax");
  EXPECT_LT(ResultCentralError(a.entry("ax"), 1.6), 1.6e-3);
  EXPECT_LT(ResultCentralError(a.entry("ay"), 0.0), 1.6e-3);
  EXPECT_LT(ResultCentralError(a.entry("bx"), 0.0), 1.6e-3);
  EXPECT_LT(ResultCentralError(a.entry("by"), -1.6), 1.6e-3);
  w.doCalculateLocalLattice();
  EXPECT_EQ(a.count("ax"), 1);
  EXPECT_TRUE(a.sink.messages().isEmpty()) << a.sink.messages().join("|").toStdString();
  SaveScreenshot(&w, "gpa_window_lattice");
}

// Pixels twice as wide as high: a shear of the pixel grid reads on physical
// axes (Dxy doubled); with g2 moved onto a harmonic of g1 the displacement,
// strain and lattice steps refuse with a message and add nothing.
TEST_F(GeometricPhaseResultsTest, StrainOnPhysicalAxesAndParallelReflectionsRefused) {
  const double shear[4] = {1, 0.01, 0, 1};
  PhaseAnalysis a(AtomLattice(512, 512, shear, 0.04f, 0.02f, 2));
  TGeometricPhaseAnalysisWindow& w = *a.window;
  w.runStrainDialog = [](TCalculateGeometricPhaseStrainData& d) {
    d = {true, false, true, false, false};
    return true;
  };
  w.doCalculateStrain();
  // D = 2I − F⁻¹: Dxy 0.01 on the pixel grid, 0.02 on physical axes.
  EXPECT_LT(ResultCentralError(a.entry("Dxx"), 1.0), 1e-3);
  EXPECT_LT(ResultCentralError(a.entry("Dxy"), 0.02), 1e-3);
  EXPECT_LT(ResultCentralError(a.entry("Dyx"), 0.0), 1e-3);
  EXPECT_LT(ResultCentralError(a.entry("Dyy"), 1.0), 1e-3);
  EXPECT_LT(ResultCentralError(a.entry("Rigid Rotation Angle [rad]"), 0.01), 1e-3);

  w.g2Position[0] = 256 + 128;  // g2 = 2·g1
  w.g2Position[1] = 256;
  const int entries = w.EntryCount();
  w.runDisplacementDialog = [](TCalculateGeometricPhaseDisplacementData&) { return true; };
  w.runLatticeDialog = [](TCalculateGeometricPhaseLatticeData&) { return true; };
  w.doCalculateDisplacements();
  w.doCalculateStrain();
  w.doCalculateLocalLattice();
  EXPECT_EQ(w.EntryCount(), entries);
  EXPECT_EQ(a.entry("ux"), nullptr);
  EXPECT_EQ(a.entry("ax"), nullptr);
  EXPECT_EQ(a.sink.messages().size(), 3) << a.sink.messages().join("|").toStdString();
  for (const QString& m : a.sink.messages()) EXPECT_TRUE(m.contains("parallel")) << m.toStdString();
  // Miller indices of determinant 0 likewise.
  w.g2Position[0] = 256;
  w.g2Position[1] = 256 + 64;
  w.runDisplacementDialog = [](TCalculateGeometricPhaseDisplacementData& d) {
    d = {1, 1, 1, 2, 2};
    return true;
  };
  w.doCalculateDisplacements();
  EXPECT_EQ(a.entry("ux"), nullptr);
  EXPECT_EQ(a.sink.messages().size(), 4);
}

// g picked 0.3 px off the reflection: the refinement over a selection of
// Phase Image 1 brings it back within 0.02 px and flattens the phase; both
// reflections are refined when both phase images exist. The refusals.
TEST_F(GeometricPhaseResultsTest, RefinementOfAnOffsetG) {
  PhaseAnalysis a(AtomLattice(256, 256, kUndistorted, 1, 1, 0));
  TGeometricPhaseAnalysisWindow& w = *a.window;
  w.g1Position[0] += 0.3;
  w.g1Position[1] -= 0.3;
  ResultChild<QRadioButton>(w, "g1RadioButton")->click();
  w.doCalculatePhaseImage();
  w.SetCurrentImage("Phase Image 1");

  w.doRefineGVector();
  EXPECT_TRUE(a.sink.messages().contains("You have not set a selection to be used to refine the G-Vector"));
  TRect tiny(100, 100, 101, 150);
  w.View()->SetSelectionRect(tiny);
  TMessage changed(w.View(), MessageId("chsl"), nullptr);
  w.ListenToMessage(changed);
  ASSERT_NE(w.selection, nullptr);
  const double before = w.g1Position[0];
  w.doRefineGVector();
  EXPECT_EQ(w.g1Position[0], before);
  EXPECT_TRUE(a.sink.messages().last().contains("at least 2 pixels"));

  TRect region(64, 64, 192, 192);
  w.View()->SetSelectionRect(region);
  w.ListenToMessage(changed);
  const double g2x = w.g2Position[0], g2y = w.g2Position[1];
  w.doRefineGVector();
  EXPECT_NEAR(w.g1Position[0], 128 + 32, 0.02);
  EXPECT_NEAR(w.g1Position[1], 128, 0.02);
  EXPECT_NEAR(w.g2Position[0], g2x, 0.02);  // g2 was on its reflection: it stays
  EXPECT_NEAR(w.g2Position[1], g2y, 0.02);
  EXPECT_TRUE(ResultChild<QRadioButton>(w, "g1RadioButton")->isChecked());
  EXPECT_TRUE(a.enabled("calculateDisplacements"));
  double low = 10, high = -10;
  for (int y = 64; y < 192; ++y)
    for (int x = 64; x < 192; ++x) {
      low = std::min<double>(low, ResultPixel(a.entry("Phase Image 1"), x, y));
      high = std::max<double>(high, ResultPixel(a.entry("Phase Image 1"), x, y));
    }
  EXPECT_LT(high - low, 0.05);
  EXPECT_EQ(ResultChild<QLabel>(w, "g1X")->text(), QString::asprintf("%.2f", w.g1Position[0] - 128));

  // With g2 active and no Phase Image 2: the message, then g1 is refined and
  // the displacement and strain steps are offered.
  w.DeleteImage(a.entry("Phase Image 2"));
  w.SetCurrentImage("Phase Image 1");
  ResultChild<QPushButton>(w, "calculateDisplacements")->setEnabled(false);
  w.g2RadioButtonClicked();
  // A ramp of 0.1 turn over the width, as of a g1 0.1 px short of the reflection.
  TImage* phase1 = a.entry("Phase Image 1")->image;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float& p = phase1->GetArray()->data[size_t(y) * 256 + x];
      p = float(std::remainder(p + kResultTurn * 0.1 * x / 256, kResultTurn));
    }
  const double g1 = w.g1Position[0];
  w.doRefineGVector();
  EXPECT_EQ(a.sink.messages().last(), "You must first create a phase image from one of the selected g-vectors");
  EXPECT_NEAR(w.g1Position[0] - g1, 0.1, 0.02);
  EXPECT_TRUE(a.enabled("calculateDisplacements"));
  EXPECT_TRUE(a.enabled("calculateStrain"));
}

// Moiré of magnification 1 against the Bragg argument, a magnification
// below 1 refused; unwrapping a phase image and a moiré image, Set As Phase
// Image offered only for the unwrapped phase images, its missing target,
// the cancelled tolerance; adding a phase wraps.
TEST_F(GeometricPhaseResultsTest, MoireUnwrappingAndPhaseArithmetic) {
  PhaseAnalysis a(AtomLattice(256, 256, kUndistorted, 1, 1, 0));
  TGeometricPhaseAnalysisWindow& w = *a.window;
  ResultChild<QRadioButton>(w, "g1RadioButton")->click();
  w.promptMagnification = [](int offered) {
    EXPECT_EQ(offered, 10);
    return 0;
  };
  w.doCreateMoireImage();
  EXPECT_EQ(a.entry("Moire Image-G1"), nullptr);
  EXPECT_TRUE(a.sink.messages().last().contains("at least 1"));
  w.promptMagnification = [](int) { return 1; };
  w.doCreateMoireImage();
  TGeometricPhaseImage* moire = a.entry("Moire Image-G1");
  ASSERT_NE(moire, nullptr);
  EXPECT_EQ(w.currentGPImage, moire);
  for (int x : {3, 77, 130})
    EXPECT_NEAR(std::remainder(ResultPixel(moire, x, 40) - ResultPixel(a.entry("Phase Image 1"), x, 40) - kResultTurn * 32 * x / 256,
                               kResultTurn),
                0.0, 1e-3);
  w.doCreateMoireImage();
  EXPECT_EQ(a.count("Moire Image-G1"), 1);

  // Unwrapping the moiré keeps its own name; it is not a phase image.
  int asked = 0;
  w.promptStartPoint = [&](int& x, int& y) {
    EXPECT_EQ(x, 128);
    EXPECT_EQ(y, 128);
    ++asked;
    return true;
  };
  w.promptTolerance = [](float offered) {
    EXPECT_FLOAT_EQ(offered, 0.4f);
    return offered;
  };
  w.doUnwrapPhaseXY();
  ASSERT_NE(a.entry("Unwrapped Moire Image-G1"), nullptr);
  EXPECT_FALSE(a.enabled("setAsPhaseImage"));

  // The phase image: a new entry, then replaced on the second run.
  w.SetCurrentImage("Phase Image 1");
  TGeometricPhaseImage* phase = a.entry("Phase Image 1");
  phase->image->GetArray()->data[0] = 3.1f;  // for the added phase below
  w.doUnwrapPhaseYX();
  TGeometricPhaseImage* unwrapped = a.entry("Unwrapped Phase Image 1");
  ASSERT_NE(unwrapped, nullptr);
  EXPECT_EQ(w.currentGPImage, unwrapped);
  EXPECT_TRUE(a.enabled("setAsPhaseImage"));
  EXPECT_EQ(ResultChild<QPushButton>(w, "setAsPhaseImage")->text(), "Set As Phase Image 1");
  const int entries = w.EntryCount();
  w.doUnwrapPhaseXY();
  EXPECT_EQ(w.EntryCount(), entries);
  EXPECT_EQ(a.entry("Unwrapped Phase Image 1"), unwrapped);
  // −9999 for the tolerance ends the command.
  w.promptTolerance = [](float) { return -9999.0f; };
  unwrapped->image->GetArray()->data[5] = 42.0f;
  w.doUnwrapPhaseXY();
  EXPECT_EQ(ResultPixel(unwrapped, 5, 0), 42.0f);
  unwrapped->image->GetArray()->data[5] = 0.25f;
  // Set As Phase Image copies it into Phase Image 1.
  w.doSetAsPhaseImage();
  EXPECT_EQ(w.currentGPImage, phase);
  EXPECT_EQ(phase->image->GetName(), "Phase Image 1");
  EXPECT_EQ(ResultPixel(phase, 5, 0), 0.25f);
  // Without its target it says so and changes nothing.
  w.SetCurrentImage("Unwrapped Phase Image 1");
  w.DeleteImage(phase);
  EXPECT_EQ(a.entry("Phase Image 1"), nullptr);
  w.SetCurrentImage("Unwrapped Phase Image 1");
  w.doSetAsPhaseImage();
  EXPECT_EQ(a.sink.messages().last(), "Phase Image 1 does not exist");
  EXPECT_EQ(asked, 4);

  // Adding 0.1 to 3.1 gives 3.2 − 2π.
  w.SetCurrentImage("Phase Image 2");
  TGeometricPhaseImage* second = a.entry("Phase Image 2");
  second->image->GetArray()->data[0] = 3.1f;
  ResultChild<QLineEdit>(w, "addPhaseValue")->setText("0.1");
  w.doAddPhase();
  EXPECT_NEAR(ResultPixel(second, 0, 0), 3.2f - kResultTurnF, 1e-5);
}

// The arrows: 256² at sampling 32 gives 7 × 7 arrows at 32 … 224; 0.5 px
// becomes 1 and −0.5 becomes −1; uy > 0 points up; red without a colour.
TEST_F(GeometricPhaseResultsTest, VectorMapArrows) {
  const int n = 256;
  std::vector<float> x(size_t(n) * n, 0.0f), y(size_t(n) * n, 0.0f);
  x[size_t(32) * n + 64] = 0.5f;
  x[size_t(64) * n + 32] = -0.5f;
  y[size_t(96) * n + 96] = 2.0f;
  TImage ux(n, n, x.data(), 90.0f, FloatData), uy(n, n, y.data(), 90.0f, FloatData);
  std::unique_ptr<TLineArray> arrows(VectorMapArrows(&ux, &uy, n, n, 32, 32, 1.0f, nullptr));
  TObjectList& lines = arrows->Lines();
  ASSERT_EQ(lines.count, 49);
  std::vector<int> columns;
  for (int i = 0; i < lines.count; ++i) {
    auto* line = static_cast<TLine*>(lines.GetListObject(i));
    EXPECT_EQ(int(line->mEnd1.x) % 32, 0);
    EXPECT_GE(line->mEnd1.x, 32);
    EXPECT_LE(line->mEnd1.x, 224);
    EXPECT_GE(line->mEnd1.y, 32);
    EXPECT_LE(line->mEnd1.y, 224);
    EXPECT_EQ(line->mColor.red, 1.0f);
    EXPECT_EQ(line->mColor.blue, 0.0f);
    const int dx = int(line->mEnd2.x - line->mEnd1.x), dy = int(line->mEnd2.y - line->mEnd1.y);
    if (line->mEnd1.x == 64 && line->mEnd1.y == 32) EXPECT_EQ(dx, 1);
    else if (line->mEnd1.x == 32 && line->mEnd1.y == 64) EXPECT_EQ(dx, -1);
    else if (line->mEnd1.x == 96 && line->mEnd1.y == 96) EXPECT_EQ(dy, -2);  // upwards
    else EXPECT_EQ(dx * dx + dy * dy, 0);
  }
  std::unique_ptr<TLineArray> none(VectorMapArrows(&ux, &uy, 20, 20, 32, 32, 1.0f, nullptr));
  EXPECT_EQ(none->Lines().count, 0);
}

// The window's map: refused sampling and missing images; a map window over
// a white background or the analysed image.
TEST_F(GeometricPhaseResultsTest, VectorMapFromTheWindow) {
  PhaseAnalysis a(AtomLattice(256, 256, kUndistorted, 1, 1, 0));
  TGeometricPhaseAnalysisWindow& w = *a.window;
  w.runDisplacementDialog = [](TCalculateGeometricPhaseDisplacementData&) { return true; };
  w.doCalculateDisplacements();
  ASSERT_TRUE(a.enabled("createMap"));
  const auto maps = [] {
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->windowTitle() == "VectorMap") ++n;
    return n;
  };
  ResultChild<QLineEdit>(w, "samplingX")->setText("0");
  w.doCreateVectorMap();
  ResultChild<QLineEdit>(w, "samplingX")->setText("x");
  w.doCreateVectorMap();
  EXPECT_EQ(maps(), 0);
  EXPECT_EQ(a.sink.messages().size(), 2);
  ResultChild<QLineEdit>(w, "samplingX")->setText("16");
  w.doCreateVectorMap();
  EXPECT_EQ(maps(), 1);
  ResultChild<QCheckBox>(w, "overlayOnImage")->setChecked(true);
  w.doCreateVectorMap();
  EXPECT_EQ(maps(), 2);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* map = qobject_cast<TImageWindow*>(top); map && map->windowTitle() == "VectorMap") {
      EXPECT_EQ(map->GetImage()->Width(), 256);
      SaveScreenshot(map, "gpa_vector_map");
      delete map;
    }
  w.DeleteImage(a.entry("HRTEM Image"));
  w.doCreateVectorMap();
  EXPECT_EQ(a.sink.messages().last(), "HRTEM Image does not exist");
  w.DeleteImage(a.entry("uy"));
  EXPECT_FALSE(a.enabled("createMap"));
  ResultChild<QCheckBox>(w, "overlayOnImage")->setChecked(false);
  w.doCreateVectorMap();
  EXPECT_TRUE(a.sink.messages().last().contains("calculate the displacements first"));
}

// A double click with the pointer tool and no current object opens a copy
// of the shown entry; "Show Current Image in Window" does the same.
TEST_F(GeometricPhaseResultsTest, DoubleClickAndShowCurrentImageOpenCopies) {
  PrepareImageWindowTest();
  PhaseAnalysis a(AtomLattice(128, 128, kUndistorted, 1, 1, 0));
  TGeometricPhaseAnalysisWindow& w = *a.window;
  w.SetCurrentImage("Phase Image 1");
  w.View()->SetCurrentObject(nullptr);
  const auto copies = [] {
    std::vector<TImageWindow*> found;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* win = qobject_cast<TImageWindow*>(top); win && win->GetImage() &&
                                                        win->GetImage()->GetName() == "Phase Image 1")
        found.push_back(win);
    return found;
  };
  ResultPress(w.View(), 40, 40, QEvent::MouseButtonDblClick);
  EXPECT_EQ(copies().size(), 1u);
  ResultChild<QPushButton>(w, "createImage")->click();
  const std::vector<TImageWindow*> opened = copies();
  EXPECT_EQ(opened.size(), 2u);
  for (TImageWindow* win : opened) EXPECT_NE(win->GetImage(), a.entry("Phase Image 1")->image);
  CloseAllImageWindows();
}
