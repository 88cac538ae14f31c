#include "core/numeric/FFTWPlanContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/numeric/Messages.h"

namespace {

// Measured plans run a 512 x 512 or 1024 x 1024 complex transform about ten
// times faster than estimated ones; measuring costs 0.2 to 2 s once per size
// and process, since the wisdom it gathers is shared by every thread.
std::atomic<unsigned> gPlannerFlags{FFTW_MEASURE};
// The planner's time limit. FFTW gives the best plan found when it runs out
// of time, and records it in the wisdom, so the limit must let the sizes we
// measure finish: a 2048 x 2048 complex pair takes 2 to 2.6 s to measure on
// one core, and the plan found within 2 s ran its transform about five times
// slower (227 against 45 ms), for every later process that read the wisdom.
// Ten seconds lets that size finish on a busy machine and still bounds the
// first use of a larger one; a plan made under a shorter limit is measured
// again under this one (the wisdom keeps how impatient its planner was).
constexpr double kPlannerTimeLimitSeconds = 10.0;
thread_local int64_t tPlansMade = 0;
thread_local int tLastPlanThreads = 1;
thread_local bool tPlanRefusedForMemory = false;
thread_local int tFewTransformsScopes = 0;
// Looking a plan up in the wisdom or estimating one holds the planner lock
// far shorter than measuring one; only a lock held this long may have grown
// the wisdom, so only then is it compared with the saved wisdom.
constexpr double kShortestMeasuringSeconds = 0.002;
thread_local bool tSavingWisdom = false;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Cheap plans are told apart from measured ones by a flag FFTW never sees.
constexpr unsigned kCheapPlanMark = 1u << 31;

// The flags a context records for a plan made for `use` now.
unsigned planKey(FFTWPlanUse use) {
  return use == FFTWPlanUse::Few ? (FFTW_ESTIMATE | kCheapPlanMark) : FFTWPlannerFlags();
}

// A context's plan of the right size serves when it was made for the same
// use, or measured (with today's flags) where a cheap one is asked for.
bool planServes(unsigned made, FFTWPlanUse use) {
  return made == planKey(use) || (use == FFTWPlanUse::Few && made == FFTWPlannerFlags());
}

template <typename Real>
using Fftw = FFTWCalls<Real>;

// A plan for `use` on `threads` threads (the planner lock held), null when
// FFTW's working memory cannot be had; the plans made after it are for one
// thread again unless they ask otherwise.
template <typename Real, typename Make>
auto makePlan(FFTWPlanUse use, int threads, Make make) {
  Fftw<Real>::planWithThreads(threads);
  auto plan = MakeFFTWPlan(use, 0, make);
  Fftw<Real>::planWithThreads(1);
  return plan;
}

// FFTW's dimension list, slowest first: {nz, ny, nx}, {ny, nx} or {nx}.
int dimensions(int rank, uint64_t nx, uint64_t ny, uint64_t nz, int* n) {
  if (rank >= 2) {
    n[0] = int(nz); n[1] = int(ny); n[2] = int(nx);
    return 3;
  }
  if (rank == 1) {
    n[0] = int(ny); n[1] = int(nx);
    return 2;
  }
  n[0] = int(nx);
  return 1;
}

template <typename Real, typename Plan>
void destroyPlans(Plan& forward, Plan& backward) {
  const FFTWPlannerLock lock;
  if (forward) Fftw<Real>::destroy(forward);
  if (backward) Fftw<Real>::destroy(backward);
  forward = backward = nullptr;
}

} // namespace

