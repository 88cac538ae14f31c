// The peak propagation window as an image window's ApPk opens it: its texts
// from the settings record and the wave's calibration, its opening state
// without peaks, every command's enabling row, one numbering of peaks
// between the pane's list, the plot and the analysis when a peak is
// selected (in the plot or by a click in the pane) and deleted (by key,
// Meta+X and the pane's Option-click), the close keys, the pane's peak and
// lattice commands (the volume search of a section, the paired fit that
// finds no pairs) and what the pane draws.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/ui/TPropagateImageWidget.h"
#include "analysis/ui/TPropagatePeaksWidget.h"
#include "analysis/ui/TPropagatePeaksWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/PeakListHooks.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/TLattice.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "image/TPeakArray.h"
#include "image/TSectionImage.h"
#include "image/peaks/PeakListFits.h"
#include "image/ui/dialogs/PeakFitDialogs.h"
#include "core/drawing/CurrentTool.h"
#include "image/ui/window/TImageWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/QuorinGlobals.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr int kSide = 64;
// Five Gaussian columns of different strength on a flat complex wave.
const float kColumns[5][3] = {{12, 12, 0.3f}, {40, 14, 0.5f}, {20, 44, 0.7f}, {50, 50, 0.9f}, {32, 30, 1.1f}};

std::unique_ptr<TImage> ColumnsWave() {
  std::vector<float> v(2 * kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      double phase = 0.0;
      for (const auto& c : kColumns)
        phase += c[2] * std::exp(-((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1])) / (2.0 * 2.0 * 2.0));
      const size_t at = size_t(y) * kSide + size_t(x);
      v[2 * at] = float(std::cos(phase));
      v[2 * at + 1] = float(std::sin(phase));
    }
  auto wave = std::make_unique<TImage>(kSide, kSide, v.data(), 90.0f, ComplexFloatData);
  wave->mCalibrationUnit = kAngstrom;
  wave->mCalibrationX = wave->mCalibrationY = 0.2f;
  return wave;
}

std::unique_ptr<TPeakList> ColumnPeaks() {
  auto list = std::make_unique<TPeakList>();
  for (const auto& c : kColumns) {
    TPeak peak(c[0], c[1], c[2]);
    list->AddPeak(peak);
  }
  return list;
}

QString Text(TPropagatePeaksWindow& w, int item) {
  QString t;
  w.GetDialogItemText(item, t);
  return t;
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
}

// Where the pane of a shown window draws peak k, in widget pixels.
QPoint PanePoint(TPropagatePeaksWindow& w, int k) {
  const TPeak* peak = w.PeakList()->GetPeak(k);
  QPointF at(peak->x, peak->y);
  w.ImageWidget()->ImageToWindowPoint(at);
  return at.toPoint();
}

// The values of every peak, keyed by its position, so that rows can be
// compared after a deletion.
struct PeakValues {
  float x, y;
  std::vector<float> re, im;
};
std::vector<PeakValues> ValuesOf(TPropagatePeaksWindow& w) {
  std::vector<PeakValues> out;
  TColumnPropagation& a = w.Analysis();
  for (int i = 0; i < a.NumPeaks(); ++i) {
    PeakValues p{a.Positions()[size_t(i)].x, a.Positions()[size_t(i)].y, {}, {}};
    for (int j = 1; j <= a.NumFocusValues(); ++j) p.re.push_back(a.Real(i, j)), p.im.push_back(a.Imag(i, j));
    out.push_back(p);
  }
  return out;
}

class PropagatePeaksWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallPeakPropagationWindow();
    saved = gPropagateColumnsRecord;
    gPropagateColumnsRecord.startFocus = 0.0f;
    gPropagateColumnsRecord.endFocus = 40.0f;
    gPropagateColumnsRecord.focusStep = 10.0f;
    gPropagateColumnsRecord.averageRadius = 0;
  }
  void TearDown() override {
    gPropagateColumnsRecord = saved;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TPropagatePeaksWindow*>(w)) delete w;
    gFrontWindow = nullptr;
    CloseAllImageWindows();
  }
  // A propagated window on the five columns, the wave shown as given.
  std::unique_ptr<TPropagatePeaksWindow> Propagated(int displayMode = kModulus) {
    auto wave = ColumnsWave();
    wave->mComplexDisplayMode = displayMode;
    auto peaks = ColumnPeaks();
    auto w = std::make_unique<TPropagatePeaksWindow>(wave.get(), peaks.get());
    EXPECT_TRUE(w->handleCommand(8));
    EXPECT_TRUE(w->Analysis().Propagated());
    return w;
  }
  TPropagateColumnsRecord saved;
};

TEST_F(PropagatePeaksWindowTest, OpensFromTheRecordAndTheWaveCalibration) {
  gPropagateColumnsRecord.startFocus = 0.0f;
  gPropagateColumnsRecord.endFocus = -100.0f;
  gPropagateColumnsRecord.focusStep = 30.0f;
  auto wave = ColumnsWave();
  wave->mCalibrationUnit = kNanometer;
  wave->mCalibrationX = wave->mCalibrationY = 0.05f;
  TPropagatePeaksWindow w(wave.get(), nullptr);
  EXPECT_EQ(Text(w, 2), QString("0"));
  EXPECT_EQ(Text(w, 3), QString("-100"));
  EXPECT_EQ(Text(w, 5), QString("-33.3"));
  EXPECT_EQ(w.Analysis().mNumFocusSteps, 3);
  EXPECT_EQ(Text(w, 1), QString("0.50000"));
  EXPECT_EQ(Text(w, 16), QString("Focus Shift = 0"));
  EXPECT_EQ(w.windowTitle(), QString("Analyze Propagate Wave"));
  EXPECT_EQ(w.GetWindowType(), FourCharCode("Tomo"));
  // Without peaks there is nothing to propagate, and the plot's range is
  // the default one.
  EXPECT_FALSE(w.Control(8)->isEnabled());
  EXPECT_FALSE(w.Control(17)->isEnabled());
  EXPECT_FLOAT_EQ(w.PeaksWidget()->mHomeXMin, -2.0f);
  EXPECT_FLOAT_EQ(w.PeaksWidget()->mHomeYMax, 2.0f);
  EXPECT_EQ(w.PeakList(), nullptr);
  // With peaks, the propagation takes the four foci 0 to -100.
  auto peaks = ColumnPeaks();
  TPropagatePeaksWindow p(wave.get(), peaks.get());
  ASSERT_TRUE(p.handleCommand(8));
  ASSERT_EQ(p.Analysis().NumFocusValues(), 4);
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(p.Analysis().FocusOfValue(j), -100.0 * (j - 1) / 3.0, 1e-3) << j;
}

