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
  QtConcurrent::blockingMap(target, ids, [&](int) {
    try {
      MultisliceRun run(plans, nx, ny);
      for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
        if (gAbort.load(std::memory_order_relaxed)) {
          allDone = false;
          return;
        }
        if (!body(index, run)) allDone = false;
      }
    } catch (const std::bad_alloc&) {
      allDone = false;
    } catch (const char*) {
      allDone = false;
    }
  });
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
  auto work = [&](int worker) {
    try {
      MultisliceRun run(plans, nx, ny);
      for (int index = next++; index < count; index = next++) {
        if (gAbort.load(std::memory_order_relaxed) || !allDone.load(std::memory_order_relaxed)) {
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
  };
  QThreadPool* target = pool != nullptr ? pool : QThreadPool::globalInstance();
  QFuture<void> future = QtConcurrent::map(target, ids, work);
  WaitProcessingEvents([&future] { return future.isFinished(); });
  future.waitForFinished();
  return allDone.load();
}
