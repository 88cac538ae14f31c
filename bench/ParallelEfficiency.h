#pragma once
// Parallel efficiency of a job at 1, 2, 4 and 8 threads, held against what
// this machine gives a bare parallel job in the same run.
//
// The efficiency of t threads is T1 / (t Tt). On a machine shared with other
// work no job reaches the efficiency the machine itself cannot give at that
// moment: four threads may have three cores. So every run of the job at t
// threads follows a run of the machine's own floor at t threads: the same
// FFT work on each of t threads of the same pool, with no shared state. The job must reach
// the required efficiency times the floor's efficiency (at most 1): on an
// idle machine the floor's efficiency is about 1 and the requirement is the
// plain one; a job that serialises or waits shows as such under any load.
//
// Each figure is the fastest of the benchmark's iterations. The counters
// report, at every thread count, the job's seconds and efficiency, the
// floor's efficiency, the cores the job really had (CPU over wall time) and
// its CPU-time efficiency (the extra work the split adds, memory stalls
// included), the share of its threads' time spent waiting for a core and the
// page faults of one run (memory the run allocates and touches afresh).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/progress/EngineHooks.h"

namespace parallel_efficiency {

// The wall time of one call of f.
inline double SecondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds the process's threads have spent runnable but waiting for a core
// (the second field of each thread's /proc schedstat); 0 where the kernel
// does not keep it.
inline double RunQueueWaitSeconds() {
  double total = 0.0;
  QDir tasks("/proc/self/task");
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + "/schedstat"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() >= 2) total += 1e-9 * fields[1].toDouble();
  }
  return total;
}

// Page faults of the whole process so far (minor and major).
inline double ProcessPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_minflt) + double(usage.ru_majflt);
}

// CPU seconds of the whole process (every thread).
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall and processor seconds (every thread of the process) of one piece of
// work, or the least of several with keepLeast.
struct WallAndProcessor {
  double wall = 1e300, processor = 1e300;
  void keepLeast(const WallAndProcessor& other) {
    wall = std::min(wall, other.wall);
    processor = std::min(processor, other.processor);
  }
};

inline WallAndProcessor TimeOf(const std::function<void()>& f) {
  const double cpu = ProcessCpuSeconds();
  const double start = WallSeconds();
  f();
  return {WallSeconds() - start, ProcessCpuSeconds() - cpu};
}

// The machine's floor: each of the threads runs kUnitsPerThread FFT pairs
// of 256 x 256 (with a pass scaling the array, as a multislice step has) on
// an array of its own, with plans made once on this thread: about a quarter
// of a second whatever the number of threads, which also wakes every core
// the job will use. Nothing is shared, so its efficiency T1 / Tt is what the
// machine gives this kind of work on t threads at that moment (the cores the
// threads get and the memory traffic the machine can carry); whatever the
// job loses beyond it (waiting, serial parts, traffic of its own) is the
// job's.
class BareParallelJob {
public:
  static constexpr int kSize = 256;
  static constexpr int kUnitsPerThread = 400;

  BareParallelJob() {
    // Plans of its own: a job may re-prepare the shared context for
    // another size between two floor runs.
    plans = std::make_unique<FFTWFloatPlanPair>(kSize, kSize);
    valid = plans->isValid();
    forward = plans->forward;
    backward = plans->backward;
    for (int t = 0; t < 8; ++t) {
      auto* a = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * kSize * kSize));
      if (!a) valid = false;
      else std::fill(a, a + 2 * kSize * kSize, 1.0f / float(t + 1));
      arrays.push_back(a);
    }
  }
  ~BareParallelJob() {
    for (float* a : arrays) fftwf_free(a);
  }
  BareParallelJob(const BareParallelJob&) = delete;
  BareParallelJob& operator=(const BareParallelJob&) = delete;

  bool isValid() const { return valid; }

  // Wall seconds of one run on `threads` threads of the pool.
  double run(QThreadPool* pool, int threads) {
    std::vector<int> ids(static_cast<size_t>(threads));
    std::iota(ids.begin(), ids.end(), 0);
    const double start = WallSeconds();
    QtConcurrent::blockingMap(pool, ids, [&](int id) {
      auto* a = reinterpret_cast<fftwf_complex*>(arrays[size_t(id)]);
      const float scale = 1.0f / float(kSize * kSize);
      for (int u = 0; u < kUnitsPerThread; ++u) {
        fftwf_execute_dft(forward, a, a);
        fftwf_execute_dft(backward, a, a);
        for (int i = 0; i < kSize * kSize; ++i) a[i][0] *= scale, a[i][1] *= scale;
      }
    });
    return WallSeconds() - start;
  }

