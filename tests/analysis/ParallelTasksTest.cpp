// The analysis' indexed tasks on the engine's part threads: every index
// once, on no more threads than asked (the caller among them), an index
// that throws reported to the caller, and the tasks of the drift
// correction, whose caller handles events meanwhile, beside them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "analysis/drift/ParallelPasses.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

// The engine's thread count for as long as it lives.
struct EngineThreads {
  explicit EngineThreads(int count)
      : previous(SetEngineHooks(EngineHooks{nullptr, [count] { return count; }, nullptr, nullptr})) {}
  ~EngineThreads() { SetEngineHooks(previous); }
  EngineHooks previous;
};

// The indices one call ran and the threads it ran them on.
struct Call {
  std::vector<std::atomic<int>> runs;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  explicit Call(int count) : runs(static_cast<size_t>(count)) {}
  void ran(int i, std::chrono::microseconds pause) {
    runs[size_t(i)].fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(pause);  // time for every part thread to join
  }
  int wrong() const {
    int n = 0;
    for (const auto& r : runs) n += r.load() != 1;
    return n;
  }
};

}  // namespace

TEST(ParallelTasks, EveryIndexOnceOnAtMostTheThreadsAsked) {
  const EngineThreads four(4);
  const struct {
    int count, most, threads;
  } cases[] = {{0, 4, 0}, {1, 4, 1}, {200, 1, 1}, {200, 2, 2}, {200, 64, 4}, {3, 64, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    SCOPED_TRACE(c.most);
    Call call(c.count);
    RunForEachIndex(c.count, [&](int i) { call.ran(i, std::chrono::microseconds(200)); }, c.most);
    EXPECT_EQ(call.wrong(), 0);
    EXPECT_LE(int(call.threads.size()), c.threads);
    if (c.count > 0 && c.threads == 1) EXPECT_EQ(*call.threads.begin(), std::this_thread::get_id());
  }
}

// What an index throws comes back to the caller once the others have
// ended, with the part threads there and without them; no index runs twice.
TEST(ParallelTasks, AnIndexThatThrowsIsReportedToTheCaller) {
  const EngineThreads four(4);
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    RefusePartThreadsForTesting(refused);
    Call call(50);
    EXPECT_THROW(RunForEachIndex(50,
                                 [&](int i) {
                                   if (i == 7) throw std::bad_alloc();
                                   call.ran(i, std::chrono::microseconds(0));
                                 }),
                 std::bad_alloc);
    int ran = 0;
    for (const auto& r : call.runs) {
      EXPECT_LE(r.load(), 1);
      ran += r.load();
    }
    EXPECT_LE(ran, 49);
    EXPECT_THROW(ForEachTaskProcessingEvents(12, [](int i) { if (i == 3) throw std::runtime_error("task"); }),
                 std::runtime_error);
  }
  RefusePartThreadsForTesting(false);
}

// Calls one right after the other: each still runs every index once on no
// more threads than it asks, the tasks of a caller that handles events run
// off the caller, and a task may run indexed tasks of its own.
TEST(ParallelTasks, CallsInQuickSuccessionKeepEveryIndexAndTheirLimits) {
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int threads = 1 + round % 4;
    const EngineThreads engine(threads);
    Call plain(24), events(12), inner(6);
    const std::chrono::microseconds pause(20);
    RunForEachIndex(24, [&](int i) { plain.ran(i, pause); });
    ForEachTaskProcessingEvents(12, [&](int i) {
      events.ran(i, pause);
      if (i == 5) RunForEachIndex(6, [&](int j) { inner.ran(j, pause); }, 2);
    });
    EXPECT_EQ(plain.wrong(), 0);
    EXPECT_EQ(events.wrong(), 0);
    EXPECT_EQ(inner.wrong(), 0);
    EXPECT_LE(int(plain.threads.size()), threads);
    EXPECT_LE(int(events.threads.size()), threads);
    EXPECT_LE(int(inner.threads.size()), 2);
    if (threads > 1) {
      EXPECT_EQ(events.threads.count(std::this_thread::get_id()), 0u);
    }
  }
}
