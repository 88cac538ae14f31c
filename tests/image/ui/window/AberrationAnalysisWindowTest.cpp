// The aberration analysis window: its area and calibration, the peak search
// with its limits, the peak-value histogram with its peak types, the display
// modes, the reset, the cancel key, and the image window's command that
// opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/ui/TAnalyzeAberrationWindow.h"
#include "analysis/ui/TPeakHistogramDisplay.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "display/plot/ColorComponents.h"
#include "display/ui/TGraphRuler.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/ui/window/TImageWindow.h"
#include "analysis/reconstruction/AberrationFit.h"
#include "analysis/reconstruction/AberrationPhase.h"
#include "analysis/reconstruction/AberrationSolver.h"
#include "core/numeric/Random.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include <QSpinBox>
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingPaintDevice.h"

namespace aberration_analysis_window_test {

// A complex wave with bright Gaussian columns every 8 pixels (column values
// rising along x), calibrated in the unit given.
TImage* ColumnWave(int w, int h, int unit = 1, float sampling = 0.2f) {
  std::vector<float> values(size_t(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double a = 1.0;
      for (int cy = 4; cy < h; cy += 8)
        for (int cx = 4; cx < w; cx += 8)
          a += (0.5 + 0.01 * cx) * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 3.0);
      const double phase = 0.3 * std::sin(0.2 * x) + 0.1 * y / h;
      values[2 * (size_t(y) * w + x)] = float(a * std::cos(phase));
      values[2 * (size_t(y) * w + x) + 1] = float(a * std::sin(phase));
    }
  auto* image = new TImage(w, h, values.data(), 90.0f, ComplexFloatData);
  image->SetName("wave");
  image->mCalibrationUnit = unit;
  image->mCalibrationX = image->mCalibrationY = unit == 0 ? 1.0f : sampling;
  image->mPhysicalWidth = image->mCalibrationX * float(w);
  image->mPhysicalHeight = image->mCalibrationY * float(h);
  image->UpdateCalibrationUnitString();
  return image;
}

TPeakList* PeaksWithValues(const std::vector<float>& values) {
  auto* list = new TPeakList();
  for (size_t i = 0; i < values.size(); ++i) {
    TPeak p(4.0 + 8.0 * double(i % 8), 4.0 + 8.0 * double(i / 8), values[i]);
    list->AddPeak(p);
  }
  return list;
}

template <typename T> T* child(QWidget& w, const char* name) {
  T* found = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class AberrationAnalysisWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallAberrationAnalysisWindow();
    gAbort = false;
  }
  void TearDown() override {
    gAbort = false;
    gFrontWindow = nullptr;
    CloseAllImageWindows();
  }
  std::unique_ptr<TAnalyzeAberrationWindow> open(TImage* image, TPeakList* peaks = nullptr, TRect* area = nullptr) {
    std::unique_ptr<TImage> owned(image);
    std::unique_ptr<TPeakList> ownedPeaks(peaks);
    return std::make_unique<TAnalyzeAberrationWindow>(image, peaks, area, nullptr);
  }
};

// A ruler over [a, b] released on the histogram, as the ruler tool leaves it.
TGraphRuler* ReleaseRuler(TPeakHistogramDisplay& h, TGraphRuler* ruler, double a, double b) {
  if (!ruler) {
    QPoint p(h.width() / 2, h.height() / 2);
    ruler = new TGraphRuler(p, &h, nullptr);
    h.AddObject(ruler);
  }
  ruler->mStartX = a;
  ruler->mEndX = b;
  h.SetCurrentObject(ruler);
  QTest::mouseRelease(&h, Qt::LeftButton, Qt::NoModifier, QPoint(h.width() / 2, h.height() / 2));
  return ruler;
}

float HueOf(const TRGBColor& c) {
  QColor q = QColor::fromRgbF(c.red, c.green, c.blue);
  float hue, s, v;
  getHsv(q, &hue, &s, &v);
  return hue;
}

TEST_F(AberrationAnalysisWindowTest, HistogramLabelsOnlyItsValuesAndShapeGraphsNone) {
  TPeakHistogramDisplay h;
  h.resize(500, 150);
  std::vector<float> values;
  for (int i = 0; i < 30; ++i) values.push_back(0.5f + 0.01f * float(i));
  std::unique_ptr<TPeakList> peaks(PeaksWithValues(values));
  h.setPeakList(peaks.get());
  RecordingPaintDevice device(500, 150);
  {
    QPainter painter(&device);
    h.Draw(painter);
  }
  const QRect plot = h.GetPlotRect();
  int labels = 0;
  for (const RecordingPaintDevice::Item& text : device.OfKind(RecordingPaintDevice::kText)) {
    // Value labels below the plot; none beside the count axis.
    EXPECT_GT(text.origin.y(), plot.bottom()) << text.text.toStdString();
    ++labels;
  }
  EXPECT_GT(labels, 0);
  // The graphs of the shape functions carry no labels at all.
  auto window = open(ColumnWave(64, 64));
  TGraphWidget* graph = window->findChild<TGraphWidget*>("RealPartS");
  std::vector<double> profile = {1.0, 0.5, 0.2, 0.1};
  graph->SetImage(new TImage(profile));
  RecordingPaintDevice graphDevice(200, 76);
  {
    QPainter painter(&graphDevice);
    graph->Draw(painter);
  }
  EXPECT_TRUE(graphDevice.OfKind(RecordingPaintDevice::kText).empty());
}

