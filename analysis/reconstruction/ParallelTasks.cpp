#include "analysis/reconstruction/ParallelTasks.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace parallel_tasks {

struct TaskState {
  std::function<void(int)> body;
  int count = 0;
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable allDone;
  int done = 0;
  int helpersEnded = 0;
  bool outOfMemory = false;
};

void TakeIndices(TaskState& state) {
  for (int i; (i = state.next.fetch_add(1, std::memory_order_acq_rel)) < state.count;) {
    bool failed = false;
    try {
      state.body(i);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.outOfMemory = state.outOfMemory || failed;
    if (++state.done == state.count) state.allDone.notify_all();
  }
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
  TaskState* shared = state.get();
  int started = 0;
  for (int t = 0; t < helpers; ++t) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&gTaskHandOver);
#endif
    if (!pool->tryStart([shared] {
#if defined(__SANITIZE_THREAD__)
          __tsan_acquire(&gTaskHandOver);
#endif
          TakeIndices(*shared);
          std::lock_guard<std::mutex> lock(shared->mutex);
          ++shared->helpersEnded;
          shared->allDone.notify_all();
        }))
      break;
    ++started;
  }
  TakeIndices(*state);
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->allDone.wait(lock, [&] { return state->done == count && state->helpersEnded == started; });
  }
  if (state->outOfMemory) throw std::bad_alloc();
}
