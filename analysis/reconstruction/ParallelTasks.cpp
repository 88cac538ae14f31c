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

#include "core/progress/EngineHooks.h"

#if defined(QUORIN_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace parallel_tasks {

// A call's shared state, which a helper joins to take indices.
struct Region {
  virtual ~Region() = default;
  virtual void help() = 0;
};

constexpr int kMostChunks = 16;

// Shared by the caller and its helpers; a helper holds it as long as it
// runs, so the caller may return as soon as the last index is done, before
// the helpers have seen that nothing is left.
struct TaskState : Region {
  void help() override;
  // The indices in `chunks` runs of about equal length, each taken in order.
  void divide(int indices, int parts) {
    count = indices;
    chunks = std::clamp(parts, 1, kMostChunks);
    for (int c = 0; c < chunks; ++c) next[c] = first(c);
  }
  int first(int chunk) const { return int(int64_t(count) * chunk / chunks); }
  std::function<void(int)> body;
  int count = 0, chunks = 1;
  std::atomic<int> next[kMostChunks];
  std::atomic<int> done{0};
  std::atomic<bool> outOfMemory{false};
  std::mutex mutex;
  std::condition_variable allDone;
};

std::atomic<int> gNextWorker{0};

// A number of the calling thread's own, the same in every call.
int WorkerNumber() {
  thread_local const int number = gNextWorker.fetch_add(1, std::memory_order_relaxed);
  return number;
}

// Each thread starts on the chunk of its own number and then helps with
// the others: a thread that takes part in call after call over the same
// grid takes the same part of it each time, which is still in its core's
// caches from the last pass.
void TakeIndices(TaskState& state) {
  const int own = WorkerNumber() % state.chunks;
  for (int k = 0; k < state.chunks; ++k) {
    const int c = (own + k) % state.chunks, end = state.first(c + 1);
    for (int i; (i = state.next[c].fetch_add(1, std::memory_order_acq_rel)) < end;) {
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

void TaskState::help() { TakeIndices(*this); }

// A helper that has run out of indices lingers a little while on its
// thread of the pool for the next call's indices: calls follow each other
// closely (pass after pass over a grid), and a pool thread that has gone
// to sleep is woken only after the kernel (or, in a virtual machine, the
// host) has given its core back, which may take longer than a whole short
// call. A call offers seats in its region: as many as helpers linger then,
// and those it finds no free thread for (held, perhaps, by a helper of the
// last call about to linger). A lingering helper takes a seat or, after a
// while or when dismissed, leaves its thread to the pool.
class LingeringHelpers {
public:
  // Seats, up to `wanted`, in `region` for the helpers lingering now; the
  // offer stands until withdrawn. None while another call's seats are open.
  int reserve(const std::shared_ptr<Region>& region, int wanted) {
    std::lock_guard<std::mutex> lock(mutex);
    if (offered && seats > 0) return 0;
    const int reserved = std::min(wanted, lingering);
    if (reserved <= 0) return 0;
    offer(region, reserved);
    return reserved;
  }

  // `more` seats in `region`, unless another call's seats are open.
  void open(const std::shared_ptr<Region>& region, int more) {
    std::lock_guard<std::mutex> lock(mutex);
    if (offered && offered != region && seats > 0) return;
    offer(region, (offered == region ? seats : 0) + more);
  }

  // Every lingering helper leaves its thread to the pool, which has work
  // queued for it.
  void dismiss() {
    std::lock_guard<std::mutex> lock(mutex);
    ++dismissals;
    generation.fetch_add(1, std::memory_order_release);
  }

  // Ends the offer of `region` (its indices are all taken): unclaimed seats
  // lapse and their helpers stay for the next call.
  void withdraw(const Region* region) {
    std::lock_guard<std::mutex> lock(mutex);
    if (offered.get() == region) {
      offered.reset();
      seats = 0;
    }
  }

  // Runs region after region offered to this thread, then returns.
  void linger() {
    for (std::shared_ptr<Region> region; (region = waitForSeat());) {
      region->help();
    }
  }

private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kLingering = std::chrono::milliseconds(2);
  static constexpr auto kSpinning = std::chrono::microseconds(50);

  void offer(const std::shared_ptr<Region>& region, int count) {
    offered = region;
    seats = count;
    generation.fetch_add(1, std::memory_order_release);
  }

  std::shared_ptr<Region> waitForSeat() {
    uint64_t dismissedBefore;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++lingering;
      dismissedBefore = dismissals;
    }
    const auto start = Clock::now();
    for (uint64_t seen = ~uint64_t(0);;) {
      const uint64_t now = generation.load(std::memory_order_acquire);
      const auto waited = Clock::now() - start;
      const bool last = waited >= kLingering;
      if (now != seen || last) {
        seen = now;
        std::lock_guard<std::mutex> lock(mutex);
        if (offered && seats > 0) {
          --seats;
          --lingering;
          return offered;
        }
        if (last || dismissals != dismissedBefore) {
          --lingering;
          return nullptr;
        }
      }
      // The closest look at first; then one that leaves the core to any
      // other thread that wants it.
      if (waited < kSpinning)
        pause();
      else
        std::this_thread::yield();
    }
  }

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }

  std::mutex mutex;
  std::shared_ptr<Region> offered;
  int seats = 0, lingering = 0;
  uint64_t dismissals = 0;
  std::atomic<uint64_t> generation{0};
};

// Never destroyed: a helper may still linger while the program ends.
LingeringHelpers& lingeringHelpers() {
  static auto* helpers = new LingeringHelpers;
  return *helpers;
}

// Starts `helpers` helpers of `region`. When `waitForThreads`, every one
// is queued for a thread of the pool, the lingering helpers leaving theirs
// to them. Otherwise the lingering helpers take seats first and the others
// start on threads that are free now; the seats left over stay open.
void StartHelpers(const std::shared_ptr<Region>& region, int helpers, QThreadPool* pool, bool waitForThreads) {
  if (waitForThreads) lingeringHelpers().dismiss();
  const int reserved = waitForThreads ? 0 : lingeringHelpers().reserve(region, helpers);
  for (int t = reserved; t < helpers; ++t) {
    // Made before the hand-over, so that ThreadSanitizer sees the helper's
    // copy of the state written before the helper reads it.
    QRunnable* helper = QRunnable::create([region] {
#if defined(QUORIN_THREAD_SANITIZER)
      __tsan_acquire(&gTaskHandOver);
#endif
      region->help();
      lingeringHelpers().linger();
    });
#if defined(QUORIN_THREAD_SANITIZER)
    __tsan_release(&gTaskHandOver);
#endif
    if (waitForThreads) {
      pool->start(helper);
    } else if (!pool->tryStart(helper)) {
      delete helper;
      lingeringHelpers().open(region, helpers - t);
      break;
    }
  }
}

} // namespace parallel_tasks

