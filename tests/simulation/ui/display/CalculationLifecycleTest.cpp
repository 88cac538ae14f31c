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
#include <QCheckBox>
#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSignalMapper>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/ui/TPropagateColumnsWindow.h"
#include "analysis/ui/TPropagatePeaksWindow.h"
#include "analysis/ui/TRunSTEMdriftCorrectionDialog.h"
#include "crystal/CrystalSurfacePlane.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/TCrystalWindow.h"
#include "tests/analysis/SyntheticScans.h"
#include "app/CommandCodes.h"
#include "app/TQuorinApplication.h"
#include "core/numeric/Abort.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/ui/editor/TScriptWindow.h"
#include "script/ui/editor/TTextEdit.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/SetupDialogHooks.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/WorkGate.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/scripting/ScriptSimulations.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/analysis/refinement/SaveChooser.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ShownStack.h"

namespace {

using display_test::C;

// Calls `action` once, from the event processing of the running multislice
// run, when it has done its first slice.
class MidRunAction {
public:
  MidRunAction(TSimulation& simulation, std::function<void()> action) : mAction(std::move(action)) {
    EngineHooks hooks;
    hooks.handleEvents = [this, &simulation] {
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
    mWindow = OpenSi001ForARun(mDir);
    ASSERT_TRUE(mWindow);
    mSimulation = mWindow->GetSimulation();
    mWindow->GetDataObject()->mModified = true;
  }

  void TearDown() override {
    gAbort = false;
    CloseAllDisplayWindows();
  }

  // Full Calculation from the Calculate menu.
  void calculate() { RunFullCalculation(mWindow); }

  // A modified structure of its own in `dir`, and a modified script window
  // opened after it (so asked after it by a Quit).
  QPointer<TScriptWindow> openStructureThenModifiedScript(const QTemporaryDir& dir) {
    CloseAllDisplayWindows();
    mWindow = OpenSi001ForARun(dir);
    if (!mWindow) return nullptr;
    mSimulation = mWindow->GetSimulation();
    mWindow->GetDataObject()->mModified = true;
    QPointer<TScriptWindow> script = OpenNewScriptWindow();
    script->editor()->setPlainText("number n = 1;");
    script->setModified(true);
    return script;
  }

  QTemporaryDir mDir;
  QPointer<TDisplayWindow> mWindow;
  TSimulation* mSimulation = nullptr;
};

// The floating panels of the test application, taken out of their globals
// before a Quit that goes through (which deletes what the globals hold), and
// the running application the tests after need, given back after it.
class PanelsKeptFromAQuit {
public:
  PanelsKeptFromAQuit() {
    for (int i = 0; i < 4; ++i) mKept[i] = std::exchange(*kGlobals[i], nullptr);
  }
  void BackToARunningApplication() {
    for (int i = 0; i < 4; ++i) *kGlobals[i] = mKept[i];
    gIsQuitting = false;
    gIsExiting = false;
    OpenLogWindow();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

private:
  static constexpr QWidget** kGlobals[] = {&gToolWindow, &gControlWindow, &gInfoWindow, &gImageControlWindow};
  QWidget* mKept[4];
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

// A Stop during a calculation that a script runs as its step stays for the
// script, which ends at its next statement; alone, the calculation takes its
// stop back when it ends.
TEST_F(CalculationLifecycle, AStopDuringAScriptsCalculationStaysForTheScript) {
  for (const bool inAScript : {false, true}) {
    SCOPED_TRACE(inAScript ? "a script's step" : "alone");
    std::optional<WorkScope> script;
    if (inAScript) script.emplace(QStringLiteral("the script \"a\""));
    CapturingMessageSink sink;
    MidRunAction stopping(*mSimulation, [] { gAbort = true; });
    calculate();
    ASSERT_TRUE(stopping.done());
    EXPECT_TRUE(sink.messages().contains("Calculation Canceled")) << sink.messages().join("\n").toStdString();
    EXPECT_EQ(gAbort.load(), inAScript);
    gAbort = false;
  }
}

// A close of the running document asks its question before it stops the
// run: Cancel leaves the run going to its end and the window open.
TEST_F(CalculationLifecycle, ACloseCancelledAtItsQuestionLeavesTheRunGoing) {
  CapturingMessageSink sink;
  bool closedAtOnce = true;
  {
    MidRunAction closing(*mSimulation, [&] {
      AnswerNextModal([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Cancel)->click();
      });
      closedAtOnce = mWindow->close();
      EXPECT_FALSE(gAbort);
    });
    calculate();
    ASSERT_TRUE(closing.done());
  }
  EXPECT_FALSE(closedAtOnce);
  EXPECT_NE(mSimulation->fStatus & kStatusExitWaves, 0) << mSimulation->fStatus;
  EXPECT_FALSE(sink.messages().contains("Calculation Canceled")) << sink.messages().join("\n").toStdString();
  RunPendingWork();
  EXPECT_TRUE(mWindow);
  EXPECT_TRUE(mWindow->GetDataObject()->mModified);
}

// While the document's close question is open, its commands are refused as
// while it runs: Full Calculation from the menus starts nothing under the
// question, and Cancel keeps the window.
TEST_F(CalculationLifecycle, NoRunStartsUnderTheDocumentsCloseQuestion) {
  CapturingMessageSink sink;
  bool asked = false, offered = true;
  const int status = mSimulation->fStatus;
  AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_TRUE(box);
    asked = true;
    gDisplayWindow = mWindow;
    gFrontWindow = mWindow;
    TestApplication()->GetCommandStatus(C("calc"), &offered, nullptr);
    TestApplication()->handleCommand(int(C("calc")));
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_FALSE(mWindow->close());
  EXPECT_TRUE(asked);
  EXPECT_FALSE(offered);
  EXPECT_TRUE(sink.log().contains("\"Full Calculation\" waits")) << sink.log().toStdString();
  EXPECT_EQ(mSimulation->fStatus, status);
  EXPECT_FALSE(CalculationRunning());
  RunPendingWork();
  EXPECT_TRUE(mWindow);
}

TEST_F(CalculationLifecycle, QuitDuringTheRunStopsItAndQuitsAfterwards) {
  PanelsKeptFromAQuit panels;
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

  panels.BackToARunningApplication();
}

// Quit during the run asks the running document's question before it stops
// anything: Cancel keeps the program and the run, which ends with its
// results; the document stays modified.
TEST_F(CalculationLifecycle, AQuitCancelledAtTheRunsQuestionLeavesTheRunGoing) {
  CapturingMessageSink sink;
  bool asked = false;
  {
    MidRunAction quitting(*mSimulation, [&] {
      AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        asked = true;
        // Asked inside the run, which has not been stopped.
        EXPECT_FALSE(gAbort);
        EXPECT_TRUE(CalculationRunning(mWindow->GetDataObject()));
        box->button(QMessageBox::Cancel)->click();
      });
      TestApplication()->quitApplication();
      EXPECT_FALSE(gAbort);
      EXPECT_FALSE(WorkStoppedForCloseOrQuit());
    });
    calculate();
    ASSERT_TRUE(quitting.done());
  }
  EXPECT_TRUE(asked);
  EXPECT_NE(mSimulation->fStatus & kStatusExitWaves, 0) << mSimulation->fStatus;
  EXPECT_FALSE(sink.messages().contains("Calculation Canceled")) << sink.messages().join("\n").toStdString();
  RunPendingWork();
  EXPECT_FALSE(gIsQuitting);
  EXPECT_FALSE(gIsExiting);
  ASSERT_TRUE(mWindow);
  EXPECT_TRUE(mWindow->GetDataObject()->mModified);
}

namespace {

// Puts the script windows' save question back as it was.
struct KeptScriptQuestion {
  TScriptWindow::SaveQuestion question = TScriptWindow::sSaveQuestion;
  ~KeptScriptQuestion() { TScriptWindow::sSaveQuestion = question; }
};

QByteArray StructureFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// A Quit that a later window cancels leaves the structure as it was before
// it, whatever was answered at its question, during a run or without one:
// still modified, nothing written, and its next close asks again. A Save
// answered during the run used to be kept and written by the next close
// without a question; a Discard left the window open but unmarked, so that
// its next close lost the changes unasked.
TEST_F(CalculationLifecycle, AQuitCancelledAtALaterWindowTakesBackTheStructuresAnswer) {
  const KeptScriptQuestion kept;
  TScriptWindow::sSaveQuestion = [](TScriptWindow*) { return QMessageBox::Cancel; };
  struct Row {
    bool duringARun;
    QMessageBox::StandardButton answer;
  };
  for (const Row row : {Row{true, QMessageBox::Save}, Row{true, QMessageBox::Discard}, Row{false, QMessageBox::Save},
                        Row{false, QMessageBox::Discard}}) {
    SCOPED_TRACE(std::string(row.duringARun ? "during a run, " : "without a run, ") +
                 (row.answer == QMessageBox::Save ? "Save" : "Discard"));
    // A structure of its own, asked before the script opened after it.
    QTemporaryDir dir;
    QPointer<TScriptWindow> script = openStructureThenModifiedScript(dir);
    ASSERT_TRUE(mWindow);
    const QString path = mWindow->GetDataObject()->mFilePath;
    const QByteArray before = StructureFileBytes(path);
    ASSERT_FALSE(before.isEmpty());

    const auto quit = [&] {
      AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        box->button(row.answer)->click();
      });
      TestApplication()->quitApplication();
    };
    if (row.duringARun) {
      MidRunAction quitting(*mSimulation, quit);
      calculate();
      ASSERT_TRUE(quitting.done());
      EXPECT_NE(mSimulation->fStatus & kStatusExitWaves, 0) << mSimulation->fStatus;
    } else {
      quit();
    }
    RunPendingWork();
    EXPECT_FALSE(gIsQuitting);
    EXPECT_FALSE(gIsExiting);
    ASSERT_TRUE(mWindow);
    ASSERT_TRUE(script);
    EXPECT_TRUE(mWindow->GetDataObject()->mModified);
    EXPECT_TRUE(mWindow->isModified());
    EXPECT_TRUE(script->isModified());
    EXPECT_EQ(StructureFileBytes(path), before);

