// The progress dialog as the program's display of the progress protocol:
// one dialog at a time, counters filled by worker threads while the
// interface thread waits, the Stop button, the bar's percent, and a picture
// of the dialog during a parallel calculation; the message lines of every
// progress window keep a long text within the window.
#include <algorithm>
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <QTimer>
#include <memory>

#include "app/EngineHookInstallation.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/specimen/TSpecimen.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/ui/output/TProgressDialog.h"
#include "gui/StopCalculationDialog.h"
#include "gui/TTimeBar.h"
#include "tests/support/ClippedTexts.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TiltSeriesOutput.h"
#include "tests/support/CapturingMessageSink.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

namespace {

class ProgressDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    // The application's hooks and progress dialog, as at start-up.
    InstallEngineHooks();
  }
  void TearDown() override {
    CloseProgressDialog();
    gAbort = false;
  }
  TProgressDialog* dialog() { return dynamic_cast<TProgressDialog*>(gProgressDialog); }
};

TEST_F(ProgressDialogTest, OpeningTwiceKeepsTheFirstDialog) {
  OpenProgressDialog("Potentials", "Calculating Projected Potentials...");
  TProgressDialog* first = dialog();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Potentials");
  EXPECT_EQ(first->fMessage->text(), "Calculating Projected Potentials...");
  EXPECT_TRUE(first->fProgressBar->isHidden());  // until the first progress value
  OpenProgressDialog("Exit waves", "second");
  EXPECT_EQ(dialog(), first);
  EXPECT_EQ(first->windowTitle(), "Potentials");
}

// A run opened while a modal dialog is up (the count of the CBED dialog's
// OK) shows its display over that dialog, whose modality would otherwise
// keep the Stop button from the user.
TEST_F(ProgressDialogTest, ADisplayOpenedUnderAModalDialogIsItsChildAndTakesItsStop) {
  QDialog question;
  QWidget* parent = nullptr;
  QTimer::singleShot(0, [&] {
    OpenProgressDialog("Bloch-Wave Beams", "Counting the beams");
    parent = dialog() ? dialog()->parentWidget() : nullptr;
    CloseProgressDialog();
    question.reject();
  });
  question.exec();
  EXPECT_EQ(parent, &question);
}

TEST_F(ProgressDialogTest, WorkersFillTheBarWhileTheInterfaceWaits) {
  OpenProgressDialog("Potentials", "Calculating Projected Potentials...");
  constexpr int kThreads = 8, kCyclesEach = 250;
  gProgressDialog->startTimer("Potentials", kThreads * kCyclesEach);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < kCyclesEach; ++i) {
        gProgressDialog->addCyclesCompleted(1, true, "Calculating Projected Potentials...");
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ++finished;
      WakeEngineWaiters();
    });
  WaitProcessingEvents([&] { return finished.load() == kThreads; });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(gProgressDialog->cyclesCompleted(), kThreads * kCyclesEach);
  EXPECT_FALSE(dialog()->fProgressBar->isHidden());
  EXPECT_EQ(dialog()->fProgressBar->value(), dialog()->fProgressBar->maximum());
  EXPECT_TRUE(dialog()->fMessage->text().startsWith("Calculating Projected Potentials..."));
}

TEST_F(ProgressDialogTest, StopSetsTheAbortFlag) {
  OpenProgressDialog("Potentials", "Calculating...");
  EXPECT_FALSE(gAbort);
  QPushButton* stop = dialog()->findChild<QPushButton*>("stop");
  ASSERT_NE(stop, nullptr);
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(gAbort);
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(gAbort);
  // A new dialog starts a new calculation.
  CloseProgressDialog();
  OpenProgressDialog("Exit waves", "Calculating...");
  EXPECT_FALSE(gAbort);
}

// Escape and the window's close button stop the run as Stop does: the
// window stays, so Stop can still be reached while the run winds down.
TEST_F(ProgressDialogTest, EscapeAndCloseStopTheRunAndKeepTheWindow) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close");
    OpenProgressDialog("Tilt Series", "Calculating...");
    TProgressDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    shown->activateWindow();
    EXPECT_FALSE(gAbort);
    if (escape)
      QTest::keyClick(shown, Qt::Key_Escape);
    else
      shown->close();
    EXPECT_TRUE(gAbort);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(dialog(), shown);
    CloseProgressDialog();
  }
}

TEST_F(ProgressDialogTest, BarShowsTheTruncatedPercent) {
  TProgressDialog plain(nullptr);
  EXPECT_FALSE(plain.isVisible());
  EXPECT_EQ(plain.windowTitle(), "Progress Indicator");
  EXPECT_EQ(plain.fProgressBar->minimum(), 0);
  EXPECT_EQ(plain.fProgressBar->maximum(), 99);
  plain.ShowProgress(99.9f, "nearly", 0.0);
  EXPECT_EQ(plain.fProgressBar->value(), 99);
  EXPECT_EQ(plain.fProgressBar->text(), "99%");
  EXPECT_EQ(plain.fMessage->text(), "nearly");
  plain.ShowProgress(42.7f, "Image 3 of 7", 125.0);
  EXPECT_EQ(plain.fProgressBar->value(), 42);
  EXPECT_EQ(plain.fMessage->text(), "Image 3 of 7 Estimated time left: 2mins:5sec");
  plain.ShowProgress(-1.0f, "", 0.0);
  EXPECT_EQ(plain.fProgressBar->value(), 42);
  EXPECT_EQ(plain.fMessage->text(), "Image 3 of 7 Estimated time left: 2mins:5sec");
}