TEST_F(PropagatePeaksWindowTest, ImageWindowApPkOpensOnItsImageAndPeaks) {
  TImageWindow* window = DisplayInWindow(ColumnsWave().release());
  window->AddObject(ColumnPeaks().release());
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("ApPk"))));
  TPropagatePeaksWindow* opened = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPropagatePeaksWindow*>(w)) opened = p;
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->isVisible());
  ASSERT_NE(opened->PeakList(), nullptr);
  // The window's list is the pane's, in the image window's order.
  EXPECT_EQ(opened->PeakList(), opened->ImageWidget()->PanePeakList());
  TPeakList* source = window->GetPeakList();
  ASSERT_EQ(opened->PeakList()->NumberOfPeaks(), source->NumberOfPeaks());
  for (int i = 0; i < source->NumberOfPeaks(); ++i) {
    EXPECT_EQ(opened->PeakList()->GetPeak(i)->x, source->GetPeak(i)->x);
    EXPECT_EQ(opened->PeakList()->GetPeak(i)->y, source->GetPeak(i)->y);
  }
  EXPECT_TRUE(opened->Control(8)->isEnabled());
}

// Selecting peak k in the plot names the same column everywhere; each way
// of deleting it removes exactly that column and leaves the other four.
TEST_F(PropagatePeaksWindowTest, DeletionRemovesTheSelectedColumnEverywhere) {
  enum class Way { Delete, MetaX, OptionClick };
  for (const Way way : {Way::Delete, Way::MetaX, Way::OptionClick}) {
    auto w = Propagated();
    ASSERT_TRUE(w->handleCommand(21));  // circles, so that they must follow too
    const std::vector<PeakValues> before = ValuesOf(*w);
    ASSERT_EQ(before.size(), 5u);
    const int k = 2;
    TPeak* chosen = w->PeakList()->GetPeak(k);
    const float cx = float(chosen->x), cy = float(chosen->y);
    int index = k;
    TMessage select(w->PeaksWidget(), kSelectPeakMessage, &index);
    w->PeaksWidget()->BroadCastMessage(select);
    EXPECT_EQ(w->mSelectedPeak, k);
    EXPECT_TRUE(w->PeakList()->GetPeak(k)->selected);

    if (way == Way::Delete) Key(w.get(), Qt::Key_Delete, Qt::NoModifier);
    else if (way == Way::MetaX) Key(w.get(), Qt::Key_X, Qt::MetaModifier);
    else {
      QPoint at{int(cx), int(cy)};
      ASSERT_TRUE(w->PeakList()->RemovePeak(at));
    }

    ASSERT_EQ(w->PeakList()->NumberOfPeaks(), 4) << int(way);
    ASSERT_EQ(w->Analysis().NumPeaks(), 4) << int(way);
    EXPECT_EQ(w->Analysis().mCircles.size(), 4u);
    EXPECT_EQ(w->Analysis().mChiSquares.size(), 4u);
    EXPECT_EQ(w->mSelectedPeak, -1);
    const std::vector<PeakValues> after = ValuesOf(*w);
    size_t j = 0;
    for (const PeakValues& p : before) {
      if (p.x == cx && p.y == cy) continue;
      ASSERT_LT(j, after.size());
      EXPECT_EQ(after[j].x, p.x) << int(way);
      EXPECT_EQ(after[j].y, p.y);
      EXPECT_EQ(after[j].re, p.re);
      EXPECT_EQ(after[j].im, p.im);
      // The list and the analysis still agree entry by entry.
      EXPECT_FLOAT_EQ(float(w->PeakList()->GetPeak(int(j))->x), p.x);
      ++j;
    }
    EXPECT_EQ(j, 4u);
  }
}