    // The next close asks, and writes nothing on Discard.
    bool asked = false;
    AnswerNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_TRUE(box);
      asked = true;
      box->button(QMessageBox::Discard)->click();
    });
    EXPECT_TRUE(mWindow->close());
    RunPendingWork();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(mWindow);
    EXPECT_EQ(StructureFileBytes(path), before);
    script->setModified(false);
    delete script;
  }
}

// Ctrl+W during the run, answered Save, writes and closes the structure once
// the run has ended. A Quit in that gap does not ask the structure again: its
// Save stands, and nothing is written while the Quit asks. Cancelled at the
// script's question, the Quit leaves the structure as before it: at the
// run's end it is written and closes, with no second question. Answered
// through (Discard at the script), the Quit writes the structure and not the
// script. The Quit used to write the structure at once, under its questions,
// and a cancelled one dropped the earlier Save, so that the structure asked
// again at the run's end.
TEST_F(CalculationLifecycle, AQuitInTheGapOfASavedCloseKeepsThatAnswer) {
  const KeptScriptQuestion kept;
  for (const QMessageBox::StandardButton scriptAnswer : {QMessageBox::Cancel, QMessageBox::Discard}) {
    const bool quits = scriptAnswer == QMessageBox::Discard;
    SCOPED_TRACE(quits ? "the Quit goes through" : "the Quit is cancelled");
    std::optional<PanelsKeptFromAQuit> panels;
    if (quits) panels.emplace();
    QTemporaryDir dir;
    QPointer<TScriptWindow> script = openStructureThenModifiedScript(dir);
    ASSERT_TRUE(mWindow);
    static int scriptAsked;
    static QMessageBox::StandardButton scriptAnswerGiven;
    scriptAsked = 0;
    scriptAnswerGiven = scriptAnswer;
    TScriptWindow::sSaveQuestion = [](TScriptWindow*) {
      ++scriptAsked;
      return scriptAnswerGiven;
    };
    const QString path = mWindow->GetDataObject()->mFilePath;
    const QByteArray before = StructureFileBytes(path);

    // Every question of the structure: the first answered Save, any later
    // one Discard.
    int structureAsked = 0;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      ++structureAsked;
      box->button(structureAsked == 1 ? QMessageBox::Save : QMessageBox::Discard)->click();
    });
    answerer.start();
    {
      MidRunAction closeThenQuit(*mSimulation, [&] {
        mWindow->close();
        ASSERT_TRUE(mWindow);
        EXPECT_EQ(structureAsked, 1);
        TestApplication()->quitApplication();
        EXPECT_TRUE(StructureFileBytes(path) == before) << "the structure was written under the Quit's questions";
        EXPECT_EQ(scriptAsked, 1);
      });
      calculate();
      ASSERT_TRUE(closeThenQuit.done());
    }
    RunPendingWork();
    RunPendingWork();
    EXPECT_EQ(structureAsked, 1);
    EXPECT_FALSE(mWindow);
    EXPECT_FALSE(StructureFileBytes(path) == before) << "the Save answered to the close was not written";
    EXPECT_EQ(gIsExiting, quits);
    if (quits) {
      EXPECT_FALSE(script);
      panels->BackToARunningApplication();
    } else {
      EXPECT_FALSE(gIsQuitting);
      ASSERT_TRUE(script);
      EXPECT_TRUE(script->isModified());
      script->setModified(false);
      delete script;
    }
  }
}

