#pragma once
// Independent multislice runs (tilts of a series, frozen-phonon
// configurations, ...) mapped over a thread pool, one run per task: each task
// makes its own MultisliceRun (wave and propagator) over the one plan pair
// and calls the body with it; gratings and other inputs the bodies read are
// shared and must not change meanwhile. The caller waits for all runs.

#include <functional>

class FFTWFloatPlanPair;
class MultisliceRun;
class QThreadPool;

// body(index, run) does run number index and returns false when it failed
// or stopped. Runs not yet started are skipped once gAbort is set. The pool
// is the global one when null. True when every body returned true and no run
// was skipped; false also when a run's arrays could not be allocated.
bool RunIndependentMultislices(int count, const FFTWFloatPlanPair& plans, int nx, int ny,
                               const std::function<bool(int index, MultisliceRun& run)>& body,
                               QThreadPool* pool = nullptr);
