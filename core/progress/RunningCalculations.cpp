#include "core/progress/RunningCalculations.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"

namespace {

struct WaitingWork {
  QPointer<QObject> context;
  std::function<void()> then;
};

struct NamedWork {
  QString name;
  bool takesAStop = true;
};

struct RunningState {
  std::function<void()> ended;
  QHash<const void*, int> owners;
  QList<NamedWork> works;
  int running = 0;
  // The calculations among them that also name the work (in works).
  int namedCalculations = 0;
  int passes = 0;
  int restPasses = 0;
  bool stopRequested = false;
  bool posted = false;
  bool retryArmed = false;
  QList<WaitingWork> waiting;
};

RunningState& runningState() {
  static RunningState state;
  return state;
}

// How often held work looks again whether the work under way has ended,
// when nothing announces the end (a pass of work, a question).
constexpr int kHeldWorkRetryMilliseconds = 50;

void endStopRequest() {
  RunningState& state = runningState();
  if (!state.stopRequested) return;
  state.stopRequested = false;
  gAbort = false;
}

void runWaitingWork();

// Nothing announces the end of an event pass or a question: the held work
// looks again after a while.
void retryWaitingWork() {
  RunningState& state = runningState();
  if (state.retryArmed) return;
  state.retryArmed = true;
  QTimer::singleShot(kHeldWorkRetryMilliseconds, QCoreApplication::instance(), [] {
    runningState().retryArmed = false;
    runWaitingWork();
  });
}

void runWaitingWork() {
  RunningState& state = runningState();
  state.posted = false;
  if (state.waiting.isEmpty()) return;
  // A calculation started meanwhile: the end of the last one posts again.
  if (state.running > 0) return;
  // Called from an event pass of the work or inside a question.
  if (WorkUnderWay()) {
    retryWaitingWork();
    return;
  }
  endStopRequest();
  const QList<WaitingWork> waiting = std::exchange(state.waiting, {});
  for (const WaitingWork& work : waiting)
    if (work.context) work.then();
}

void postWaitingWork() {
  RunningState& state = runningState();
  if (state.posted || state.waiting.isEmpty()) return;
  state.posted = true;
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, &runWaitingWork, Qt::QueuedConnection);
  else
    runWaitingWork();
}

// A work that begins takes back a stop made before it began (in a question
// while nothing ran, or one that an earlier work ended without taking): it
// is none of this work's. A stop that a close or Quit holds for the steps
// of a chain stays, and so does one made for the work under way, from
// whose statement or event pass this one starts.
void TakeBackAStopFromBefore(const RunningState& state) {
  if (state.running == 0 && state.works.isEmpty() && state.passes == 0 && !state.stopRequested) gAbort = false;
}

}  // namespace

void TakeBackAStopFromBeforeTheWork() { TakeBackAStopFromBefore(runningState()); }

void TakeBackTheStopOfTheWork() {
  const RunningState& state = runningState();
  const int scopes = state.running + int(state.works.size()) - state.namedCalculations;
  if (scopes <= 1 && state.passes == 0 && !state.stopRequested) gAbort = false;
}

CalculationScope::CalculationScope(const void* owner, const QString& work, bool takesAStop)
    : mOwner(owner), mNamed(!work.isEmpty()) {
  RunningState& state = runningState();
  TakeBackAStopFromBefore(state);
  if (mNamed) {
    state.works.append({work, takesAStop});
    ++state.namedCalculations;
  }
  ++state.owners[owner];
  ++state.running;
}

CalculationScope::~CalculationScope() {
  RunningState& state = runningState();
  if (mNamed && !state.works.isEmpty()) {
    state.works.removeLast();
    --state.namedCalculations;
  }
  if (--state.owners[mOwner] <= 0) state.owners.remove(mOwner);
  if (--state.running > 0) return;
  state.running = 0;
  if (state.ended && state.works.isEmpty()) state.ended();
  endStopRequest();
  postWaitingWork();
}

EventPassScope::EventPassScope(bool atRest) : mAtRest(atRest) { ++(atRest ? runningState().restPasses : runningState().passes); }
EventPassScope::~EventPassScope() { --(mAtRest ? runningState().restPasses : runningState().passes); }

