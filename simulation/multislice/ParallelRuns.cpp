#include "simulation/multislice/ParallelRuns.h"

#include <atomic>
#include <new>
#include <numeric>
#include <vector>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "core/numeric/Abort.h"
#include "simulation/multislice/MultisliceRun.h"

bool RunIndependentMultislices(int count, const FFTWFloatPlanPair& plans, int nx, int ny,
                               const std::function<bool(int index, MultisliceRun& run)>& body, QThreadPool* pool) {
  if (count <= 0) return true;
  std::vector<int> indices(size_t(count), 0);
  std::iota(indices.begin(), indices.end(), 0);
  std::atomic<bool> allDone{true};
  QtConcurrent::blockingMap(pool != nullptr ? pool : QThreadPool::globalInstance(), indices, [&](int index) {
    if (gAbort.load(std::memory_order_relaxed)) {
      allDone = false;
      return;
    }
    try {
      MultisliceRun run(plans, nx, ny);
      if (!body(index, run)) allDone = false;
    } catch (const std::bad_alloc&) {
      allDone = false;
    } catch (const char*) {
      allDone = false;
    }
  });
  return allDone.load();
}