// A pane command that replaces the list (a fit, a file) leaves the window on
// the new list: a deletion then removes the right peak of it.
TEST_F(PropagatePeaksWindowTest, AdoptsAReplacedPaneListBeforeDeleting) {
  auto wave = ColumnsWave();
  auto peaks = ColumnPeaks();
  TPropagatePeaksWindow w(wave.get(), peaks.get());
  auto* replaced = new TPeakList;
  for (int i = 0; i < 3; ++i) {
    TPeak peak(kColumns[i][0] + 0.5, kColumns[i][1], kColumns[i][2]);
    replaced->AddPeak(peak);
  }
  w.ImageWidget()->replacePeakList(replaced);
  ASSERT_TRUE(w.handleCommand(8));
  ASSERT_EQ(w.PeakList(), replaced);
  EXPECT_EQ(w.PeaksWidget()->Peaks()->NumberOfPeaks(), 3);
  ASSERT_EQ(w.Analysis().NumPeaks(), 3);
  const double x1 = replaced->GetPeak(1)->x;
  w.mSelectedPeak = 1;
  Key(&w, Qt::Key_Backspace, Qt::NoModifier);
  ASSERT_EQ(replaced->NumberOfPeaks(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(replaced->GetPeak(i)->x, x1);
    EXPECT_FLOAT_EQ(w.Analysis().Positions()[size_t(i)].x, float(replaced->GetPeak(i)->x));
  }
}

TEST_F(PropagatePeaksWindowTest, KeysWithoutASelectionOrMetaChangeNothing) {
  auto w = Propagated();
  Key(w.get(), Qt::Key_Delete, Qt::NoModifier);
  EXPECT_EQ(w->PeakList()->NumberOfPeaks(), 5);
  w->mSelectedPeak = 1;
  Key(w.get(), Qt::Key_X, Qt::NoModifier);
  EXPECT_EQ(w->PeakList()->NumberOfPeaks(), 5);
  EXPECT_EQ(w->Analysis().NumPeaks(), 5);
}

TEST_F(PropagatePeaksWindowTest, ControlShiftWClosesEveryPeakWindowControlWOnlyThisOne) {
  auto wave = ColumnsWave();
  QPointer<TPropagatePeaksWindow> a = new TPropagatePeaksWindow(wave.get(), nullptr);
  QPointer<TPropagatePeaksWindow> b = new TPropagatePeaksWindow(wave.get(), nullptr);
  QPointer<TPropagatePeaksWindow> c = new TPropagatePeaksWindow(wave.get(), nullptr);
  for (auto* w : {a.data(), b.data(), c.data()}) w->setAttribute(Qt::WA_DeleteOnClose), w->show();
  Key(a, Qt::Key_W, Qt::ControlModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a.isNull());
  ASSERT_FALSE(b.isNull());
  ASSERT_FALSE(c.isNull());
  Key(b, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
  EXPECT_TRUE(c.isNull());
}

TEST_F(PropagatePeaksWindowTest, AddLatticeSitsAtSevenSixteenthsAcrossAndHalfWayDown) {
  std::vector<float> v(640 * 480, 1.0f);
  TImage image(640, 480, v.data(), 90.0f, FloatData);
  TPropagatePeaksWindow w(&image, nullptr);
  w.doAddLattice();
  TLattice* lattice = w.ImageWidget()->Lattice();
  ASSERT_NE(lattice, nullptr);
  EXPECT_FLOAT_EQ(float(lattice->origin.x), 280.0f);
  EXPECT_FLOAT_EQ(float(lattice->origin.y), 240.0f);
}

TEST_F(PropagatePeaksWindowTest, MotifWithoutPeaksSaysSoAndKeepsNone) {
  CapturingMessageSink sink;
  auto wave = ColumnsWave();
  TPropagatePeaksWindow w(wave.get(), nullptr);
  // Peaks at lattice points want a lattice first.
  EXPECT_TRUE(w.handleCommand(13));
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().last(), QString("No Lattice has been defined"));
  EXPECT_EQ(w.PeakList(), nullptr);
  EXPECT_TRUE(w.handleCommand(12));
  EXPECT_EQ(w.PeakMotif(), nullptr);
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_TRUE(sink.messages().last().contains("no peaks"));
  EXPECT_TRUE(w.Control(14)->isEnabled());
}

// The path a user takes from ApPk through the analysis buttons, ending with
// the Focus Plate; the window sits at 156, 156 to 11 pixels inside the
// 1440 x 900 test screen (capped at 1374 x 944).
TEST_F(PropagatePeaksWindowTest, UserPathFromApPkToTheFocusPlate) {
  TImageWindow* window = DisplayInWindow(ColumnsWave().release());
  window->AddObject(ColumnPeaks().release());
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("ApPk"))));
  TPropagatePeaksWindow* w = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TPropagatePeaksWindow*>(top)) w = p;
  ASSERT_NE(w, nullptr);
  const QRect g = w->geometry();
  EXPECT_EQ(g.left(), 156);
  EXPECT_EQ(g.top(), 156);
  EXPECT_EQ(g.right(), 1363);
  EXPECT_EQ(g.bottom(), 889);
  // On this screen the right panel is lower than its groups: it scrolls
  // instead of running over the bottom panel.
  QApplication::processEvents();
  auto* right = w->findChild<QDockWidget*>("dockWidgetSecondControlPanel");
  auto* bottom = w->findChild<QDockWidget*>("dockWidgetControlPanel");
  ASSERT_TRUE(right && bottom);
  EXPECT_FALSE(right->geometry().intersects(bottom->geometry()));
  EXPECT_LE(right->geometry().bottom(), g.height());
  for (int item : {8, 21, 33, 35, 37}) {
    ASSERT_TRUE(w->Control(item)->isEnabled()) << item;
    QTest::mouseClick(static_cast<QAbstractButton*>(w->Control(item)), Qt::LeftButton);
  }
  EXPECT_EQ(w->Analysis().mCircles.size(), 5u);
  EXPECT_EQ(w->Analysis().mFocusOffsets.size(), 5u);
  // Buttons that have done their work stay off until the next propagation.
  for (int item : {21, 33, 35}) EXPECT_FALSE(w->Control(item)->isEnabled()) << item;
  EXPECT_TRUE(w->Control(38)->isEnabled());
  EXPECT_TRUE(w->Control(43)->isEnabled());
  const int before = int(QApplication::topLevelWidgets().size());
  QTest::mouseClick(static_cast<QAbstractButton*>(w->Control(38)), Qt::LeftButton);
  EXPECT_GT(int(QApplication::topLevelWidgets().size()), before);
  SaveWindowScreenshot(*w, "peak-propagation-window");
}

// A wave whose modulus rises at one place and whose phase at another, shown
// as phase: the peaks are those of the phase.
TEST_F(PropagatePeaksWindowTest, FindPeaksSearchesTheWaveAsShown) {
  std::vector<float> v(2 * kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const double a = 1.0 + 0.8 * std::exp(-((x - 16) * (x - 16) + (y - 16) * (y - 16)) / 18.0);
      const double phase = 1.5 * std::exp(-((x - 46) * (x - 46) + (y - 44) * (y - 44)) / 18.0);
      const size_t at = size_t(y) * kSide + size_t(x);
      v[2 * at] = float(a * std::cos(phase));
      v[2 * at + 1] = float(a * std::sin(phase));
    }
  TImage wave(kSide, kSide, v.data(), 90.0f, ComplexFloatData);
  wave.mComplexDisplayMode = kPhase;
  TPropagatePeaksWindow w(&wave, nullptr);
  PeakCriteriaDialogs dialogs;
  dialogs.image = [](TImage* searched, PeakCriteraRecord* c, TObjectWindow*) {
    // The phase reaches 1.5; the modulus never passes 1.8.
    EXPECT_LE(searched->GetArray()->Max(static_cast<FRect*>(nullptr)), 1.6f);
    c->lowerThreshold = 1.0f, c->upperThreshold = 2.0f;
    c->cmRadius = c->minDistance = c->edgeDistance = 0;
    return true;
  };
  PeakCriteriaDialogs previous = SetPeakCriteriaDialogs(dialogs);
  EXPECT_TRUE(w.handleCommand(11));
  SetPeakCriteriaDialogs(previous);
  ASSERT_NE(w.PeakList(), nullptr);
  ASSERT_GT(w.PeakList()->NumberOfPeaks(), 0);
  bool atPhase = false, atModulus = false;
  for (int i = 0; i < w.PeakList()->NumberOfPeaks(); ++i) {
    const TPeak* p = w.PeakList()->GetPeak(i);
    atPhase |= std::hypot(p->x - 46, p->y - 44) < 2.0;
    atModulus |= std::hypot(p->x - 16, p->y - 16) < 2.0;
  }
  EXPECT_TRUE(atPhase);
  EXPECT_FALSE(atModulus);
  // The plot and the analysis take the list the search made.
  EXPECT_EQ(w.PeaksWidget()->Peaks()->NumberOfPeaks(), w.PeakList()->NumberOfPeaks());
  EXPECT_EQ(int(w.Analysis().Positions().size()), w.PeakList()->NumberOfPeaks());
  EXPECT_TRUE(w.Control(8)->isEnabled());
}