namespace {

// A window of no work that answers a quit's question as told, noting
// whether the run was still going, unstopped, when it was asked.
class QuitQuestionWindow : public TWindow {
public:
  explicit QuitQuestionWindow(bool answer) : mAnswer(answer) {}
  bool AttemptClose() override {
    ++asked;
    if (CalculationRunning() && !gAbort) ++askedDuringTheRun;
    return mAnswer;
  }
  int asked = 0, askedDuringTheRun = 0;

private:
  bool mAnswer;
};

} // namespace

// Quit during the run asks every window before it stops anything, not only
// the running document's: Cancel at an unrelated window's question keeps
// the program and the run, which ends with its results. The question used
// to come after the stop, the run already lost.
TEST_F(CalculationLifecycle, AQuitCancelledAtAnotherWindowsQuestionLeavesTheRunGoing) {
  CapturingMessageSink sink;
  mWindow->GetDataObject()->mModified = false;
  QPointer<QuitQuestionWindow> other = new QuitQuestionWindow(false);
  {
    MidRunAction quitting(*mSimulation, [&] { TestApplication()->quitApplication(); });
    calculate();
    ASSERT_TRUE(quitting.done());
  }
  ASSERT_TRUE(other);
  EXPECT_EQ(other->asked, 1);
  EXPECT_EQ(other->askedDuringTheRun, 1);
  EXPECT_NE(mSimulation->fStatus & kStatusExitWaves, 0) << mSimulation->fStatus;
  EXPECT_FALSE(sink.messages().contains("Calculation Canceled")) << sink.messages().join("\n").toStdString();
  RunPendingWork();
  EXPECT_FALSE(gIsQuitting);
  EXPECT_FALSE(gIsExiting);
  EXPECT_TRUE(mWindow);
  delete other;
}

namespace {

// Every run of the Calculate menu that handles events while it works; Full
// Calculation is the multislice chain, the others run after it (their
// dialogs taken as they come).
const char* const kRunsThatHandleEvents[] = {"calc", "ichi", "phni", "tilt", "stem", "cbed"};

// The commands of the command table that the work gate holds while a run
// goes: a second run of each kind, the commands that replace the specimen
// the run uses, and those that start a work of their own.
QList<unsigned int> GatedCommands() {
  QList<unsigned int> codes;
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    const unsigned int code = CommandCodeValue(CommandCodeTable()[i]);
    if (GateRuleOfCommand(code) != kGoesDuringWork && !codes.contains(code)) codes << code;
  }
  return codes;
}

// Answers every dialog shown until it is destroyed: fills the runs'
// settings small (a few terms, configurations and tilts, a small CBED disc,
// a coarse STEM scan, the tilt series into a stack), accepts parameter
// dialogs, discards at the close question (or gives the answer asked for),
// otherwise takes the default.
class DialogAnswerer {
public:
  // `atQuestions`: the button clicked at the close question.
  explicit DialogAnswerer(QMessageBox::StandardButton atQuestions = QMessageBox::Discard) {
    QObject::connect(&mTimer, &QTimer::timeout, [atQuestions] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* button = box->button(atQuestions);
        if (!button) button = box->defaultButton();
        if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
        if (button) button->click();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        fillSmall(dialog);
        dialog->accept();
      }
    });
    mTimer.start(20);
  }

private:
  static void fillSmall(QDialog* dialog) {
    static const std::pair<const char*, const char*> fields[] = {
        {"numPointsBeamSpread", "1"}, {"numPointsEnergySpread", "2"}, {"numConfigurations", "2"},
        {"startAngle", "0"},          {"endAngle", "20"},             {"incrementAngle", "10"},
        {"diskRadius", "8"},          {"scanIncrement", "16"}};
    for (const auto& [name, text] : fields)
      if (auto* field = dialog->findChild<QLineEdit*>(QLatin1String(name))) field->setText(QLatin1String(text));
    if (auto* stack = dialog->findChild<QAbstractButton*>(QStringLiteral("outputImageStack"))) stack->click();
    if (auto* open = dialog->findChild<QCheckBox*>(QStringLiteral("openImageStack"))) open->setChecked(false);
  }

  QTimer mTimer;
};

// Calls `action` once, at the first event processing of a run for the
// document, and notes whether anything started a run (handled events of
// its own) from inside the action.
class FirstEventsOfTheRun {
public:
  FirstEventsOfTheRun(const void* document, std::function<void()> action) : mAction(std::move(action)) {
    EngineHooks hooks;
    hooks.handleEvents = [this, document] {
      if (mInAction) mNestedRun = true;
      QCoreApplication::processEvents();
      if (mDone || !CalculationRunning(document)) return;
      mDone = true;
      mInAction = true;
      mAction();
      mInAction = false;
    };
    mPrevious = SetEngineHooks(hooks);
  }
  ~FirstEventsOfTheRun() { SetEngineHooks(mPrevious); }
  bool done() const { return mDone; }
  bool nestedRun() const { return mNestedRun; }

private:
  std::function<void()> mAction;
  EngineHooks mPrevious;
  bool mDone = false, mInAction = false, mNestedRun = false;
};

