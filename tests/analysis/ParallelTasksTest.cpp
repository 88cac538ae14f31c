// Indexed tasks on the global pool: every index once, on no more threads
// than asked (the caller among them), and an index out of memory reported
// after the others have run.

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "analysis/reconstruction/ParallelTasks.h"

TEST(ParallelTasks, EveryIndexOnceOnAtMostTheThreadsAsked) {
  const struct {
    int count, threads, most;
  } cases[] = {{0, 0, 0}, {1, 4, 1}, {200, 1, 1}, {200, 2, 2}, {200, 0, QThreadPool::globalInstance()->maxThreadCount()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    SCOPED_TRACE(c.threads);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(c.count));
    std::mutex mutex;
    std::set<std::thread::id> threads;
    RunIndexedTasks(
        c.count,
        [&](int i) {
          runs[size_t(i)].fetch_add(1);
          {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
          }
          // Long enough for every helper that starts to take indices.
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        },
        c.threads);
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(runs[size_t(i)].load(), 1) << "index " << i;
    EXPECT_LE(int(threads.size()), c.most);
    if (c.count > 0 && c.threads == 1) EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
  }
}

TEST(ParallelTasks, AnIndexOutOfMemoryIsReportedAfterTheOthers) {
  std::atomic<int> ran{0};
  EXPECT_THROW(RunIndexedTasks(50,
                               [&](int i) {
                                 if (i == 7) throw std::bad_alloc();
                                 ran.fetch_add(1);
                               }),
               std::bad_alloc);
  EXPECT_EQ(ran.load(), 49);
}

// Calls one right after the other, where the helpers of one linger for the
// next: each still runs every index once on no more threads than it asks,
// whether its helpers take seats, start afresh or are dismissed for the
// workers of a call that waits handling events, and when a body calls in
// turn.
TEST(ParallelTasks, CallsInQuickSuccessionKeepEveryIndexAndTheirLimits) {
  struct Call {
    std::vector<std::atomic<int>> runs;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    explicit Call(int count) : runs(static_cast<size_t>(count)) {}
    void ran(int i) {
      runs[size_t(i)].fetch_add(1);
      {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));  // time for every helper to join
    }
    int wrong() const {
      int n = 0;
      for (const auto& r : runs) n += r.load() != 1;
      return n;
    }
  };
  const int most = QThreadPool::globalInstance()->maxThreadCount();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int threads = 1 + round % std::min(4, most);
    Call plain(24), events(12), inner(6);
    RunIndexedTasks(24, [&](int i) { plain.ran(i); }, threads);
    RunIndexedTasksProcessingEvents(12, [&](int i) {
      events.ran(i);
      if (i == 5) RunIndexedTasks(6, [&](int j) { inner.ran(j); }, 2);
    }, threads);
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
