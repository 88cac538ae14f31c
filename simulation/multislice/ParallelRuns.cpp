#include "simulation/multislice/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/MultisliceRun.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

// The indices one worker takes on its run, until none is left or gAbort is
// set. A body that fails marks the whole as not done.
void takeIndices(int worker, std::atomic<int>& next, int count, std::atomic<bool>& allDone, MultisliceRun& run,
                 const std::function<bool(int index, int worker, MultisliceRun& run)>& body) {
  for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
    if (gAbort.load(std::memory_order_relaxed)) {
      allDone = false;
      return;
    }
    if (!body(index, worker, run)) allDone = false;
  }
}

// The loop of one worker on a run of its own. The bodies do not share their
// own work out to the pool (SerialEngineScope).
void runWorker(int worker, std::atomic<int>& next, int count, std::atomic<bool>& allDone,
               const FFTWFloatPlanPair& plans, int nx, int ny,
               const std::function<bool(int index, int worker, MultisliceRun& run)>& body) {
  const SerialEngineScope serial;
  try {
    MultisliceRun run(plans, nx, ny);
    takeIndices(worker, next, count, allDone, run, body);
  } catch (const std::bad_alloc&) {
    allDone = false;
  } catch (const char*) {
    allDone = false;
  }
}

// Runs `workers` loops, the calling thread waiting as
// RunMultislicesOnWorkers says. Without a pool they run on the engine's part
// threads, kept between calls, so that a worker thread and what it caches
// (its FFT plans) are made once, not per run; they are not the global
// pool's: the toolkit paints large areas on the global pool's threads, and
// the interface thread, waiting for one of them, would stop repainting (the
// progress display and its Stop button among it) until some worker finished
// its direction or tilt. Loops no thread can be had for run on the caller.
void mapWorkers(int workers, QThreadPool* pool, const std::function<void(int worker)>& loop) {
  if (pool == nullptr) {
    RunPartsProcessingEvents(workers, loop);
    return;
  }
  std::vector<int> ids(size_t(workers), 0);
  std::iota(ids.begin(), ids.end(), 0);
  std::atomic<int> running{workers};
  QFuture<void> future = QtConcurrent::map(pool, ids, [&](int worker) {
    loop(worker);
    --running;
    WakeEngineWaiters();
  });
  WaitProcessingEvents([&running] { return running.load() == 0; });
  future.waitForFinished();
}

} // namespace

bool RunIndependentMultislices(int count, const FFTWFloatPlanPair& plans, int nx, int ny,
                               const std::function<bool(int index, MultisliceRun& run)>& body, QThreadPool* pool) {
  if (count <= 0) return true;
  QThreadPool* target = pool != nullptr ? pool : QThreadPool::globalInstance();
  // One run (wave and propagator) per worker, reused for every index the
  // worker takes: a run per index would allocate and fault in two fresh
  // arrays per tilt or configuration, work that grows with the threads.
  const int workers = std::clamp(target->maxThreadCount(), 1, count);
  std::vector<int> ids(size_t(workers), 0);
  std::iota(ids.begin(), ids.end(), 0);
  std::atomic<int> next{0};
  std::atomic<bool> allDone{true};
  const auto indexBody = [&body](int index, int, MultisliceRun& run) { return body(index, run); };
  QtConcurrent::blockingMap(target, ids,
                            [&](int worker) { runWorker(worker, next, count, allDone, plans, nx, ny, indexBody); });
  return allDone.load();
}

bool RunMultislicesOnWorkers(int count, int workers, const FFTWFloatPlanPair& plans, int nx, int ny,
                             const std::function<bool(int index, int worker, MultisliceRun& run)>& body,
                             QThreadPool* pool) {
  if (count <= 0) return true;
  workers = std::clamp(workers, 1, count);
  std::atomic<int> next{0};
  std::atomic<bool> allDone{true};
  mapWorkers(workers, pool, [&](int worker) { runWorker(worker, next, count, allDone, plans, nx, ny, body); });
  return allDone.load();
}

bool RunMultislicesOnWorkers(int count, const std::vector<MultisliceRun*>& runs,
                             const std::function<bool(int index, int worker, MultisliceRun& run)>& body,
                             QThreadPool* pool) {
  if (count <= 0) return true;
  if (runs.empty()) return false;
  const int workers = std::clamp(int(runs.size()), 1, count);
  std::atomic<int> next{0};
  std::atomic<bool> allDone{true};
  mapWorkers(workers, pool, [&](int worker) {
    const SerialEngineScope serial;
    try {
      takeIndices(worker, next, count, allDone, *runs[size_t(worker)], body);
    } catch (const std::bad_alloc&) {
      allDone = false;
    }
  });
  return allDone.load();
}

