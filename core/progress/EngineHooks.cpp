#include "core/progress/EngineHooks.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/progress/InOrderThread.h"
#include "core/progress/ParallelParts.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"

namespace {

EngineHooks& installedHooks() {
  static EngineHooks hooks;
  return hooks;
}

ProgressDisplayMaker& installedMaker() {
  static ProgressDisplayMaker maker;
  return maker;
}

// Static initialisation runs on the program's first thread: the interface
// thread when no application object exists.
const std::thread::id gFirstThread = std::this_thread::get_id();

} // namespace

bool IsInterfaceThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == gFirstThread;
}

EngineHooks SetEngineHooks(EngineHooks hooks) {
  EngineHooks previous = installedHooks();
  installedHooks() = std::move(hooks);
  return previous;
}

namespace {

// One pass of the installed hook; a pass of work is marked as one.
void handOutEvents(bool atRest) {
  if (!IsInterfaceThread() || !installedHooks().handleEvents) return;
  const EventPassScope pass(atRest);
  installedHooks().handleEvents();
  // At rest the closes held for the work before are done here and now.
  if (atRest) RunHeldWork();
  // A window closed here is deleted here, where nothing uses it: its
  // deferred deletion would otherwise come in a pass of the next work.
  if (atRest && QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void ProcessEngineEvents() { handOutEvents(false); }

void ProcessEngineEventsAtRest() { handOutEvents(true); }

void HandleInterfaceEvents() { QCoreApplication::processEvents(); }

void ProcessEngineEventsExceptInput() {
  if (!IsInterfaceThread() || !installedHooks().handleEvents || !QCoreApplication::instance()) return;
  const EventPassScope pass;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {
thread_local int serialDepth = 0;
} // namespace

SerialEngineScope::SerialEngineScope() { ++serialDepth; }
SerialEngineScope::~SerialEngineScope() { --serialDepth; }

int EngineThreadCount() {
  if (serialDepth > 0) return 1;
  int count = installedHooks().idealThreadCount ? installedHooks().idealThreadCount() : QThread::idealThreadCount();
  return count > 0 ? count : 1;
}

bool EngineOptionKeyDown() { return installedHooks().optionKeyDown && installedHooks().optionKeyDown(); }

bool EngineShiftKeyDown() { return installedHooks().shiftKeyDown && installedHooks().shiftKeyDown(); }

namespace {

// Interval at which a wait asks finished() again without being woken: only
// a guard against a change that nobody announced.
constexpr int kUnannouncedChangeMilliseconds = 250;

// Wakes of WaitProcessingEvents: a count that every WakeEngineWaiters()
// advances, the condition waits without an event loop sleep on, and the
// event dispatcher of an interface thread that sleeps in its event loop.
struct WaitWakes {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
  std::atomic<QAbstractEventDispatcher*> sleepingDispatcher{nullptr};
};

WaitWakes& waitWakes() {
  static WaitWakes wakes;
  return wakes;
}

uint64_t wakeCount() {
  WaitWakes& w = waitWakes();
  const std::lock_guard<std::mutex> lock(w.mutex);
  return w.count;
}

// Sleeps until WakeEngineWaiters() was called after `seen` was read, or the
// guard interval passed.
void sleepUntilWoken(uint64_t seen) {
  WaitWakes& w = waitWakes();
  std::unique_lock<std::mutex> lock(w.mutex);
  w.changed.wait_for(lock, std::chrono::milliseconds(kUnannouncedChangeMilliseconds), [&] { return w.count != seen; });
}

// The interface thread's dispatcher when the application handles events
// there (the hook installed and an event loop on this thread), else null.
QAbstractEventDispatcher* interfaceDispatcher() {
  if (!installedHooks().handleEvents || !QCoreApplication::instance()) return nullptr;
  return QAbstractEventDispatcher::instance(QThread::currentThread());
}

} // namespace

void WakeEngineWaiters() {
  WaitWakes& w = waitWakes();
  {
    const std::lock_guard<std::mutex> lock(w.mutex);
    ++w.count;
  }
  w.changed.notify_all();
  if (QAbstractEventDispatcher* dispatcher = w.sleepingDispatcher.load()) dispatcher->wakeUp();
}

void WaitProcessingEvents(const std::function<bool()>& finished, bool atRest) {
  if (!IsInterfaceThread()) {
    for (uint64_t seen = wakeCount(); !finished(); seen = wakeCount()) sleepUntilWoken(seen);
    return;
  }
  const EventPassScope pass(atRest);
  QAbstractEventDispatcher* dispatcher = interfaceDispatcher();
  // The guard interval as a timer of the event loop; a wake comes through
  // the dispatcher's own wake-up, which is kept until the loop next looks.
  std::unique_ptr<QTimer> guard;
  if (dispatcher) {
    guard = std::make_unique<QTimer>();
    guard->start(kUnannouncedChangeMilliseconds);
  }
  // A wait nested in the events of another hands the dispatcher back, also
  // when the events fail.
  struct SleepingDispatcher {
    QAbstractEventDispatcher* const dispatcher;
    QAbstractEventDispatcher* const outer = dispatcher ? waitWakes().sleepingDispatcher.exchange(dispatcher) : nullptr;
    ~SleepingDispatcher() {
      if (dispatcher) waitWakes().sleepingDispatcher = outer;
    }
  };
  {
    const SleepingDispatcher sleeping{dispatcher};
    for (uint64_t seen = wakeCount();; seen = wakeCount()) {
      if (gProgressDialog) gProgressDialog->refresh();
      handOutEvents(atRest);
      if (finished()) break;
      if (dispatcher)
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      else
        sleepUntilWoken(seen);
    }
  }
  if (gProgressDialog) gProgressDialog->refresh();
}

namespace {

// Does the interface thread's long calls, one after the other in the order
// given (a call made while another is waited for runs after it); kept, so
// that the FFT plans a call makes serve the later calls.
InOrderThread& TheLongCallThread() {
  static InOrderThread thread;
  return thread;
}

} // namespace

void RunOffInterfaceThread(const std::function<void()>& work) {
  if (!IsInterfaceThread() || !interfaceDispatcher()) {
    work();
    return;
  }
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::function<void()> call = [&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true);
    WakeEngineWaiters();
  };
  if (!TheLongCallThread().Run(call)) {
    work();  // no thread to be had: done here, without painting meanwhile
    return;
  }
  try {
    WaitProcessingEvents([&] { return done.load(); });
  } catch (...) {
    // The waiting itself failed (the interface's events ran out of memory,
    // say): the call still uses what is here, so it ends first.
    for (uint64_t seen = wakeCount(); !done.load(); seen = wakeCount()) sleepUntilWoken(seen);
    throw;
  }
  if (failure) std::rethrow_exception(failure);
}

void EndEngineThreads() {
  EndInOrderThreads();
  EndPartThreads();
}

ProgressDisplayMaker SetProgressDisplayMaker(ProgressDisplayMaker maker) {
  ProgressDisplayMaker previous = installedMaker();
  installedMaker() = std::move(maker);
  return previous;
}

TProgressIndicator* MakeProgressDisplay(const QString& title, const QString& message, QWidget* parent) {
  const auto& make = installedMaker();
  return make ? make(title, message, parent) : nullptr;
}
