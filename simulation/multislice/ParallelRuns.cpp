#include "simulation/multislice/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/MultisliceRun.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

using RunBody = std::function<bool(int index, int worker, MultisliceRun& run)>;

// The loops of `workers` workers, the calling thread waiting as
// RunMultislicesOnWorkers says. A worker takes the next index until none is
// left or gAbort is set, on runOf(worker), asked for at its first index; a
// body that fails, or a run that cannot be had, marks the whole as not
// done. The bodies do not share their own work out (SerialEngineScope).
bool takeIndicesOnWorkers(int count, int workers, const std::function<MultisliceRun&(int worker)>& runOf,
                          const RunBody& body) {
  std::atomic<int> next{0};
  std::atomic<bool> allDone{true};
  RunPartsProcessingEvents(workers, [&](int worker) {
    const SerialEngineScope serial;
    try {
      MultisliceRun* run = nullptr;
      for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
        if (gAbort.load(std::memory_order_relaxed)) {
          allDone = false;
          return;
        }
        if (run == nullptr) run = &runOf(worker);
        if (!body(index, worker, *run)) allDone = false;
      }
    } catch (const std::bad_alloc&) {
      allDone = false;
    } catch (const char*) {
      allDone = false;
    }
  });
  return allDone.load();
}

} // namespace

bool RunMultislicesOnWorkers(int count, int workers, const FFTWFloatPlanPair& plans, int nx, int ny,
                             const RunBody& body) {
  if (count <= 0) return true;
  workers = std::clamp(workers, 1, count);
  // A run per worker, made on the worker's thread (which faults its arrays
  // in) and kept for every index the worker takes.
  std::vector<std::optional<MultisliceRun>> runs(static_cast<size_t>(workers));
  return takeIndicesOnWorkers(
      count, workers, [&](int worker) -> MultisliceRun& { return runs[size_t(worker)].emplace(plans, nx, ny); },
      body);
}

bool RunMultislicesOnWorkers(int count, const std::vector<MultisliceRun*>& runs, const RunBody& body) {
  if (count <= 0) return true;
  if (runs.empty()) return false;
  return takeIndicesOnWorkers(
      count, std::min(int(runs.size()), count), [&runs](int worker) -> MultisliceRun& { return *runs[size_t(worker)]; },
      body);
}

namespace {

// What the workers of an ordered pipeline and its consumer share; ready,
// consumed, cancelled and failure are guarded by mutex.
struct OrderedPipeline {
  enum Entry : char { kEmpty, kReady, kFailed };
  using Compute = std::function<bool(int index, int worker, int entry)>;

  OrderedPipeline(int jobs, int ringEntries, const Compute& job)
      : count(jobs), entries(ringEntries), compute(job), ready(size_t(ringEntries), kEmpty) {}

  const int count;
  const int entries;
  const Compute& compute;
  std::mutex mutex;
  std::condition_variable space;  // a job was consumed, or the run ends
  std::vector<Entry> ready;
  int consumed = 0;
  bool cancelled = false;
  std::exception_ptr failure;  // the first exception of either side
  std::atomic<int> next{0};

  void Keep(std::exception_ptr exception) {
    const std::lock_guard lock(mutex);
    if (!failure) failure = std::move(exception);
  }

  // Job index on the given worker; false when it failed, stopped or threw
  // (the exception, an allocation failure among them, kept for the caller).
  bool ComputeJob(int index, int worker) {
    const SerialEngineScope serial;
    try {
      return !gAbort.load(std::memory_order_relaxed) && compute(index, worker, index % entries);
    } catch (...) {
      Keep(std::current_exception());
      return false;
    }
  }

  // A worker: the next job until none is left, the run is cancelled or a
  // job fails.
  void Work(int worker) {
    for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      {
        std::unique_lock lock(mutex);
        space.wait(lock, [&] { return cancelled || index < consumed + entries; });
        if (cancelled) return;
      }
      const bool ok = ComputeJob(index, worker);
      {
        const std::lock_guard lock(mutex);
        ready[size_t(index % entries)] = ok ? kReady : kFailed;
      }
      WakeEngineWaiters();
      if (!ok) return;
    }
  }

  // Waits for the workers' job index; true when it is ready and no stop
  // came meanwhile. Should the workers all end without it, it failed.
  bool Await(int index, const PartsOnThreads& workers) {
    Entry state = kEmpty;
    WaitProcessingEvents([&] {
      {
        const std::lock_guard lock(mutex);
        state = ready[size_t(index % entries)];
      }
      return state != kEmpty || workers.Ended();
    });
    return state == kReady && !gAbort;
  }

  // After job index was consumed: its entry is free for job index + entries.
  void Release(int index) {
    {
      const std::lock_guard lock(mutex);
      ready[size_t(index % entries)] = kEmpty;
      consumed = index + 1;
    }
    space.notify_all();
  }

  // Every worker ends before its next job.
  void Cancel() {
    {
      const std::lock_guard lock(mutex);
      cancelled = true;
    }
    space.notify_all();
  }
};

} // namespace

bool RunOrderedPipeline(int count, int workers, int entries,
                        const std::function<bool(int index, int worker, int entry)>& compute,
                        const std::function<bool(int index, int entry)>& consume) {
  if (count <= 0) return true;
  workers = std::clamp(workers, 1, count);
  OrderedPipeline p(count, std::max(1, entries), compute);
  // The workers on the engine's part threads (fewer threads take the
  // workers in turn). With one worker, or no thread to be had, this thread
  // computes each job before it consumes it.
  std::optional<PartsOnThreads> onThreads;
  if (workers > 1) {
    onThreads.emplace(workers, [&p](int worker) { p.Work(worker); });
    if (!onThreads->HasThreads()) {
      p.Cancel();  // the workers this thread now takes end at once
      onThreads.reset();
    }
  }
  bool completed = true;
  try {
    for (int index = 0; index < count && completed; ++index) {
      bool ready = false;
      if (onThreads) {
        ready = p.Await(index, *onThreads);
      } else {
        ProcessEngineEvents();
        ready = p.ComputeJob(index, 0);
      }
      // The entry is this thread's until it is released; after a failure
      // no further job starts.
      completed = ready && consume(index, index % p.entries);
      if (completed) p.Release(index);
    }
  } catch (...) {
    p.Keep(std::current_exception());
    completed = false;
  }
  p.Cancel();
  if (onThreads) onThreads->Join();
  if (p.failure) std::rethrow_exception(p.failure);
  return completed;
}

void SumPartialResults(const std::vector<std::unique_ptr<TArray>>& partial) {
  if (partial.size() < 2) return;
  float* sum = partial.front()->data;
  const size_t floats = size_t(partial.front()->FloatCount());
  RunInParts(floats, size_t(1) << 16, [&](size_t first, size_t end) {
    for (size_t w = 1; w < partial.size(); ++w) {
      const float* add = partial[w]->data;
      for (size_t e = first; e < end; ++e) sum[e] += add[e];
    }
  });
  partial.front()->InvalidateStatistics();
}