TEST_F(AberrationAnalysisWindowTest, HistogramBinsAndRanges) {
  struct Case {
    const char* what;
    std::vector<float> values;
    int bins;
    float first, spacing;
  };
  std::vector<float> twelve, seven(7, 0.0f);
  for (int i = 0; i < 12; ++i) twelve.push_back(1.0f + float(i));
  for (int i = 0; i < 7; ++i) seven[size_t(i)] = float(i);
  const Case cases[] = {
      {"12 peaks", twelve, 2, 1.0f - 5.5f, 11.0f},
      {"fewer than ten", seven, 2, -3.0f, 6.0f},
      {"equal positive", std::vector<float>(12, 2.0f), 2, 1.8f - 0.2f, 0.4f},
      {"equal negative", std::vector<float>(12, -2.0f), 2, -2.2f - 0.2f, 0.4f},
      {"all zero", std::vector<float>(12, 0.0f), 2, -5e-5f - 5e-5f, 1e-4f},
      {"fifty", std::vector<float>(50, 1.0f), 10, 0.9f - 0.5f * 0.2f / 9.0f, 0.2f / 9.0f},
  };
  TPeakHistogramDisplay h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TPeakList> peaks(PeaksWithValues(c.values));
    h.setPeakList(peaks.get());
    EXPECT_EQ(h.histogramBins(), c.bins);
    ASSERT_EQ(int(h.pointValues().size()), c.bins + 1);
    EXPECT_NEAR(h.binSpacing(), c.spacing, 1e-5f * std::max(1.0f, c.spacing));
    EXPECT_NEAR(h.pointValues()[0], c.first, 1e-5f);
    EXPECT_GT(h.binSpacing(), 0.0f);
    EXPECT_EQ(h.pointCounts().back(), 0.0f);
    float total = 0.0f;
    for (float n : h.pointCounts()) total += n;
    EXPECT_EQ(total, float(c.values.size()));
    h.setPeakList(nullptr);
  }
  TPeakList none;
  h.setPeakList(&none);
  EXPECT_TRUE(h.pointValues().empty());
  EXPECT_EQ(h.histogramBins(), 0);
}

TEST_F(AberrationAnalysisWindowTest, RulersAskForTypesAndThenChangeThem) {
  std::vector<float> values;
  for (int i = 0; i < 20; ++i) values.push_back(float(i));
  std::unique_ptr<TPeakList> peaks(PeaksWithValues(values));
  TPeakHistogramDisplay h;
  h.resize(400, 150);
  h.setPeakList(peaks.get());
  QSignalSpy added(&h, &TPeakHistogramDisplay::peakTypeAdded);
  QSignalSpy modified(&h, &TPeakHistogramDisplay::peakTypeModified);
  // Points lie at -19/6, 19/6, … (spacing 19/3): [0.5, 1.5] holds none.
  TGraphRuler* empty = ReleaseRuler(h, nullptr, 0.5, 1.5);
  ASSERT_EQ(added.count(), 1);
  EXPECT_TRUE(added.takeFirst().at(0).toBool());
  h.addPeakType();
  EXPECT_TRUE(h.peakTypes().isEmpty());
  EXPECT_EQ(empty->mHostIndex, -1);

  TGraphRuler* first = ReleaseRuler(h, empty, -4.0, 4.0);
  EXPECT_EQ(added.count(), 1);
  added.clear();
  h.addPeakType();
  ASSERT_EQ(h.peakTypes().size(), 1);
  const TPeakType t = h.peakTypes()[0];
  EXPECT_EQ(t.index, 0);
  EXPECT_EQ(t.firstBin, 0);
  EXPECT_EQ(t.binCount, 2);
  EXPECT_FLOAT_EQ(t.minValue, -4.0f);
  EXPECT_EQ(first->mHostIndex, 0);
  EXPECT_TRUE(first->mBandFilled);
  EXPECT_EQ(first->mBandColor.alpha(), 128);

  // Released again it changes its own type, the smaller end first.
  ReleaseRuler(h, first, 5.0, -6.0);
  EXPECT_EQ(added.count(), 0);
  ASSERT_EQ(modified.count(), 1);
  EXPECT_EQ(modified.takeFirst().at(0).toInt(), 0);
  EXPECT_FLOAT_EQ(h.peakTypes()[0].minValue, -6.0f);
  EXPECT_FLOAT_EQ(h.peakTypes()[0].maxValue, 5.0f);
  EXPECT_EQ(h.peakTypes()[0].binCount, 2);

  ReleaseRuler(h, nullptr, 9.0, 20.0);
  h.addPeakType();
  ASSERT_EQ(h.peakTypes().size(), 2);
  const float base = HueOf(h.Properties(0).mColor);
  auto away = [&](float hue) { return std::fmod(hue - base + 1.0f, 1.0f); };
  EXPECT_NEAR(away(HueOf(h.peakTypes()[0].color)), 0.25f, 0.01f);
  EXPECT_NEAR(away(HueOf(h.peakTypes()[1].color)), 0.5f, 0.01f);

  h.clearPeakGroups();
  EXPECT_TRUE(h.peakTypes().isEmpty());
  EXPECT_EQ(h.currentRuler(), nullptr);
  EXPECT_EQ(h.GetDisplayList() ? h.GetDisplayList()->GetFirstObject() : nullptr, nullptr);
}