namespace {
void importSavedWisdomBeforeAnyPlan();

std::atomic<FFTWParallelLoop> gParallelLoop{nullptr};

// One parallel loop of FFTW's: job i works on jobData + i * jobSize.
struct FFTWJobs {
  void* (*work)(char*);
  char* jobData;
  size_t jobSize;
};

void runFFTWJob(int i, void* data) {
  const FFTWJobs& jobs = *static_cast<const FFTWJobs*>(data);
  jobs.work(jobs.jobData + size_t(i) * jobs.jobSize);
}

void runParallelLoop(void* (*work)(char*), char* jobData, size_t jobSize, int jobs, void*) {
  FFTWJobs loop{work, jobData, jobSize};
  if (const FFTWParallelLoop installed = gParallelLoop.load())
    installed(jobs, &runFFTWJob, &loop);
  else
    for (int i = 0; i < jobs; ++i) runFFTWJob(i, &loop);
}
}  // namespace

void SetFFTWParallelLoop(FFTWParallelLoop loop) { gParallelLoop.store(loop); }

std::mutex& FFTWPlannerMutex() {
  // Never destroyed: threads may end after exit starts. Measuring an awkward
  // size (2047 x 2048, say) can take seconds, so the planner is given a limit.
  // No plan can be made before this returns, so the saved wisdom is read here
  // without the lock. FFTW's threads are started first, as FFTW asks: the
  // wisdom it accepts depends on them. Their loops run through
  // runParallelLoop, so FFTW's own pool is never started.
  static std::mutex* mutex = [] {
    fftw_init_threads();
    fftwf_init_threads();
    fftw_threads_set_callback(&runParallelLoop, nullptr);
    fftwf_threads_set_callback(&runParallelLoop, nullptr);
    fftw_set_timelimit(kPlannerTimeLimitSeconds);
    fftwf_set_timelimit(kPlannerTimeLimitSeconds);
    importSavedWisdomBeforeAnyPlan();
    return new std::mutex;
  }();
  return *mutex;
}

FFTWFewTransformsScope::FFTWFewTransformsScope() { ++tFewTransformsScopes; }
FFTWFewTransformsScope::~FFTWFewTransformsScope() { --tFewTransformsScopes; }
FFTWPlanUse FFTWPlanUseOnThisThread() {
  return tFewTransformsScopes > 0 ? FFTWPlanUse::Few : FFTWPlanUse::Repeated;
}

namespace {
std::atomic<int> gPlannersWaiting{0};

std::mutex& countedPlannerMutex() {
  gPlannersWaiting.fetch_add(1, std::memory_order_acq_rel);
  return FFTWPlannerMutex();
}
}  // namespace

FFTWPlannerLock::FFTWPlannerLock() : lock(countedPlannerMutex()), lockedAt(steadySeconds()) {
  gPlannersWaiting.fetch_sub(1, std::memory_order_acq_rel);
}

FFTWPlannerLock::~FFTWPlannerLock() {
  const bool mayHaveMeasured =
      (FFTWPlannerFlags() & FFTW_ESTIMATE) == 0 && steadySeconds() - lockedAt >= kShortestMeasuringSeconds;
  lock.unlock();
  if (mayHaveMeasured && !tSavingWisdom) SaveFFTWWisdom();
}

void LetWaitingPlannersGoFirst() {
  while (gPlannersWaiting.load(std::memory_order_acquire) > 0) std::this_thread::yield();
}

double FFTWPlannerTimeLimitSeconds() { return kPlannerTimeLimitSeconds; }

unsigned FFTWPlannerFlags() { return gPlannerFlags.load(std::memory_order_relaxed); }
void SetFFTWPlannerFlags(unsigned flags) { gPlannerFlags.store(flags, std::memory_order_relaxed); }
int64_t FFTWPlansMadeOnThisThread() { return tPlansMade; }
int FFTWPlanThreadsOnThisThread() { return tLastPlanThreads; }
bool FFTWPlanRefusedForMemoryOnThisThread() { return tPlanRefusedForMemory; }

bool FFTWWorkingMemoryAvailable() {
  void* room = std::malloc(kFFTWWorkingMemoryBytes);
  std::free(room);
  tPlanRefusedForMemory = room == nullptr;
  return room != nullptr;
}

namespace {
std::atomic<int (*)()> gThreadCountRule{nullptr};
}  // namespace