// Fit Lattice with a rectangular selection refines on the peaks inside it
// only and leaves no selection.
TEST_F(PropagatePeaksWindowTest, FitLatticeUsesTheSelectedPeaksAndDropsTheSelection) {
  std::vector<float> v(kSide * kSide, 1.0f);
  TImage image(kSide, kSide, v.data(), 90.0f, FloatData);
  auto grid = std::make_unique<TPeakList>();
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) {
      TPeak peak(8.0 * i, 8.0 * j, 1.0f);
      grid->AddPeak(peak);
    }
  TPropagatePeaksWindow w(&image, grid.get());
  w.doAddLattice();
  LatticeDialogs dialogs = GetLatticeDialogs();
  dialogs.refine = [](RefineLatticeRecord* r, const char*, QWidget*) {
    r->lattice.origin.x = 8.3, r->lattice.origin.y = 7.8;
    r->lattice.u.x = 8.1, r->lattice.u.y = 0.0;
    r->lattice.v.x = 0.0, r->lattice.v.y = 7.9;
    return true;
  };
  const LatticeDialogs previous = SetLatticeDialogs(dialogs);
  FRect area(QRectF(4, 4, 24, 24));
  w.ImageWidget()->SetSelection(new TSelection(area, static_cast<TObjectWindow*>(nullptr), 90.0f));
  ASSERT_NE(w.ImageWidget()->GetSelection(), nullptr);
  w.doFitLattice();
  SetLatticeDialogs(previous);
  TLattice* lattice = w.ImageWidget()->Lattice();
  EXPECT_EQ(lattice->lastAcceptedPeaks, 9);
  EXPECT_NEAR(double(lattice->u.x), 8.0, 1e-3);
  EXPECT_EQ(w.ImageWidget()->GetSelection(), nullptr);
}

// The lattice filters ask for a tolerance, 0.15 proposed, with their own
// texts; Cancel changes nothing.
TEST_F(PropagatePeaksWindowTest, LatticeFiltersAskForTheTolerance) {
  std::vector<float> v(kSide * kSide, 1.0f);
  TImage image(kSide, kSide, v.data(), 90.0f, FloatData);
  struct Case {
    bool keep;
    const char* message;
  };
  for (const Case c : {Case{true, "Enter Max. Distance From Lattice to keep Peak "},
                       Case{false, "Enter Closest Distance From Lattice to remove Peak "}}) {
    for (const bool accept : {false, true}) {
      auto grid = std::make_unique<TPeakList>();
      for (int i = 1; i <= 4; ++i) {
        TPeak on(8.0 * i, 32.0, 1.0f), off(8.0 * i + 4.0, 36.0, 1.0f);
        grid->AddPeak(on), grid->AddPeak(off);
      }
      TPropagatePeaksWindow w(&image, grid.get());
      FPoint origin{0.0, 32.0}, u{8.0, 0.0}, vv{0.0, 8.0};
      w.ImageWidget()->AddObject(new TLattice(origin, u, vv));
      QStringList texts;
      QString preset;
      QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        for (QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        if (auto* field = dialog->findChild<QLineEdit*>()) preset = field->text();
        if (auto* d = qobject_cast<QDialog*>(dialog)) accept ? d->accept() : d->reject();
      });
      if (c.keep) w.doKeepPeaksAtLattice();
      else w.doKeepPeaksNotAtLattice();
      EXPECT_TRUE(texts.contains(QString(c.message))) << texts.join("|").toStdString();
      EXPECT_TRUE(texts.contains(QString(" Enter Tolerance (relative lattice unit):")));
      EXPECT_EQ(preset.toFloat(), 0.15f);
      EXPECT_EQ(w.ImageWidget()->PanePeakList()->NumberOfPeaks(), accept ? 4 : 8) << c.keep << accept;
    }
  }
}

// Loading a file of three peaks into a pane of fifty leaves the three, and
// the window, its plot and its analysis follow them.
TEST_F(PropagatePeaksWindowTest, LoadingPeaksReplacesThePaneList) {
  std::vector<float> v(kSide * kSide, 1.0f);
  TImage image(kSide, kSide, v.data(), 90.0f, FloatData);
  auto fifty = std::make_unique<TPeakList>();
  for (int i = 0; i < 50; ++i) {
    TPeak peak(1.0 + i, 2.0, 1.0f);
    fifty->AddPeak(peak);
  }
  TPropagatePeaksWindow w(&image, fifty.get());
  ASSERT_EQ(w.PeakList()->NumberOfPeaks(), 50);
  QTemporaryDir dir;
  const QString path = dir.filePath("three.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("X\tY\tIntensity\n10\t20\t1\n30\t40\t2\n50\t60\t3\n");
  }
  PeakListHooks hooks = GetPeakListHooks();
  hooks.chooseOpenFile = [&](const QString&, const QString&, const QString&) { return path; };
  PeakListHooks before = SetPeakListHooks(hooks);
  EXPECT_TRUE(w.handleCommand(int(FourCharCode("LPks"))));
  SetPeakListHooks(before);
  ASSERT_NE(w.PeakList(), nullptr);
  EXPECT_EQ(w.PeakList(), w.ImageWidget()->PanePeakList());
  ASSERT_EQ(w.PeakList()->NumberOfPeaks(), 3);
  EXPECT_EQ(w.PeakList()->GetPeak(0)->x, 10.0);
  EXPECT_EQ(w.PeaksWidget()->Peaks()->NumberOfPeaks(), 3);
  ASSERT_EQ(w.Analysis().Positions().size(), 3u);
  EXPECT_EQ(w.Analysis().Positions()[2].x, 50.0f);
}

QAction* Item(const char* name) { return TestApplication()->FindAction(name); }

bool SubmenuOn(const char* parent, const char* name) {
  QMenu* top = TestApplication()->FindMenu(parent);
  QMenu* menu = top ? top->findChild<QMenu*>(name) : nullptr;
  EXPECT_NE(menu, nullptr) << name;
  return menu && menu->menuAction()->isEnabled();
}

