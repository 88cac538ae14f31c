// Peak records and the peak list: copies, the newest-first order and its
// reversals, the selection messages, picking, Alt-removal and Alt-adding
// with snapping, the unit-cell clicks (against numpy,
// make_lattice_references.py), the selection filters and the markers drawn.

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/Colors.h"
#include "core/numeric/TArray.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/TPolygonSelection.h"
#include "tests/image/peaks/lists/PeakTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RecordingPaintDevice.h"
#include "tests/support/TestPaths.h"

namespace {

TPeak MakePeak(double x, double y, float value) { return TPeak(x, y, value); }

// The (x, y) of the list's peaks from index 0.
std::vector<std::pair<double, double>> Positions(const TPeakList& list) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < list.NumberOfPeaks(); ++i) out.emplace_back(list.GetPeak(i)->x, list.GetPeak(i)->y);
  return out;
}

int SelectedCount(const TPeakList& list) {
  int n = 0;
  for (int i = 0; i < list.NumberOfPeaks(); ++i) n += list.GetPeak(i)->selected ? 1 : 0;
  return n;
}

bool SameColour(const TRGBColor& a, const TRGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class PeakListTest : public ::testing::Test {
protected:
  void SetUp() override { EnsurePeakTestApplication(); }
};

} // namespace

// ---- records and order -------------------------------------------------------------------------

TEST_F(PeakListTest, CopiesOfAPeakAreUnselectedWithEveryOtherFieldKept) {
  TPeak source(3.25, -7.5, 12.0f);
  source.h = 2;
  source.k = -3;
  source.group = 4;
  source.background = 1.5f;
  source.quality = 0.25f;
  source.mark = 2;
  source.color = RGBblue;
  source.selected = true;
  TPeak constructed(source);
  TPeak assigned(0, 0, 0);
  assigned.selected = true;
  assigned = source;
  for (const TPeak* copy : {&constructed, &assigned}) {
    EXPECT_FALSE(copy->selected);
    EXPECT_DOUBLE_EQ(copy->x, 3.25);
    EXPECT_DOUBLE_EQ(copy->y, -7.5);
    EXPECT_FLOAT_EQ(copy->value, 12.0f);
    EXPECT_EQ(copy->h, 2);
    EXPECT_EQ(copy->k, -3);
    EXPECT_EQ(copy->group, 4);
    EXPECT_FLOAT_EQ(copy->background, 1.5f);
    EXPECT_FLOAT_EQ(copy->quality, 0.25f);
    EXPECT_EQ(copy->mark, 2);
    EXPECT_TRUE(SameColour(copy->color, RGBblue));
  }
}

TEST_F(PeakListTest, NewestPeakComesFirstAndTheReportListsItFirst) {
  CapturingMessageSink sink;
  TPeakList list;
  TPeak p1 = MakePeak(1, 10, 5.0f), p2 = MakePeak(2, 20, -1.0f), p3 = MakePeak(3, 30, 9.0f);
  list.AddPeak(p1);
  list.AddPeak(p2);
  list.AddPeak(new TPeak(p3));
  EXPECT_EQ(Positions(list), (std::vector<std::pair<double, double>>{{3, 30}, {2, 20}, {1, 10}}));
  EXPECT_FLOAT_EQ(list.minValue, -1.0f);
  EXPECT_FLOAT_EQ(list.maxValue, 9.0f);
  EXPECT_EQ(list.GetPeak(3), nullptr);
  EXPECT_EQ(list.GetPeak(-1), nullptr);
  list.Report();
  const QString log = sink.log();
  EXPECT_TRUE(log.startsWith("Peak # 1 Peak Value = 9.000000, Position: 3.00, 30.00, lattice indices  0, 0\n")) << log.toStdString();
  EXPECT_LT(log.indexOf("Position: 2.00"), log.indexOf("Position: 1.00"));
}

