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