TEST_F(PropagatePeaksWindowTest, MenusFollowTheImageAndThePane) {
  TestApplication();
  auto wave = ColumnsWave();
  wave->mComplexDisplayMode = kPhase;
  auto peaks = ColumnPeaks();
  TPropagatePeaksWindow w(wave.get(), peaks.get());
  gFrontWindow = &w;
  w.SetMenuItems();
  EXPECT_TRUE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  ASSERT_NE(Item("complexPhase"), nullptr);
  EXPECT_TRUE(Item("complexPhase")->isChecked());
  EXPECT_FALSE(Item("complexModulus")->isChecked());
  // A peak list and no lattice: the fits, not the lattice entries.
  EXPECT_TRUE(Item("actionFit_Peaks_as_Single_Gaussians")->isEnabled());
  EXPECT_FALSE(Item("actionFit_Lattice")->isEnabled());
  EXPECT_FALSE(Item("actionEdit_Lattice")->isEnabled());
  w.doAddLattice();
  w.SetMenuItems();
  EXPECT_TRUE(Item("actionFit_Lattice")->isEnabled());
  EXPECT_TRUE(Item("actionEdit_Lattice")->isEnabled());
  EXPECT_FALSE(Item("actionRemove_Peaks_Outside_Selection")->isEnabled());

  std::vector<float> v(32 * 32, 1.0f);
  TImage real(32, 32, v.data(), 90.0f, FloatData);
  TPropagatePeaksWindow r(&real, nullptr);
  gFrontWindow = &r;
  r.SetMenuItems();
  EXPECT_FALSE(SubmenuOn("menuView", "menuComplex_Display_Mode"));
  EXPECT_FALSE(Item("actionFit_Peaks_as_Single_Gaussians")->isEnabled());
  gFrontWindow = nullptr;
}

// A wave that is a section of a volume: the pane shows the section of the
// window's copy of the volume, and Find Peaks searches that volume from 80 %
// of its range up. Voxels of 1 to 11 start the search at 9, so a blob of
// 9.6 is found and one of 8.9 (above 80 % of the largest value) is not.
TEST_F(PropagatePeaksWindowTest, SectionWaveSearchesItsVolumeFromEightyPercentOfItsRange) {
  CapturingMessageSink sink;
  struct Blob {
    double x, y, z, height;
  };
  const Blob blobs[] = {{6, 6, 5, 10.0}, {17, 8, 10, 8.6}, {10, 18, 8, 7.9}};
  constexpr int nx = 24, ny = 24, nz = 16;
  auto volume = std::make_unique<TImage3D>(nx, ny, nz, RealArraySpace, 90.0f);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        double v = 1.0;
        for (const Blob& b : blobs)
          v += b.height * std::exp(-((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) + (z - b.z) * (z - b.z)) / 24.5);
        volume->array->data[x + nx * (y + ny * int64_t(z))] = float(v);
      }
  ASSERT_NEAR(volume->array->Min(nullptr, nullptr, nullptr), 1.0f, 0.01f);
  ASSERT_NEAR(volume->array->Max(nullptr, nullptr, nullptr), 11.0f, 0.05f);
  volume->SetCurrentPosition(5);
  TPropagatePeaksWindow w(volume->currentImage, nullptr);
  auto* shown = dynamic_cast<TSectionImage*>(w.ImageWidget()->GetShownImage());
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->volume, volume.get());
  EXPECT_EQ(shown->volume->currentPosition, 5);
  EXPECT_TRUE(w.handleCommand(11));
  TListArray<TPeak3D>* found = shown->volume->peaks;
  ASSERT_NE(found, nullptr);
  std::vector<int> near(3, 0);
  for (int i = 0; i < found->count; ++i) {
    const TPeak3D* p = found->GetObject(i);
    for (int b = 0; b < 3; ++b)
      if (std::hypot(p->x - blobs[b].x, p->y - blobs[b].y, p->z - blobs[b].z) < 1.0) ++near[size_t(b)];
  }
  EXPECT_EQ(near, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(found->count, 2);
  EXPECT_EQ(shown->volume->showPeaks, 1);
  // The image window's volume is left alone, and the volume's peaks are not
  // the pane's list.
  EXPECT_EQ(volume->peaks, nullptr);
  EXPECT_EQ(w.PeakList(), nullptr);
  EXPECT_FALSE(w.Control(8)->isEnabled());
}