class RunWhileEventsAreHandled : public CalculationLifecycle, public ::testing::WithParamInterface<const char*> {
protected:
  // Full Calculation first for the runs that need its results; the tilt
  // series is of the specimen's mono layer.
  void prepare() {
    front(mWindow);
    if (std::strcmp(GetParam(), "calc") == 0) return;
    if (std::strcmp(GetParam(), "tilt") == 0) {
      InstallSimulationSetupDialogs();
      ASSERT_TRUE(mWindow->handleCommand(int(C("mono"))));
      ASSERT_TRUE(mWindow->GetDataObject()->mSpecimen->mMonoLayer);
      return;
    }
    TestApplication()->handleCommand(int(C("calc")));
    ASSERT_FALSE(CalculationRunning());
  }
  // The run of the parameter, from the menu's dispatch with the window in
  // front.
  void run() {
    front(mWindow);
    TestApplication()->handleCommand(int(FourCharCodeOf(GetParam())));
  }
  static void front(TDisplayWindow* window) {
    gDisplayWindow = window;
    gFrontWindow = window;
  }
};

std::string RunName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

// The crystal's basis positions, in order.
std::vector<double> BasisPositions(const TCrystal& crystal) {
  std::vector<double> positions;
  for (int i = 0; i < crystal.mNumBasisAtoms; ++i)
    positions.insert(positions.end(), {crystal.mBasisAtoms[i].x, crystal.mBasisAtoms[i].y, crystal.mBasisAtoms[i].z});
  return positions;
}

}  // namespace

// From inside the run, every command that would start another run or
// replace the specimen is off in the menus and refused when given, from
// this window and from another document's window.
TEST_P(RunWhileEventsAreHandled, SecondRunsAndSpecimenChangesWait) {
  DialogAnswerer answers;
  prepare();
  TControlWindow control;
  QPointer<TDisplayWindow> other = OpenInDisplayWindow(mDir.filePath("Si001.at"));
  ASSERT_TRUE(other);
  TDisplayWindow* running = mWindow;
  // A reciprocal lattice of the running document's crystal, made before the
  // run.
  const auto lattice = std::make_unique<TRecipLattice>(running->GetDataObject()->mCrystal, SADPattern);
  QStringList offered;
  FirstEventsOfTheRun during(running->GetDataObject(), [&] {
    for (TDisplayWindow* front : {running, other.data()}) {
      RunWhileEventsAreHandled::front(front);
      for (const unsigned int code : GatedCommands()) {
        const std::string name = FourCharCodeToString(code).toStdString();
        bool enabled = true;
        TestApplication()->GetCommandStatus(code, &enabled, nullptr);
        if (enabled) offered << QString::fromStdString(name);
        CapturingMessageSink sink;
        EXPECT_TRUE(TestApplication()->handleCommand(int(code))) << name;
        // The window's own menu reaches the window directly.
        EXPECT_TRUE(front->handleCommand(int(code))) << name;
        EXPECT_EQ(sink.log().count(QStringLiteral("\"%1\" waits: ").arg(NameOfCommand(code))), 2) << name;
      }
    }
    // The running window's edits of its shown objects (the run's results
    // and views among them): off, refused, and the Delete key's road too.
    RunWhileEventsAreHandled::front(running);
    const int objects = ShownObjectCount(running);
    EXPECT_GT(objects, 0);
    running->SelectAllObjects();
    for (const char* code : {"cut ", "clea", "dupl", "sall", "past", "PAST", "undo"}) {
      bool enabled = true;
      TestApplication()->GetCommandStatus(FourCharCodeOf(code), &enabled, nullptr);
      if (enabled) offered << code;
      EXPECT_TRUE(TestApplication()->handleCommand(int(FourCharCodeOf(code)))) << code;
    }
    QTest::keyClick(running, Qt::Key_Delete);
    EXPECT_EQ(ShownObjectCount(running), objects);
    // Every entry of the context menus of the running document's crystal
    // and specimen, of a reciprocal lattice of its crystal, a diffraction
    // pattern and a surface plane is one the work gate knows; those that
    // change the atoms or start a search are off and refused by the run's
    // name, and the atoms stay as they were.
    TQuorixDataObject* document = running->GetDataObject();
    const QString work = running->TitleWithoutMark();
    const auto checkEntries = [&](const QStringList& texts, const QList<bool>& enabled,
                                  const std::function<void(int)>& perform) {
      EXPECT_FALSE(texts.isEmpty());
      for (int i = 0; i < int(texts.size()); ++i) {
        const QString& text = texts[i];
        const std::optional<unsigned> rule = GateRuleOfNamedCommand(text);
        EXPECT_TRUE(rule) << text.toStdString() << ": an entry the work gate does not know";
        if (!rule || *rule == kGoesDuringWork) continue;
        if (enabled.value(i, !NamedCommandOff(text, true))) offered << text;
        if (!perform) continue;
        CapturingMessageSink sink;
        perform(i);
        EXPECT_TRUE(sink.log().contains(QStringLiteral("\"%1\" waits: the calculation of \"%2\" is running; stop it")
                                            .arg(text, work)))
            << sink.log().toStdString();
        EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
      }
    };
    const auto textsOf = [](const QList<CrystalMenuEntry>& entries) {
      std::pair<QStringList, QList<bool>> read;
      for (const CrystalMenuEntry& entry : entries) {
        read.first << entry.text;
        read.second << entry.enabled;
      }
      return read;
    };
    for (TCrystal* part : {document->mCrystal, static_cast<TCrystal*>(document->mSpecimen)}) {
      const std::vector<double> atoms = BasisPositions(*part);
      const auto [texts, enabled] = textsOf(part->ContextMenuEntries());
      checkEntries(texts, enabled, [part](int i) { part->PerformContextMenuEntry(i); });
      EXPECT_EQ(BasisPositions(*part), atoms);
    }
    {
      const auto [texts, enabled] = textsOf(lattice->ContextMenuEntries());
      checkEntries(texts, enabled, [&lattice](int i) { EXPECT_FALSE(lattice->PerformContextMenuEntry(i)); });
    }
    checkEntries(TDiffractionPattern::ContextMenuEntries(), {}, {});
    checkEntries(TCrystalSurfacePlane::ContextMenuEntries(), {}, {});
    // The Display panel's sources wait for the run in the log: a box would
    // hold it.
    {
      CapturingMessageSink sink;
      gCurrentSimulation = running->GetSimulation();
      QPushButton* exitWave = control.findChild<QPushButton*>(QStringLiteral("exitWave"));
      ASSERT_TRUE(exitWave);
      QTest::mousePress(exitWave, Qt::LeftButton);
      EXPECT_FALSE(exitWave->isChecked());
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
      EXPECT_TRUE(sink.log().contains(QStringLiteral("\"Exit Wave\" waits: the calculation of \"%1\"").arg(work)))
          << sink.log().toStdString();
    }
    // Checked: the rest of the run is stopped as a user stops it.
    gAbort = true;
  });
  run();
  ASSERT_TRUE(during.done()) << GetParam();
  EXPECT_FALSE(during.nestedRun());
  EXPECT_TRUE(offered.isEmpty()) << offered.join(' ').toStdString();
  EXPECT_FALSE(CalculationRunning());
  gCurrentSimulation = nullptr;
}