TEST_F(PeakListTest, CopiesAndRebuildsReverseTheOrder) {
  TPeakList list;
  for (int i = 1; i <= 3; ++i) {
    TPeak p = MakePeak(i, 10 * i, float(i));
    list.AddPeak(p);
  }
  list.markerStyle = 0;
  list.markerSize = 7;
  list.snapToMaxima = false;
  list.peaksAreMinima = true;
  int one = 1;
  TMessage select(nullptr, kSelectPeakMessage, &one);
  ASSERT_TRUE(list.ListenToMessage(select));
  ASSERT_EQ(list.selectedIndex, 1);

  std::unique_ptr<TPeakList> once(static_cast<TPeakList*>(list.Copy()));
  std::unique_ptr<TPeakList> twice(new TPeakList(once.get()));
  EXPECT_EQ(Positions(*once), (std::vector<std::pair<double, double>>{{1, 10}, {2, 20}, {3, 30}}));
  EXPECT_EQ(Positions(*twice), Positions(list));
  EXPECT_EQ(once->selectedIndex, -1);
  EXPECT_EQ(SelectedCount(*once), 0);
  EXPECT_EQ(once->markerStyle, 0);
  EXPECT_EQ(once->markerSize, 7);
  EXPECT_FALSE(once->snapToMaxima);
  EXPECT_TRUE(once->peaksAreMinima);

  // SetPeaks from an array: reversed, red, unmarked, unselected.
  TPeakArray array(3);
  for (int i = 0; i < 3; ++i) {
    array.x[size_t(i)] = float(100 + i);
    array.y[size_t(i)] = float(200 + i);
    array.value[size_t(i)] = float(i) - 5.0f;
    array.h[size_t(i)] = i;
    array.k[size_t(i)] = -i;
    array.group[size_t(i)] = 7;
  }
  list.GetPeak(0)->mark = 2;
  list.SetPeaks(&array);
  EXPECT_EQ(Positions(list), (std::vector<std::pair<double, double>>{{102, 202}, {101, 201}, {100, 200}}));
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_FLOAT_EQ(list.minValue, -5.0f);
  EXPECT_FLOAT_EQ(list.maxValue, -3.0f);
  for (int i = 0; i < 3; ++i) {
    const TPeak* p = list.GetPeak(i);
    EXPECT_EQ(p->mark, 0);
    EXPECT_FALSE(p->selected);
    EXPECT_TRUE(SameColour(p->color, RGBred));
    EXPECT_EQ(p->h, 2 - i);
    EXPECT_EQ(p->group, 7);
  }

  // From an array without keeping all: the (0, 0) entry is left out.
  TPeakList indexed(&array, false);
  EXPECT_EQ(Positions(indexed), (std::vector<std::pair<double, double>>{{102, 202}, {101, 201}}));
  TPeakList all(&array, true);
  EXPECT_EQ(all.NumberOfPeaks(), 3);
}

TEST_F(PeakListTest, AnImageHandsItsPeaksBackInItsOwnOrder) {
  TImage image(8, 8, nullptr, 90.0f, FloatData);
  TPeakList list;
  for (int i = 0; i < 4; ++i) {
    TPeak p = MakePeak(i, 2 * i, float(i));
    list.AddPeak(p);
  }
  image.SetPeakList(&list);
  std::unique_ptr<TPeakList> back(image.peakList());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Positions(*back), Positions(list));
  // The image's own list in list order too.
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(image.GetPeakArray()->GetObject(i)->x, list.GetPeak(i)->x);
}

// ---- messages ----------------------------------------------------------------------------------

