#include "core/progress/RunningCalculations.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include <utility>

#include "core/numeric/Abort.h"

namespace {

struct WaitingWork {
  QPointer<QObject> context;
  std::function<void()> then;
};

struct RunningState {
  QHash<const void*, int> owners;
  int running = 0;
  bool stopRequested = false;
  bool posted = false;
  QList<WaitingWork> waiting;
  QSet<unsigned int> startingCommands;
};

RunningState& runningState() {
  static RunningState state;
  return state;
}

void runWaitingWork() {
  RunningState& state = runningState();
  state.posted = false;
  // A calculation started meanwhile: the work waits for its end too.
  if (state.running > 0) return;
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

}  // namespace

CalculationScope::CalculationScope(const void* owner) : mOwner(owner) {
  RunningState& state = runningState();
  ++state.owners[owner];
  ++state.running;
}

CalculationScope::~CalculationScope() {
  RunningState& state = runningState();
  if (--state.owners[mOwner] <= 0) state.owners.remove(mOwner);
  if (--state.running > 0) return;
  state.running = 0;
  if (state.stopRequested) {
    state.stopRequested = false;
    gAbort = false;
  }
  postWaitingWork();
}

bool CalculationRunning(const void* owner) {
  const RunningState& state = runningState();
  return owner ? state.owners.contains(owner) : state.running > 0;
}

void StopCalculationsThen(QObject* context, std::function<void()> then) {
  RunningState& state = runningState();
  if (state.running == 0) {
    if (then) then();
    return;
  }
  state.stopRequested = true;
  gAbort = true;
  if (then) state.waiting.append({QPointer<QObject>(context), std::move(then)});
}

bool CalculationStopRequested() { return runningState().stopRequested; }

void StartsCalculation(std::initializer_list<unsigned int> codes) {
  for (unsigned int code : codes) runningState().startingCommands.insert(code);
}

bool CommandWaitsForCalculation(unsigned int code) {
  const RunningState& state = runningState();
  return state.running > 0 && state.startingCommands.contains(code);
}