// Fits that find nothing leave the pane's list, which stays the window's:
// single Gaussians on the wave shown as its modulus (flat: every fit fails)
// and pairs of peaks too far apart to pair, which says so.
TEST_F(PropagatePeaksWindowTest, FitsThatFindNothingKeepThePaneList) {
  struct Case {
    unsigned int code;
    const char* message;
  };
  const DoublePeakFitRec saved = gDoublePeakFitRec;
  gDoublePeakFitRec.maxSeparation = 3;
  gDoublePeakFitRec.unresolvedPeaks = false;
  gDoublePeakFitRec.equalSigma = false;
  for (const Case c : {Case{FourCharCode("FPGa"), nullptr}, Case{FourCharCode("FP2F"), "No double peaks fitted"}}) {
    CapturingMessageSink sink;
    auto wave = ColumnsWave();
    auto peaks = ColumnPeaks();
    TPropagatePeaksWindow w(wave.get(), peaks.get());
    TPeakList* before = w.PeakList();
    QTimer::singleShot(0, [] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    EXPECT_TRUE(w.handleCommand(int(c.code)));
    if (c.message) {
      ASSERT_FALSE(sink.messages().isEmpty()) << c.code;
      EXPECT_EQ(sink.messages().last(), QString(c.message));
    }
    EXPECT_EQ(w.PeakList(), before) << c.code;
    EXPECT_EQ(w.ImageWidget()->PanePeakList(), before) << c.code;
    EXPECT_EQ(before->NumberOfPeaks(), 5) << c.code;
  }
  gDoublePeakFitRec = saved;
}

// Four peaks on which the refinement, with the tolerance 0.49 typed in the
// dialog, jumps between two lattices for ever (lattice_cycle.py replays it):
// Fit Lattice stops after 100 refinements and the log says that the
// residual did not settle.
TEST_F(PropagatePeaksWindowTest, OscillatingLatticeFitStopsAtTheCapAndSaysSo) {
  CapturingMessageSink sink;
  const double xs[] = {6.4, -1.3, 5.1, 4.2};
  const double ys[] = {-13.0, 10.8, -7.7, -29.6};
  std::vector<float> v(kSide * kSide, 1.0f);
  TImage image(kSide, kSide, v.data(), 90.0f, FloatData);
  auto cycle = std::make_unique<TPeakList>();
  for (int i = 0; i < 4; ++i) {
    TPeak peak(xs[i], ys[i], 1.0f);
    cycle->AddPeak(peak);
  }
  TPropagatePeaksWindow w(&image, cycle.get());
  FPoint origin{0.0, 0.0}, u{10.0, 0.0}, vv{4.47, 6.79};
  w.ImageWidget()->AddObject(new TLattice(origin, u, vv));
  LatticeDialogs dialogs = GetLatticeDialogs();
  dialogs.refine = [](RefineLatticeRecord* r, const char*, QWidget*) {
    r->tolerance = 0.49f;
    return true;
  };
  const LatticeDialogs previous = SetLatticeDialogs(dialogs);
  w.doFitLattice();
  SetLatticeDialogs(previous);
  const std::string log = sink.log().toStdString();
  EXPECT_NE(log.find("Fit Lattice: the residual did not settle in 100 refinements"), std::string::npos) << log;
  EXPECT_NE(log.find("Fit Lattice: 100 refinements"), std::string::npos) << log;
  // The lattice of the last refinement stays: the one that takes all four.
  TLattice* lattice = w.ImageWidget()->Lattice();
  EXPECT_NEAR(double(lattice->u.x), 4.707, 2e-3);
  EXPECT_EQ(lattice->lastAcceptedPeaks, 4);
}

// A peak deleted before the propagation is not propagated: the values are
// those of the four peaks left, row by row in the list's order.
TEST_F(PropagatePeaksWindowTest, PropagationTakesTheListAsItStands) {
  auto wave = ColumnsWave();
  auto peaks = ColumnPeaks();
  TPropagatePeaksWindow w(wave.get(), peaks.get());
  w.mSelectedPeak = 1;
  Key(&w, Qt::Key_Delete, Qt::NoModifier);
  ASSERT_EQ(w.PeakList()->NumberOfPeaks(), 4);
  ASSERT_TRUE(w.handleCommand(8));
  ASSERT_EQ(w.Analysis().NumPeaks(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(w.Analysis().Positions()[size_t(i)].x, float(w.PeakList()->GetPeak(i)->x)) << i;
}

// Each way the pane changes the list under propagated values (a Gaussian
// fit, a filter by the selection, a peak placed by hand) leaves no values
// that belong to other peaks: they go, the analysis waits for the next
// propagation, and after it row k is peak k again, so that a deletion
// removes the peak chosen.
TEST_F(PropagatePeaksWindowTest, ChangingTheListUnderTheValuesAsksForANewPropagation) {
  struct Case {
    const char* name;
    std::function<void(TPropagatePeaksWindow&)> change;
    int peaksAfter;  // -1: another list (the fit drops what it cannot fit)
  };
  const Case cases[] = {
      {"single Gaussians",
       [](TPropagatePeaksWindow& w) {
         QTimer::singleShot(0, [] {
           if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
         });
         w.handleCommand(int(FourCharCode("FPGa")));
       },
       -1},
      {"keep in selection",
       [](TPropagatePeaksWindow& w) {
         FRect area(QRectF(0, 0, 64, 36));
         w.ImageWidget()->SetSelection(
             new TSelection(area, static_cast<TObjectSurface*>(w.ImageWidget()), 90.0f));
         w.handleCommand(int(FourCharCode("KPSe")));
       },
       3},
      {"placed by hand",
       [](TPropagatePeaksWindow& w) {
         // A click selects the list; Alt+Shift beside a peak places one there.
         w.PeakList()->snapToMaxima = false;
         QPointF on(40.0, 14.0), beside(41.5, 14.0);
         w.ImageWidget()->ImageToWindowPoint(on);
         w.ImageWidget()->ImageToWindowPoint(beside);
         QTest::mouseClick(w.ImageWidget(), Qt::LeftButton, Qt::NoModifier, on.toPoint());
         QTest::mouseClick(w.ImageWidget(), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, beside.toPoint());
       },
       6},
  };
  for (const Case& c : cases) {
    // Shown as phase, the columns are Gaussian peaks to fit.
    auto w = Propagated(kPhase);
    w->resize(1200, 930);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    SetCurrentTool(kPointerTool);
    ASSERT_TRUE(w->handleCommand(21));
    const TPeakList* before = w->PeakList();
    c.change(*w);
    ASSERT_NE(w->PeakList(), nullptr) << c.name;
    if (c.peaksAfter < 0) EXPECT_NE(w->PeakList(), before) << c.name;
    else ASSERT_EQ(w->PeakList()->NumberOfPeaks(), c.peaksAfter) << c.name;
    // A command of the analysis group finds nothing left to work on.
    w->handleCommand(45);
    EXPECT_FALSE(w->Analysis().Propagated()) << c.name;
    EXPECT_TRUE(w->Analysis().mCircles.empty()) << c.name;
    EXPECT_FALSE(w->Control(17)->isEnabled()) << c.name;
    EXPECT_TRUE(w->Control(8)->isEnabled()) << c.name;

    ASSERT_TRUE(w->handleCommand(8));
    const int n = w->PeakList()->NumberOfPeaks();
    ASSERT_EQ(w->Analysis().NumPeaks(), n) << c.name;
    const double x = w->PeakList()->GetPeak(1)->x, y = w->PeakList()->GetPeak(1)->y;
    int index = 1;
    TMessage select(w->PeaksWidget(), kSelectPeakMessage, &index);
    w->PeaksWidget()->BroadCastMessage(select);
    Key(w.get(), Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(w->PeakList()->NumberOfPeaks(), n - 1) << c.name;
    ASSERT_EQ(w->Analysis().NumPeaks(), n - 1) << c.name;
    for (int i = 0; i < n - 1; ++i) {
      const TPeak* p = w->PeakList()->GetPeak(i);
      EXPECT_FALSE(p->x == x && p->y == y) << c.name;
      EXPECT_FLOAT_EQ(w->Analysis().Positions()[size_t(i)].x, float(p->x)) << c.name << " " << i;
      EXPECT_FLOAT_EQ(w->Analysis().Positions()[size_t(i)].y, float(p->y)) << c.name << " " << i;
    }
  }
}

// The propagation lets the interface run between its steps; what the user
// does to the peaks meanwhile (the delete key, a filter by the selection)
// waits for its end, so the columns it samples stay those it started with.
TEST_F(PropagatePeaksWindowTest, PeakCommandsWaitForARunningPropagation) {
  auto wave = ColumnsWave();
  auto peaks = ColumnPeaks();
  TPropagatePeaksWindow w(wave.get(), peaks.get());
  FRect area(QRectF(0, 0, 64, 36));
  w.ImageWidget()->SetSelection(new TSelection(area, static_cast<TObjectSurface*>(w.ImageWidget()), 90.0f));
  bool duringRun = false;
  QTimer::singleShot(0, &w, [&] {
    duringRun = w.Analysis().Running();
    w.mSelectedPeak = 0;
    Key(&w, Qt::Key_Delete, Qt::NoModifier);
    w.handleCommand(int(FourCharCode("KPSe")));
  });
  ASSERT_TRUE(w.handleCommand(8));
  ASSERT_TRUE(duringRun);
  ASSERT_EQ(w.PeakList()->NumberOfPeaks(), 5);
  ASSERT_EQ(w.Analysis().NumPeaks(), 5);
  EXPECT_TRUE(w.Analysis().Propagated());
  // Afterwards the filter acts, and the values that lost their peaks go.
  w.handleCommand(int(FourCharCode("KPSe")));
  EXPECT_EQ(w.PeakList()->NumberOfPeaks(), 3);
  EXPECT_FALSE(w.Analysis().Propagated());

  // The pane's Option-click cannot wait: the values of a run during which
  // it took a peak are dropped when the run ends.
  w.resize(1200, 930);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  SetCurrentTool(kPointerTool);
  QTest::mouseClick(w.ImageWidget(), Qt::LeftButton, Qt::NoModifier, PanePoint(w, 0));
  QTimer::singleShot(0, &w, [&] {
    duringRun = w.Analysis().Running();
    QTest::mouseClick(w.ImageWidget(), Qt::LeftButton, Qt::AltModifier, PanePoint(w, 1));
  });
  duringRun = false;
  ASSERT_TRUE(w.handleCommand(8));
  ASSERT_TRUE(duringRun);
  EXPECT_EQ(w.PeakList()->NumberOfPeaks(), 2);
  EXPECT_FALSE(w.Analysis().Propagated());
  EXPECT_FALSE(w.Control(25)->isEnabled());
  EXPECT_TRUE(w.Control(8)->isEnabled());
}

// Every command's row of the enabling table on its own: the controls it
// enables start disabled, those it disables start enabled (the buttons that
// switch themselves off among them), the boxes it sets start the other way.
TEST_F(PropagatePeaksWindowTest, EachCommandEnablesAndDisablesItsRow) {
  struct Row {
    int item;
    std::vector<int> before;  // commands run first to reach the state
    int preset46;             // "Use Clicked Estimate" before the command, -1 as it is
    std::vector<int> enables, disables, checks, unchecks;
  };
  const Row rows[] = {
      {8, {}, -1, {21, 25}, {33, 39, 35, 37, 38, 41, 36, 40, 43}, {}, {40, 41}},
      {12, {}, -1, {14}, {}, {}, {}},
      {21, {}, -1, {33, 22, 26, 28, 27}, {21, 37, 38, 35}, {}, {}},
      {25, {}, -1, {38}, {}, {}, {}},
      {32, {21}, -1, {34, 35}, {}, {47, 46}, {}},
      {33, {21}, -1, {35, 39}, {33, 37}, {}, {}},
      {34, {21, 32}, -1, {35}, {37, 38}, {}, {}},
      {35, {21, 33}, -1, {37, 36}, {21, 35, 33, 34, 40, 41}, {}, {46, 40, 41}},
      {36, {21, 33, 35}, -1, {40, 41}, {36}, {40}, {41}},
      {37, {21, 33, 35}, -1, {38, 43}, {33, 35, 34}, {42}, {41}},
      {46, {21}, 1, {34, 39}, {}, {}, {}},
      {46, {21}, 0, {39}, {34}, {}, {}},
  };
  for (const Row& row : rows) {
    auto w = Propagated();
    for (int item : row.before) ASSERT_TRUE(w->handleCommand(item)) << row.item;
    for (int item : row.enables) w->DisableControl(item);
    for (int item : row.disables) w->EnableControl(item);
    for (int item : row.checks) w->SetControlValue(item, 0);
    for (int item : row.unchecks) w->SetControlValue(item, 1);
    if (row.preset46 >= 0) w->SetControlValue(46, row.preset46);
    ASSERT_TRUE(w->handleCommand(row.item)) << row.item;
    for (int item : row.enables) EXPECT_TRUE(w->Control(item)->isEnabled()) << row.item << " enables " << item;
    for (int item : row.disables) EXPECT_FALSE(w->Control(item)->isEnabled()) << row.item << " disables " << item;
    for (int item : row.checks) EXPECT_EQ(w->GetControlValue(item), 1) << row.item << " checks " << item;
    for (int item : row.unchecks) EXPECT_EQ(w->GetControlValue(item), 0) << row.item << " unchecks " << item;
  }
}

bool Yellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 80; }

// Pixels of the image that differ from the reference, and yellow pixels,
// within the square of the given half side around a point.
struct Counts {
  int changed = 0, yellow = 0;
};
Counts CountAround(const QImage& image, const QImage& reference, QPoint centre, int half) {
  Counts c;
  for (int y = centre.y() - half; y <= centre.y() + half; ++y)
    for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
      if (!image.rect().contains(x, y)) continue;
      c.changed += image.pixel(x, y) != reference.pixel(x, y);
      c.yellow += Yellow(image.pixel(x, y));
    }
  return c;
}

// A click on a peak in the pane selects it in the list, the plot and the
// window under one index, and the pane draws that peak, and only that one,
// with the selection's yellow frame.
TEST_F(PropagatePeaksWindowTest, ClickInThePaneSelectsTheSameColumnEverywhere) {
  auto w = Propagated();
  w->resize(1200, 930);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  SetCurrentTool(kPointerTool);
  const int k = 3;
  const QPoint at = PanePoint(*w, k);
  ASSERT_TRUE(w->ImageWidget()->rect().contains(at));
  QTest::mouseClick(w->ImageWidget(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(w->mSelectedPeak, k);
  EXPECT_EQ(w->PeaksWidget()->mSelectedPeak, k);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w->PeakList()->GetPeak(i)->selected, i == k) << i;
  const QImage pane = w->ImageWidget()->grab().toImage();
  const QImage blank(pane.size(), pane.format());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(CountAround(pane, blank, PanePoint(*w, i), 40).yellow > 0, i == k) << i;
  // The key deletes the column clicked, and the values of the others stay.
  const double x = w->PeakList()->GetPeak(k)->x;
  Key(w.get(), Qt::Key_Delete, Qt::NoModifier);
  ASSERT_EQ(w->PeakList()->NumberOfPeaks(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(w->PeakList()->GetPeak(i)->x, x);
    EXPECT_FLOAT_EQ(w->Analysis().Positions()[size_t(i)].x, float(w->PeakList()->GetPeak(i)->x));
  }
  // An Option-click on another peak in the pane takes that one.
  const TPeak gone = *w->PeakList()->GetPeak(0);
  QTest::mouseClick(w->ImageWidget(), Qt::LeftButton, Qt::AltModifier, PanePoint(*w, 0));
  ASSERT_EQ(w->PeakList()->NumberOfPeaks(), 3);
  ASSERT_EQ(w->Analysis().NumPeaks(), 3);
  EXPECT_TRUE(w->Analysis().Propagated());
  for (int i = 0; i < 3; ++i) {
    const TPeak* p = w->PeakList()->GetPeak(i);
    EXPECT_FALSE(p->x == gone.x && p->y == gone.y) << i;
    EXPECT_FLOAT_EQ(w->Analysis().Positions()[size_t(i)].x, float(p->x)) << i;
    EXPECT_FLOAT_EQ(w->Analysis().Positions()[size_t(i)].y, float(p->y)) << i;
  }
}

// The pane draws its image framed by two pixels, then its peak list, its
// lattice and its selection over it; without an image only the frame.
TEST_F(PropagatePeaksWindowTest, PaneDrawsItsImagePeaksLatticeAndSelection) {
  std::vector<float> v(kSide * kSide, 0.5f);
  v[0] = 0.0f, v[1] = 1.0f;  // a grey image, not one colour's extreme
  TImage image(kSide, kSide, v.data(), 90.0f, FloatData);
  TPropagatePeaksWindow w(&image, nullptr);
  w.resize(1200, 930);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TPropagateImageWidget& pane = *w.ImageWidget();
  const QImage plain = pane.grab().toImage();
  const QRect shown = pane.ImageRect();
  ASSERT_GT(shown.width(), kSide);
  // The image fills its rectangle; the frame is dark against it.
  const QRgb inside = plain.pixel(shown.center());
  EXPECT_GT(qGray(inside), 60);
  EXPECT_LT(qGray(plain.pixel(0, plain.height() / 2)), 40);
  EXPECT_LT(qGray(plain.pixel(plain.width() - 1, plain.height() / 2)), 40);

  auto toPane = [&](double x, double y) {
    QPointF p(x, y);
    pane.ImageToWindowPoint(p);
    return p.toPoint();
  };
  // Each object added alone, its drawing compared with the pane before it.
  auto peaks = ColumnPeaks();
  pane.replacePeakList(new TPeakList(peaks.get()));
  const QImage withPeaks = pane.grab().toImage();
  const int half = int(5 * shown.width() / kSide);
  for (const auto& c : kColumns)
    EXPECT_GT(CountAround(withPeaks, plain, toPane(c[0], c[1]), half).changed, 0) << c[0] << " " << c[1];
  EXPECT_EQ(CountAround(withPeaks, plain, toPane(60.0, 30.0), 2).changed, 0);

  pane.doAddLattice();  // at (28, 32)
  const QImage withLattice = pane.grab().toImage();
  EXPECT_GT(CountAround(withLattice, withPeaks, toPane(28.0, 32.0), 3).changed, 0);

  FRect area(QRectF(36, 4, 20, 12));
  pane.SetSelection(new TSelection(area, static_cast<TObjectSurface*>(&pane), 90.0f));
  const QImage withSelection = pane.grab().toImage();
  EXPECT_GT(CountAround(withSelection, withLattice, toPane(46.0, 4.0), 2).changed, 0);
  EXPECT_EQ(CountAround(withSelection, withLattice, toPane(46.0, 10.0), 2).changed, 0);

  pane.SetImage(nullptr, false);
  const QImage empty = pane.grab().toImage();
  EXPECT_LT(qGray(empty.pixel(0, empty.height() / 2)), 40);
  EXPECT_EQ(empty.pixel(empty.rect().center()), empty.pixel(empty.width() / 4, empty.height() / 4));
}

// The View and Colour Mode codes act on the pane's image while the window is
// in front, and the Colour Mode menu marks the palette the image has.
TEST_F(PropagatePeaksWindowTest, ViewAndColourCodesActOnThePane) {
  TestApplication();
  auto wave = ColumnsWave();
  TPropagatePeaksWindow w(wave.get(), nullptr);
  gFrontWindow = &w;
  const TImage* shown = w.ImageWidget()->GetImage();
  QMenu* colourMenu = TestApplication()->FindMenu("menuView")->findChild<QMenu*>("menuColor_Mode");
  ASSERT_NE(colourMenu, nullptr);
  const struct {
    unsigned int code;
    int mode;
  } modes[] = {{FourCharCode("phas"), 2}, {FourCharCode("mdsq"), 3}, {FourCharCode("real"), 4},
               {FourCharCode("imag"), 5}, {FourCharCode("modu"), 1}};
  for (const auto& m : modes) {
    EXPECT_TRUE(w.handleCommand(int(m.code)));
    EXPECT_EQ(shown->mComplexDisplayMode, m.mode) << m.mode;
  }
  const struct {
    unsigned int code;
    int palette;
    const char* action;
  } palettes[] = {{FourCharCode("blbd"), 5, "actionBlackbody_Pseudocolor"},
                  {FourCharCode("rnbo"), 6, "actionRainbow_Pseudocolor"},
                  {FourCharCode("gray"), 1, "actionGrayscale"}};
  for (const auto& p : palettes) {
    EXPECT_TRUE(w.handleCommand(int(p.code)));
    EXPECT_EQ(shown->mPaletteType, p.palette) << p.action;
    Q_EMIT colourMenu->aboutToShow();
    for (const auto& other : palettes)
      EXPECT_EQ(Item(other.action)->isChecked(), other.palette == p.palette) << p.action << " " << other.action;
  }
  gFrontWindow = nullptr;
}

} // namespace
