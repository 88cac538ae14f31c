// Independent runs on workers give the same waves whatever the number of
// workers, and a stop skips the runs not yet started; the ordered pipeline
// consumes in order within its ring and hands an exception to its caller.
#include "simulation/multislice/ParallelRuns.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/Propagator.h"

namespace {

constexpr int kN = 64;
constexpr int kRuns = 9;

// A tilt series: run i tilts by (0.3·i, -0.2·i) through two shared gratings.
std::vector<std::vector<float>> tiltSeries(int workers, bool* ok) {
  FFTWFloatPlanPair plans(kN, kN);
  std::vector<TArray> cell;
  for (int s = 0; s < 2; ++s) {
    TArray slice(kN, kN, ComplexArraySpace);
    for (int e = 0; e < kN * kN; ++e) slice.data[2 * e] = float(5.0 * std::sin(0.37 * e + s) + 3.0 * s);
    ApplyPhaseGrating(slice, InteractionConstant(300.0), 1.5, nullptr);
    cell.push_back(std::move(slice));
  }
  const std::vector<const TArray*> gratings{&cell[0], &cell[1]};
  std::vector<std::vector<float>> waves(kRuns);
  *ok = RunMultislicesOnWorkers(kRuns, workers, plans, kN, kN, [&](int i, int, MultisliceRun& run) {
    PropagatorSettings settings;
    settings.grid = {kN, kN, 1.0 / 15.0, 1.0 / 15.0, 0.0};
    settings.wavelength = ElectronWavelength(300.0);
    settings.sliceThickness = 1.5;
    settings.gMax = 2.0;
    settings.tiltX = 0.3 * i;
    settings.tiltY = -0.2 * i;
    FillPropagator(run.Propagator(), settings, true);
    run.SetPlaneWave();
    if (!run.Run(gratings, 20)) return false;
    waves[i].assign(run.Wave().data, run.Wave().data + 2 * kN * kN);
    return true;
  });
  return waves;
}

TEST(ParallelRuns, WavesDoNotDependOnTheThreadCount) {
  gAbort = false;
  bool ok1 = false, ok4 = false;
  const auto serial = tiltSeries(1, &ok1);
  const auto parallel = tiltSeries(4, &ok4);
  ASSERT_TRUE(ok1);
  ASSERT_TRUE(ok4);
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_EQ(serial[i].size(), size_t(2 * kN * kN));
    EXPECT_EQ(serial[i], parallel[i]) << "run " << i;
  }
  EXPECT_NE(serial[0], serial[1]);  // the tilts differ
}

TEST(ParallelRuns, AStopSkipsTheRunsNotStartedAndAFailedRunFailsTheMap) {
  gAbort = false;
  FFTWFloatPlanPair plans(16, 16);
  std::atomic<int> started{0};
  EXPECT_FALSE(RunMultislicesOnWorkers(6, 1, plans, 16, 16, [&](int, int, MultisliceRun&) {
    if (++started == 2) gAbort = true;
    return true;
  }));
  EXPECT_EQ(started.load(), 2);
  gAbort = false;
  EXPECT_FALSE(RunMultislicesOnWorkers(3, 1, plans, 16, 16, [](int i, int, MultisliceRun&) { return i != 1; }));
  EXPECT_TRUE(RunMultislicesOnWorkers(3, 3, plans, 16, 16, [](int, int, MultisliceRun&) { return true; }));
}