TEST_F(AberrationAnalysisWindowTest, DefaultAreaAndCalibration) {
  struct Case {
    int w, h, unit;
    float sampling;
    TRect area;
    const char* calibration;
    const char* maxR;
  };
  const Case cases[] = {
      {300, 100, 1, 0.2f, TRect(100, 0, 200, 100), "0.2", "15"},
      {129, 129, 1, 0.2f, TRect(0, 0, 128, 128), "0.2", "15"},
      {64, 64, 0, 1.0f, TRect(0, 0, 64, 64), "0.2", "15"},
      {64, 64, 2, 0.05f, TRect(0, 0, 64, 64), "0.5", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " unit " << c.unit);
    auto window = open(ColumnWave(c.w, c.h, c.unit, c.sampling));
    const TRect& a = window->analysedArea();
    EXPECT_EQ(a.left, c.area.left);
    EXPECT_EQ(a.top, c.area.top);
    EXPECT_EQ(a.right, c.area.right);
    EXPECT_EQ(a.bottom, c.area.bottom);
    EXPECT_EQ(window->selection()->Width(), c.area.right - c.area.left);
    EXPECT_EQ(child<QLineEdit>(*window, "calibration")->text(), QString(c.calibration));
    EXPECT_EQ(child<QLineEdit>(*window, "maxR")->text(), QString(c.maxR));
    EXPECT_EQ(child<QLineEdit>(*window, "minPeakDistance")->text(), QString("0"));
    if (c.unit == 0) {
      for (TImage* image : {window->exitWave(), window->selection()}) {
        EXPECT_EQ(image->mCalibrationUnit, 1);
        EXPECT_FLOAT_EQ(image->mCalibrationX, 0.2f);
      }
    }
  }
}

TEST_F(AberrationAnalysisWindowTest, WithoutPeaksTheSolverEntryIsOffAndOneEmptyRow) {
  auto window = open(ColumnWave(64, 64));
  EXPECT_FALSE(child<QPushButton>(*window, "createSymmetrizedWave")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*window, "distanceMatrix")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(*window, "findPeaks")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(*window, "clear")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*window, "addPeakGroup")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*window, "updatePeaks")->isVisible());
  auto* types = child<QListWidget>(*window, "peakTypes");
  ASSERT_EQ(types->count(), 1);
  EXPECT_EQ(types->item(0)->text(), QString("0.00 - 0.00"));
  EXPECT_TRUE(child<QCheckBox>(*window, "useSinglePeakType")->isChecked());
  EXPECT_TRUE(child<QCheckBox>(*window, "c02")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(*window, "c11")->isChecked());
  EXPECT_EQ(window->windowTitle(), QString("Analyze Aberrations for wave"));
}

