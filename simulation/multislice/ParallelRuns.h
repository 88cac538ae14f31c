#pragma once
// Independent multislice runs (tilts of a series, frozen-phonon
// configurations, beam directions, ...) on workers, one MultisliceRun (wave
// and propagator) per worker over the one plan pair: a worker takes the next
// index, calls the body with its run, and goes on until none is left. The
// run then holds what the worker's previous index left, so a body sets the
// propagator and the incident wave itself. Gratings and other inputs the
// bodies read are shared and must not change meanwhile.
//
// The workers run on the engine's part threads (core/progress/ParallelParts.h),
// kept between calls so that a worker's thread and what it caches (its FFT
// plans) are made once. They are not Qt's global pool: the toolkit paints
// large areas on that pool's threads, and the interface thread,
// waiting for one of them, would stop repainting (the progress display and
// its Stop button among it) until some worker finished its run. On the
// interface thread the caller waits processing events. Workers no thread can
// be had for run on the calling thread, in turn.

#include <functional>
#include <memory>
#include <vector>

class FFTWFloatPlanPair;
class MultisliceRun;
class TArray;

// body(index, worker, run) does run number index on `workers` workers (at
// least one, at most count), telling the body which worker runs it, so that
// it may add into state that belongs to its worker without a lock; it
// returns false when it failed or stopped. Runs not yet started are skipped
// once gAbort is set. True when every body returned true and no run was
// skipped; false also when a worker's run could not be allocated or a body
// threw std::bad_alloc or a text (const char*). The call waits for every
// worker.
bool RunMultislicesOnWorkers(int count, int workers, const FFTWFloatPlanPair& plans, int nx, int ny,
                             const std::function<bool(int index, int worker, MultisliceRun& run)>& body);

// The same over runs the caller keeps between calls, one per worker (as many
// workers as runs, at most count): a scan mapped in many short batches then
// allocates nothing per batch, and each run keeps its propagator from one
// batch to the next.
bool RunMultislicesOnWorkers(int count, const std::vector<MultisliceRun*>& runs,
                             const std::function<bool(int index, int worker, MultisliceRun& run)>& body);

// Jobs 0 … count-1 computed on `workers` workers (at least one, at most
// count) and consumed on the calling thread in index order, each as soon as
// it and those before it are done, while the workers go on with the next
// jobs. Job j leaves its result in entry j % entries of a ring the caller
// owns (entries at least 1); a worker does not start job j before job
// j - entries is consumed, so the ring bounds the memory the results take.
// compute(index, worker, entry) may use state that belongs to its worker
// without a lock; it runs under SerialEngineScope. consume(index, entry) has
// the entry to itself and may run parts of its own. Either returning
// false (a failure or a stop) starts no further job; the call then returns
// false once the running jobs have ended. An exception of either side (a
// std::bad_alloc among them, so that the caller can report an allocation
// failure as one) ends the workers too, and the first is thrown again here
// once they have ended.
// One worker, or workers no thread can be had for, compute and consume each
// job in turn on the calling thread.
bool RunOrderedPipeline(int count, int workers, int entries,
                        const std::function<bool(int index, int worker, int entry)>& compute,
                        const std::function<bool(int index, int entry)>& consume);

// Adds the partial results 1 … n-1 of the workers (arrays of one size and
// kind) into partial 0, element by element in worker order, blocks of
// elements in parts on the part threads.
void SumPartialResults(const std::vector<std::unique_ptr<TArray>>& partial);
