#pragma once
// Per-thread FFTW plan caches. Each thread has one context per precision for
// in-place complex transforms and one for real transforms; a context keeps the
// plan pair of the last size it was asked for, made over its own buffer, and
// executes it on the caller's buffer through FFTW's new-array interface.
// Making and destroying plans is serialised by one process-wide lock;
// executing them takes none.

#include <fftw3.h>

#include "core/numeric/FFTWCalls.h"

#include <cstdint>
#include <mutex>

#include <QString>

std::mutex& FFTWPlannerMutex();

// The planner lock, counted while it is waited for: a thread making many
// plans in a row lets the threads that wait for one go first. A lock held
// long enough to have measured a plan saves the wisdom when it grew (see
// SaveFFTWWisdom) once it is let go.
class FFTWPlannerLock {
public:
  FFTWPlannerLock();
  ~FFTWPlannerLock();
  FFTWPlannerLock(const FFTWPlannerLock&) = delete;
  FFTWPlannerLock& operator=(const FFTWPlannerLock&) = delete;

private:
  std::unique_lock<std::mutex> lock;
  double lockedAt = 0.0;
};
// Returns once no thread waits in an FFTWPlannerLock (call it without the lock).
void LetWaitingPlannersGoFirst();

// Planner flags used for plans made from now on (FFTW_MEASURE by default;
// wisdom is shared between threads, so a size is measured once per process).
unsigned FFTWPlannerFlags();
void SetFFTWPlannerFlags(unsigned flags);
// The time limit the planner is given (fftw_set_timelimit), in seconds.
double FFTWPlannerTimeLimitSeconds();

// What a transform is planned for. Measuring a plan costs far more than
// running it a few times, so a transform a calculation runs once or a few
// times (a probe, a detector kernel, the slabs of a potential) is planned
// cheaply: from the wisdom already gathered when it has the size, otherwise
// estimated. A transform run thousands of times is planned with the planner
// flags (measured), once.
enum class FFTWPlanUse { Repeated, Few };

// While one lives, the calling thread's contexts plan for FFTWPlanUse::Few
// (a context that already holds a measured plan of the size keeps it).
class FFTWFewTransformsScope {
public:
  FFTWFewTransformsScope();
  ~FFTWFewTransformsScope();
  FFTWFewTransformsScope(const FFTWFewTransformsScope&) = delete;
  FFTWFewTransformsScope& operator=(const FFTWFewTransformsScope&) = delete;
};
FFTWPlanUse FFTWPlanUseOnThisThread();

// FFTW aborts the program when an allocation of its own fails, while
// planning (some 0.1 MB for a 4096 x 4096 transform) as in a run (its
// buffers, half a megabyte each): every plan is made, and every block
// transform run, only while FFTWWorkingMemoryBytes more can be had, so that
// near a memory limit the transform is refused instead. False records the
// refusal for FFTWPlanRefusedForMemoryOnThisThread, true clears it.
constexpr size_t kFFTWWorkingMemoryBytes = size_t(4) << 20;
bool FFTWWorkingMemoryAvailable();

// make(flags) (the planner lock held) for `use`: for a few transforms the
// plan the gathered wisdom already holds, else an estimated one; otherwise
// a plan with the planner flags. `extra` (FFTW_UNALIGNED, say) goes with
// either. Null, refused for memory, when FFTW's working memory cannot be had.
template <typename Make>
auto MakeFFTWPlan(FFTWPlanUse use, unsigned extra, Make make) {
  if (!FFTWWorkingMemoryAvailable()) return decltype(make(0u))(nullptr);
  if (use == FFTWPlanUse::Repeated) return make(FFTWPlannerFlags() | extra);
  if (auto plan = make(FFTWPlannerFlags() | FFTW_WISDOM_ONLY | extra)) return plan;
  return make(FFTW_ESTIMATE | extra);
}

// Measured plans are kept between runs as FFTW wisdom, one file per
// precision in the folder given ("fftw-wisdom-single", "fftw-wisdom-double").
// Import returns false when no file could be read; a damaged file is
// ignored, with a line in the log, and leaves the wisdom as it was. Export
// first merges what the files hold now (another process may have saved plans
// since), under a lock file that processes share, and writes each file
// whole or not at all (written aside, then renamed over the old one).
bool ImportFFTWWisdom(const QString& folder);
bool ExportFFTWWisdom(const QString& folder);

// Every process, the program's windows as well as tests, scripts and
// benches, shares one wisdom folder (the user's cache folder of the program).
// It is read once per process, before the first plan is made; wisdom that
// grew by measured plans is saved there when the planner lock is let go.
QString SavedFFTWWisdomFolder();
// Reads the saved wisdom now if no plan was made yet (it is read only once).
void ImportSavedFFTWWisdom();
// Saves the wisdom in the shared folder when it grew since it was read or
// last saved; true when nothing needed saving or it was saved.
bool SaveFFTWWisdom();

