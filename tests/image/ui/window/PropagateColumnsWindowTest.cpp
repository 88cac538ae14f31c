// The column propagation window as a script opens it: its state and texts,
// the settings record, the enabling of its controls command by command, the
// refused fitting fields and point sizes, click to set, and the analysis of
// the numpy circle fixture run through its buttons to the saved file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <complex>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/ui/TPropagateColumnsWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

std::unique_ptr<TImage> Wave() {
  std::vector<float> v(2 * 32 * 32);
  for (size_t i = 0; i < 32 * 32; ++i) v[2 * i] = 1.0f;
  return std::make_unique<TImage>(32, 32, v.data(), 90.0f, ComplexFloatData);
}

// The fixture's noisy circles as a script's table: one row per column, its
// position, then its 12 values.
std::unique_ptr<TImage> CircleTable() {
  std::ifstream in(SourceTreePath("tests/analysis/data/column_circles.txt").toStdString());
  std::vector<std::vector<float>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key != "noisy_values") continue;
    double index = 0;
    fields >> index;
    std::vector<float> row = {float(4 + 8 * index), float(6 + 4 * index)};
    for (double v; fields >> v;) row.push_back(float(v));
    rows.push_back(row);
  }
  if (rows.size() != 4) return nullptr;
  const int w = int(rows[0].size() / 2);
  std::vector<float> data;
  for (const auto& r : rows) data.insert(data.end(), r.begin(), r.end());
  return std::make_unique<TImage>(w, 4, data.data(), 90.0f, ComplexFloatData);
}

QString Text(TPropagateColumnsWindow& w, int item) {
  QString t;
  w.GetDialogItemText(item, t);
  return t;
}

void Press(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

bool Enabled(TPropagateColumnsWindow& w, int item) {
  QWidget* control = w.Control(item);
  return control && control->isEnabled();
}

class PropagateColumnsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    saved = gPropagateColumnsRecord;
  }
  void TearDown() override {
    gPropagateColumnsRecord = saved;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle().contains("Histogram of Radii") || w->windowTitle().contains("Separations") ||
          w->windowTitle().contains("Focus Plate"))
        w->deleteLater();
    QApplication::processEvents();
  }
  TPropagateColumnsRecord saved;
};

} // namespace

TEST_F(PropagateColumnsWindowTest, TheScriptsWindowStartsFromItsTable) {
  // A real table 41 values wide with step 2.5.
  std::vector<float> data(41 * 3, 0.0f);
  for (int j = 0; j < 3; ++j)
    for (int i = 1; i < 41; ++i) data[size_t(j) * 41 + i] = 1.0f + 0.1f * i + j;
  TImage table(41, 3, data.data(), 90.0f, FloatData);
  auto wave = Wave();
  TPropagateColumnsWindow w(&table, 2.5f, wave.get());
  EXPECT_EQ(gPropagateColumnsRecord.numSteps, 40);
  EXPECT_FLOAT_EQ(gPropagateColumnsRecord.focusStep, 2.5f);
  EXPECT_EQ(Text(w, 9), "Focus Shift = 0");
  EXPECT_EQ(Text(w, 2), "40");
  EXPECT_EQ(Text(w, 3), "2.5");
  EXPECT_EQ(Text(w, 12), "1.000000") << "the full Gauss-Newton step";
  EXPECT_EQ(Text(w, 48), "4");
  EXPECT_TRUE(w.ColumnsWidget()->IsPlot());
  EXPECT_FLOAT_EQ(w.ColumnsWidget()->mYMin + w.ColumnsWidget()->mYMax, 0.0f) << "a real table centres on 0";
  for (int item : {6, 15, 19, 20, 21, 26, 27, 28, 29, 30, 31, 33, 34, 32, 36}) EXPECT_FALSE(Enabled(w, item)) << item;
  for (int item : {14, 18, 23, 25}) EXPECT_TRUE(Enabled(w, item)) << item;
  EXPECT_TRUE(w.handleCommand(int(FourCharCode("dg40"))));
  // Steps to +/- changes the record at once.
  w.SetControlValue(8, 1);
  EXPECT_TRUE(w.handleCommand(8));
  EXPECT_TRUE(gPropagateColumnsRecord.twoSided);
}