WorkScope::WorkScope(const QString& name) {
  RunningState& state = runningState();
  TakeBackAStopFromBefore(state);
  state.works.append({name});
}
WorkScope::WorkScope(const QString& name, const QString& command) : mRefused(RefuseSecondWork(command)) {
  if (mRefused) return;
  RunningState& state = runningState();
  TakeBackAStopFromBefore(state);
  state.works.append({name});
}
WorkScope::~WorkScope() {
  if (mRefused) return;
  RunningState& state = runningState();
  if (!state.works.isEmpty()) state.works.removeLast();
  if (state.works.isEmpty() && state.running == 0 && state.ended) state.ended();
}

QString RunningWork() {
  const RunningState& state = runningState();
  if (!state.works.isEmpty()) return state.works.first().name;
  return state.running > 0 ? QStringLiteral("a calculation") : QString();
}

namespace {

// The rule's line; work that takes no stop (Align Stack, a loop over a
// stack) can only be let end.
void reportWait(const QString& command, const QString& work) {
  const RunningState& state = runningState();
  const bool takesAStop = state.works.isEmpty() || state.works.first().takesAStop;
  ReportOnItsOwnLine(QStringLiteral("\"%1\" waits: %2 is running; %3\n")
                         .arg(command, work, takesAStop ? QStringLiteral("stop it or let it end first")
                                                        : QStringLiteral("let it end first")));
}

}  // namespace

bool RefuseSecondWork(const QString& command) {
  const RunningState& state = runningState();
  QString work = RunningWork();
  // Work that hands out events without a name is a work all the same.
  if (work.isEmpty() && state.passes > 0) work = QStringLiteral("another work");
  if (work.isEmpty()) return false;
  // The running work's own steps come from no event pass and no question.
  if (!HandlingTheUsersEvents()) return false;
  reportWait(command, work);
  return true;
}

void ReportWaitForWork(const QString& command) { reportWait(command, RunningWork()); }

namespace {

// The application's main loop is loop level 1; a question's exec is above.
bool InALoopAboveTheMainLoop() {
  return QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 1;
}

}  // namespace

bool HandlingTheUsersEvents() { return InAnEventPassOfWork() || InALoopAboveTheMainLoop(); }

bool InAnEventPassOfWork() {
  const RunningState& state = runningState();
  return state.passes > 0 || state.restPasses > 0;
}

bool AWorkGoesOn() {
  const RunningState& state = runningState();
  return state.running > 0 || !state.works.isEmpty() || state.passes > 0;
}

bool WorkUnderWay() { return runningState().passes > 0 || InALoopAboveTheMainLoop(); }

bool CalculationRunning(const void* owner) {
  const RunningState& state = runningState();
  return owner ? state.owners.contains(owner) : state.running > 0;
}

namespace {

void holdUntilTheWorkEnds(QObject* context, std::function<void()> then, bool stop) {
  RunningState& state = runningState();
  if (!WorkUnderWay() && state.running == 0) {
    if (then) then();
    return;
  }
  // A question alone is not stopped: it ends when the user answers it.
  if (stop && (state.running > 0 || state.passes > 0)) {
    state.stopRequested = true;
    gAbort = true;
  }
  // Without work to follow the stop is still taken back once the work ended.
  if (!then) then = [] {};
  state.waiting.append({QPointer<QObject>(context), std::move(then)});
  if (state.running == 0) postWaitingWork();
}

}  // namespace

void StopCalculationsThen(QObject* context, std::function<void()> then) {
  holdUntilTheWorkEnds(context, std::move(then), true);
}

void AfterWorkThen(QObject* context, std::function<void()> then) {
  holdUntilTheWorkEnds(context, std::move(then), false);
}

bool WorkStoppedForCloseOrQuit() { return runningState().stopRequested; }

bool HeldWorkWaiting() { return !runningState().waiting.isEmpty(); }

void RunHeldWork() { runWaitingWork(); }

std::function<void()> SetCalculationsEndedHook(std::function<void()> hook) {
  return std::exchange(runningState().ended, std::move(hook));
}