void SetFFTWThreadCountRule(int (*rule)()) { gThreadCountRule.store(rule); }

int FFTWPlanThreads(uint64_t count) {
  int (*rule)() = gThreadCountRule.load();
  return count >= kThreadedTransformValues && rule ? std::max(1, rule()) : 1;
}

// ---- wisdom kept between runs ---------------------------------------------

namespace {

constexpr qint64 kLargestWisdomFile = 16 * 1024 * 1024;
constexpr int kWisdomLockWaitMilliseconds = 5000;

QString wisdomPath(const QString& folder, const char* precision) {
  return QDir(folder).filePath(QStringLiteral("fftw-wisdom-") + QLatin1String(precision));
}

// Both precisions' wisdom as it was read or last saved in the shared folder
// (under the planner mutex; never destroyed, as the mutex).
std::string& savedWisdom() {
  static std::string* text = new std::string;
  return *text;
}

// Both precisions' wisdom now (the planner mutex held, or no plan made yet).
std::string currentWisdom() {
  std::string both;
  for (char* text : {fftwf_export_wisdom_to_string(), fftw_export_wisdom_to_string()}) {
    if (text) both += text;
    std::free(text);
  }
  return both;
}

// Reads one wisdom file into FFTW's wisdom (the planner mutex held, or no
// plan made yet). A file too large or that FFTW does not accept whole
// changes nothing (FFTW keeps its wisdom when an import fails part-way) and,
// when `report`, is named in the log.
bool importWisdomFile(const QString& path, int (*importer)(const char*), bool report) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = file.size() <= kLargestWisdomFile ? file.readAll() : QByteArray();
  // QByteArray keeps a terminating NUL; a NUL inside would cut the text short.
  if (text.isEmpty() || text.contains('\0') || importer(text.constData()) == 0) {
    if (report) ReportOnItsOwnLine(QStringLiteral("The FFT wisdom file %1 is damaged and was ignored\n").arg(path));
    return false;
  }
  return true;
}

bool importWisdomFiles(const QString& folder, bool report = true) {
  const bool single = importWisdomFile(wisdomPath(folder, "single"), fftwf_import_wisdom_from_string, report);
  const bool twice = importWisdomFile(wisdomPath(folder, "double"), fftw_import_wisdom_from_string, report);
  return single || twice;
}

void importSavedWisdomBeforeAnyPlan() {
  importWisdomFiles(SavedFFTWWisdomFolder());
  savedWisdom() = currentWisdom();
}

bool writeWisdomFile(const QString& path, char* text) {
  if (text == nullptr) return false;
  QSaveFile file(path);
  const bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == qint64(std::strlen(text)) && file.commit();
  std::free(text);
  return ok;
}

// Merges the folder's files into the wisdom and writes the whole back, under
// a lock file that keeps other processes from writing in between.
bool exportWisdom(const QString& folder, bool shared) {
  static std::mutex saving;  // one thread of this process at a time
  const std::lock_guard<std::mutex> inProcess(saving);
  if (!QDir().mkpath(folder)) return false;
  QLockFile betweenProcesses(QDir(folder).filePath(QStringLiteral("fftw-wisdom.lock")));
  if (!betweenProcesses.tryLock(kWisdomLockWaitMilliseconds)) return false;
  char* single = nullptr;
  char* twice = nullptr;
  {
    const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
    importWisdomFiles(folder, false);  // a file refused here is written over at once
    single = fftwf_export_wisdom_to_string();
    twice = fftw_export_wisdom_to_string();
    if (shared) savedWisdom() = std::string(single ? single : "") + (twice ? twice : "");
  }
  const bool singleWritten = writeWisdomFile(wisdomPath(folder, "single"), single);
  const bool twiceWritten = writeWisdomFile(wisdomPath(folder, "double"), twice);
  return singleWritten && twiceWritten;
}

} // namespace