TEST_F(PropagateColumnsWindowTest, FieldsThatAreRefusedOrIgnored) {
  auto table = CircleTable();
  ASSERT_TRUE(table) << "run column_circles_reference.py";
  auto wave = Wave();
  TPropagateColumnsWindow w(table.get(), 1.0f, wave.get());
  CapturingMessageSink sink;
  const struct {
    int item;
    const char* text;
  } refusals[] = {{11, "0"}, {11, "-1"}, {11, "abc"}, {11, "2.5"}, {12, "0"}, {12, "-1"}, {12, "abc"},
                  {13, "0"}, {13, "-1"}, {13, "abc"}};
  for (const auto& r : refusals) {
    const QString before = Text(w, r.item);
    w.SetDialogItemText(r.item, r.text);
    w.handleCommand(14);
    EXPECT_TRUE(w.Analysis().mCircles.empty()) << r.item << " " << r.text;
    w.SetDialogItemText(r.item, before);
  }
  EXPECT_EQ(sink.messages().size(), 10);
  EXPECT_TRUE(sink.messages()[0].startsWith("Max # of Iterations")) << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.messages()[4].startsWith("Iteration Step Gamma"));
  // Point sizes: "0" and "abc" change nothing, "7" is taken.
  for (const char* text : {"0", "abc"}) {
    w.pointSizeChanged(text);
    EXPECT_EQ(w.ColumnsWidget()->mCurveProperties.mMarkerSize, 4) << text;
  }
  w.pointSizeChanged("7");
  EXPECT_EQ(w.ColumnsWidget()->mCurveProperties.mMarkerSize, 7);
  EXPECT_EQ(w.mGraphProperties.mMarkerSize, 7);
  // Use Clicked Estimate before any click: an empty point text.
  w.SetControlValue(39, 1);
  w.handleCommand(39);
  EXPECT_EQ(Text(w, 24), "");
  EXPECT_TRUE(Enabled(w, 27));
}

TEST_F(PropagateColumnsWindowTest, TheCircleFixtureThroughTheButtons) {
  auto table = CircleTable();
  ASSERT_TRUE(table) << "run column_circles_reference.py";
  auto wave = Wave();
  auto* w = new TPropagateColumnsWindow(table.get(), 1.0f, wave.get());
  w->resize(1124, 913);
  w->show();
  QApplication::processEvents();
  CapturingMessageSink sink;
  TColumnPropagation& a = w->Analysis();
  // Fit Circles: the circles, the points style, the next steps offered.
  w->handleCommand(14);
  ASSERT_EQ(a.mCircles.size(), 4u);
  EXPECT_EQ(w->ColumnsWidget()->mCurveProperties.mGraphStyle, kGraphPoints);
  EXPECT_TRUE(w->GetControlValue(42));
  for (int item : {26, 29, 15, 19, 21, 20}) EXPECT_TRUE(Enabled(*w, item)) << item;
  for (int item : {30, 31, 28}) EXPECT_FALSE(Enabled(*w, item)) << item;
  // Find Common Point: close to (1, 0), shown, Fit To Common Point offered.
  w->handleCommand(26);
  EXPECT_NEAR(a.mCommonPoint.x, 1.0, 5e-3);
  EXPECT_NEAR(a.mCommonPoint.y, 0.0, 5e-3);
  EXPECT_TRUE(Text(*w, 24).startsWith("xc = 1.000 , yc = -0.002")) << Text(*w, 24).toStdString();
  EXPECT_TRUE(Enabled(*w, 28));
  EXPECT_TRUE(Enabled(*w, 32));
  // Fit To Common Point: every circle through it.
  w->handleCommand(28);
  for (const FittedCircleRecord& c : a.mCircles)
    EXPECT_NEAR(std::hypot(c.centerX - a.mCommonPoint.x, c.centerY - a.mCommonPoint.y), c.radius, 1e-5);
  EXPECT_TRUE(Enabled(*w, 30));
  for (int item : {14, 26, 27, 33, 34}) EXPECT_FALSE(Enabled(*w, item)) << item;
  // Fit Center Circle: shown, its switches offered.
  w->handleCommand(29);
  EXPECT_TRUE(w->mSwitches.showCenterCircle);
  EXPECT_TRUE(w->GetControlValue(33));
  EXPECT_GT(a.mCenterCircle[2], 0.0f);
  // Separations and their cosine circles.
  w->handleCommand(18);
  EXPECT_EQ(a.mMaxSeparationIndices.size(), 4u);
  EXPECT_TRUE(sink.log().contains("Maximum Separation for peak 1 occurs at focus distance"));
  w->handleCommand(19);
  EXPECT_EQ(a.mSeparationFitPoints.size(), 4u);
  // Find Focus Variation: offsets for every column, logged whatever the
  // logging switch; the outputs offered.
  w->SetControlValue(37, 0);
  w->handleCommand(37);
  w->handleCommand(30);
  EXPECT_EQ(a.mFocusOffsets.size(), 4u);
  EXPECT_TRUE(sink.log().contains("Focus Shift for Peak # 4 at (28,18)"));
  EXPECT_FALSE(a.mLogProgress) << "restored";
  EXPECT_TRUE(Enabled(*w, 31));
  EXPECT_TRUE(Enabled(*w, 36));
  // The focus plate, and the fitted data.
  const QList<TImageWindow*> before = ImageWindows();
  w->handleCommand(31);
  TImageWindow* plate = nullptr;
  for (TImageWindow* iw : ImageWindows())
    if (!before.contains(iw)) plate = iw;
  ASSERT_TRUE(plate);
  EXPECT_EQ(plate->GetImage()->GetName(), "Focus Plate");
  CloseAllImageWindows();
  QTemporaryDir dir;
  const QString path = dir.filePath("FocusPropagationData.txt");
  SaveFileChooser previous = SetSaveFileChooser([&](const QString&, const QString& proposed, unsigned) {
    EXPECT_EQ(proposed, "FocusPropagationData.txt");
    return path;
  });
  w->handleCommand(36);
  SetSaveFileChooser(previous);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()).count('\n'), 7) << "three header lines and four columns";
  SaveWindowScreenshot(*w, "propagate-columns");
  delete w;
}

