// The image window's lattice commands: Add Lattice, Fit Lattice (the dialog
// answered by a stand-in; the peaks inside a rectangle or oval selection,
// which is consumed; the stopping rule), the keep and remove prompts, the
// menu states; and the lattice tool with a drag of the new lattice.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TOvalSelection.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class LatticeTestTools : public TCurrentToolHolder {
public:
  LatticeTestTools() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~LatticeTestTools() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* mPrevious;
};

// Answers Fit Lattice with the record as it came (or Cancel), noting it.
class StandInFitDialog {
public:
  explicit StandInFitDialog(bool accept = true) {
    LatticeDialogs dialogs = GetLatticeDialogs();
    mPrevious = dialogs;
    dialogs.refine = [this, accept](RefineLatticeRecord* record, const char* title, QWidget*) {
      ++asked;
      this->title = title;
      tolerance = record->tolerance;
      startU = record->lattice.u;
      if (typedTolerance > 0) record->tolerance = typedTolerance;
      return accept;
    };
    SetLatticeDialogs(dialogs);
  }
  ~StandInFitDialog() { SetLatticeDialogs(mPrevious); }
  int asked = 0;
  QString title;
  float tolerance = 0;
  float typedTolerance = 0;
  FPoint startU;

private:
  LatticeDialogs mPrevious;
};

TPeakList* AddPeakListOf(TImageWindow* window, const std::vector<std::pair<double, double>>& places) {
  auto* list = new TPeakList();
  for (auto [x, y] : places) {
    TPeak peak(x, y, 1.0f);
    list->AddPeak(peak);
  }
  window->AddObject(list);
  return list;
}

// Peaks on the lattice origin (20, 20), u (10, 0), v (0, 10) over 0..9.
std::vector<std::pair<double, double>> LatticeGrid(double shiftX = 0) {
  std::vector<std::pair<double, double>> places;
  for (int h = 0; h < 10; ++h)
    for (int k = 0; k < 10; ++k) places.push_back({20 + 10 * h + shiftX, 20 + 10 * k});
  return places;
}

TLattice* AddLatticeOf(TImageWindow* window, FPoint o, FPoint u, FPoint v) {
  auto* lattice = new TLattice(o, u, v);
  lattice->image = window->GetImage();
  window->AddObject(lattice);
  return lattice;
}

int RefinementsLogged(const QString& log) {
  const int at = log.indexOf("Fit Lattice: ");
  const int end = log.indexOf(" refinements", at);
  return at < 0 || end < 0 ? -1 : log.mid(at + 13, end - at - 13).toInt();
}

// Answers the next number prompt, noting the value it proposed.
void AnswerNumberPrompt(QString* proposed, const char* typed) {
  QTimer::singleShot(0, [proposed, typed] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    *proposed = field->text();
    if (typed == nullptr) {
      dialog->reject();
      return;
    }
    field->setText(typed);
    dialog->accept();
  });
}

class ImageWindowLatticeTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
  bool Enabled(TImageWindow* window, const char* code) {
    bool on = false;
    return window->GetCommandStatus(FourCharCodeOf(code), &on, nullptr) && on;
  }
  LatticeTestTools tools;
};

} // namespace

TEST_F(ImageWindowLatticeTest, AddLatticeSitsLeftOfTheMiddleAndSelectsThePointer) {
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  EXPECT_TRUE(Enabled(window, "ALtc"));
  for (const char* code : {"ELtc", "FLtc", "RmPL", "KPLa"}) EXPECT_FALSE(Enabled(window, code)) << code;
  tools.tool = kRulerTool;
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("ALtc"))));
  TLattice* lattice = window->GetLattice();
  ASSERT_NE(lattice, nullptr);
  EXPECT_EQ(lattice->origin.x, 87);
  EXPECT_EQ(lattice->origin.y, 75);
  EXPECT_EQ(lattice->u.x, 14);
  EXPECT_EQ(lattice->v.y, -9);
  EXPECT_EQ(tools.tool, kPointerTool);
  EXPECT_TRUE(Enabled(window, "ELtc"));
  EXPECT_FALSE(Enabled(window, "FLtc"));
  AddPeakListOf(window, {{10, 10}});
  for (const char* code : {"FLtc", "RmPL", "KPLa"}) EXPECT_TRUE(Enabled(window, code)) << code;
  // Adding again keeps the first lattice; the commands work on the front one.
  window->handleCommand(int(FourCharCode("ALtc")));
  EXPECT_EQ(window->GetDisplayList()->NumberOfObjectsOfType(FourCharCode("latt")), 2);
  EXPECT_NE(window->GetLattice(), lattice);
  SaveWindowScreenshot(*window, "image_window_lattice");
}

