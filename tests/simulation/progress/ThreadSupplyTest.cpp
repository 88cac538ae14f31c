// A pool prepared while threads can be had keeps the threads it made and
// never makes another; one prepared with none runs what it is given on the
// giver's thread, so the concurrent algorithms and a waiter for its tasks
// finish; the threads found at start are as many as the system gives.
#include "core/progress/ThreadSupply.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>
#include <vector>

namespace {

int ThreadsOfThisProcess() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  int threads = -1;
  char line[256];
  while (status && std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoi(line + 8);
  if (status) std::fclose(status);
  return threads;
}

// The concurrent algorithms' waits ask the global pool, which answers
// nothing once an application object has gone: one exists meanwhile.
struct ApplicationObject {
  ApplicationObject() {
    if (!QCoreApplication::instance()) made = std::make_unique<QCoreApplication>(argc, argv);
  }
  int argc = 1;
  char name[16] = "test_progress";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QCoreApplication> made;
};

// The system's answer limited as a thread limit would, for one test.
struct SpareThreadLimit {
  explicit SpareThreadLimit(int limit) { LimitSpareThreadsForTesting(limit); }
  ~SpareThreadLimit() { LimitSpareThreadsForTesting(-1); }
};

TEST(ThreadSupply, SpareThreadsAreAsManyAsGivenAndEndedAgain) {
  const int before = ThreadsOfThisProcess();
  EXPECT_EQ(SpareThreads(6), 6);
  // Ended: the system takes them down within moments.
  for (int wait = 0; wait < 1000 && ThreadsOfThisProcess() != before; ++wait) QThread::msleep(1);
  EXPECT_EQ(ThreadsOfThisProcess(), before);
  EXPECT_EQ(SpareThreads(0), 0);
  const SpareThreadLimit limit(2);
  EXPECT_EQ(SpareThreads(6), 2);
  EXPECT_EQ(SpareThreads(1), 1);
}

TEST(ThreadSupply, APreparedPoolRunsOnTheThreadsItMadeAndMakesNoMore) {
  const ApplicationObject application;
  for (const int given : {1, 2, 3}) {
    QThreadPool pool;
    int made = 0;
    {
      const SpareThreadLimit limit(given);
      made = PreparePoolThreads(pool, 8);
    }
    EXPECT_EQ(made, given);
    EXPECT_EQ(pool.maxThreadCount(), given);
    EXPECT_EQ(pool.expiryTimeout(), -1);
    EXPECT_FALSE(IsThreadlessPool(&pool));
    const int threadsBefore = ThreadsOfThisProcess();
    // Far more tasks than threads, some of them long, through start and
    // through the concurrent algorithms: they queue for the threads made.
    QMutex mutex;
    std::set<QThread*> ranOn;
    QSemaphore done;
    for (int task = 0; task < 64; ++task) {
      pool.start([&, task] {
        if (task % 8 == 0) QThread::msleep(5);
        const QMutexLocker lock(&mutex);
        ranOn.insert(QThread::currentThread());
        done.release();
      });
    }
    ASSERT_TRUE(done.tryAcquire(64, 20000));
    std::vector<int> items(500);
    std::iota(items.begin(), items.end(), 0);
    QtConcurrent::blockingMap(&pool, items, [](int& item) { item *= 2; });
    for (int i = 0; i < 500; ++i) ASSERT_EQ(items[size_t(i)], 2 * i);
    EXPECT_LE(int(ranOn.size()), given);
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore) << "the pool made a thread after it was prepared";
  }
}

TEST(ThreadSupply, APoolWithoutThreadsRunsItsTasksOnTheGiversThread) {
  const ApplicationObject application;
  QThreadPool pool;
  {
    const SpareThreadLimit none(0);
    EXPECT_EQ(PreparePoolThreads(pool, 8), 0);
  }
  EXPECT_TRUE(IsThreadlessPool(&pool));
  const int threadsBefore = ThreadsOfThisProcess();
  // A waiter for its tasks, as the toolkit's painting waits for its segments.
  QSemaphore segments;
  std::vector<QThread*> ranOn;
  for (int segment = 0; segment < 8; ++segment) {
    pool.start([&] {
      ranOn.push_back(QThread::currentThread());
      segments.release();
    });
  }
  EXPECT_TRUE(segments.tryAcquire(8, 0)) << "the tasks had not run when start returned";
  for (QThread* thread : ranOn) EXPECT_EQ(thread, QThread::currentThread());
  EXPECT_FALSE(pool.tryStart([] {}));

  std::vector<int> items(300);
  std::iota(items.begin(), items.end(), 0);
  QtConcurrent::blockingMap(&pool, items, [](int& item) { item += 7; });
  for (int i = 0; i < 300; ++i) ASSERT_EQ(items[size_t(i)], i + 7);
  QFuture<int> sum = QtConcurrent::run(&pool, [] { return 41 + 1; });
  EXPECT_EQ(sum.result(), 42);
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  pool.waitForDone();

  // Prepared again once threads can be had, it is an ordinary pool.
  EXPECT_EQ(PreparePoolThreads(pool, 2), 2);
  EXPECT_FALSE(IsThreadlessPool(&pool));
  std::atomic<QThread*> ranOnPool{nullptr};
  QSemaphore ran;
  pool.start([&] {
    ranOnPool = QThread::currentThread();
    ran.release();
  });
  ASSERT_TRUE(ran.tryAcquire(1, 10000));
  EXPECT_NE(ranOnPool.load(), QThread::currentThread());
}

} // namespace