TEST_F(AberrationAnalysisWindowTest, SearchLimitsFollowThePeaksAndTheMode) {
  auto window = open(ColumnWave(64, 64));
  TImage* wave = window->exitWave();
  std::vector<float> modulus;
  const Cmplx* c = wave->GetArray()->ComplexData();
  for (int i = 0; i < 64 * 64; ++i) modulus.push_back(std::hypot(c[i].re, c[i].im));
  const float lo = *std::min_element(modulus.begin(), modulus.end());
  const float hi = *std::max_element(modulus.begin(), modulus.end());
  const float r = hi - lo;
  auto* minEdit = child<QLineEdit>(*window, "minPeakValue");
  auto* maxEdit = child<QLineEdit>(*window, "maxPeakValue");
  auto* minima = child<QCheckBox>(*window, "findMinima");
  // No peaks: the upper quarter of the range, or the lower with minima.
  EXPECT_NEAR(minEdit->text().toFloat(), hi - 0.25f * r, 1e-4f);
  EXPECT_NEAR(maxEdit->text().toFloat(), hi, 1e-4f);
  minima->setChecked(true);
  EXPECT_NEAR(minEdit->text().toFloat(), lo, 1e-4f);
  EXPECT_NEAR(maxEdit->text().toFloat(), lo + 0.25f * r, 1e-4f);
  minima->setChecked(false);

  // The columns are found; the limits then run from just below the weakest.
  CapturingMessageSink sink;
  child<QPushButton>(*window, "findPeaks")->click();
  ASSERT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
  ASSERT_NE(window->peaks(), nullptr);
  // The columns above the upper quarter of the range (values rise along x).
  const float lower = hi - 0.25f * r;
  int strong = 0;
  for (int cy = 4; cy < 64; cy += 8)
    for (int cx = 4; cx < 64; cx += 8) strong += modulus[size_t(cy) * 64 + size_t(cx)] >= lower;
  EXPECT_EQ(window->peaks()->NumberOfPeaks(), strong);
  EXPECT_EQ(window->localPeaks()->NumberOfPeaks(), strong);
  float pmin = 1e9f;
  for (int i = 0; i < window->peaks()->NumberOfPeaks(); ++i) {
    const TPeak* p = window->peaks()->GetPeak(i);
    EXPECT_NEAR(p->value, modulus[size_t(std::lround(p->y)) * 64 + size_t(std::lround(p->x))], 1e-5f);
    pmin = std::min(pmin, p->value);
  }
  EXPECT_NEAR(minEdit->text().toFloat(), pmin - 0.01f * r, 1e-4f);
  EXPECT_NEAR(maxEdit->text().toFloat(), hi, 1e-4f);
  // Local peaks are shifted by the area's corner.
  const TRect& a = window->analysedArea();
  EXPECT_DOUBLE_EQ(window->localPeaks()->GetPeak(5)->x, window->peaks()->GetPeak(5)->x - a.left);
  EXPECT_EQ(window->histogram()->sourcePeaks(), window->peaks());
  EXPECT_EQ(window->histogram()->histogramBins(), std::max(strong / 5, 2));

  // Limits above every value: the message, and no peaks over the wave.
  minEdit->setText("100");
  maxEdit->setText("200");
  child<QPushButton>(*window, "findPeaks")->click();
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], QString("Failed to find any peaks for the specified parameters"));
  EXPECT_EQ(TAnalyzeAberrationWindow::peakOverlay(window->exitView()), nullptr);
  EXPECT_EQ(window->peaks(), nullptr);
  // Text that is no number is refused, naming the field.
  minEdit->setText("abc");
  child<QPushButton>(*window, "findPeaks")->click();
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages()[1].contains("Min")) << sink.messages()[1].toStdString();
}

TEST_F(AberrationAnalysisWindowTest, MinimumSeparationIsCutToWholePixels) {
  // Two columns 4 pixels apart: kept by a separation of 3 (3.7 read as 3),
  // merged by 4.
  std::vector<float> values(32 * 32 * 2, 0.0f);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double a = 1.0 + std::exp(-((x - 10) * (x - 10) + (y - 16) * (y - 16)) / 1.0) +
                       0.9 * std::exp(-((x - 14) * (x - 14) + (y - 16) * (y - 16)) / 1.0);
      values[2 * (size_t(y) * 32 + x)] = float(a);
    }
  auto* image = new TImage(32, 32, values.data(), 90.0f, ComplexFloatData);
  image->mCalibrationUnit = 1;
  image->mCalibrationX = image->mCalibrationY = 0.2f;
  auto window = open(image);
  std::vector<int> counts;
  for (const char* separation : {"3.7", "3", "4"}) {
    child<QLineEdit>(*window, "minPeakValue")->setText("1.5");
    child<QLineEdit>(*window, "maxPeakValue")->setText("3");
    child<QLineEdit>(*window, "minPeakDistance")->setText(separation);
    child<QPushButton>(*window, "findPeaks")->click();
    counts.push_back(window->peaks() ? window->peaks()->NumberOfPeaks() : 0);
  }
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[2], 1);
}

TEST_F(AberrationAnalysisWindowTest, AreaBecomesSquareAndStaysInTheImage) {
  auto window = open(ColumnWave(100, 80));
  TImageWidget* view = window->exitView();
  struct Case {
    TRect drawn, expected;
  };
  for (const Case c : {Case{TRect(10, 5, 50, 65), TRect(10, 5, 70, 65)}, Case{TRect(70, 10, 90, 40), TRect(70, 10, 100, 40)},
                       Case{TRect(20, 50, 50, 60), TRect(20, 50, 50, 80)}}) {
    TRect r = c.drawn;
    view->SetSelectionRect(r);
    window->updateSelectionRect();
    const TRect& a = window->analysedArea();
    EXPECT_EQ(a.left, c.expected.left);
    EXPECT_EQ(a.top, c.expected.top);
    EXPECT_EQ(a.right, c.expected.right);
    EXPECT_EQ(a.bottom, c.expected.bottom);
    EXPECT_EQ(window->selection()->Width(), a.right - a.left);
    EXPECT_EQ(window->selection()->Height(), a.bottom - a.top);
  }
}