private:
  bool valid = false;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  fftwf_plan forward = nullptr, backward = nullptr;
  std::vector<float*> arrays;
};

// For its lifetime the engine runs on the calling thread alone: the global
// pool limited to one worker and the engine's thread count to one. A job
// held against a floor that runs on one thread is timed so, in wall and in
// processor time alike; its parallel run is held separately through
// MeasureParallelEfficiency.
class OneThread {
public:
  OneThread() : pool(QThreadPool::globalInstance()), saved(pool->maxThreadCount()) {
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    EngineHooks hooks;
    hooks.idealThreadCount = [] { return 1; };
    previous = SetEngineHooks(hooks);
  }
  ~OneThread() {
    SetEngineHooks(previous);
    pool->setMaxThreadCount(saved);
  }
  OneThread(const OneThread&) = delete;
  OneThread& operator=(const OneThread&) = delete;

private:
  QThreadPool* pool;
  int saved;
  EngineHooks previous;
};

inline void Fail(benchmark::State& state, const std::string& text) {
  static std::string message;
  message = text;
  state.SkipWithError(message.c_str());
}

// Holds a job against its floor: at most `bound` times the floor's time.
// Other work on a busy machine takes cores from one of the two more than
// from the other, which only wall time shows, so the check fails only when
// the ratio in processor time passes the bound too. The counters "ratio"
// and "ratio_processor" give both; the message names the job and its floor
// ("one iteration", "its bare transforms").
inline bool HoldRatio(benchmark::State& state, const WallAndProcessor& job, const WallAndProcessor& floor,
                      double bound, const std::string& what, const std::string& floorName) {

  const double ratio = job.wall / floor.wall, processor = job.processor / floor.processor;
  state.counters["ratio"] = ratio;
  state.counters["ratio_processor"] = processor;
  if (ratio <= bound || processor <= bound) return true;
  Fail(state, what + " takes " + std::to_string(ratio) + " times " + floorName + " (" + std::to_string(processor) +
                  " in processor time; at most " + std::to_string(bound) + "; " + std::to_string(job.wall) +
                  " s against " + std::to_string(floor.wall) + " s)");
  return false;
}