// Number of plan pairs made by the calling thread's contexts (for tests).
int64_t FFTWPlansMadeOnThisThread();

// Threads a context's plan of count complex or real values runs on: from
// kThreadedTransformValues values on (a 4096 x 4096 transform takes some
// 0.15 s on one core) what the thread-count rule answers on the calling
// thread, 1 below and without a rule. The engine's parts install theirs:
// the engine's thread count (1 in a serial scope) outside a part, 1 inside
// one, where the part's siblings hold the other threads.
constexpr uint64_t kThreadedTransformValues = 4096ull * 4096ull;
int FFTWPlanThreads(uint64_t count);
void SetFFTWThreadCountRule(int (*rule)());
// FFTW's parallel loops: a plan made for several threads hands its jobs to
// the loop installed here, which calls job(i, data) for each i of
// 0 … jobs - 1 and returns when all have ended. FFTW never starts threads
// of its own; without a loop the jobs run in turn on the calling thread.
// The engine's parts install theirs beside the thread-count rule.
using FFTWParallelLoop = void (*)(int jobs, void (*job)(int i, void* data), void* data);
void SetFFTWParallelLoop(FFTWParallelLoop loop);
// Threads the calling thread's last plan pair ran on (for tests).
int FFTWPlanThreadsOnThisThread();
// Whether the calling thread's last plan (a context's, or a block
// transform's) was refused for want of memory: its buffer, or the working
// memory FFTW needs besides.
bool FFTWPlanRefusedForMemoryOnThisThread();


template <typename Real>
class FFTWPlanContext {
public:
  using Plan = typename FFTWCalls<Real>::Plan;
  FFTWPlanContext() = default;
  ~FFTWPlanContext();
  FFTWPlanContext(const FFTWPlanContext&) = delete;
  FFTWPlanContext& operator=(const FFTWPlanContext&) = delete;

  // Makes the plans fit nx x ny x nz (and the current planner flags); rank 0
  // is a 1-D transform of nx, rank 1 a 2-D transform of ny rows by nx columns.
  // False when FFTW failed.
  bool prepare(uint64_t nx, uint64_t ny, uint64_t nz, int rank);
  // In-place transform of interleaved complex data of the prepared size.
  bool execute(Real* p, int sign);

  Plan forwardPlan() const { return forward; }
  Plan backwardPlan() const { return backward; }

private:
  void release();

  Real* buffer = nullptr;
  Plan forward = nullptr;
  Plan backward = nullptr;
  uint64_t nx = 0, ny = 0, nz = 0;
  unsigned flags = 0;
  int threads = 1;
};

// Out-of-place real-to-complex (forward) and complex-to-real (backward) plans
// between a real buffer of nx*ny*nz values and a complex one of (nx/2+1)*ny*nz.
template <typename Real>
class FFTWRealPlanContext {
public:
  using Plan = typename FFTWCalls<Real>::Plan;
  FFTWRealPlanContext() = default;
  ~FFTWRealPlanContext();
  FFTWRealPlanContext(const FFTWRealPlanContext&) = delete;
  FFTWRealPlanContext& operator=(const FFTWRealPlanContext&) = delete;

  // rank 2: 3-D plan; rank 1: ny rows of nx; rank 0: 1-D of nx.
  bool prepare(uint64_t nx, uint64_t ny, uint64_t nz, int rank);
  // Forward: real values in, a new[] buffer of interleaved complex values out.
  Real* forwardTransform(const Real* p);
  // Backward: complex values in (left untouched), a new[] buffer of reals out.
  Real* backwardTransform(const Real* p);

private:
  void release();
  uint64_t realCount() const { return nx * ny * nz; }
  uint64_t complexCount() const { return (nx / 2 + 1) * ny * nz; }

  Real* realBuffer = nullptr;
  Real* complexBuffer = nullptr;
  Plan forward = nullptr;
  Plan backward = nullptr;
  uint64_t nx = 0, ny = 0, nz = 0;
  int rank = -1;
  unsigned flags = 0;
  int threads = 1;
};

FFTWPlanContext<double>& fftwDoubleCtx();
FFTWPlanContext<float>& fftwFloatCtx();
FFTWRealPlanContext<double>& fftwRealDoubleCtx();
FFTWRealPlanContext<float>& fftwRealFloatCtx();

// A pair of in-place single-precision plans for w x h complex data that a
// calculation makes once and shares between its worker threads (each runs
// it on its own thread).
class FFTWFloatPlanPair {
public:
  FFTWFloatPlanPair(int w, int h, FFTWPlanUse use = FFTWPlanUse::Repeated);
  ~FFTWFloatPlanPair();
  FFTWFloatPlanPair(const FFTWFloatPlanPair&) = delete;
  FFTWFloatPlanPair& operator=(const FFTWFloatPlanPair&) = delete;
  bool isValid() const { return forward != nullptr && backward != nullptr; }

  fftwf_plan forward = nullptr;
  fftwf_plan backward = nullptr;
};
