#include "analysis/reconstruction/ParallelTasks.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "simulation/progress/EngineHooks.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace parallel_tasks {

// Shared by the caller and its helpers; a helper holds it as long as it
// runs, so the caller may return as soon as the last index is done, before
// the helpers have seen that nothing is left.
struct TaskState {
  std::function<void(int)> body;
  int count = 0;
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::atomic<bool> outOfMemory{false};
  std::mutex mutex;
  std::condition_variable allDone;
};

void TakeIndices(TaskState& state) {
  for (int i; (i = state.next.fetch_add(1, std::memory_order_acq_rel)) < state.count;) {
    try {
      state.body(i);
    } catch (const std::bad_alloc&) {
      state.outOfMemory.store(true, std::memory_order_relaxed);
    }
    if (state.done.fetch_add(1, std::memory_order_acq_rel) + 1 == state.count) {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.allDone.notify_all();
    }
  }
}

// The caller, its own indices done, waits for the last ones. They end
// within about one index's time, often sooner than a sleeping thread is
// woken on a busy machine: it looks for a while before it sleeps.
void WaitForTheRest(TaskState& state) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLooking = std::chrono::milliseconds(2);
  const auto until = Clock::now() + kLooking;
  while (state.done.load(std::memory_order_acquire) < state.count && Clock::now() < until)
    std::this_thread::yield();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.allDone.wait(lock, [&] { return state.done.load(std::memory_order_acquire) == state.count; });
}

char gTaskHandOver;

} // namespace parallel_tasks

void RunIndexedTasks(int count, const std::function<void(int)>& body, int threads) {
  using namespace parallel_tasks;
  if (count <= 0) return;
  auto state = std::make_shared<TaskState>();
  state->body = body;
  state->count = count;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int allowed = std::max(1, pool->maxThreadCount());
  const int helpers = std::min({count, allowed, threads > 0 ? threads : allowed}) - 1;
  for (int t = 0; t < helpers; ++t) {
    // Made before the hand-over, so that ThreadSanitizer sees the helper's
    // copy of the state written before the helper reads it.
    QRunnable* helper = QRunnable::create([state] {
#if defined(__SANITIZE_THREAD__)
      __tsan_acquire(&gTaskHandOver);
#endif
      TakeIndices(*state);
    });
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&gTaskHandOver);
#endif
    if (!pool->tryStart(helper)) {
      delete helper;
      break;
    }
  }
  TakeIndices(*state);
  WaitForTheRest(*state);
  if (state->outOfMemory.load(std::memory_order_relaxed)) throw std::bad_alloc();
}

namespace parallel_tasks {

// Shared by the waiting caller and its workers; a worker holds it until it
// has left.
struct EventTaskState {
  std::function<void(int)> body;
  int count = 0;
  std::atomic<int> next{0}, running{0}, left{0};
  std::mutex errorMutex;
  std::exception_ptr error;
};

void TakeIndicesCatchingAll(EventTaskState& state) {
  for (int i; (i = state.next.fetch_add(1, std::memory_order_acq_rel)) < state.count;) {
    try {
      state.body(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(state.errorMutex);
      if (!state.error) state.error = std::current_exception();
    }
  }
}

} // namespace parallel_tasks

void RunIndexedTasksProcessingEvents(int count, const std::function<void(int)>& body, int threads) {
  using namespace parallel_tasks;
  if (count <= 0) return;
  const int workers = std::min(threads, count);
  if (workers <= 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  auto state = std::make_shared<EventTaskState>();
  state->body = body;
  state->count = count;
  state->running = workers;
  for (int t = 0; t < workers; ++t) {
    QRunnable* worker = QRunnable::create([state] {
#if defined(__SANITIZE_THREAD__)
      __tsan_acquire(&gTaskHandOver);
#endif
      TakeIndicesCatchingAll(*state);
      state->running.fetch_sub(1);
      WakeEngineWaiters();
      state->left.fetch_add(1);
    });
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&gTaskHandOver);
#endif
    QThreadPool::globalInstance()->start(worker);
  }
  WaitProcessingEvents([&state] { return state->running.load() == 0; });
  // A worker's last step is the wake; none may still be in it when the
  // caller goes on (and the program perhaps ends).
  while (state->left.load() < workers) std::this_thread::yield();
  if (state->error) std::rethrow_exception(state->error);
}