TEST_F(AberrationAnalysisWindowTest, PeakTypesColourThePeaks) {
  // Values 0 … 19; types [0, 5] then [5, 12]: 5 belongs to the first.
  std::vector<float> values;
  for (int i = 0; i < 20; ++i) values.push_back(float(i));
  auto window = open(ColumnWave(64, 64), PeaksWithValues(values));
  // The handed-over values stay until the display mode changes.
  EXPECT_TRUE(child<QPushButton>(*window, "clear")->isEnabled());
  TPeakHistogramDisplay& h = *window->histogram();
  auto* list = child<QListWidget>(*window, "peakTypes");
  EXPECT_EQ(list->item(0)->text(), QString("0.00 - 19.00"));
  auto* add = child<QPushButton>(*window, "addPeakGroup");
  auto* single = child<QCheckBox>(*window, "useSinglePeakType");
  for (auto [a, b] : {std::pair{-0.5, 5.0}, std::pair{5.0, 12.5}}) {
    ReleaseRuler(h, nullptr, a, b);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_FALSE(add->isEnabled());
  }
  EXPECT_FALSE(single->isChecked());
  ASSERT_EQ(h.peakTypes().size(), 2);
  // Rows are the types' ranges (as the rulers hold them).
  ASSERT_EQ(list->count(), 2);
  EXPECT_TRUE(child<QPushButton>(*window, "apply")->isEnabled());
  child<QPushButton>(*window, "apply")->click();
  EXPECT_FALSE(child<QPushButton>(*window, "apply")->isEnabled());
  const TPeakType first = h.peakTypes()[0], second = h.peakTypes()[1];
  for (TPeakList* peaks : {window->peaks(), window->localPeaks(), TAnalyzeAberrationWindow::peakOverlay(window->areaView())}) {
    ASSERT_NE(peaks, nullptr);
    for (int i = 0; i < peaks->NumberOfPeaks(); ++i) {
      const TPeak* p = peaks->GetPeak(i);
      const bool inFirst = first.contains(p->value), inSecond = second.contains(p->value);
      const int group = inFirst ? 0 : (inSecond ? 1 : 0);
      const TRGBColor colour = inFirst ? first.color : (inSecond ? second.color : RGBred);
      EXPECT_EQ(p->group, group) << p->value;
      EXPECT_FLOAT_EQ(p->color.red, colour.red) << p->value;
      EXPECT_FLOAT_EQ(p->color.green, colour.green) << p->value;
    }
  }
  // 5 lies in both ranges: the first added wins.
  EXPECT_TRUE(first.contains(5.0f) && second.contains(5.0f));
  // Single Atom Species removes every type and leaves one row.
  single->click();
  EXPECT_TRUE(single->isChecked());
  EXPECT_TRUE(h.peakTypes().isEmpty());
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QString("0.00 - 19.00"));
  EXPECT_EQ(window->peaks()->GetPeak(3)->group, 0);
}