// While every worker of a run is busy in its body, the interface thread
// can still paint: the toolkit splits a large fill over the global pool and
// waits for it, so workers that took up that pool would freeze every window
// (the progress display and its Stop button among them) until one of them
// ended its body. The bodies here work until a stop, or for a bounded count
// of steps; the interface (the engine's event hook) paints once all of them
// are inside and then stops the run. The last one in wakes the waiting
// interface thread: nothing else would before the wait's guard interval, in
// which a fast machine may end the bodies' steps.
TEST(ParallelRuns, TheInterfacePaintsWhileEveryWorkerIsBusy) {
  gAbort = false;
  const int workers = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
  FFTWFloatPlanPair plans(16, 16);
  std::atomic<int> inside{0}, finished{0};
  int finishedWhenPainted = -1;
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    if (finishedWhenPainted >= 0 || inside.load() < workers) return;
    QImage canvas(2048, 2048, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&canvas);
      painter.fillRect(canvas.rect(), QColor(0, 0, 255, 128));
    }
    finishedWhenPainted = finished.load();
    gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  const bool done = RunMultislicesOnWorkers(workers, workers, plans, 16, 16, [&](int, int, MultisliceRun&) {
    if (++inside == workers) WakeEngineWaiters();
    for (int step = 0; step < 2000000 && !gAbort.load(); ++step) std::this_thread::yield();
    ++finished;
    return !gAbort.load();
  });
  SetEngineHooks(previous);
  gAbort = false;
  EXPECT_FALSE(done);
  EXPECT_EQ(finishedWhenPainted, 0) << "the paint waited for " << finishedWhenPainted << " of the " << workers
                                    << " workers to end";
}

} // namespace