// From inside the run the same file is opened again and that document and
// the running one are closed: both go once the run has stopped and
// returned to the event loop; nothing the run used is freed under it.
TEST_P(RunWhileEventsAreHandled, OpenAndCloseFromInsideTheRun) {
  DialogAnswerer answers;
  prepare();
  QPointer<TDisplayWindow> opened;
  bool closedAtOnce = true;
  FirstEventsOfTheRun during(mWindow->GetDataObject(), [&] {
    opened = OpenInDisplayWindow(mDir.filePath("Si001.at"));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->close());
    closedAtOnce = mWindow->close();
    EXPECT_TRUE(mWindow);
  });
  run();
  ASSERT_TRUE(during.done()) << GetParam();
  EXPECT_FALSE(closedAtOnce);
  EXPECT_FALSE(during.nestedRun());
  EXPECT_FALSE(CalculationRunning());
  EXPECT_FALSE(gAbort);
  RunPendingWork();
  EXPECT_TRUE(mWindow.isNull());
  EXPECT_TRUE(opened.isNull());
}

namespace {

// The titles of the windows shown that `before` did not hold, without their
// tags ("A3 : "), sorted: what a run showed.
QStringList NewWindowTitles(const QList<TWindow*>& before) {
  QStringList titles;
  for (TWindow* window : qWindowList)
    if (!before.contains(window) && !window->isHidden())
      titles << window->windowTitle().remove(QRegularExpression(QStringLiteral("^[A-Z]+\\d+ : ")));
  titles.sort();
  return titles;
}

// A shown image that no run uses.
QPointer<TWindow> ShowUnrelatedImage() {
  std::vector<float> values(32 * 32, 1.0f);
  auto* image = new TImage(32, 32, values.data(), 90.0f, FloatData);
  image->SetName(QStringLiteral("unrelated"));
  image->Display();
  return dynamic_cast<TWindow*>(image->GetWindow());
}

}  // namespace