TEST_F(ImageWindowLatticeTest, FitLatticeTakesThePeaksInTheSelectionAndConsumesIt) {
  CapturingMessageSink sink;
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  // Peaks left of x = 70 are on the lattice; those right of it are shifted
  // by 2 pixels, which would pull a fit over all of them.
  auto places = LatticeGrid();
  for (auto& p : places)
    if (p.first > 70) p.first += 2;
  TPeakList* peaks = AddPeakListOf(window, places);
  TLattice* lattice = AddLatticeOf(window, {20.4, 20}, {10, 0}, {0, 10});
  window->SetSelection(RectSelection(window, 0, 0, 70.4, 150));
  StandInFitDialog dialog;
  // A tolerance that would take the shifted peaks too, were they offered.
  dialog.typedTolerance = 0.3f;
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FLtc"))));
  EXPECT_EQ(dialog.asked, 1);
  EXPECT_EQ(dialog.title, "Fit Lattice");
  EXPECT_FLOAT_EQ(dialog.tolerance, 0.1f);
  EXPECT_EQ(dialog.startU.x, 10);
  EXPECT_NEAR(lattice->origin.x, 20, 1e-9);
  EXPECT_NEAR(lattice->u.x, 10, 1e-9);
  EXPECT_NEAR(lattice->handleOrigin.x, 20, 1e-9);
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_EQ(peaks->NumberOfPeaks(), 100);
  EXPECT_EQ(lattice->lastAcceptedPeaks, 60);
  // The start was 0.4 off: one step to the lattice, two equal residuals.
  EXPECT_EQ(RefinementsLogged(sink.log()), 3);
  EXPECT_TRUE(sink.log().contains("rms-deviation 0.000 pixels of 60 peaks"));

  // On the lattice from the start: 0 against 10, then 0 again.
  CapturingMessageSink again;
  window->SetSelection(RectSelection(window, 0, 0, 70.4, 150));
  window->handleCommand(int(FourCharCode("FLtc")));
  EXPECT_EQ(RefinementsLogged(again.log()), 2);
  // Without a selection the shifted peaks pull u.
  window->handleCommand(int(FourCharCode("FLtc")));
  EXPECT_GT(lattice->u.x, 10.05);
}

TEST_F(ImageWindowLatticeTest, FitLatticeWarnsWhenThePeaksLieFarFromTheFittedLattice) {
  // Peaks alternately 3 px left and right of the lattice points: the fit
  // leaves an rms of 3 px on a spacing of 10, which the log warns of; on
  // the lattice points no warning.
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  auto places = LatticeGrid();
  for (size_t i = 0; i < places.size(); ++i) places[i].first += (i % 2 ? 3.0 : -3.0);
  AddPeakListOf(window, places);
  AddLatticeOf(window, {20, 20}, {10, 0}, {0, 10});
  StandInFitDialog dialog;
  dialog.typedTolerance = 0.45f;
  CapturingMessageSink sink;
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FLtc"))));
  EXPECT_TRUE(sink.log().contains("Fit Lattice: *** Warning *** the rms-deviation is 30 % of the shorter lattice "
                                  "spacing (10.00 pixels)"))
      << sink.log().toStdString();

  TImageWindow* plain = DisplayInWindow(IndexImage(200, 150));
  AddPeakListOf(plain, LatticeGrid());
  AddLatticeOf(plain, {20.4, 20}, {10, 0}, {0, 10});
  CapturingMessageSink quiet;
  ASSERT_TRUE(plain->handleCommand(int(FourCharCode("FLtc"))));
  EXPECT_TRUE(quiet.log().contains("rms-deviation 0.000 pixels"));
  EXPECT_FALSE(quiet.log().contains("Warning"));
}