// A message wider than a progress window's line gives up its middle: the
// beginning (what runs) and the end (how far it is) stay in view, nothing
// is cut at the window's edge, and the whole text is the line's tool tip.
TEST_F(ProgressDialogTest, LongMessagesStayWithinEveryProgressWindow) {
  const QString longText = "Calculating the exit waves of the thickness series of si110 with its potential "
                           "sub-divided into 24 slices Estimated time left: 2mins:5sec";
  TProgressDialog progress(nullptr);
  progress.ShowProgress(42.0f, longText.left(longText.indexOf(" Estimated")).toUtf8().constData(), 125.0);
  TTimeBar timeBar(longText, QString(), nullptr);
  TStopCalculationDialog stop(longText.toUtf8().constData(), nullptr);
  const struct {
    const char* name;
    QWidget* window;
    QLabel* line;
  } windows[] = {
      {"progress dialog", &progress, progress.fMessage},
      {"time bar", &timeBar, timeBar.findChild<QLabel*>("message")},
      {"stop dialog", &stop, stop.findChild<QLabel*>("message")},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.line, nullptr);
    w.window->show();
    EXPECT_EQ(ClippedTexts(w.window), "");
    EXPECT_TRUE(w.line->text().startsWith("Calculating the exit waves")) << w.line->text().toStdString();
    EXPECT_TRUE(w.line->text().endsWith("2mins:5sec")) << w.line->text().toStdString();
    EXPECT_LT(w.line->text().size(), longText.size());
    EXPECT_EQ(w.line->toolTip(), longText);
    w.window->hide();
  }
  // A text that fits is shown as it stands, with no tool tip.
  progress.ShowProgress(50.0f, "Image 3 of 7", 0.0);
  EXPECT_EQ(progress.fMessage->text(), "Image 3 of 7");
  EXPECT_EQ(progress.fMessage->toolTip(), "");
}

TEST_F(ProgressDialogTest, PictureDuringAParallelRun) {
  OpenProgressDialog("Projected Potentials", "Calculating Projected Potentials...");
  constexpr int kSlices = 64;
  gProgressDialog->startTimer("Projected Potentials", kSlices);
  std::atomic<int> done{0};
  std::atomic<bool> pictured{false};
  // Slice-like steps of a pool task that reports as the potential
  // calculation does; the picture is taken halfway.
  auto future = QtConcurrent::run([&] {
    for (int i = 0; i < kSlices; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      gProgressDialog->addCyclesCompleted(1, true, "Calculating Projected Potentials...");
      ++done;
      WakeEngineWaiters();
    }
  });
  WaitProcessingEvents([&] {
    if (!pictured && done.load() >= kSlices / 2) {
      SaveWindowScreenshot(*dialog(), "progress_dialog");
      pictured = true;
    }
    return done.load() == kSlices;
  });
  future.waitForFinished();
  EXPECT_TRUE(pictured);
}

TEST_F(ProgressDialogTest, PictureDuringAPotentialCalculation) {
  // The projected potential of 4 x 4 cubic silicon cells (128 atoms, P 1) on
  // the pool; the interface thread handles its events a few times a second
  // while it waits, so a timer pictures the dialog while the calculation
  // runs (the cycles are the kernel rows and the transform's share).
  const double diamond[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},      {0.5, 0, 0.5},      {0, 0.5, 0.5},
                                {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
  std::vector<BasisSite> atoms;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (const auto& p : diamond) atoms.push_back({"Si", (p[0] + i) / 4, (p[1] + j) / 4, p[2]});
  std::unique_ptr<TCrystal> crystal(MakeCrystal(21.72, 21.72, 5.43, 90, 90, 90, 1, false, atoms));
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  TSimulation simulation(&specimen);
  TArray potential(1024, 1024, ComplexArraySpace);

  OpenProgressDialog("Projected Potentials", "Calculating Projected Potentials...");
  int shownPercent = -1;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    TProgressDialog* shown = dialog();
    // The dialog closes when the calculation ends: one seen is one running.
    // The interface handles its events from the start of the wait, so the
    // first look may come before the first share has reported; the picture
    // is taken at the first look that shows the bar moved.
    if (!shown || shown->fProgressBar->isHidden()) return;
    const int value = shown->fProgressBar->value();
    if (value > 0 && shownPercent <= 0) SaveWindowScreenshot(*shown, "progress_dialog_potential");
    shownPercent = std::max(shownPercent, value);
  });
  timer.start();
  simulation.CalculateConcurrent2DPotential(&potential);
  timer.stop();
  EXPECT_EQ(gProgressDialog, nullptr);     // the calculation closes it at its end
  // One cycle per kernel row, then the transform's.
  EXPECT_EQ(simulation.fTotalCycles, 1024 + TransformCycles(1024, 1024, 1, int(atoms.size())));
  if (shownPercent < 0) GTEST_SKIP() << "the calculation ended before the interface thread handled its events";
  EXPECT_GT(shownPercent, 0);
}

