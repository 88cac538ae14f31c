#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/progress/BackgroundRelease.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

// Counts its own destruction and the thread it happened on.
struct Released {
  std::atomic<int>* freed;
  std::thread::id* on;
  ~Released() {
    *on = std::this_thread::get_id();
    ++*freed;
  }
};

}  // namespace

// What is handed over is freed off the calling thread, in the order handed
// over, and the wait returns once all of it is.
TEST(BackgroundRelease, FreesInOrderOffTheCallingThreadAndTheWaitSeesAllFreed) {
  std::atomic<int> freed{0};
  std::thread::id on;
  std::mutex mutex;
  std::vector<int> order;
  for (int k = 0; k < 50; ++k) {
    ReleaseInBackground([&, k] {
      std::this_thread::sleep_for(std::chrono::microseconds(k % 3 == 0 ? 200 : 0));
      std::lock_guard lock(mutex);
      order.push_back(k);
    });
    DeleteInBackground(std::unique_ptr<Released>(new Released{&freed, &on}));
  }
  DeleteInBackground(std::unique_ptr<Released>());  // nothing to free
  WaitForBackgroundReleases();
  EXPECT_EQ(freed.load(), 50);
  EXPECT_NE(on, std::this_thread::get_id());
  std::vector<int> expected(50);
  for (int k = 0; k < 50; ++k) expected[size_t(k)] = k;
  EXPECT_EQ(order, expected);
  WaitForBackgroundReleases();  // nothing pending: returns at once
}

// Every item is worked on once, in consecutive parts of at least the size
// asked for; a short range, or a serial scope, keeps to the calling thread.
TEST(ParallelParts, EachItemOnceInConsecutiveParts) {
  struct Case {
    size_t n, minPerPart;
    bool serial;
  };
  const Case cases[] = {{0, 16, false}, {5, 16, false}, {31, 16, false}, {1000, 16, false},
                        {100000, 4096, false}, {100000, 4096, true}};
  for (const Case& c : cases) {
    std::unique_ptr<SerialEngineScope> serial(c.serial ? new SerialEngineScope : nullptr);
    std::vector<std::atomic<int>> visits(c.n);
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> parts;
    std::vector<std::thread::id> threads;
    RunInParts(c.n, c.minPerPart, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) ++visits[i];
      std::lock_guard lock(mutex);
      parts.emplace_back(first, end);
      threads.push_back(std::this_thread::get_id());
    });
    for (size_t i = 0; i < c.n; ++i) ASSERT_EQ(visits[i].load(), 1) << c.n << " item " << i;
    const size_t most = c.serial ? 1 : std::max<size_t>(1, c.n / c.minPerPart);
    EXPECT_LE(parts.size(), most) << c.n;
    for (const auto& [first, end] : parts)
      if (parts.size() > 1) EXPECT_GE(end - first, c.minPerPart) << c.n;
    if (parts.size() <= 1)
      for (const std::thread::id& id : threads) EXPECT_EQ(id, std::this_thread::get_id()) << c.n;
    if (c.n == 0) EXPECT_TRUE(parts.empty());
  }
}

namespace {

// Four threads for the engine whatever the machine has, so that the parts
// are several on a single processor too.
struct FourEngineThreads {
  FourEngineThreads() : previous(SetEngineHooks(EngineHooks{nullptr, [] { return 4; }, nullptr, nullptr})) {}
  ~FourEngineThreads() { SetEngineHooks(previous); }
  EngineHooks previous;
};

}  // namespace

// The parts are several wherever the engine has threads; with no thread to
// be had the calling thread does every one of them, and what a part throws
// (a failed allocation) comes back to the caller, with or without threads.
TEST(ParallelParts, WithoutThreadsTheCallerDoesEveryPartAndAThrowReachesTheCaller) {
  const FourEngineThreads four;
  for (const bool refused : {false, true}) {
    RefusePartThreadsForTesting(refused);
    constexpr size_t kItems = 40000;
    std::vector<std::atomic<int>> visits(kItems);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    RunInParts(kItems, 1000, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) ++visits[i];
      std::lock_guard lock(mutex);
      threads.push_back(std::this_thread::get_id());
    });
    for (size_t i = 0; i < kItems; ++i) ASSERT_EQ(visits[i].load(), 1) << i;
    EXPECT_EQ(threads.size(), 4u);
    if (refused)
      for (const std::thread::id& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

    std::atomic<int> ran{0};
    EXPECT_THROW(RunParts(16,
                          [&](int part) {
                            ++ran;
                            if (part == 5) throw std::bad_alloc();
                          }),
                 std::bad_alloc)
        << refused;
    EXPECT_GE(ran.load(), 1);
    EXPECT_LE(ran.load(), 16);
    // The pool is usable again at once.
    std::atomic<int> after{0};
    RunParts(6, [&](int) { ++after; });
    EXPECT_EQ(after.load(), 6);
  }
  RefusePartThreadsForTesting(false);
}

// The releases run at the caller's priority, not below it: a machine busy
// with other programs would otherwise keep what they free held through the
// work that follows.
// Parts offered while older parts still wait for a thread: a call made by
// the caller of the older parts (a pipeline's consume starting one of its
// own), which they wait for, gets the thread made for it, instead of that
// thread taking an older part that waits for the new call to end. In a
// process of its own, so that the part threads start as none.
TEST(ParallelParts, ANewCallGetsTheThreadMadeForItBeforeOlderPartsThatWaitForIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(20));
          std::_Exit(3);  // the calls wait for each other
        }).detach();
        std::atomic<bool> innerDone{false};
        const auto waitForInner = [&](int) {
          while (!innerDone.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // One thread to be had for the two older parts: one of them waits in
        // the queue.
        AllowPartThreadStartsForTesting(1);
        PartsOnThreads older(2, waitForInner);
        if (!older.Served()) std::_Exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        AllowPartThreadStartsForTesting(-1);
        PartsOnThreads newer(1, [&](int) { innerDone = true; });
        newer.Join();
        older.Join();
        std::_Exit(innerDone.load() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BackgroundRelease, RunsAtTheCallersPriority) {
#if defined(__linux__)
  errno = 0;
  const int callers = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  ASSERT_EQ(errno, 0);
  std::atomic<int> releases{-100};
  ReleaseInBackground([&] { releases = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); });
  WaitForBackgroundReleases();
  EXPECT_EQ(releases.load(), callers);
#else
  GTEST_SKIP() << "thread priorities are read on Linux";
#endif
}