TEST_F(ImageWindowLatticeTest, FitLatticeWarnsWhenFewOfThePeaksTakePart) {
  // The lattice's 100 peaks among 150 others at the cell centres: at the
  // default tolerance only the lattice's own take part, 100 of 250, which
  // the log warns of however small the rms; all of them on the lattice, no
  // warning.
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  auto places = LatticeGrid();
  for (int h = 0; h < 10; ++h)
    for (int k = 0; k < 15; ++k) places.push_back({25 + 10 * h, 25 + 10 * (k % 10) + (k >= 10 ? 2 : 0)});
  AddPeakListOf(window, places);
  AddLatticeOf(window, {20, 20}, {10, 0}, {0, 10});
  StandInFitDialog dialog;
  CapturingMessageSink sink;
  ASSERT_TRUE(window->handleCommand(int(FourCharCode("FLtc"))));
  EXPECT_TRUE(sink.log().contains("rms-deviation 0.000 pixels of 100 peaks")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("Fit Lattice: *** Warning *** only 100 of 250 peaks lie within the tolerance "
                                  "(0.1) of the fitted lattice"))
      << sink.log().toStdString();

  TImageWindow* plain = DisplayInWindow(IndexImage(200, 150));
  AddPeakListOf(plain, LatticeGrid());
  AddLatticeOf(plain, {20, 20}, {10, 0}, {0, 10});
  CapturingMessageSink quiet;
  ASSERT_TRUE(plain->handleCommand(int(FourCharCode("FLtc"))));
  EXPECT_FALSE(quiet.log().contains("Warning")) << quiet.log().toStdString();
}

TEST_F(ImageWindowLatticeTest, AnOvalSelectionTakesThePeaksInsideItAndCancelChangesNothing) {
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  auto places = LatticeGrid();
  // Peaks outside the oval (centre (60, 60), radius 45), among them those in
  // the corners of its rectangle, are shifted.
  for (auto& p : places)
    if (std::hypot(p.first - 60, p.second - 60) > 45) p.first += 3;
  TPeakList* peaks = AddPeakListOf(window, places);
  TLattice* lattice = AddLatticeOf(window, {20.3, 20.2}, {10, 0}, {0, 10});
  TRect oval(15, 15, 105, 105);
  auto* selection = new TOvalSelection(oval, window);
  selection->SetDefined(true, false);
  window->SetSelection(selection);
  {
    StandInFitDialog cancelled(false);
    window->handleCommand(int(FourCharCode("FLtc")));
    EXPECT_EQ(lattice->origin.x, 20.3);
    EXPECT_NE(window->GetSelection(), nullptr);
  }
  StandInFitDialog dialog;
  dialog.typedTolerance = 0.35f;
  window->handleCommand(int(FourCharCode("FLtc")));
  EXPECT_NEAR(lattice->origin.x, 20, 1e-9);
  EXPECT_NEAR(lattice->origin.y, 20, 1e-9);
  EXPECT_NEAR(lattice->u.x, 10, 1e-9);
  EXPECT_EQ(peaks->NumberOfPeaks(), 100);
  EXPECT_EQ(window->GetSelection(), nullptr);
}

TEST_F(ImageWindowLatticeTest, KeepAndRemovePromptsProposeFifteenHundredths) {
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  TPeakList* peaks = AddPeakListOf(window, {{20, 20}, {30, 20}, {25, 25}, {41, 30}, {33, 34}});
  AddLatticeOf(window, {20, 20}, {10, 0}, {0, 10});
  QString proposed;
  AnswerNumberPrompt(&proposed, nullptr);
  window->handleCommand(int(FourCharCode("RmPL")));
  EXPECT_EQ(proposed.toDouble(), 0.15);
  EXPECT_EQ(peaks->NumberOfPeaks(), 5);
  AnswerNumberPrompt(&proposed, nullptr);
  window->handleCommand(int(FourCharCode("KPLa")));
  EXPECT_EQ(proposed.toDouble(), 0.15);
  EXPECT_EQ(peaks->NumberOfPeaks(), 5);
  // Keep: the peaks within 0.15 of a lattice point (20,20), (30,20), (41,30).
  AnswerNumberPrompt(&proposed, "0.15");
  window->handleCommand(int(FourCharCode("RmPL")));
  EXPECT_EQ(peaks->NumberOfPeaks(), 3);
  AnswerNumberPrompt(&proposed, "0.05");
  window->handleCommand(int(FourCharCode("KPLa")));
  ASSERT_EQ(peaks->NumberOfPeaks(), 1);
  EXPECT_EQ(peaks->GetPeak(0)->x, 41);
}