// A STEM tilt series is one run to the user: one progress window, shown
// from its first tilt to its last, whose bar runs once over the tilts while
// each tilt's scan moves it on within the tilt's share, and whose title
// names the tilt. Each tilt's scan on its own opens, times and closes the
// display; in the series it must do neither to the series' window.
TEST_F(ProgressDialogTest, AStemTiltSeriesShowsOneWindowOverEveryTilt) {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(
      MakeCrystal(8.0, 8.0, 3.0, 90, 90, 90, 1, false, {{"Au", 0.25, 0.75, 0.0, 1.0, 0.5}}));
  TVector zone{0, 0, 1, 0};
  auto sim = std::make_unique<TSimulation>();
  sim->fSpecimen = new TSpecimen(crystal.get(), zone, false);
  sim->fMicroscope = new TMicroscope;
  sim->fMicroscope->SetVoltage(200.0f);
  sim->fSpecimen->mThickness = TVector{3.0f, 3.0f, 0.0f, 0};
  QTemporaryDir folder;
  sim->fFilePath = folder.path() + "/gold.sim";
  auto* stem = new STEMRecord(sim.get());
  stem->SetVoltage(200.0f);
  stem->mProbeAngle = 20.0f;
  stem->mProbeSize = 64;
  stem->mProbeWidth = 6.4f;
  stem->mScanIncrement = 8;
  stem->mInnerAperture = 40.0f;
  stem->mOuterAperture = 80.0f;
  stem->mPointSpreadFunction = 0.0f;
  stem->mDynamicCalculation = false;
  stem->mNumSlices = 1;
  sim->fSTEMRecord = stem;
  sim->fTiltSeriesRecord = new TTiltSeriesRecord;
  TTiltSeriesRecord& series = *sim->fTiltSeriesRecord;
  series.outputKind = kTiltSeriesMRCFile;
  series.dataType = FloatData;
  series.startAngle = 0.0f, series.endAngle = 40.0f, series.incrementAngle = 10.0f;
  series.openImageStack = false;
  std::strcpy(series.baseName, "gold_");
  constexpr int kTilts = 4;

  // Every event pass of the run: the window, whether it is on the screen,
  // its bar and its title.
  struct Look {
    bool shown;
    int percent;
    QString title;
  };
  std::vector<Look> looks;
  QStringList titles;
  std::vector<QPointer<TProgressDialog>> made;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    TProgressDialog* shown = dialog();
    if (!shown) {
      looks.push_back({false, -1, {}});
      return;
    }
    if (made.empty() || made.back() != shown) {
      made.emplace_back(shown);
      QObject::connect(shown, &QWidget::windowTitleChanged, [&](const QString& title) { titles << title; });
    }
    const bool onScreen = shown->isVisible() && shown->windowHandle() && shown->windowHandle()->isExposed();
    looks.push_back({onScreen, shown->fProgressBar->isHidden() ? -1 : shown->fProgressBar->value(),
                     shown->windowTitle()});
  });
  CapturingMessageSink sink;
  timer.start();
  const bool done = sim->CalculateSTEMTiltSeries();
  timer.stop();
  ASSERT_TRUE(done) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(gProgressDialog, nullptr);  // closed at the end of the series
  ASSERT_EQ(made.size(), 1u) << "one window for the whole series";
  EXPECT_TRUE(made[0].isNull());

  // From its first look on the screen to the end the window stays there,
  // during every tilt, its bar never going back.
  const auto first = std::find_if(looks.begin(), looks.end(), [](const Look& l) { return l.shown; });
  ASSERT_NE(first, looks.end());
  std::set<int> tiltsSeen;
  int last = -1;
  for (auto look = first; look != looks.end(); ++look) {
    EXPECT_TRUE(look->shown) << "hidden at look " << (look - looks.begin()) << " of " << looks.size();
    EXPECT_GE(look->percent, last) << look->title.toStdString();
    last = std::max(last, look->percent);
    for (int t = 1; t <= kTilts; ++t)
      if (look->title.startsWith(QString("Tilt %1 of %2: ").arg(t).arg(kTilts))) tiltsSeen.insert(t);
  }
  EXPECT_EQ(tiltsSeen.size(), size_t(kTilts)) << titles.join(" | ").toStdString();
  EXPECT_GE(last, 75);  // the last tilt fills the last quarter
  EXPECT_TRUE(titles.contains(QString("Tilt %1 of %1: Calculating Multislice STEM Images...").arg(kTilts)))
      << titles.join(" | ").toStdString();
}

} // namespace
