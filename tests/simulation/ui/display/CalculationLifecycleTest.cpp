// A calculation runs on the interface thread and lets the interface handle
// its events, so the user can close the document, save it or quit while the
// run is under way. These tests start Full Calculation from the menu on the
// silicon file and, once the multislice run is past its first slice, close
// the document or quit from inside the run as the event loop would: the run
// must stop, the close (or quit) must happen after it has ended, with the
// usual question, and nothing the run used may be freed under it (run under
// AddressSanitizer).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <utility>

#include "app/TQuorinApplication.h"
#include "core/numeric/Abort.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "gui/TWindowApplication.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using display_test::C;

// Calls `action` once, from the event processing of the running multislice
// run, when it has done its first slice.
class MidRunAction {
public:
  MidRunAction(TSimulation& simulation, std::function<void()> action) : mAction(std::move(action)) {
    EngineHooks hooks;
    hooks.processEvents = [this, &simulation] {
      QCoreApplication::processEvents();
      if (mDone || !(simulation.fStatus & kStatusPotentials) || simulation.fCurrentSlice < 1) return;
      mDone = true;
      mAction();
    };
    mPrevious = SetEngineHooks(hooks);
  }
  ~MidRunAction() { SetEngineHooks(mPrevious); }
  bool done() const { return mDone; }

private:
  std::function<void()> mAction;
  EngineHooks mPrevious;
  bool mDone = false;
};

void AnswerDiscard() {
  AnswerNextModal([](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Discard)->click();
  });
}

// Lets the work put off until the run's end, and the deletions it asked
// for, happen.
void RunPendingWork() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class CalculationLifecycle : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureStructureDisplayInstalled();
    gAbort = false;
    ASSERT_TRUE(mDir.isValid());
    const QString path = mDir.filePath("Si001.at");
    ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    mWindow = OpenInDisplayWindow(path);
    ASSERT_TRUE(mWindow);
    mSimulation = mWindow->GetSimulation();
    ASSERT_TRUE(mSimulation);
    // Through 21.72 Å: the run has slices enough to be stopped in.
    AnswerNextModal([](QWidget* dialog) {
      TypeIntoField(dialog, "thicknessStart", "10.86");
      TypeIntoField(dialog, "thicknessEnd", "21.72");
      TypeIntoField(dialog, "thicknessIncrement", "5.43");
      static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(mWindow->handleCommand(int(C("eSpc"))));
    mWindow->GetDataObject()->mModified = true;
  }

  void TearDown() override {
    gAbort = false;
    CloseAllDisplayWindows();
  }

  // Full Calculation from the Calculate menu.
  void calculate() { RunFullCalculation(mWindow); }

  QTemporaryDir mDir;
  QPointer<TDisplayWindow> mWindow;
  TSimulation* mSimulation = nullptr;
};

}  // namespace

TEST_F(CalculationLifecycle, CloseDuringTheRunStopsItAndClosesAfterwards) {
  CapturingMessageSink sink;
  bool closedAtOnce = true;
  {
    MidRunAction closing(*mSimulation, [&] {
      AnswerDiscard();
      closedAtOnce = mWindow->close();
      // The window waits for the run; the document is still whole.
      EXPECT_TRUE(mWindow);
      EXPECT_TRUE(CalculationRunning(mWindow->GetDataObject()));
    });
    calculate();
    ASSERT_TRUE(closing.done());
  }
  EXPECT_FALSE(closedAtOnce);
  ASSERT_TRUE(mWindow);
  EXPECT_EQ(mSimulation->fStatus & kStatusExitWaves, 0) << mSimulation->fStatus;
  EXPECT_TRUE(sink.messages().contains("Calculation Canceled")) << sink.messages().join("\n").toStdString();
  EXPECT_FALSE(gAbort);
  EXPECT_FALSE(CalculationRunning());
  RunPendingWork();
  EXPECT_TRUE(mWindow.isNull());
  EXPECT_FALSE(qWindowList.contains(static_cast<TWindow*>(mWindow.data())));
}

TEST_F(CalculationLifecycle, SaveDuringTheRunWaitsForItsEnd) {
  CapturingMessageSink sink;
  TQuorixDataObject* document = mWindow->GetDataObject();
  {
    MidRunAction saving(*mSimulation, [&] {
      ASSERT_TRUE(mWindow->handleCommand(int(C("save"))));
      // Not written while the run goes on.
      EXPECT_TRUE(document->mModified);
    });
    calculate();
    ASSERT_TRUE(saving.done());
  }
  EXPECT_TRUE(sink.messages().contains("Calculation Canceled"));
  RunPendingWork();
  ASSERT_TRUE(mWindow);
  EXPECT_EQ(mWindow->GetDataObject(), document);
  EXPECT_FALSE(document->mModified);
}

TEST_F(CalculationLifecycle, QuitDuringTheRunStopsItAndQuitsAfterwards) {
  // The floating panels of the test application stay for the tests after:
  // the quit deletes what the globals hold.
  QWidget** const globals[] = {&gToolWindow, &gControlWindow, &gInfoWindow, &gImageControlWindow};
  QWidget* kept[4];
  for (int i = 0; i < 4; ++i) kept[i] = std::exchange(*globals[i], nullptr);
  CapturingMessageSink sink;
  {
    MidRunAction quitting(*mSimulation, [&] {
      AnswerDiscard();
      TestApplication()->quitApplication();
      EXPECT_TRUE(mWindow);
      EXPECT_FALSE(gIsQuitting);
    });
    calculate();
    ASSERT_TRUE(quitting.done());
  }
  ASSERT_TRUE(mWindow);
  EXPECT_TRUE(sink.messages().contains("Calculation Canceled"));
  EXPECT_FALSE(gIsExiting);
  RunPendingWork();
  EXPECT_TRUE(mWindow.isNull());
  EXPECT_TRUE(gIsExiting);
  EXPECT_EQ(gLogWindow, nullptr);

  // Back to a running application for the tests after.
  for (int i = 0; i < 4; ++i) *globals[i] = kept[i];
  gIsQuitting = false;
  gIsExiting = false;
  OpenLogWindow();
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}