TEST_F(ImageWindowLatticeTest, TheLatticeToolReplacesTheLatticeAndItsOriginDragsIt) {
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  AddLatticeOf(window, {5, 5}, {10, 0}, {0, 10});
  tools.tool = kLatticeTool;
  QPoint press(60, 50);
  window->ScreenToObject(press);
  QPointF at(60, 50);
  window->ScreenToObject(at);
  auto send = [&](QEvent::Type type, QPointF p) {
    QMouseEvent e(type, p, window->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &e);
  };
  send(QEvent::MouseButtonPress, QPointF(60, 50));
  send(QEvent::MouseButtonRelease, QPointF(60, 50));
  EXPECT_EQ(window->GetDisplayList()->NumberOfObjectsOfType(FourCharCode("latt")), 1);
  TLattice* lattice = window->GetLattice();
  ASSERT_NE(lattice, nullptr);
  EXPECT_EQ(lattice->origin.x, int(at.x()));
  EXPECT_EQ(lattice->origin.y, int(at.y()));
  EXPECT_EQ(tools.tool, kPointerTool);
  EXPECT_TRUE(lattice->IsSelected());
  const FPoint u = lattice->u, v = lattice->v;
  // The pointer takes the origin handle and drags the whole lattice.
  QPointF origin(lattice->origin.x, lattice->origin.y);
  window->ObjectToScreen(origin);
  send(QEvent::MouseButtonPress, origin);
  for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, origin + QPointF(5 * i, 3 * i));
  send(QEvent::MouseButtonRelease, origin + QPointF(20, 12));
  QPointF moved = origin + QPointF(20, 12);
  window->ScreenToObject(moved);
  EXPECT_NEAR(lattice->origin.x, moved.x(), 1.0);
  EXPECT_NEAR(lattice->origin.y, moved.y(), 1.0);
  EXPECT_GT(lattice->origin.x, at.x() + 1);
  EXPECT_EQ(lattice->u.x, u.x);
  EXPECT_EQ(lattice->v.y, v.y);
  EXPECT_EQ(lattice->handleOrigin.x, lattice->origin.x);
}

TEST_F(ImageWindowLatticeTest, TheLatticesMenuFitsOnceAgainstThePeaksInsideTheOval) {
  TImageWindow* window = DisplayInWindow(IndexImage(200, 150));
  auto places = LatticeGrid();
  for (auto& p : places)
    if (std::hypot(p.first - 60, p.second - 60) > 45) p.first += 0.5;
  TPeakList* peaks = AddPeakListOf(window, places);
  TLattice* lattice = AddLatticeOf(window, {20.3, 20}, {10, 0}, {0, 10});
  TRect oval(15, 15, 105, 105);
  auto* selection = new TOvalSelection(oval, window);
  selection->SetDefined(true, false);
  window->SetSelection(selection);
  QStringList entries;
  QList<bool> enabled;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions()) {
      entries << action->text();
      enabled << action->isEnabled();
    }
    menu->actions().first()->trigger();
    menu->hide();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  EXPECT_TRUE(lattice->contextMenuEvent(&event));
  EXPECT_EQ(entries, QStringList({"Fit Lattice", "", "Copy"}));
  EXPECT_TRUE(enabled.first());
  EXPECT_NEAR(lattice->origin.x, 20, 1e-9);
  // The 69 grid points within 45 pixels of the centre.
  EXPECT_EQ(lattice->lastAcceptedPeaks, 69);
  EXPECT_EQ(peaks->NumberOfPeaks(), 100);
  EXPECT_NE(window->GetSelection(), nullptr);
}