// At the run's first event pass the user closes a window the run does not
// use (an image): the run goes on to its end,
// shows what an undisturbed run shows, and the image closes after it.
TEST_P(RunWhileEventsAreHandled, AnUnrelatedCloseLeavesTheRunWhole) {
  const ImageWindowsInstalled imageWindows;
  DialogAnswerer answers;
  prepare();
  const auto runClosing = [this](bool closeUnrelated) {
    QPointer<TWindow> unrelated = ShowUnrelatedImage();
    EXPECT_TRUE(unrelated);
    const QList<TWindow*> before = qWindowList;
    CapturingMessageSink sink;
    bool closedAtOnce = false;
    FirstEventsOfTheRun during(mWindow->GetDataObject(), [&] {
      if (!closeUnrelated) return;
      closedAtOnce = unrelated->close();
    });
    run();
    EXPECT_TRUE(during.done() || !closeUnrelated);
    EXPECT_FALSE(closedAtOnce);
    const QString said = sink.messages().join('\n') + sink.log();
    EXPECT_FALSE(said.contains(QStringLiteral("Canceled"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Stopped"))) << said.toStdString();
    EXPECT_FALSE(gAbort);
    RunPendingWork();
    EXPECT_EQ(unrelated.isNull(), closeUnrelated);
    if (closeUnrelated) EXPECT_TRUE(said.contains(QStringLiteral("closes when the work under way has ended")));
    QStringList shown = NewWindowTitles(before);
    shown << ShownImageNames(mWindow);
    // Away for the next run, as the user would close them.
    for (TWindow* window : QList<TWindow*>(qWindowList))
      if (!before.contains(window) || window == unrelated) {
        window->setModified(false);
        delete window;
      }
    return std::make_pair(shown, mSimulation->fStatus);
  };
  // Closing first: a second Full Calculation finds its results made.
  const auto disturbed = runClosing(true);
  EXPECT_EQ(disturbed, runClosing(false));
}

namespace {

// What a work made: the titles (without tags) of the windows it showed
// that `before` did not hold, the images of its structure window, the
// simulation's state and the values of every stack shown.
struct WorkOutput {
  QStringList shown;
  int status = 0;
  std::vector<float> stacks;
  bool operator==(const WorkOutput&) const = default;
};

WorkOutput OutputOf(TDisplayWindow* structure, const QList<TWindow*>& before) {
  WorkOutput output;
  output.shown = NewWindowTitles(before);
  output.shown << ShownImageNames(structure);
  output.status = structure->GetSimulation()->fStatus;
  for (TWindow* window : qWindowList) {
    auto* image = dynamic_cast<TImageWindow*>(window);
    TImageStack* stack = image && image->HostedImage() ? image->HostedImage()->mImageStack : nullptr;
    for (int k = 0; stack && k < stack->NumberOfImages(); ++k) {
      const TImage* section = stack->GetImage(k);
      output.stacks.insert(output.stacks.end(), section->mData,
                           section->mData + size_t(section->Width()) * section->Height());
    }
  }
  return output;
}

// The second works a user tries from the first event pass of a work, each
// with a window of its own: a script's Run with a calculation on the
// running structure and on another, Align Stack (from the menus and the
// window's own road) and a stack loop on another stack, Full Calculation of
// the other structure, the OK of a drift correction's set-up dialog and the
// structure edit of a crystal window opened from the running structure
// (Show Object In Separate Window), both open before the work began.
class SecondWorks {
public:
  SecondWorks(const QTemporaryDir& dir, TDisplayWindow* running) : mRunning(running) {
    const QString path = dir.filePath("Other.at");
    QFile::copy(dir.filePath("Si001.at"), path);
    mOther = OpenInDisplayWindow(path);
    mStack = ShowDriftingStack(QStringLiteral("other stack"), 5, 64);
    mOnTheRunning = script("simulation s = GetSimulation(\"Si001\"); s.setthickness(50); "
                           "number ok = s.calculateexitwave(); Print(\"second run \" + ok);");
    mOnTheOther = script("simulation s = GetSimulation(\"Other\"); number ok = s.calculateexitwave(); "
                         "Print(\"second run \" + ok);");
    driftSetUp(dir);
    const QList<TWindow*> before = qWindowList;
    GetCrystalUiFactory()->DisplayCrystal(new TSpecimen(running->GetDataObject()->mSpecimen));
    for (TWindow* window : qWindowList)
      if (!before.contains(window)) mCrystal = dynamic_cast<TCrystalWindow*>(window);
    std::vector<float> plane(2 * 32 * 32, 1.0f);
    mWave = std::make_unique<TImage>(32, 32, plane.data(), 90.0f, ComplexFloatData);
    mPeaks = new TPropagatePeaksWindow(mWave.get(), nullptr);
    mColumns = new TPropagateColumnsWindow(mWave.get(), nullptr);
    for (TWindow* window : {static_cast<TWindow*>(mPeaks.data()), static_cast<TWindow*>(mColumns.data())}) {
      window->setAttribute(Qt::WA_DeleteOnClose);
      window->show();
    }
  }
  ~SecondWorks() { delete mDrift; }

  // Tries every second work; the refusals' lines go to the log.
  void tryThem() {
    for (TScriptWindow* window : {mOnTheRunning.data(), mOnTheOther.data()}) {
      front(window);
      window->runAction()->trigger();
    }
    front(mStack);
    TestApplication()->handleCommand(int(C("AlnS")));
    mStack->doAlignStack();
    mStack->doAutoCorrelate();
    front(mOther);
    TestApplication()->handleCommand(int(C("calc")));
    mDrift->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    front(mCrystal);
    TestApplication()->handleCommand(int(C("eCry")));
    // Create Average of Stack and the files of a stack loop over its images.
    front(mStack);
    TestApplication()->handleCommand(int(C("SckA")));
    // Every button of the propagation windows is one the work gate knows;
    // those that start a work are given through the window's controls.
    mButtonWorks.clear();
    for (TWindow* window : {static_cast<TWindow*>(mPeaks.data()), static_cast<TWindow*>(mColumns.data())}) {
      QSignalMapper* mapper = dynamic_cast<TDialogResponder*>(window)->mControlMapper;
      EXPECT_TRUE(mapper);
      for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const std::optional<unsigned> rule = GateRuleOfNamedCommand(button->text());
        EXPECT_TRUE(rule) << button->text().toStdString() << ": a button the work gate does not know";
        if (!mapper || !rule || !(*rule & kStartsAWork)) continue;
        mButtonWorks << button->text();
        mapper->map(button);
      }
    }
    front(mRunning);
  }

  // The lines the refusals of tryThem give while the work of that name (or
  // the start of it) runs; a script's Run during a script says that a
  // script runs.
  QStringList refusals(const QString& work) const {
    QStringList lines;
    // Align Stack twice: from the menu's code and from the window's command.
    for (const char* command : {"Run", "Align Stack", "Align Stack", "Auto-Correlation", "Full Calculation",
                                "STEM Drift Correction", "Show Crystal Structure", "Create Average of Stack"})
      lines << QStringLiteral("\"%1\" waits: %2").arg(QLatin1String(command), work);
    for (const QString& command : mButtonWorks) lines << QStringLiteral("\"%1\" waits: %2").arg(command, work);
    if (work.startsWith(QStringLiteral("the script")))
      lines.first() = QStringLiteral("Script is currently running: \"Run\" waits for %1").arg(work);
    return lines;
  }

  // Closes the windows of the second works (none of them works); the
  // refused drift correction left its dialog open as it was.
  void closeThem() {
    for (TWindow* window : windows()) {
      window->setModified(false);
      EXPECT_FALSE(window->close()) << window->windowTitle().toStdString();
    }
    EXPECT_TRUE(mDrift && mDrift->isVisible());
    if (mDrift) mDrift->close();
  }

  // The windows left (an undisturbed run's), away before the output is read.
  void deleteThem() {
    for (TWindow* window : windows())
      if (window) {
        window->setModified(false);
        delete window;
      }
  }

  QList<TWindow*> windows() const {
    return {mOther.data(),    mStack.data(), mOnTheRunning.data(), mOnTheOther.data(),
            mCrystal.data(), mPeaks.data(), mColumns.data()};
  }
  bool allThere() const {
    return mOther && mStack && mOnTheRunning && mOnTheOther && mDrift && mCrystal && mPeaks && mColumns;
  }

private:
  // The set-up dialog of a short drift correction of two synthetic scans,
  // shown and ready for its OK.
  void driftSetUp(const QTemporaryDir& dir) {
    mDriftRecord.clear();
    mDriftRecord.scanFiles = WriteSyntheticScans(dir.path().toStdString(), "scan", SyntheticScanOptions{48, 48});
    EXPECT_FALSE(mDriftRecord.scanFiles.empty());
    mDriftRecord.sampling = 0.25;
    mDriftRecord.inputReady = true;
    mDriftRecord.numInitialGlobalIterations = 1;
    mDriftRecord.numRefinementCycles = 2;
    mDriftRecord.reportProgress = mDriftRecord.graphProgress = false;
    mDriftRecord.extractRectangularSection = mDriftRecord.performWienerFilter = false;
    mDrift = new TRunSTEMdriftCorrectionDialog(&mDriftRecord, nullptr);
    mDrift->show();
  }

  static QPointer<TScriptWindow> script(const char* text) {
    TScriptWindow* window = OpenNewScriptWindow();
    window->editor()->setPlainText(QString::fromLatin1(text));
    window->setModified(false);
    return window;
  }
  void front(TWindow* window) {
    gFrontWindow = window;
    if (auto* structure = dynamic_cast<TDisplayWindow*>(window)) gDisplayWindow = structure;
  }

  TDisplayWindow* mRunning;
  STEMdriftCorrectionRecord mDriftRecord;
  QPointer<TRunSTEMdriftCorrectionDialog> mDrift;
  QPointer<TCrystalWindow> mCrystal;
  QPointer<TDisplayWindow> mOther;
  QPointer<TImageWindow> mStack;
  QPointer<TScriptWindow> mOnTheRunning, mOnTheOther;
  std::unique_ptr<TImage> mWave;
  QPointer<TPropagatePeaksWindow> mPeaks;
  QPointer<TPropagateColumnsWindow> mColumns;
  QStringList mButtonWorks;
};

// The alignment's dialog answered with the phase correlation.
struct AlignmentAnswered {
  AlignmentAnswered() {
    ImageWindowDialogs dialogs;
    dialogs.askToSave = [](QWidget*, const QString&) { return int(QMessageBox::Discard); };
    dialogs.editAlignment = [](TIERecord& record, QWidget*) {
      record.alignmentMethod = 1;
      return true;
    };
    SetImageWindowDialogs(dialogs);
  }
  ~AlignmentAnswered() { SetImageWindowDialogs({}); }
};

}  // namespace

// At the run's first event pass the user tries every second work and then
// closes the windows of those works: each is refused by the name of the
// running work, none starts (no event pass inside), the windows close after
// the run, and the run makes what an undisturbed run makes.
TEST_P(RunWhileEventsAreHandled, ASecondWorkIsRefusedByTheRunsNameAndLeavesItWhole) {
  const ImageWindowsInstalled imageWindows;
  InstallScriptSimulations();
  const AlignmentAnswered alignment;
  DialogAnswerer answers;
  prepare();
  const auto runTrying = [this](bool disturb) {
    SecondWorks second(mDir, mWindow);
    EXPECT_TRUE(second.allThere());
    const QList<TWindow*> before = qWindowList;
    CapturingMessageSink sink;
    FirstEventsOfTheRun during(mWindow->GetDataObject(), [&] {
      if (!disturb) return;
      second.tryThem();
      second.closeThem();
    });
    run();
    // A second Full Calculation finds its results made and hands out nothing.
    EXPECT_TRUE(during.done() || !disturb);
    EXPECT_FALSE(during.nestedRun());
    const QString said = sink.messages().join('\n') + sink.log();
    if (disturb)
      for (const QString& line :
           second.refusals(QStringLiteral("the calculation of \"Simulation: Si001\" is running")))
        EXPECT_TRUE(said.contains(line)) << line.toStdString() << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("second run"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Canceled"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Stopped"))) << said.toStdString();
    EXPECT_FALSE(gAbort);
    EXPECT_FALSE(ScriptIsRunning());
    RunPendingWork();
    for (TWindow* window : second.windows()) EXPECT_EQ(window == nullptr, disturb);
    second.deleteThem();
    const WorkOutput output = OutputOf(mWindow, before);
    for (TWindow* window : QList<TWindow*>(qWindowList))
      if (!before.contains(window)) {
        window->setModified(false);
        delete window;
      }
    return output;
  };
  const WorkOutput disturbed = runTrying(true);
  EXPECT_TRUE(disturbed == runTrying(false)) << disturbed.shown.join(", ").toStdString();
}