bool ImportFFTWWisdom(const QString& folder) {
  const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
  return importWisdomFiles(folder);
}

bool ExportFFTWWisdom(const QString& folder) {
  const QString shared = SavedFFTWWisdomFolder();
  return exportWisdom(folder, QDir(folder).absolutePath() == QDir(shared).absolutePath());
}

QString SavedFFTWWisdomFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/veltroimaging/Quorin");
}

void ImportSavedFFTWWisdom() { FFTWPlannerMutex(); }

bool SaveFFTWWisdom() {
  if (tSavingWisdom) return true;
  tSavingWisdom = true;
  bool grew = false;
  {
    const std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
    grew = currentWisdom() != savedWisdom();
  }
  const bool ok = !grew || ExportFFTWWisdom(SavedFFTWWisdomFolder());
  tSavingWisdom = false;
  return ok;
}

// ---- complex in-place contexts -------------------------------------------

template <typename Real>
FFTWPlanContext<Real>::~FFTWPlanContext() { release(); }

template <typename Real>
void FFTWPlanContext<Real>::release() {
  destroyPlans<Real>(forward, backward);
  Fftw<Real>::release(buffer);
  buffer = nullptr;
  nx = ny = nz = 0;
}

template <typename Real>
bool FFTWPlanContext<Real>::prepare(uint64_t sx, uint64_t sy, uint64_t sz, int rank) {
  const FFTWPlanUse use = FFTWPlanUseOnThisThread();
  const int planThreads = FFTWPlanThreads(sx * sy * sz);
  tLastPlanThreads = planThreads;
  if (sx == nx && sy == ny && sz == nz && planServes(flags, use) && threads == planThreads && forward && backward)
    return true;
  release();
  buffer = Fftw<Real>::alloc(2 * sx * sy * sz);
  tPlanRefusedForMemory = buffer == nullptr;
  if (buffer == nullptr) return false;
  flags = planKey(use);
  threads = planThreads;
  int n[3];
  const int dims = dimensions(rank, sx, sy, sz, n);
  {
    const FFTWPlannerLock lock;
    forward = makePlan<Real>(use, threads, [&](unsigned f) { return Fftw<Real>::dft(dims, n, buffer, FFTW_FORWARD, f); });
    if (forward)
      backward = makePlan<Real>(use, threads, [&](unsigned f) { return Fftw<Real>::dft(dims, n, buffer, FFTW_BACKWARD, f); });
  }
  ++tPlansMade;
  nx = sx; ny = sy; nz = sz;
  if (!forward || !backward) {
    release();
    return false;
  }
  return true;
}

template <typename Real>
bool FFTWPlanContext<Real>::execute(Real* p, int sign) {
  Plan plan = sign == FFTW_FORWARD ? forward : backward;
  if (plan == nullptr) return false;
  if (Fftw<Real>::alignment(p) == Fftw<Real>::alignment(buffer)) {
    Fftw<Real>::executeDft(plan, p);
    return true;
  }
  // A buffer of another alignment than the plan's: transform a copy.
  const size_t bytes = 2 * nx * ny * nz * sizeof(Real);
  std::memcpy(buffer, p, bytes);
  Fftw<Real>::executeDft(plan, buffer);
  std::memcpy(p, buffer, bytes);
  return true;
}

// ---- real out-of-place contexts -------------------------------------------

template <typename Real>
FFTWRealPlanContext<Real>::~FFTWRealPlanContext() { release(); }

template <typename Real>
void FFTWRealPlanContext<Real>::release() {
  destroyPlans<Real>(forward, backward);
  Fftw<Real>::release(realBuffer);
  Fftw<Real>::release(complexBuffer);
  realBuffer = complexBuffer = nullptr;
  nx = ny = nz = 0;
  rank = -1;
}