void RunIndexedTasks(int count, const std::function<void(int)>& body, int threads) {
  using namespace parallel_tasks;
  if (count <= 0) return;
  auto state = std::make_shared<TaskState>();
  state->body = body;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int allowed = std::max(1, pool->maxThreadCount());
  const int helpers = std::min({count, allowed, threads > 0 ? threads : allowed}) - 1;
  state->divide(count, helpers + 1);
  StartHelpers(state, helpers, pool, false);
  TakeIndices(*state);
  lingeringHelpers().withdraw(state.get());
  WaitForTheRest(*state);
  if (state->outOfMemory.load(std::memory_order_relaxed)) throw std::bad_alloc();
}

namespace parallel_tasks {

// Shared by the waiting caller and its workers; a worker holds it until it
// has left.
struct EventTaskState : Region {
  void help() override;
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

void EventTaskState::help() {
  TakeIndicesCatchingAll(*this);
  running.fetch_sub(1);
  WakeEngineWaiters();
  left.fetch_add(1);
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
  // Every worker must run (the caller takes no index), so they queue for
  // the pool's threads.
  StartHelpers(state, workers, QThreadPool::globalInstance(), true);
  WaitProcessingEvents([&state] { return state->running.load() == 0; });
  // A worker's last step is the wake; none may still be in it when the
  // caller goes on (and the program perhaps ends).
  while (state->left.load() < workers) std::this_thread::yield();
  if (state->error) std::rethrow_exception(state->error);
}
