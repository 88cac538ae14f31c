#pragma once
// Independent multislice runs (tilts of a series, frozen-phonon
// configurations, ...) mapped over a thread pool, one MultisliceRun (wave and
// propagator) per worker over the one plan pair: a worker takes the next
// index, calls the body with its run, and goes on until none is left. The
// run then holds what the worker's previous index left, so a body sets the
// propagator and the incident wave itself. Gratings and other inputs the
// bodies read are shared and must not change meanwhile. The caller waits for
// all runs.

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

// The same on `workers` tasks (at least one, at most count), telling the
// body which worker runs it, so body(index, worker, run) may add into state
// that belongs to its worker without a lock. On the interface thread the
// caller waits processing events (the progress display and Stop stay live).
bool RunMultislicesOnWorkers(int count, int workers, const FFTWFloatPlanPair& plans, int nx, int ny,
                             const std::function<bool(int index, int worker, MultisliceRun& run)>& body,
                             QThreadPool* pool = nullptr);