template <typename Real>
bool FFTWRealPlanContext<Real>::prepare(uint64_t sx, uint64_t sy, uint64_t sz, int r) {
  const FFTWPlanUse use = FFTWPlanUseOnThisThread();
  const int planThreads = FFTWPlanThreads(sx * sy * sz);
  tLastPlanThreads = planThreads;
  if (sx == nx && sy == ny && sz == nz && r == rank && planServes(flags, use) && threads == planThreads && forward &&
      backward)
    return true;
  release();
  nx = sx; ny = sy; nz = sz; rank = r;
  realBuffer = Fftw<Real>::alloc(realCount());
  complexBuffer = Fftw<Real>::alloc(2 * complexCount());
  tPlanRefusedForMemory = realBuffer == nullptr || complexBuffer == nullptr;
  if (realBuffer == nullptr || complexBuffer == nullptr) {
    release();
    return false;
  }
  flags = planKey(use);
  threads = planThreads;
  int n[3];
  const int dims = dimensions(r, sx, sy, sz, n);
  {
    const FFTWPlannerLock lock;
    forward = makePlan<Real>(use, threads, [&](unsigned f) { return Fftw<Real>::r2c(dims, n, realBuffer, complexBuffer, f); });
    if (forward)
      backward = makePlan<Real>(use, threads, [&](unsigned f) { return Fftw<Real>::c2r(dims, n, complexBuffer, realBuffer, f); });
  }
  ++tPlansMade;
  if (!forward || !backward) {
    release();
    return false;
  }
  return true;
}

template <typename Real>
Real* FFTWRealPlanContext<Real>::forwardTransform(const Real* p) {
  if (!forward) return nullptr;
  std::memcpy(realBuffer, p, realCount() * sizeof(Real));
  Fftw<Real>::execute(forward);
  Real* out = new Real[2 * complexCount()];
  std::memcpy(out, complexBuffer, 2 * complexCount() * sizeof(Real));
  return out;
}

template <typename Real>
Real* FFTWRealPlanContext<Real>::backwardTransform(const Real* p) {
  if (!backward) return nullptr;
  std::memcpy(complexBuffer, p, 2 * complexCount() * sizeof(Real));
  Fftw<Real>::execute(backward);  // destroys the complex buffer, not the caller's data
  Real* out = new Real[realCount()];
  std::memcpy(out, realBuffer, realCount() * sizeof(Real));
  return out;
}

template class FFTWPlanContext<float>;
template class FFTWPlanContext<double>;
template class FFTWRealPlanContext<float>;
template class FFTWRealPlanContext<double>;

FFTWPlanContext<double>& fftwDoubleCtx() {
  thread_local FFTWPlanContext<double> context;
  return context;
}
FFTWPlanContext<float>& fftwFloatCtx() {
  thread_local FFTWPlanContext<float> context;
  return context;
}
FFTWRealPlanContext<double>& fftwRealDoubleCtx() {
  thread_local FFTWRealPlanContext<double> context;
  return context;
}
FFTWRealPlanContext<float>& fftwRealFloatCtx() {
  thread_local FFTWRealPlanContext<float> context;
  return context;
}

// ---- shared plan pairs ----------------------------------------------------

FFTWFloatPlanPair::FFTWFloatPlanPair(int w, int h, FFTWPlanUse use) {
  float* scratch = Fftw<float>::alloc(2 * uint64_t(w) * uint64_t(h));
  if (scratch == nullptr) return;
  int n[2];
  const int dims = dimensions(h == 1 ? 0 : 1, uint64_t(w), uint64_t(h), 1, n);
  {
    const FFTWPlannerLock lock;
    forward = makePlan<float>(use, 1, [&](unsigned f) { return Fftw<float>::dft(dims, n, scratch, FFTW_FORWARD, f); });
    if (forward)
      backward = makePlan<float>(use, 1, [&](unsigned f) { return Fftw<float>::dft(dims, n, scratch, FFTW_BACKWARD, f); });
  }
  Fftw<float>::release(scratch);
}

FFTWFloatPlanPair::~FFTWFloatPlanPair() { destroyPlans<float>(forward, backward); }
