#include "simulation/multislice/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <vector>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "core/numeric/Abort.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/progress/EngineHooks.h"

namespace {

// The loop of one worker: one run, the next index until none is left or
// gAbort is set. A body that fails marks the whole as not done. The bodies
// do not share their own work out to the pool (SerialEngineScope).
void runWorker(int worker, std::atomic<int>& next, int count, std::atomic<bool>& allDone,
               const FFTWFloatPlanPair& plans, int nx, int ny,
               const std::function<bool(int index, int worker, MultisliceRun& run)>& body) {
  const SerialEngineScope serial;
  try {
    MultisliceRun run(plans, nx, ny);
    for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
      if (gAbort.load(std::memory_order_relaxed)) {
        allDone = false;
        return;
      }
      if (!body(index, worker, run)) allDone = false;
    }
  } catch (const std::bad_alloc&) {
    allDone = false;
  } catch (const char*) {
    allDone = false;
  }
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
  std::vector<int> ids(size_t(workers), 0);
  std::iota(ids.begin(), ids.end(), 0);
  std::atomic<int> next{0};
  std::atomic<bool> allDone{true};
  std::atomic<int> running{workers};
  QThreadPool* target = pool != nullptr ? pool : QThreadPool::globalInstance();
  QFuture<void> future = QtConcurrent::map(target, ids, [&](int worker) {
    runWorker(worker, next, count, allDone, plans, nx, ny, body);
    --running;
    WakeEngineWaiters();
  });
  WaitProcessingEvents([&running] { return running.load() == 0; });
  future.waitForFinished();
  return allDone.load();
}