TEST_F(AberrationAnalysisWindowTest, CopiesFollowThePeaksEditedOverTheWave) {
  std::vector<float> values;
  for (int i = 0; i < 12; ++i) values.push_back(1.0f + float(i));
  TRect area(8, 8, 40, 40);
  auto window = open(ColumnWave(64, 64), PeaksWithValues(values), &area);
  TPeakList* peaks = window->peaks();
  // Moved: the copies move with it, in area pixels.
  peaks->GetPeak(2)->x = 30.0;
  TMessage edited(nullptr, kPeaksEditedMessage, nullptr);
  peaks->BroadCastMessage(edited);
  EXPECT_DOUBLE_EQ(window->localPeaks()->GetPeak(2)->x, 22.0);
  EXPECT_DOUBLE_EQ(TAnalyzeAberrationWindow::peakOverlay(window->areaView())->GetPeak(2)->x, 22.0);
  // Thinned: the copies are rebuilt from the list.
  peaks->RemovePeak(0);
  peaks->BroadCastMessage(edited);
  ASSERT_EQ(window->localPeaks()->NumberOfPeaks(), 11);
  EXPECT_EQ(TAnalyzeAberrationWindow::peakOverlay(window->areaView())->NumberOfPeaks(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(window->localPeaks()->GetPeak(i)->y, peaks->GetPeak(i)->y - 8.0);
  EXPECT_EQ(window->histogram()->pointCounts().size(), 3u);
  // An area outside the image counts as none.
  TRect outside(100, 100, 140, 140);
  auto other = open(ColumnWave(64, 64), nullptr, &outside);
  EXPECT_EQ(other->analysedArea().right - other->analysedArea().left, 64);
}

TEST_F(AberrationAnalysisWindowTest, PhaseDisplayTurnsPeakValuesIntoPhases) {
  auto window = open(ColumnWave(64, 64));
  child<QPushButton>(*window, "findPeaks")->click();
  ASSERT_NE(window->peaks(), nullptr);
  const QString before = child<QLineEdit>(*window, "minPeakValue")->text();
  // A right click on a wave gets the view's menu (whose modes the window
  // hears), not the image's own.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  for (TImage* image : {window->exitWave(), window->selection()}) EXPECT_FALSE(image->contextMenuEvent(&click));
  window->areaView()->displayImagePhase();
  for (TImage* image : {window->exitWave(), window->selection()}) EXPECT_EQ(image->mComplexDisplayMode, 2);
  const Cmplx* c = window->exitWave()->GetArray()->ComplexData();
  float lo = 1e9f;
  for (int i = 0; i < window->peaks()->NumberOfPeaks(); ++i) {
    const TPeak* p = window->peaks()->GetPeak(i);
    const Cmplx v = c[size_t(std::lround(p->y)) * 64 + size_t(std::lround(p->x))];
    EXPECT_NEAR(p->value, std::atan2(v.im, v.re), 1e-6f);
    lo = std::min(lo, p->value);
  }
  EXPECT_NE(child<QLineEdit>(*window, "minPeakValue")->text(), before);
  EXPECT_LT(window->histogram()->valueMax(), 3.2f);
  EXPECT_NEAR(window->histogram()->valueMin(), lo, 1e-6f);
}

TEST_F(AberrationAnalysisWindowTest, ResetKeepsPeaksAndAreaAndCancelKeySetsAbort) {
  auto window = open(ColumnWave(64, 64));
  child<QPushButton>(*window, "findPeaks")->click();
  ASSERT_NE(window->peaks(), nullptr);
  TPeakList* peaks = window->peaks();
  const int n = peaks->NumberOfPeaks();
  const TRect area = window->analysedArea();
  window->fitted()[0][2].x = 100.0f;
  window->accumulated()[0][3].y = 7.0f;
  // The microscope's table carries (fold, radial index) in its labels.
  EXPECT_EQ(window->record().microscope.aberrations[1][2].first, 2);
  EXPECT_EQ(window->record().microscope.aberrations[1][2].second, 1);
  const_cast<TIERecord&>(window->record()).microscope.aberrations[0][2].x = 3.0f;
  window->doResetAnalysis();
  EXPECT_EQ(window->record().microscope.aberrations[0][2].x, 0.0f);
  EXPECT_EQ(window->record().microscope.aberrations[1][2].first, 2);
  EXPECT_EQ(window->peaks(), peaks);
  EXPECT_EQ(window->peaks()->NumberOfPeaks(), n);
  EXPECT_EQ(window->analysedArea().left, area.left);
  EXPECT_EQ(window->fitted()[0][2].x, 0.0f);
  EXPECT_EQ(window->accumulated()[0][3].y, 0.0f);
  EXPECT_EQ(window->fitted()[0][2].second, 2);
  EXPECT_EQ(child<QListWidget>(*window, "peakTypes")->count(), 1);
  EXPECT_FALSE(child<QPushButton>(*window, "resetAnalysis")->isEnabled());

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, ".");
  QApplication::sendEvent(child<QLineEdit>(*window, "maxR"), &press);
  EXPECT_TRUE(gAbort.load());
}

TEST_F(AberrationAnalysisWindowTest, CorrectionWithAClearedTableOnlyCuts) {
  auto window = open(ColumnWave(64, 64));
  std::unique_ptr<TImage> once(window->correctedExitWave());
  window->applyAberrationsToWave();
  std::unique_ptr<TImage> twice(window->correctedExitWave());
  const Cmplx* a = once->GetArray()->ComplexData();
  const Cmplx* b = twice->GetArray()->ComplexData();
  double d = 0.0;
  for (int i = 0; i < 64 * 64; ++i) d = std::max(d, double(std::hypot(a[i].re - b[i].re, a[i].im - b[i].im)));
  EXPECT_LT(d, 1e-5);
  EXPECT_EQ(window->selection()->Width(), 64);
}

TEST_F(AberrationAnalysisWindowTest, ImageWindowCommandRefusesRealAndUncalibratedImages) {
  CapturingMessageSink sink;
  struct Case {
    TImage* image;
    const char* message;
  };
  TImage* real = IndexImage(32, 32, "real");
  TImage* uncalibrated = ColumnWave(32, 32, 0);
  for (const Case c : {Case{real, "The Image is not Complex"}, Case{uncalibrated, "Please Calibrate the Image first"}}) {
    TImageWindow* window = DisplayInWindow(c.image);
    const int before = int(QApplication::topLevelWidgets().size());
    EXPECT_TRUE(window->handleCommand(int(FourCharCode("abER"))));
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_EQ(sink.messages().last(), QString(c.message));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), before);
  }
  TImageWindow* window = DisplayInWindow(ColumnWave(64, 64));
  window->SetSelection(RectSelection(window, 8, 8, 32, 32));
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("abER"))));
  TAnalyzeAberrationWindow* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* a = qobject_cast<TAnalyzeAberrationWindow*>(w)) opened = a;
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->windowTitle(), QString("Analyze Aberrations for wave"));
  EXPECT_EQ(opened->analysedArea().left, 8);
  EXPECT_EQ(opened->analysedArea().right, 40);
  SaveWindowScreenshot(*opened, "AnalyzeAberrationWindow");
  opened->close();
  FlushEvents();
}

