// The calculations in progress and the work that waits for them: a stop
// asked for holds until the last run has ended (also through a new progress
// display of a following step), and the waiting work runs from the event
// loop only when no run is left, and not for a context that is gone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

// An application object for the event loop the held work runs from, with no
// stop left over from an earlier test.
struct ProgressTestApplication {
  int argc = 1;
  char name[14] = "test_progress";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  ProgressTestApplication() { gAbort = false; }
};

}  // namespace

TEST(RunningCalculations, WaitingWorkRunsAfterTheLastRunWithTheStopHeldUntilThen) {
  const ProgressTestApplication test;
  int document = 0, other = 0;
  QObject context;
  int ran = 0;

  // Nothing runs: the work is done at once and nothing is stopped.
  StopCalculationsThen(&context, [&ran] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(gAbort);

  auto gone = std::make_unique<QObject>();
  int goneRan = 0;
  {
    CalculationScope run(&document);
    {
      CalculationScope step(&document);
      EXPECT_TRUE(CalculationRunning(&document));
      EXPECT_FALSE(CalculationRunning(&other));
      EXPECT_TRUE(CalculationRunning());
      StopCalculationsThen(&context, [&ran] { ++ran; });
      StopCalculationsThen(gone.get(), [&goneRan] { ++goneRan; });
      EXPECT_TRUE(gAbort);
      EXPECT_TRUE(WorkStoppedForCloseOrQuit());
    }
    // The next step of the chain opens its display: the stop still holds.
    RecordingProgressIndicator next;
    EXPECT_TRUE(gAbort);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
  }
  EXPECT_FALSE(CalculationRunning());
  EXPECT_FALSE(WorkStoppedForCloseOrQuit());
  EXPECT_FALSE(gAbort);
  // Not from inside the ending run: from the event loop.
  EXPECT_EQ(ran, 1);
  gone.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(goneRan, 0);

  // A run started before the loop came round: the work waits for it too.
  {
    CalculationScope run(&document);
    StopCalculationsThen(&context, [&ran] { ++ran; });
  }
  {
    CalculationScope another(&other);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 3);
  // A display made with no stop pending starts a new calculation.
  gAbort = true;
  RecordingProgressIndicator fresh;
  EXPECT_FALSE(gAbort);
}

// A stop belongs to the work under way when it was made: a work's first
// calculation takes back one made before the work began (Control+Period in
// a question while nothing ran), and keeps one made during the run it is a
// step of, in the event pass of work it starts from, or held for a close.
TEST(RunningCalculations, AStopIsTheStopOfTheWorkItWasMadeIn) {
  const ProgressTestApplication test;
  int document = 0;
  QObject context;
  gAbort = true;
  {
    const CalculationScope run(&document);
    EXPECT_FALSE(gAbort);
  }
  {
    const CalculationScope run(&document);
    gAbort = true;
    const CalculationScope step(&document);
    EXPECT_TRUE(gAbort);
  }
  gAbort = false;
  {
    const EventPassScope pass;
    gAbort = true;
    const CalculationScope run(&document);
    EXPECT_TRUE(gAbort);
  }
  gAbort = false;
  int closed = 0;
  {
    const EventPassScope pass;
    StopCalculationsThen(&context, [&closed] { ++closed; });
  }
  {
    const CalculationScope next(&document);
    EXPECT_TRUE(gAbort);
    EXPECT_TRUE(WorkStoppedForCloseOrQuit());
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(gAbort);
}

// A work that saw the stop and ends takes it back only when it was the one
// work under way: a stop of the work whose step it is stays for that work.
TEST(RunningCalculations, AWorkTakesBackOnlyItsOwnStop) {
  const ProgressTestApplication test;
  int document = 0;
  // Alone, a work takes back its stop whichever scope it keeps.
  for (const int scope : {0, 1, 2}) {
    SCOPED_TRACE(scope);
    std::optional<WorkScope> work;
    std::optional<CalculationScope> calculation;
    if (scope == 0) work.emplace(QStringLiteral("\"Fit Circles\" of \"w\""));
    if (scope == 1) calculation.emplace(&document);
    if (scope == 2) calculation.emplace(&document, QStringLiteral("the calculation of \"Si\""));
    gAbort = true;
    TakeBackTheStopOfTheWork();
    EXPECT_FALSE(gAbort);
  }
  for (const bool calculation : {false, true}) {
    SCOPED_TRACE(calculation ? "a calculation's step" : "a script's step");
    std::optional<WorkScope> script;
    std::optional<CalculationScope> run;
    if (calculation)
      run.emplace(&document, QStringLiteral("the calculation of \"Si\""));
    else
      script.emplace(QStringLiteral("the script \"a\""));
    // The step keeps a scope of either kind.
    const WorkScope fits(QStringLiteral("\"Fit Circles\" of \"w\""));
    const CalculationScope reconstruction(&fits);
    gAbort = true;
    TakeBackTheStopOfTheWork();
    EXPECT_TRUE(gAbort);
  }
  gAbort = false;
}

// A close of a window the run does not use waits without a stop; work held
// as Quit holds itself survives a question the run's command asks right
// after the run (it is not done inside the question's loop) and is done once
// the question has been answered.
TEST(RunningCalculations, HeldWorkFollowsTheRunAndAQuestionAfterIt) {
  ProgressTestApplication test;
  QCoreApplication& app = test.app;
  int document = 0;
  QObject context;
  int closed = 0, quits = 0, quitsInQuestion = -1;
  QTimer::singleShot(0, &app, [&] {
    {
      CalculationScope run(&document);
      AfterWorkThen(&context, [&closed] { ++closed; });
      EXPECT_FALSE(gAbort);
      EXPECT_FALSE(WorkStoppedForCloseOrQuit());
      StopCalculationsThen(&context, [&quits] {
        ++quits;
        QCoreApplication::quit();
      });
      EXPECT_TRUE(gAbort);
    }
    EXPECT_FALSE(gAbort);
    // The command's question, answered after a few turns of its loop.
    QEventLoop question;
    int turns = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &question, [&] {
      if (++turns == 8) question.quit();
    });
    answer.start(20);
    question.exec();
    quitsInQuestion = quits;
  });
  // Never reached when the held work is done.
  QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(quitsInQuestion, 0);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(closed, 1);
}

namespace {

// The log lines reported while it lives.
struct LogLines : MessageSink {
  LogLines() : previous(SetMessageSink(this)) {}
  ~LogLines() override { SetMessageSink(previous); }
  void putMessage(const QString& text) override { lines += text; }
  void report(const QString& text) override { lines += text; }
  MessageSink* previous;
  QString lines;
};

}  // namespace

// A second work is refused only when it comes from the user (an event pass
// of the work, at rest or not, or a question's loop) while a work runs, by
// the name of the first of the works under way; the work's own steps and a
// program with no work go on.
TEST(RunningCalculations, ASecondWorkFromTheUsersEventsIsRefusedByTheRunningWorksName) {
  ProgressTestApplication test;
  int document = 0;
  struct Case {
    const char* what;
    std::function<bool()> ask;  // RefuseSecondWork("Run") in its setting
    const char* line;           // the refusal's line; null when it goes
  };
  const auto inPass = [](bool atRest) {
    return [atRest] {
      const EventPassScope pass(atRest);
      return RefuseSecondWork(QStringLiteral("Run"));
    };
  };
  const Case cases[] = {
      {"no work", [] { return RefuseSecondWork(QStringLiteral("Run")); }, nullptr},
      // A pass of work is handed out from the middle of work only.
      {"an event pass of work nobody named", inPass(false),
       "\"Run\" waits: another work is running; stop it or let it end first\n"},
      {"the start of a work from a run's event pass", [&] {
         const CalculationScope run(&document, QStringLiteral("the calculation of \"Si\""));
         const EventPassScope pass;
         const WorkScope start(QStringLiteral("the drift correction"), QStringLiteral("Run"));
         // Refused, it names nothing: the run stays the work under way.
         EXPECT_EQ(RunningWork(), QStringLiteral("the calculation of \"Si\""));
         return start.Refused();
       },
       "\"Run\" waits: the calculation of \"Si\" is running; stop it or let it end first\n"},
      {"the start of a work as a script's own step", [] {
         const WorkScope script(QStringLiteral("the script \"a\""));
         const WorkScope start(QStringLiteral("the drift correction"), QStringLiteral("Run"));
         return start.Refused();
       },
       nullptr},
      {"the start of a work with none under way", [] {
         const WorkScope start(QStringLiteral("the drift correction"), QStringLiteral("Run"));
         EXPECT_EQ(RunningWork(), QStringLiteral("the drift correction"));
         return start.Refused();
       },
       nullptr},
      {"a work's own step", [] {
         const WorkScope script(QStringLiteral("the script \"a\""));
         return RefuseSecondWork(QStringLiteral("Run"));
       },
       nullptr},
      {"an event pass of a named calculation", [&] {
         const CalculationScope run(&document, QStringLiteral("the calculation of \"Si\""));
         const CalculationScope step(&document);
         return inPass(false)();
       },
       "\"Run\" waits: the calculation of \"Si\" is running; stop it or let it end first\n"},
      {"a script's pass at rest, its calculation nested", [&] {
         const WorkScope script(QStringLiteral("the script \"a\""));
         const CalculationScope step(&document, QStringLiteral("the calculation of \"Si\""));
         return inPass(true)();
       },
       "\"Run\" waits: the script \"a\" is running; stop it or let it end first\n"},
      {"an event pass of work that takes no stop", [&] {
         const CalculationScope align(&document, QStringLiteral("Align Stack on \"series\""), false);
         return inPass(false)();
       },
       "\"Run\" waits: Align Stack on \"series\" is running; let it end first\n"},
      {"a calculation nobody named", [&] {
         const CalculationScope run(&document);
         return inPass(false)();
       },
       "\"Run\" waits: a calculation is running; stop it or let it end first\n"},
      {"a question's loop inside a work", [&test] {
         // The question of a work run from the application's main loop.
         bool refused = false;
         QTimer::singleShot(0, &test.app, [&refused] {
           const WorkScope script(QStringLiteral("the script \"a\""));
           QEventLoop question;
           QTimer::singleShot(0, &question, [&] {
             refused = RefuseSecondWork(QStringLiteral("Run"));
             question.quit();
           });
           question.exec();
           QCoreApplication::quit();
         });
         test.app.exec();
         return refused;
       },
       "\"Run\" waits: the script \"a\" is running; stop it or let it end first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogLines log;
    EXPECT_EQ(c.ask(), c.line != nullptr);
    EXPECT_EQ(log.lines, QString::fromLatin1(c.line ? c.line : ""));
    EXPECT_TRUE(RunningWork().isEmpty());
  }
}