TEST_F(PeakListTest, SelectionAndDeletionMessages) {
  struct Step {
    unsigned long long id;
    int data;
    int selectedAfter;
    int countAfter;
  };
  // Applied in order to a list of four peaks.
  const Step steps[] = {
      {kSelectRowMessage, 2, 1, 4},   // row 2 is index 1
      {kSelectRowMessage, 2, -1, 4},  // the same row again deselects
      {kSelectRowMessage, 4, 3, 4},
      {kSelectRowMessage, 5, 3, 4},   // beyond the rows: nothing changes
      {kSelectRowMessage, 0, 3, 4},
      {kSelectPeakMessage, 0, 0, 4},
      {kSelectPeakMessage, 0, -1, 4}, // the selected index again deselects
      {kSelectPeakMessage, 2, 2, 4},
      {kSelectPeakMessage, 9, 2, 4},  // out of range: nothing changes
      {kSelectPeakMessage, -1, -1, 4},
      {kSelectPeakMessage, 3, 3, 4},
      {kDeletePeakMessage, 0, -1, 3}, // a deletion always clears the selection
      {kDeletePeakMessage, 7, -1, 3},
  };
  TPeakList list;
  for (int i = 0; i < 4; ++i) {
    TPeak p = MakePeak(10 * i, 0, 0);
    list.AddPeak(p);
  }
  int n = 0;
  for (const Step& step : steps) {
    int data = step.data;
    TMessage message(nullptr, step.id, &data);
    EXPECT_TRUE(list.ListenToMessage(message)) << n;
    EXPECT_EQ(list.selectedIndex, step.selectedAfter) << "step " << n;
    EXPECT_EQ(SelectedCount(list), step.selectedAfter >= 0 ? 1 : 0) << "step " << n;
    if (step.selectedAfter >= 0) {
      EXPECT_TRUE(list.GetPeak(step.selectedAfter)->selected) << n;
    }
    EXPECT_EQ(list.NumberOfPeaks(), step.countAfter) << n;
    ++n;
  }
  TMessage other(nullptr, MessageId("cMsk"), nullptr);
  EXPECT_FALSE(list.ListenToMessage(other));
}

TEST_F(PeakListTest, RemovalAndAdditionKeepTheSelectedIndexOnItsPeak) {
  TPeakList list;
  for (int i = 0; i < 4; ++i) {
    TPeak p = MakePeak(10 * i, 0, 0);
    list.AddPeak(p);
  }
  int two = 2;
  TMessage select(nullptr, kSelectPeakMessage, &two);
  list.ListenToMessage(select);
  TPeak* chosen = list.GetPeak(2);
  list.RemovePeak(0);
  EXPECT_EQ(list.GetPeak(list.selectedIndex), chosen);
  TPeak extra = MakePeak(99, 0, 0);
  list.AddPeak(extra);
  EXPECT_EQ(list.GetPeak(list.selectedIndex), chosen);
  list.RemovePeak(chosen);
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(list.NumberOfPeaks(), 3);
}

// ---- picking -----------------------------------------------------------------------------------

namespace {

// A table that answers a picked row by selecting the same row back.
class EchoingTable : public TListener, public TCommander {
public:
  bool ListenToMessage(TMessage& message) override {
    if (message.id != kSelectRowMessage) return false;
    rows.push_back(*static_cast<int*>(message.data));
    TMessage echo(this, kSelectRowMessage, message.data);
    BroadCastMessage(echo);
    return true;
  }
  using TListener::ListenToMessage;
  std::vector<int> rows;
};

} // namespace

TEST_F(PeakListTest, APressPicksAPeakFivePixelsAwayButNotSix) {
  auto image = PeakTestImage(100, 100, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get(), 2.0f, QPointF(10, 20));
  struct Case {
    double dx, dy;
    bool picks;
  };
  const Case cases[] = {{5, 5, true},   {-5, 5, true},    {0, -5, true},   {6, 0, false},
                        {0, 6, false},  {-5.5, 0, false}, {4.5, 4.5, true}};
  int n = 0;
  for (const Case& c : cases) {
    TPeakList list;
    list.SetWindow(&window);
    TPeak far = MakePeak(80, 80, 1), peak = MakePeak(40, 30, 7);
    list.AddPeak(far);
    list.AddPeak(peak);
    list.Select(true);
    PeakMessageRecorder recorder;
    list.AddListener(&recorder, kSelectPeakMessage);
    QMouseEvent press = PeakPress(QPointF((40 + c.dx) * 2 + 10, (30 + c.dy) * 2 + 20));
    const bool handled = list.mousePressEvent(&press, 0);
    EXPECT_EQ(list.selectedIndex == 0, c.picks) << n;
    EXPECT_EQ(handled, c.picks) << n;
    ASSERT_EQ(recorder.received.size(), 1u) << n;
    EXPECT_EQ(recorder.received[0].value, c.picks ? 0 : -1) << n;
    if (!c.picks) {
      EXPECT_FALSE(list.IsSelected()) << "a press beside every peak lets go of the list";
    }
    ++n;
  }
}