// A lattice of phase columns every 16 pixels of 0.2 Å (two species in a
// checkerboard) whose spectrum carries the transfer function's χ of two-fold
// astigmatism 10 Å at 20°, three-fold 200 Å at 40° and 25 Å of defocus.
TImage* AberratedLattice(int n, TMicroscope& lens) {
  std::vector<float> values(size_t(n) * n * 2);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double phase = 0.0;
      for (int j = 0; j < n / 16; ++j)
        for (int i = 0; i < n / 16; ++i)
          for (int ox : {-n, 0, n})
            for (int oy : {-n, 0, n}) {
              const double peak = (i + j) % 2 ? 0.5 : 0.8, width = (i + j) % 2 ? 0.4 : 0.5;
              const double dx = (x - 16 * i - 8 - ox) * 0.2, dy = (y - 16 * j - 8 - oy) * 0.2;
              phase += peak * std::exp(-(dx * dx + dy * dy) / (2 * width * width));
            }
      values[2 * (size_t(y) * n + x)] = float(std::cos(phase));
      values[2 * (size_t(y) * n + x) + 1] = float(std::sin(phase));
    }
  auto* image = new TImage(n, n, values.data(), 90.0f, ComplexFloatData);
  image->SetName("lattice");
  image->mCalibrationUnit = kAngstrom;
  image->mCalibrationX = image->mCalibrationY = 0.2f;
  image->mPhysicalWidth = image->mPhysicalHeight = 0.2f * float(n);
  image->UpdateCalibrationUnitString();
  lens.SetVoltage(300.0f);
  lens.cs = lens.cs5 = 0.0f;
  lens.focus = 25.0f;
  lens.astig2 = 10.0f, lens.astig2Angle = 20.0f;
  lens.astig3 = 200.0f, lens.astig3Angle = 40.0f;
  image->FFT();
  const TransferFunction tf(lens);
  Cmplx* g = image->GetArray()->ComplexData();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double chi = tf.Chi(SignedFrequencyIndex(j, n) / (n * 0.2), SignedFrequencyIndex(i, n) / (n * 0.2));
      const Cmplx c = g[size_t(i) * n + j];
      const float cs = float(std::cos(chi)), sn = float(std::sin(chi));
      g[size_t(i) * n + j] = Cmplx{c.re * cs - c.im * sn, c.re * sn + c.im * cs};
    }
  image->GetArray()->InvalidateStatistics();
  image->IFFT(true);
  return image;
}

double AngleOff(double a, double b, int fold) {
  const double period = 360.0 / fold;
  double d = std::fmod(a - b + 10 * period, period);
  return std::min(d, period - d);
}