namespace {

QByteArray FileContents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document a structure file holds, apart from its calculation state.
DocumentChangeMark MarkOfFile(const QString& path) {
  try {
    return TQuorixDataObject(path).ChangeMark();
  } catch (const char* text) {
    ADD_FAILURE() << path.toStdString() << ": " << text;
    return {};
  }
}

}  // namespace

// Save and Save As of the running document, given at the run's first event
// pass, wait for the run's end and say so; they do not stop the run, which
// shows what an undisturbed run shows. The file is written only after the
// end and reads back as the document, without what the run changes for its
// duration (the slice count of a tilt series or a STEM scan). The close
// question's Save during the run waits as well: the close stops the run,
// and the file written afterwards holds the document.
TEST_P(RunWhileEventsAreHandled, SavesOfTheRunningDocumentWriteItAfterTheRunsEnd) {
  const ImageWindowsInstalled imageWindows;
  // For the close question; its specimen dialog answered before the
  // answerer takes every dialog.
  QTemporaryDir folder;
  QPointer<TDisplayWindow> closed = OpenSi001ForARun(folder);
  ASSERT_TRUE(closed);
  DialogAnswerer answers(QMessageBox::Save);
  prepare();
  TQuorixDataObject* document = mWindow->GetDataObject();
  const QString path = document->mFilePath;
  const QString savedAs = mDir.filePath(QStringLiteral("SavedAs.at"));
  const DocumentChangeMark mark = document->ChangeMark();
  // The run with `code` given at its first pass (none: undisturbed); what it
  // showed and its state.
  const int16_t state = document->mCalculationState;
  const auto runWith = [&](const char* code) {
    document->mModified = true;
    // A second Full Calculation would find its results made.
    if (std::strcmp(GetParam(), "calc") == 0) document->SetCalculationState(state);
    const QList<TWindow*> before = qWindowList;
    const QByteArray onDisk = FileContents(path);
    CapturingMessageSink sink;
    bool unwritten = false;
    FirstEventsOfTheRun during(document, [&] {
      if (!code) return;
      EXPECT_TRUE(mWindow->handleCommand(int(FourCharCodeOf(code)))) << code;
      unwritten = FileContents(path) == onDisk && !QFile::exists(savedAs) && document->mModified;
    });
    run();
    EXPECT_TRUE(during.done());
    EXPECT_FALSE(CalculationRunning());
    const QString said = sink.messages().join('\n') + sink.log();
    EXPECT_FALSE(said.contains(QStringLiteral("Canceled"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Stopped"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("not shown"))) << said.toStdString();
    QStringList shown = NewWindowTitles(before);
    shown << ShownImageNames(mWindow);
    const int status = mSimulation->fStatus;
    if (code) {
      EXPECT_TRUE(unwritten) << code << ": written under the run";
      const char* waits = std::strcmp(code, "save") == 0 ? "is saved when the calculation under way has ended"
                                                          : "asks for the file to save to when the calculation";
      EXPECT_TRUE(said.contains(QLatin1String(waits))) << said.toStdString();
      InstalledSaveChooser chooser(savedAs);
      RunPendingWork();
      EXPECT_FALSE(mWindow->isModified()) << code;
      EXPECT_FALSE(mWindow->ShownTitle().contains('*')) << mWindow->ShownTitle().toStdString();
    }
    for (TWindow* window : QList<TWindow*>(qWindowList))
      if (!before.contains(window)) {
        window->setModified(false);
        delete window;
      }
    return std::make_pair(shown, status);
  };
  const auto saved = runWith("save");
  EXPECT_EQ(MarkOfFile(path), mark);
  EXPECT_EQ(runWith(nullptr), saved);
  EXPECT_EQ(runWith("svas"), saved);
  ASSERT_TRUE(mWindow);
  EXPECT_EQ(mWindow->GetDataObject()->mFilePath, savedAs);
  EXPECT_EQ(MarkOfFile(savedAs), mark);

  // The close question's Save, answered at the first pass, on the document
  // as it was before.
  mWindow->setModified(false);
  delete mWindow.data();
  mWindow = closed;
  mSimulation = mWindow->GetSimulation();
  prepare();
  document = mWindow->GetDataObject();
  document->mModified = true;
  const QString closedPath = document->mFilePath;
  const QByteArray closedOnDisk = FileContents(closedPath);
  FirstEventsOfTheRun closing(document, [&] {
    EXPECT_FALSE(mWindow->close());
    EXPECT_EQ(FileContents(closedPath), closedOnDisk) << "written under the run";
  });
  run();
  ASSERT_TRUE(closing.done());
  RunPendingWork();
  EXPECT_TRUE(mWindow.isNull());
  EXPECT_EQ(MarkOfFile(closedPath), mark);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunWhileEventsAreHandled, ::testing::ValuesIn(kRunsThatHandleEvents), RunName);

// The same pairs with works that are not menu runs for the outer one: a
// script's calculation of the structure, Align Stack and a stack loop.
TEST_F(CalculationLifecycle, ASecondWorkIsRefusedByTheNameOfAScriptOrAStackCommand) {
  const ImageWindowsInstalled imageWindows;
  InstallScriptSimulations();
  const AlignmentAnswered alignment;
  DialogAnswerer answers;
  struct Outer {
    const char* name;
    QString work;  // the start of the running work's name in the refusals
    std::function<const void*()> prepare;  // what the work runs on
    std::function<void()> run;
  };
  QPointer<TScriptWindow> script;
  QPointer<TImageWindow> stack;
  const Outer outers[] = {
      {"a script's calculation", QStringLiteral("the script \""),
       [&]() -> const void* {
         script = OpenNewScriptWindow();
         script->editor()->setPlainText(QStringLiteral(
             "simulation s = GetSimulation(\"Si001\"); s.calculatepotential(); number ok = s.calculateexitwave(); "
             "Print(\"first \" + ok);"));
         script->setModified(false);
         return mWindow->GetDataObject();
       },
       [&] {
         gFrontWindow = script;
         script->runAction()->trigger();
       }},
      {"Align Stack", QStringLiteral("Align Stack on \""),
       [&]() -> const void* {
         stack = ShowDriftingStack(QStringLiteral("series"), 6, 96);
         return stack.data();
       },
       [&] { stack->doAlignStack(); }},
      {"a stack loop", QStringLiteral("Auto-Correlation on \""),
       [&]() -> const void* {
         stack = ShowDriftingStack(QStringLiteral("series"), 8, 64);
         return stack.data();
       },
       [&] { stack->doAutoCorrelate(); }},
  };
  for (const Outer& outer : outers) {
    SCOPED_TRACE(outer.name);
    std::vector<WorkOutput> outputs;
    for (const bool disturb : {true, false}) {
      const void* worked = outer.prepare();
      SecondWorks second(mDir, mWindow);
      ASSERT_TRUE(second.allThere());
      const QList<TWindow*> before = qWindowList;
      CapturingMessageSink sink;
      FirstEventsOfTheRun during(worked, [&] {
        if (!disturb) return;
        second.tryThem();
        second.closeThem();
      });
      outer.run();
      EXPECT_TRUE(during.done());
      EXPECT_FALSE(during.nestedRun());
      const QString said = sink.messages().join('\n') + sink.log();
      if (disturb) {
        for (const QString& line : second.refusals(outer.work))
          EXPECT_GE(said.count(line), second.refusals(outer.work).count(line))
              << line.toStdString() << "\n" << said.toStdString();
        // Align Stack and the loops over a stack take no stop.
        const bool takesAStop = outer.work.startsWith(QStringLiteral("the script"));
        EXPECT_EQ(said.contains(QStringLiteral("is running; stop it or let it end first")), takesAStop)
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("is running; let it end first")) || takesAStop) << said.toStdString();
      }
      EXPECT_FALSE(said.contains(QStringLiteral("second run"))) << said.toStdString();
      EXPECT_FALSE(said.contains(QStringLiteral("Aborting"))) << said.toStdString();
      EXPECT_FALSE(gAbort);
      EXPECT_FALSE(ScriptIsRunning());
      RunPendingWork();
      for (TWindow* window : second.windows()) EXPECT_EQ(window == nullptr, disturb);
      second.deleteThem();
      outputs.push_back(OutputOf(mWindow, before));
      for (TWindow* window : QList<TWindow*>(qWindowList))
        if (!before.contains(window) || window == script || window == stack) {
          window->setModified(false);
          delete window;
        }
    }
    EXPECT_TRUE(outputs[0] == outputs[1]) << outputs[0].shown.join(", ").toStdString() << " | "
                                          << outputs[1].shown.join(", ").toStdString();
  }
}

// A summation stopped before it made its image opens no window of its
// result and leaves the structure window as it was (its images open in
// windows of their own); the log says it stopped.
TEST_F(CalculationLifecycle, AStoppedSummationOpensNothingAndLeavesTheWindowAsItWas) {
  DialogAnswerer answers;
  gDisplayWindow = mWindow;
  gFrontWindow = mWindow;
  ASSERT_TRUE(mWindow->automaticErase());
  TestApplication()->handleCommand(int(C("calc")));
  for (const char* code : {"ichi", "phni"}) {
    SCOPED_TRACE(code);
    // The images of the normal calculation are the earlier result.
    TestApplication()->handleCommand(int(C("clim")));
    const QStringList shown = ShownImageNames(mWindow);
    ASSERT_FALSE(shown.isEmpty());
    const int windows = int(qWindowList.size());
    EngineHooks hooks;
    const void* document = mWindow->GetDataObject();
    hooks.handleEvents = [document] {
      QCoreApplication::processEvents();
      if (CalculationRunning(document)) gAbort = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    TestApplication()->handleCommand(int(FourCharCodeOf(code)));
    SetEngineHooks(previous);
    gAbort = false;
    EXPECT_TRUE(sink.log().contains("Stopped: the ")) << sink.log().toStdString();
    EXPECT_EQ(ShownImageNames(mWindow), shown);
    EXPECT_EQ(int(qWindowList.size()), windows);
  }
}