TEST_F(PeakListTest, PickingTellsTheTableTheRowAndIgnoresItsEcho) {
  CapturingMessageSink sink;
  auto image = PeakTestImage(100, 100, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get());
  TPeakList list;
  list.SetWindow(&window);
  for (int i = 0; i < 3; ++i) {
    TPeak p = MakePeak(20 + 20 * i, 50, float(i));
    list.AddPeak(p);
  }
  list.Select(true);
  EchoingTable table;
  list.AddListener(&table, kSelectRowMessage);
  table.AddListener(&list, kSelectRowMessage);
  QMouseEvent press = PeakPress(QPointF(40, 50));  // the peak at index 1
  EXPECT_TRUE(list.mousePressEvent(&press, 0));
  EXPECT_EQ(table.rows, std::vector<int>{2});
  EXPECT_EQ(list.selectedIndex, 1);
  EXPECT_TRUE(list.GetPeak(1)->selected);
  // The same peak again: deselected, the row sent once more.
  QMouseEvent again = PeakPress(QPointF(41, 49));
  list.mousePressEvent(&again, 0);
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(table.rows, (std::vector<int>{2, 2}));
  // Without a table listening, the pick is written to the log.
  list.RemoveListener(&table);
  list.mousePressEvent(&press, 0);
  EXPECT_TRUE(sink.log().contains("Peak at (40.00, 50.00) : 1.00")) << sink.log().toStdString();
}

TEST_F(PeakListTest, AltClickRemovesThePeakWithinFourPixelsAndTellsItsIndex) {
  auto image = PeakTestImage(100, 100, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get(), 2.0f);
  TPeakList list;
  list.SetWindow(&window);
  for (int i = 0; i < 3; ++i) {
    TPeak p = MakePeak(20 + 20 * i, 50, float(i));
    list.AddPeak(p);
  }
  PeakMessageRecorder recorder;
  list.AddListener(&recorder, kDeletePeakMessage);
  // Not selected: an Alt-click removes nothing.
  QMouseEvent beside = PeakPress(QPointF(2 * 44, 2 * 54), Qt::AltModifier);
  EXPECT_FALSE(list.mousePressEvent(&beside, 0));
  EXPECT_EQ(list.NumberOfPeaks(), 3);
  list.Select(true);
  QMouseEvent tooFar = PeakPress(QPointF(2 * 45, 2 * 50), Qt::AltModifier);
  EXPECT_TRUE(list.mousePressEvent(&tooFar, 0));
  EXPECT_EQ(list.NumberOfPeaks(), 3);
  EXPECT_TRUE(recorder.received.empty());
  EXPECT_TRUE(list.mousePressEvent(&beside, 0));  // (44, 54): the peak at (40, 50), index 1
  EXPECT_EQ(Positions(list), (std::vector<std::pair<double, double>>{{60, 50}, {20, 50}}));
  ASSERT_EQ(recorder.received.size(), 1u);
  EXPECT_EQ(recorder.received[0].id, kDeletePeakMessage);
  EXPECT_EQ(recorder.received[0].value, 1);
}