// The ordered pipeline hands the results to the calling thread in index
// order, never lets a worker run more than the ring's length ahead of the
// last result consumed (here consuming is slow, so the workers would run
// ahead), and after a failed job starts no further one.
TEST(OrderedPipeline, ConsumesInOrderWithinTheRingAndStopsAfterAFailure) {
  constexpr int kJobs = 40, kWorkers = 3, kEntries = 5;
  std::vector<int> ring(kEntries, -1), consumed;
  std::atomic<int> consumedCount{0}, furthestAhead{0}, started{0};
  const auto compute = [&](int index, int, int entry) {
    ++started;
    const int ahead = index - consumedCount.load();
    for (int seen = furthestAhead.load(); ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead);) {
    }
    ring[size_t(entry)] = index;
    return index != 25;
  };
  const auto consume = [&](int index, int entry) {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    consumed.push_back(ring[size_t(entry)]);
    consumedCount = index + 1;
    return true;
  };
  EXPECT_FALSE(RunOrderedPipeline(kJobs, kWorkers, kEntries, compute, consume));
  ASSERT_EQ(consumed.size(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(consumed[size_t(i)], i);
  EXPECT_LT(furthestAhead.load(), kEntries);
  // Once 25 failed nothing beyond the ring of the last consumed job starts.
  EXPECT_LE(started.load(), 25 + kEntries);

  // Done whole, and on one worker in turn on this thread.
  for (const int workers : {1, 4}) {
    consumed.clear();
    consumedCount = 0;
    EXPECT_TRUE(RunOrderedPipeline(
        kJobs, workers, kEntries, [&](int index, int, int entry) { ring[size_t(entry)] = index; return true; }, consume));
    ASSERT_EQ(consumed.size(), size_t(kJobs));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(consumed[size_t(i)], i);
  }
}

namespace {

// Ends the test program when a call it watches has not returned within the
// deadline, so that a call that waits for ever fails the suite instead of
// holding it.
class HangWatch {
public:
  HangWatch(std::string what, std::chrono::seconds deadline)
      : mThread([this, what = std::move(what), deadline] {
          std::unique_lock lock(mMutex);
          if (!mEnded.wait_for(lock, deadline, [this] { return mReturned; })) {
            std::fprintf(stderr, "%s has not returned after %lld s\n", what.c_str(),
                         static_cast<long long>(deadline.count()));
            std::_Exit(EXIT_FAILURE);
          }
        }) {}
  ~HangWatch() {
    {
      const std::lock_guard lock(mMutex);
      mReturned = true;
    }
    mEnded.notify_all();
    mThread.join();
  }

private:
  std::mutex mMutex;
  std::condition_variable mEnded;
  bool mReturned = false;
  std::thread mThread;
};

} // namespace

// An exception from a job's computation or from its consumer ends the
// workers and reaches the caller once they have ended, whatever the number
// of workers; the jobs before it are consumed in order, and no worker runs
// beyond the ring. An allocation failure reaches the caller as itself, so
// that it can be reported as one.
TEST(OrderedPipeline, AnExceptionOnEitherSideEndsTheWorkersAndReachesTheCaller) {
  constexpr int kJobs = 16, kEntries = 2;
  struct Case {
    bool inCompute;  // else in consume
    int at;
    bool badAlloc;   // else std::runtime_error
    int consumed;
  };
  const Case cases[] = {
      {true, 3, false, 3},
      {true, 3, true, 3},
      {false, 1, false, 1},
      {false, 1, true, 1},
  };
  for (const int workers : {1, 2, 4})
    for (const Case& c : cases) {
      const std::string what = std::string(c.inCompute ? "compute" : "consume") + " throwing " +
                               (c.badAlloc ? "std::bad_alloc" : "std::runtime_error") + " on " +
                               std::to_string(workers) + " workers";
      SCOPED_TRACE(what);
      const auto throwAt = [&c](int index) {
        if (index != c.at) return;
        if (c.badAlloc) throw std::bad_alloc();
        throw std::runtime_error("job failed");
      };
      std::vector<int> ring(kEntries, -1), consumed;
      std::atomic<int> furthest{-1};
      const auto compute = [&](int index, int, int entry) {
        for (int seen = furthest.load(); index > seen && !furthest.compare_exchange_weak(seen, index);) {
        }
        if (c.inCompute) throwAt(index);
        ring[size_t(entry)] = index;
        return true;
      };
      const auto consume = [&](int index, int entry) {
        if (!c.inCompute) throwAt(index);
        consumed.push_back(ring[size_t(entry)]);
        return true;
      };
      bool threwRuntime = false, threwBadAlloc = false;
      {
        const HangWatch watch("the ordered pipeline with " + what, std::chrono::seconds(60));
        try {
          RunOrderedPipeline(kJobs, workers, kEntries, compute, consume);
        } catch (const std::runtime_error&) {
          threwRuntime = true;
        } catch (const std::bad_alloc&) {
          threwBadAlloc = true;
        }
      }
      EXPECT_EQ(threwRuntime, !c.badAlloc);
      EXPECT_EQ(threwBadAlloc, c.badAlloc);
      std::vector<int> expected(size_t(c.consumed));
      std::iota(expected.begin(), expected.end(), 0);
      EXPECT_EQ(consumed, expected);
      EXPECT_LT(furthest.load(), c.consumed + kEntries);
    }
}

// Without an engine thread to be had the workers of a run and of an
// ordered pipeline run on the calling thread, one after the other, and
// every run and job is done (and consumed in order).
TEST(ParallelRuns, WithTheEngineThreadsRefusedTheCallerRunsTheWorkers) {
  gAbort = false;
  FFTWFloatPlanPair plans(16, 16);
  for (const bool refused : {false, true}) {
    RefusePartThreadsForTesting(refused);
    constexpr int kCount = 24, kWorkers = 4;
    std::vector<std::atomic<int>> visits(kCount);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    EXPECT_TRUE(RunMultislicesOnWorkers(kCount, kWorkers, plans, 16, 16, [&](int index, int, MultisliceRun&) {
      ++visits[size_t(index)];
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      return true;
    }));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(visits[size_t(i)].load(), 1) << i;
    if (refused) EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});

    std::vector<int> ring(3, -1), consumed;
    threads.clear();
    EXPECT_TRUE(RunOrderedPipeline(
        kCount, kWorkers, int(ring.size()),
        [&](int index, int, int entry) {
          ring[size_t(entry)] = index;
          const std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
          return true;
        },
        [&](int, int entry) {
          consumed.push_back(ring[size_t(entry)]);
          return true;
        }));
    ASSERT_EQ(consumed.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(consumed[size_t(i)], i);
    if (refused) EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
  }
  RefusePartThreadsForTesting(false);
}