// Runs job() (true when it succeeded) at 1, 2, 4 and 8 threads of the global
// pool, with the engine's thread count set to the same number, each after a
// run of the machine's floor at that count; fails the benchmark when the
// job's efficiency at 4 threads is below `required` times the floor's.
//
// `serial`, when given, is the part of the job that runs on the calling
// thread by design at any thread count (for a job whose transforms are
// single plans run by the caller: its bare transforms). It runs on one
// thread beside the machine's floor at every count, and S, the least of its
// times, is taken off: the requirement is on the rest, the part the job
// spreads over the pool, (T1 - S) / (t (Tt - S)), reported as
// "parallel_part_efficiency_at_t". No job brings its serial part below S,
// so the plain efficiency of such a job stays far below 1 on an idle
// machine too.
template <class Job>
void MeasureParallelEfficiency(benchmark::State& state, Job job, double required = 0.8,
                               const std::function<void()>& serial = {}) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int saved = pool->maxThreadCount();
  constexpr int kCounts = 4;
  const int threads[kCounts] = {1, 2, 4, 8};
  double best[kCounts], cpu[kCounts], floor[kCounts], waited[kCounts], faults[kCounts];
  std::fill(best, best + kCounts, 1e300);
  std::fill(cpu, cpu + kCounts, 1e300);
  std::fill(floor, floor + kCounts, 1e300);
  double serialSeconds = serial ? 1e300 : 0.0;
  BareParallelJob bare;
  if (!bare.isValid()) return Fail(state, "no FFTW plans for the machine's floor");
  bool ok = true;
  for (auto _ : state) {
    for (int i = 0; i < kCounts; ++i) {
      const int count = threads[i];
      pool->setMaxThreadCount(count);
      // No helper of the job's last call may still hold a thread of the pool.
      pool->waitForDone();
      floor[i] = std::min(floor[i], bare.run(pool, count));
      if (serial) serialSeconds = std::min(serialSeconds, SecondsOf(serial));
      EngineHooks hooks;
      hooks.idealThreadCount = [count] { return count; };
      const EngineHooks previous = SetEngineHooks(hooks);
      const double cpuBefore = ProcessCpuSeconds();
      const double waitBefore = RunQueueWaitSeconds();
      const double faultsBefore = ProcessPageFaults();
      const double start = WallSeconds();
      ok = job() && ok;
      const double wall = WallSeconds() - start;
      if (wall < best[i]) {
        best[i] = wall;
        cpu[i] = ProcessCpuSeconds() - cpuBefore;
        waited[i] = RunQueueWaitSeconds() - waitBefore;
        faults[i] = ProcessPageFaults() - faultsBefore;
      }
      SetEngineHooks(previous);
    }
    state.SetIterationTime(best[0]);
  }
  pool->setMaxThreadCount(saved);
  if (!ok) return Fail(state, "a run failed");

  std::string figures;
  for (int i = 0; i < kCounts; ++i) {
    const std::string at = "_at_" + std::to_string(threads[i]);
    const double efficiency = best[0] / (threads[i] * best[i]);
    const double machine = std::min(1.0, floor[0] / floor[i]);
    state.counters["s" + at] = best[i];
    state.counters["efficiency" + at] = efficiency;
    state.counters["machine_efficiency" + at] = machine;
    state.counters["machine_s" + at] = floor[i];
    state.counters["cores_used" + at] = cpu[i] / best[i];
    state.counters["cpu_efficiency" + at] = cpu[0] / cpu[i];
    state.counters["waiting_for_cores" + at] = waited[i] / (threads[i] * best[i]);
    state.counters["page_faults" + at] = faults[i];
    figures += " " + std::to_string(threads[i]) + ": " + std::to_string(best[i]) + " s (efficiency " +
               std::to_string(efficiency) + ", machine " + std::to_string(machine) + ", " +
               std::to_string(cpu[i] / best[i]) + " cores, " +
               std::to_string(100.0 * waited[i] / (threads[i] * best[i])) + " % waiting for a core)";
  }
  // The efficiency of the part beyond the serial seconds (the whole job
  // when there are none); a run at t threads no longer than the serial part
  // counts as perfect.
  const auto partEfficiency = [&](int i) {
    const double rest = best[i] - serialSeconds;
    return rest <= 0.0 ? 1.0 : (best[0] - serialSeconds) / (threads[i] * rest);
  };
  if (serialSeconds > 0.0) {
    state.counters["serial_s"] = serialSeconds;
    for (int i = 0; i < kCounts; ++i)
      state.counters["parallel_part_efficiency_at_" + std::to_string(threads[i])] = partEfficiency(i);
  }
  const double at4 = partEfficiency(2);
  const double machineAt4 = std::min(1.0, floor[0] / floor[2]);
  const std::string what = serialSeconds > 0.0 ? "parallel efficiency at 4 threads of the part beyond the serial " +
                                                     std::to_string(serialSeconds) + " s is "
                                               : "parallel efficiency at 4 threads is ";
  if (at4 < required * machineAt4)
    Fail(state, what + std::to_string(at4) + " where the machine gives " + std::to_string(machineAt4) +
                    " (required: " + std::to_string(required) + " of it);" + figures);
}

}  // namespace parallel_efficiency