namespace {

// The shared state of an ordered pipeline; ready[e] is guarded by mutex.
struct OrderedPipeline {
  enum Entry : char { kEmpty, kReady, kFailed };
  int count = 0;
  int entries = 1;
  std::mutex mutex;
  std::condition_variable space;  // a job was consumed, or the run ends
  std::vector<Entry> ready;
  int consumed = 0;
  bool cancelled = false;
  std::atomic<int> next{0};
  std::atomic<int> running{0};

  // A worker: the next job until none is left, the run is cancelled or a
  // job fails.
  void work(int worker, const std::function<bool(int, int, int)>& compute) {
    const SerialEngineScope serial;
    for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      const int entry = index % entries;
      {
        std::unique_lock<std::mutex> lock(mutex);
        space.wait(lock, [&] { return cancelled || index < consumed + entries; });
        if (cancelled) break;
      }
      bool ok = false;
      try {
        ok = !gAbort.load(std::memory_order_relaxed) && compute(index, worker, entry);
      } catch (const std::bad_alloc&) {
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ready[size_t(entry)] = ok ? kReady : kFailed;
      }
      WakeEngineWaiters();
      if (!ok) break;
    }
    // The last touch of this state: the caller may free it once running is 0.
    --running;
    WakeEngineWaiters();
  }
};

} // namespace

bool RunOrderedPipeline(int count, int workers, int entries,
                        const std::function<bool(int index, int worker, int entry)>& compute,
                        const std::function<bool(int index, int entry)>& consume) {
  if (count <= 0) return true;
  workers = std::clamp(workers, 1, count);
  entries = std::max(1, entries);
  OrderedPipeline p;
  p.count = count;
  p.entries = entries;
  p.ready.assign(size_t(entries), OrderedPipeline::kEmpty);
  p.running = workers;
  // The workers on the engine's part threads (fewer threads take the
  // workers in turn); without a thread to be had one worker computes here.
  const auto worker = [&p, &compute](int w) { p.work(w, compute); };
  std::optional<PartsOnThreads> onThreads;
  if (workers > 1) {
    onThreads.emplace(workers, worker);
    if (!onThreads->Served()) {
      p.cancelled = true;  // the parts the caller now takes end at once
      onThreads.reset();
      workers = 1;
    }
  }
  if (workers == 1) {
    for (int index = 0; index < count; ++index) {
      ProcessEngineEvents();
      if (gAbort) return false;
      bool ok = false;
      try {
        const SerialEngineScope serial;
        ok = compute(index, 0, index % entries);
      } catch (const std::bad_alloc&) {
      }
      if (!ok || !consume(index, index % entries)) return false;
    }
    return true;
  }


  bool completed = true;
  for (int index = 0; index < count && completed; ++index) {
    const size_t entry = size_t(index % entries);
    OrderedPipeline::Entry state = OrderedPipeline::kEmpty;
    WaitProcessingEvents([&] {
      const std::lock_guard<std::mutex> lock(p.mutex);
      state = p.ready[entry];
      return state != OrderedPipeline::kEmpty || p.running.load() == 0;
    });
    // The entry is this thread's until it is marked empty again.
    completed = state == OrderedPipeline::kReady && !gAbort && consume(index, int(entry));
    {
      const std::lock_guard<std::mutex> lock(p.mutex);
      p.ready[entry] = OrderedPipeline::kEmpty;
      p.consumed = index + 1;
      if (!completed) p.cancelled = true;
    }
    p.space.notify_all();
  }
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    p.cancelled = true;
  }
  p.space.notify_all();
  WaitProcessingEvents([&p] { return p.running.load() == 0; });
  onThreads->Join();
  return completed;
}

void SumPartialResults(const std::vector<std::unique_ptr<TArray>>& partial) {
  if (partial.size() < 2) return;
  float* sum = partial.front()->data;
  const int64_t floats = partial.front()->FloatCount();
  constexpr int64_t kBlock = int64_t(1) << 16;
  std::vector<int64_t> starts;
  for (int64_t start = 0; start < floats; start += kBlock) starts.push_back(start);
  QtConcurrent::blockingMap(QThreadPool::globalInstance(), starts, [&](int64_t start) {
    const int64_t end = std::min(floats, start + kBlock);
    for (size_t w = 1; w < partial.size(); ++w) {
      const float* add = partial[w]->data;
      for (int64_t e = start; e < end; ++e) sum[e] += add[e];
    }
  });
  partial.front()->InvalidateStatistics();
}