TEST_F(PeakListTest, AltShiftClickAddsAPeakSnappedToTheExtremeNearby) {
  // A flat image with a bright and a dark pixel, each 4 pixels from the click.
  auto image = PeakTestImage(40, 40, [](int x, int y) {
    if (x == 24 && y == 20) return 9.0;
    if (x == 20 && y == 16) return -5.0;
    return 1.0 + 0.01 * x;
  });
  PeakTestWindow window(image.get(), 2.0f, QPointF(5, 5));
  struct Case {
    bool minima;
    bool snap;
    double x, y;
    float value;
  };
  const Case cases[] = {
      {false, true, 24, 20, 9.0f},
      {true, true, 20, 16, -5.0f},
      {false, false, 20, 20, 1.2f},
  };
  for (const Case& c : cases) {
    TPeakList list;
    list.SetWindow(&window);
    list.Select(true);
    list.peaksAreMinima = c.minima;
    list.snapToMaxima = c.snap;
    QMouseEvent press = PeakPress(QPointF(20.4 * 2 + 5, 20.3 * 2 + 5), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(list.mousePressEvent(&press, 0));
    ASSERT_EQ(list.NumberOfPeaks(), 1);
    EXPECT_DOUBLE_EQ(list.GetPeak(0)->x, c.x);
    EXPECT_DOUBLE_EQ(list.GetPeak(0)->y, c.y);
    EXPECT_FLOAT_EQ(list.GetPeak(0)->value, c.value);
    // Outside the image: nothing, and the press is not taken.
    QMouseEvent outside = PeakPress(QPointF(-10, 30), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(list.mousePressEvent(&outside, 0));
    EXPECT_EQ(list.NumberOfPeaks(), 1);
  }
}

TEST_F(PeakListTest, SnappingOnAComplexImageFollowsItsDisplayMode) {
  // Modulus 1 everywhere with phase 0, except (13, 10): modulus 0.5 at phase 2.
  const int w = 24, h = 20;
  std::vector<float> data(size_t(2) * w * h);
  for (int i = 0; i < w * h; ++i) data[size_t(2 * i)] = 1.0f;
  const std::complex<float> odd = std::polar(0.5f, 2.0f);
  data[size_t(2 * (10 * w + 13))] = odd.real();
  data[size_t(2 * (10 * w + 13) + 1)] = odd.imag();
  TImage image(w, h, data.data(), 90.0f, ComplexFloatData);
  PeakTestWindow window(&image);
  struct Case {
    int mode;
    bool minima;
    double x;
    float value;
  };
  const Case cases[] = {{kPhase, false, 13, 2.0f}, {kModulus, true, 13, 0.5f}, {kIntensity, true, 13, 0.25f},
                        {kImaginaryPart, false, 13, odd.imag()}, {kRealPart, false, 10, 1.0f}};
  for (const Case& c : cases) {
    image.mComplexDisplayMode = c.mode;
    TPeakList list;
    list.SetWindow(&window);
    list.Select(true);
    list.peaksAreMinima = c.minima;
    QMouseEvent press = PeakPress(QPointF(10, 10), Qt::AltModifier | Qt::ShiftModifier);
    list.mousePressEvent(&press, 0);
    ASSERT_EQ(list.NumberOfPeaks(), 1);
    EXPECT_DOUBLE_EQ(list.GetPeak(0)->x, c.x) << c.mode;
    EXPECT_NEAR(list.GetPeak(0)->value, c.value, 1e-6) << c.mode;
  }
}

// ---- unit cell ---------------------------------------------------------------------------------

namespace {

// Clicks each place in turn (image pixels on a window of magnification 1).
void ClickPeaks(TPeakList& list, const std::vector<QPointF>& places) {
  for (const QPointF& p : places) {
    QMouseEvent press = PeakPress(QPointF(std::round(p.x()), std::round(p.y())));
    list.mousePressEvent(&press, 0);
  }
}

// The (xc, yc) of every "Atom n:" line of the log.
std::vector<std::pair<double, double>> AtomLines(const QString& log) {
  std::vector<std::pair<double, double>> out;
  QRegularExpression line("Atom \\d+: xc = (-?[0-9.]+), yc = (-?[0-9.]+)");
  for (auto m = line.globalMatch(log); m.hasNext();) {
    auto match = m.next();
    out.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
  }
  return out;
}

} // namespace

TEST_F(PeakListTest, UnitCellOfASquareCellPutsTheCentreAtomAtOneHalf) {
  CapturingMessageSink sink;
  auto image = PeakTestImage(200, 200, [](int, int) { return 0.0; });
  image->mCalibrationX = 0.05f;
  std::strcpy(image->mUnitStringX, "nm");
  PeakTestWindow window(image.get());
  auto* userNote = new TAnnotationOval(1, 1, 5, 5, nullptr);
  window.Add(userNote);
  TPeakList list;
  list.SetWindow(&window);
  const std::vector<QPointF> cell = {{50, 50}, {90, 50}, {50, 90}, {70, 70}};
  for (const QPointF& p : cell) {
    TPeak peak = MakePeak(p.x(), p.y(), 1);
    list.AddPeak(peak);
  }
  list.StartUnitCellDefinition();
  EXPECT_TRUE(list.IsSelected());
  EXPECT_TRUE(sink.log().contains("Click In the Peak you want to define as the origin of the cell -> "));
  ClickPeaks(list, cell);
  // O, A and B with their labels, the four cell sides, the atom's oval.
  EXPECT_EQ(window.GetDisplayList()->count, 1 + 3 + 4 + 1);
  EXPECT_EQ(list.cellPeaks.size(), 4u);
  ClickPeaks(list, {cell.back()});  // the selected peak ends the definition
  EXPECT_FALSE(list.collectingCell);
  EXPECT_EQ(window.GetDisplayList()->count, 1) << "only the cell's own annotations go";
  EXPECT_TRUE(window.GetDisplayList()->FindObject(userNote));
  const QString log = sink.log();
  EXPECT_TRUE(log.contains("Lattice Vector A: 40.000000 ( 2.000000 nm)")) << log.toStdString();
  EXPECT_TRUE(log.contains("Ratio B/A: 1.000000"));
  EXPECT_TRUE(log.contains("Gamma (deg): 90.000000"));
  EXPECT_EQ(AtomLines(log), (std::vector<std::pair<double, double>>{{0.5, 0.5}}));
}

TEST_F(PeakListTest, UnitCellAfterTwoPeaksIsInsufficient) {
  CapturingMessageSink sink;
  auto image = PeakTestImage(100, 100, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get());
  TPeakList list;
  list.SetWindow(&window);
  for (QPointF p : {QPointF(20, 20), QPointF(60, 20)}) {
    TPeak peak = MakePeak(p.x(), p.y(), 1);
    list.AddPeak(peak);
  }
  list.StartUnitCellDefinition();
  ClickPeaks(list, {QPointF(20, 20), QPointF(60, 20), QPointF(60, 20)});
  const QString log = sink.log();
  EXPECT_TRUE(log.contains("*** Insufficient Number of Points to determine unit cell ***"));
  EXPECT_FALSE(log.contains("Unit Cell Info"));
  EXPECT_EQ(window.GetDisplayList()->count, 0);
}

TEST_F(PeakListTest, UnitCellAtomsOfAnObliqueCellMatchNumpy) {
  QFile file(SourceTreePath("tests/image/peaks/lists/cell_atoms.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::vector<double> numbers;
  std::vector<std::pair<double, double>> expected;
  std::vector<QPointF> clicks;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith('#')) continue;
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f.size() == 6) {
      for (int i = 0; i < 6; i += 2) clicks.emplace_back(f[i].toDouble(), f[i + 1].toDouble());
    } else if (f.size() == 4) {
      clicks.emplace_back(f[0].toDouble(), f[1].toDouble());
      expected.emplace_back(f[2].toDouble(), f[3].toDouble());
    }
  }
  ASSERT_EQ(clicks.size(), 9u);

  CapturingMessageSink sink;
  auto image = PeakTestImage(256, 256, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get());
  TPeakList list;
  list.SetWindow(&window);
  for (const QPointF& p : clicks) {
    TPeak peak = MakePeak(p.x(), p.y(), 1);
    list.AddPeak(peak);
  }
  list.StartUnitCellDefinition();
  ClickPeaks(list, clicks);
  ClickPeaks(list, {clicks.back()});
  const auto atoms = AtomLines(sink.log());
  ASSERT_EQ(atoms.size(), expected.size()) << sink.log().toStdString();
  for (size_t i = 0; i < atoms.size(); ++i) {
    EXPECT_NEAR(atoms[i].first, expected[i].first, 1e-5) << i;
    EXPECT_NEAR(atoms[i].second, expected[i].second, 1e-5) << i;
  }
}

// ---- selection filters -------------------------------------------------------------------------

TEST_F(PeakListTest, SelectionFiltersTrimTheListToAPolygon) {
  auto image = PeakTestImage(100, 100, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get(), 2.0f, QPointF(10, 20));
  // The triangle (10, 10), (90, 10), (50, 90) in image pixels, drawn on the window.
  QFlags<Qt::KeyboardModifier> none;
  auto toScreen = [](double x, double y) { return QPoint(int(2 * x + 10), int(2 * y + 20)); };
  TPolygonSelection triangle(toScreen(10, 10), none, &window);
  QPoint second = toScreen(90, 10), third = toScreen(50, 90);
  triangle.DoMouseDown(second);
  triangle.DoMouseDown(third);
  triangle.SetDefined(true, false);

  const std::vector<std::pair<double, double>> places = {{50, 30}, {20, 80}, {50, 60}, {80, 60}, {30, 20}};
  auto fill = [&](TPeakList& list) {
    for (auto [x, y] : places) {
      TPeak p = MakePeak(x, y, 0);
      list.AddPeak(p);
    }
    int one = 1;
    TMessage select(nullptr, kSelectPeakMessage, &one);
    list.ListenToMessage(select);
  };
  TPeakList outside;
  outside.SetWindow(&window);
  fill(outside);
  outside.RemovePeaksOutside(&triangle);
  EXPECT_EQ(Positions(outside), (std::vector<std::pair<double, double>>{{30, 20}, {50, 60}, {50, 30}}));
  EXPECT_EQ(outside.selectedIndex, -1);
  EXPECT_EQ(SelectedCount(outside), 0);

  TPeakList inside;
  inside.SetWindow(&window);
  fill(inside);
  inside.RemovePeaksInside(&triangle);
  EXPECT_EQ(Positions(inside), (std::vector<std::pair<double, double>>{{80, 60}, {20, 80}}));

  inside.RemovePeaksInside(nullptr);
  EXPECT_EQ(inside.NumberOfPeaks(), 2);
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

QPointF Mid(const QLineF& line) { return (line.p1() + line.p2()) / 2; }

} // namespace

TEST_F(PeakListTest, MarkersAreDrawnWhereThePeaksLieOnTheWindow) {
  auto image = PeakTestImage(100, 100, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get(), 2.0f, QPointF(10, 20));
  TPeakList list;
  list.SetWindow(&window);
  TPeak peak = MakePeak(40, 30, 1);  // on the window at (90, 80)
  list.AddPeak(peak);

  // The cross: half length 6 (3 image pixels at magnification 2), in the marker colour.
  {
    RecordingPaintDevice device(400, 300);
    QPainter painter(&device);
    list.Draw(painter);
    painter.end();
    const auto lines = device.OfKind(RecordingPaintDevice::kLine);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& item : lines) {
      EXPECT_NEAR(Mid(item.line).x(), 90, 0.5);
      EXPECT_NEAR(Mid(item.line).y(), 80, 0.5);
      EXPECT_NEAR(item.line.length(), 12, 1.01);
      EXPECT_EQ(item.pen.color(), QColor(255, 0, 0));
      EXPECT_EQ(item.pen.widthF(), 2.0);
    }
  }
  // Square and circle styles; the list selected draws green.
  struct Case {
    int style;
    RecordingPaintDevice::Kind kind;
  };
  for (Case c : {Case{0, RecordingPaintDevice::kRect}, Case{5, RecordingPaintDevice::kEllipse}}) {
    list.markerStyle = c.style;
    list.Select(true);
    RecordingPaintDevice device(400, 300);
    QPainter painter(&device);
    list.Draw(painter);
    painter.end();
    const auto shapes = device.OfKind(c.kind);
    ASSERT_EQ(shapes.size(), 1u) << c.style;
    EXPECT_NEAR(shapes[0].rect.center().x(), 90, 1.0);
    EXPECT_NEAR(shapes[0].rect.center().y(), 80, 1.0);
    EXPECT_NEAR(shapes[0].rect.width(), 12, 1.01);
    EXPECT_EQ(shapes[0].pen.color(), QColor(0, 255, 0));
  }
  // A selected peak: a red frame of width 3 and a yellow one 2 pixels larger.
  list.Select(false);
  list.markerStyle = 0;
  int zero = 0;
  TMessage select(nullptr, kSelectPeakMessage, &zero);
  list.ListenToMessage(select);
  RecordingPaintDevice device(400, 300);
  QPainter painter(&device);
  list.Draw(painter);
  painter.end();
  const auto rects = device.OfKind(RecordingPaintDevice::kRect);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[1].pen.color(), QColor(255, 0, 0));
  EXPECT_EQ(rects[1].pen.widthF(), 3.0);
  EXPECT_EQ(rects[2].pen.color(), QColor(255, 255, 0));
  EXPECT_NEAR(rects[2].rect.width() - rects[1].rect.width(), 4, 0.01);
}