TEST_F(AberrationAnalysisWindowTest, WholeChainFromPeaksToFocusCorrectedWave) {
  Random::seedThisThread(3);
  TMicroscope lens;
  auto window = open(AberratedLattice(128, lens));
  CapturingMessageSink sink;
  // Peaks of the phase, at least 8 pixels apart.
  window->exitWave()->mComplexDisplayMode = kPhase;
  window->setPeakSearchCriteria(false);
  child<QLineEdit>(*window, "minPeakValue")->setText("0.25");
  child<QLineEdit>(*window, "minPeakDistance")->setText("8");
  child<QPushButton>(*window, "findPeaks")->click();
  ASSERT_NE(window->localPeaks(), nullptr);
  EXPECT_EQ(window->localPeaks()->NumberOfPeaks(), 64);
  // Two types split at the gap between the two species' values.
  std::vector<float> v;
  for (int i = 0; i < window->localPeaks()->NumberOfPeaks(); ++i) v.push_back(window->localPeaks()->GetPeak(i)->value);
  std::sort(v.begin(), v.end());
  size_t gap = 1;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i] - v[i - 1] > v[gap] - v[gap - 1]) gap = i;
  TPeakHistogramDisplay& h = *window->histogram();
  const double middle = 0.5 * (v[gap - 1] + v[gap]), span = v.back() - v.front();
  ReleaseRuler(h, nullptr, v.front() - span, middle);
  child<QPushButton>(*window, "addPeakGroup")->click();
  ReleaseRuler(h, nullptr, middle, v.back() + span);
  child<QPushButton>(*window, "addPeakGroup")->click();
  ASSERT_EQ(h.peakTypes().size(), 2);
  child<QPushButton>(*window, "apply")->click();

  // Distance matrix, shapes, motif in one.
  EXPECT_TRUE(child<QPushButton>(*window, "createSymmetrizedWave")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*window, "fitAberrations")->isEnabled());
  child<QPushButton>(*window, "createSymmetrizedWave")->click();
  ASSERT_NE(window->aberrationSolver(), nullptr);
  EXPECT_EQ(window->aberrationSolver()->typeCount(), 2);
  ASSERT_NE(window->symmetrized(), nullptr);
  EXPECT_TRUE(child<QSpinBox>(*window, "spinBox")->isEnabled());
  EXPECT_EQ(child<QSpinBox>(*window, "spinBox")->maximum(), 2);
  EXPECT_NE(window->findChild<TGraphWidget*>("RealPartS")->GetImage(), nullptr);
  child<QSpinBox>(*window, "spinBox")->setValue(2);
  ASSERT_TRUE(child<QPushButton>(*window, "fitAberrations")->isEnabled());
  SaveWindowScreenshot(*window, "AberrationAnalysisMotif");

  // The fit without mask and Butterworth.
  child<QCheckBox>(*window, "butterWorth")->setChecked(false);
  window->findChild<QGroupBox*>("mask")->setChecked(false);
  child<QPushButton>(*window, "fitAberrations")->click();
  const double lambda = window->record().microscope.wavelength;
  const ReportedAberration a2 = ReportAberration(window->accumulated()[0][2], 0, lambda);
  const ReportedAberration a3 = ReportAberration(window->accumulated()[0][3], 1, lambda);
  // The lens's axes as the correction window takes them (y upwards, the
  // plate exp(+iχc)): 180°/m − the lens's axis over the storage rows.
  EXPECT_NEAR(a2.magnitude, 10.0, 1.0);
  EXPECT_LT(AngleOff(a2.angle, 90.0 - 20.0, 2), 3.0);
  EXPECT_NEAR(a3.magnitude, 200.0, 30.0);
  EXPECT_LT(AngleOff(a3.angle, 60.0 - 40.0, 3), 5.0);
  EXPECT_NEAR(window->record().microscope.astig2, a2.magnitude, 1e-3);
  EXPECT_EQ(child<QListWidget>(*window, "aberrations")->count(), 4);
  ASSERT_EQ(child<QListWidget>(*window, "aberrations2")->count(), 2);
  EXPECT_TRUE(child<QListWidget>(*window, "aberrations2")->item(0)->text().startsWith("2-fold Astigmatism = 10 A at"));
  EXPECT_TRUE(sink.log().contains("Relative Change in Aberrations = "));
  child<QPushButton>(*window, "printAberrations")->click();
  SaveWindowScreenshot(*window, "AberrationAnalysisFitted");
  // No term chosen: the message, the log line, the totals as they were.
  child<QCheckBox>(*window, "c02")->setChecked(false);
  child<QCheckBox>(*window, "c03")->setChecked(false);
  const float before = window->accumulated()[0][2].x;
  child<QPushButton>(*window, "fitAberrations2")->click();
  EXPECT_EQ(sink.messages().last(), QString("Please select a specific Aberration to test"));
  EXPECT_TRUE(sink.log().contains("Error occured in the fitting routine\n"));
  EXPECT_EQ(window->accumulated()[0][2].x, before);
  EXPECT_TRUE(sink.log().contains("--------------- Aberration Coefficients ----------------"));
  EXPECT_TRUE(sink.log().contains(QString::asprintf("2-fold Astigmatism = %.0f A at %.1f Deg.\n", a2.magnitude, a2.angle)));
  EXPECT_TRUE(sink.log().contains(QString::asprintf("3-fold Astigmatism = %.0f A at %.1f Deg.\n", a3.magnitude, a3.angle)));

  // Apply, check the focus, apply it.
  QPushButton* check = child<QPushButton>(*window, "checkFocus");
  EXPECT_FALSE(check->isEnabled());
  child<QPushButton>(*window, "correctAberrations")->click();
  ASSERT_TRUE(check->isEnabled());
  EXPECT_EQ(window->fitted()[0][2].x, 0.0f);
  check->click();
  EXPECT_EQ(check->text(), QString("Apply Focus"));
  EXPECT_NEAR(child<QLineEdit>(*window, "dFocus")->text().toFloat(), 25.0f, 1.0f);
  EXPECT_TRUE(child<QLineEdit>(*window, "dFocus")->isEnabled());
  check->click();
  TImageWindow* focused = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* iw = qobject_cast<TImageWindow*>(w); iw && iw->GetImage() && iw->GetImage()->GetName() == "Focus Corrected ExitWave") focused = iw;
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(check->text(), QString("Apply Focus"));
  // Editing a limit returns to the check.
  QTest::keyClick(child<QLineEdit>(*window, "minFocus"), Qt::Key_0);
  EXPECT_EQ(check->text(), QString("Check Focus"));
  EXPECT_TRUE(window->inCheckFocusMode());
}

// The stop is taken back when the shape step is the one work, and stays for
// the script whose step it is.
TEST_F(AberrationAnalysisWindowTest, StopInTheTimeBarAbortsTheShapeStep) {
  TMicroscope lens;
  TPeakList* peaks = new TPeakList();
  for (int k = 15; k >= 0; --k) {
    TPeak p(16 * (k % 4) + 8, 16 * (k / 4) + 8, 0.5f);
    peaks->AddPeak(p);
  }
  auto window = open(AberratedLattice(64, lens), peaks);
  CapturingMessageSink sink;
  ASSERT_TRUE(window->generateDistanceMatrix());
  for (const bool inScript : {false, true}) {
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    EngineHooks hooks;
    hooks.handleEvents = [] { gAbort = true; };
    const EngineHooks previous = SetEngineHooks(hooks);
    EXPECT_FALSE(window->generateShapeFunctions());
    SetEngineHooks(previous);
    EXPECT_EQ(sink.messages().last(), QString("Calculation Aborted"));
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
  }
  EXPECT_FALSE(child<QPushButton>(*window, "symmetrize")->isEnabled());
  // Text that is no number is refused, naming the field.
  child<QLineEdit>(*window, "maxR")->setText("ten");
  EXPECT_FALSE(window->generateDistanceMatrix());
  EXPECT_TRUE(sink.messages().last().contains("Max  Distance"));
}

} // namespace aberration_analysis_window_test