TEST_F(PropagateColumnsWindowTest, ClickToSetTakesThePressedPoint) {
  auto table = CircleTable();
  ASSERT_TRUE(table) << "run column_circles_reference.py";
  auto wave = Wave();
  TPropagateColumnsWindow w(table.get(), 1.0f, wave.get());
  w.resize(1124, 913);
  w.show();
  QApplication::processEvents();
  w.handleCommand(14);
  w.handleCommand(23);
  TPropagateColumnsWidget* plot = w.ColumnsWidget();
  double px = 0, py = 0;
  plot->GetWindowPositionFromGraphXY(1.0, 0.0, px, py);
  ASSERT_TRUE(w.GetControlValue(23));
  Press(plot, QPoint(inear(px), inear(py)));
  const ComplexPlanePoint& p = w.Analysis().mSpecifiedCommonPoint;
  double x = 0, y = 0;
  plot->GetGraphXYFromWindowPosition(inear(px), inear(py), x, y);
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_EQ(Text(w, 24), QString::asprintf("xc = %.3f , yc = %.3f", x, y));
  EXPECT_FALSE(w.GetControlValue(23)) << "one press only";
  EXPECT_TRUE(w.GetControlValue(39));
  EXPECT_TRUE(w.GetControlValue(40));
  EXPECT_TRUE(Enabled(w, 27));
  // A second press does not move it.
  Press(plot, QPoint(10, 10));
  EXPECT_DOUBLE_EQ(w.Analysis().mSpecifiedCommonPoint.x, x);
}

TEST_F(PropagateColumnsWindowTest, TheWindowOnAPeakListPropagatesAndDropsDeletedPeaks) {
  auto wave = Wave();
  wave->mCalibrationUnit = kNanometer;
  wave->mCalibrationX = wave->mCalibrationY = 0.025f;
  TPeakList peaks;
  for (int i = 2; i >= 0; --i) peaks.AddPeak(new TPeak(8 + 6 * i, 16, 1.0f));
  gPropagateColumnsRecord.numSteps = 4;
  gPropagateColumnsRecord.focusStep = 10.0f;
  TPropagateColumnsWindow window(wave.get(), &peaks);
  EXPECT_EQ(Text(window, 1), "0.25000") << "nm calibration in Å";
  EXPECT_EQ(Text(window, 2), "4");
  EXPECT_FALSE(Enabled(window, 10));
  EXPECT_TRUE(Enabled(window, 6));
  EXPECT_EQ(window.ColumnsWidget()->mXMin, 0.4f);
  EXPECT_EQ(window.ColumnsWidget()->mYMax, 0.8f);
  ASSERT_EQ(window.PeakList()->NumberOfPeaks(), 3);
  EXPECT_EQ(window.PeakList()->GetPeak(2)->x, 20.0) << "the copy keeps the list's order";

  window.handleCommand(6);
  ASSERT_TRUE(window.Analysis().Propagated());
  EXPECT_EQ(window.Analysis().NumPeaks(), 3);
  EXPECT_TRUE(Enabled(window, 10));
  EXPECT_TRUE(Enabled(window, 14));

  int index = 1;
  TMessage selected(nullptr, kSelectPeakMessage, &index);
  EXPECT_TRUE(window.ListenToMessage(selected));
  EXPECT_EQ(window.mSelectedPeak, 1);
  TMessage removed(nullptr, kDeletePeakMessage, &index);
  EXPECT_TRUE(window.ListenToMessage(removed));
  EXPECT_EQ(window.Analysis().NumPeaks(), 2);
  EXPECT_EQ(window.PeakList()->NumberOfPeaks(), 2);
  EXPECT_EQ(window.PeakList()->GetPeak(1)->x, 20.0) << "peak 1 went, not another";
  EXPECT_EQ(window.Analysis().Positions()[1].x, 20.0f);
  EXPECT_EQ(window.mSelectedPeak, -1);
  TMessage other(nullptr, MessageId("abcd"), &index);
  EXPECT_FALSE(window.ListenToMessage(other));
}

TEST_F(PropagateColumnsWindowTest, WithoutPeaksNothingPropagates) {
  auto wave = Wave();
  TPropagateColumnsWindow window(wave.get(), nullptr);
  EXPECT_FALSE(Enabled(window, 6));
  EXPECT_FALSE(Enabled(window, 10));
}