TEST_F(PeakListTest, OnAGraphWindowPeaksArePlacedAndPickedThroughTheGraph) {
  // The graph: window x = 10 + 2·(graph x), window y = 200 − (graph y).
  SetGraphOverlayConversions(
      [](TObjectWindow*, double x, double y, double* wx, double* wy) {
        *wx = 10 + 2 * x;
        *wy = 200 - y;
        return true;
      },
      [](TObjectWindow*, double wx, double wy, double* x, double* y) {
        *x = (wx - 10) / 2;
        *y = 200 - wy;
        return true;
      });
  auto data = PeakTestImage(64, 1, [](int x, int) { return x == 26 ? 50.0 : 0.1 * x; });
  data->mCalibrationX = 0.5f;  // graph x = sample · 0.5
  PeakTestWindow window(data.get(), 1.0f, {}, FourCharCode("igrf"));
  TPeakList list;
  list.SetWindow(&window);
  TPeak peak = MakePeak(20, 0, 30);  // graph (10, 30): window (30, 170)
  list.AddPeak(peak);
  EXPECT_TRUE(list.OnGraph());

  RecordingPaintDevice device(400, 300);
  QPainter painter(&device);
  list.Draw(painter);
  painter.end();
  const auto lines = device.OfKind(RecordingPaintDevice::kLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, QLineF(27, 170, 33, 170));
  EXPECT_EQ(lines[1].line, QLineF(30, 167, 30, 173));

  QPoint near(32, 172), away(30, 180);
  EXPECT_TRUE(list.InObject(near));
  EXPECT_FALSE(list.InObject(away));
  list.Select(true);
  QMouseEvent pick = PeakPress(QPointF(34, 174));
  EXPECT_TRUE(list.mousePressEvent(&pick, 0));
  EXPECT_EQ(list.selectedIndex, 0);
  // Alt-Shift adds a peak on the highest sample within 5 of the press.
  QMouseEvent add = PeakPress(QPointF(10 + 2 * 0.5 * 23, 100), Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_TRUE(list.mousePressEvent(&add, 0));
  ASSERT_EQ(list.NumberOfPeaks(), 2);
  EXPECT_DOUBLE_EQ(list.GetPeak(0)->x, 26);
  EXPECT_FLOAT_EQ(list.GetPeak(0)->value, 50.0f);
  SetGraphOverlayConversions(nullptr, nullptr);
}
