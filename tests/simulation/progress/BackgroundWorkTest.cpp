#include <gtest/gtest.h>

#include <QCoreApplication>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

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
#include "core/progress/InOrderThread.h"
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

// The processors this process may run on.
int ProcessorsAllowed() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
#endif
  return int(std::thread::hardware_concurrency());
}

}  // namespace

// What is handed over is freed in the order handed over, off the calling
// thread wherever the process may run on two processors or more (on one it
// is freed at once, where it is handed over), and the wait returns once all
// of it is.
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
    ReleaseInBackground([object = new Released{&freed, &on}] { delete object; });
  }
  ReleaseInBackground(nullptr);  // nothing to free
  WaitForBackgroundReleases();
  EXPECT_EQ(freed.load(), 50);
  EXPECT_EQ(on != std::this_thread::get_id(), ProcessorsAllowed() > 1);
  std::vector<int> expected(50);
  for (int k = 0; k < 50; ++k) expected[size_t(k)] = k;
  EXPECT_EQ(order, expected);
  WaitForBackgroundReleases();  // nothing pending: returns at once
}

// Ending the thread runs what was queued before it, in order, and a task
// given later stays with its giver.
TEST(InOrderThread, EndRunsWhatIsQueuedAndLaterTasksStayWithTheGiver) {
  InOrderThread thread;
  std::vector<int> order;
  std::thread::id on;
  std::atomic<bool> go{false};
  // The first task holds the thread until End has been called.
  std::function<void()> task = [&] {
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    on = std::this_thread::get_id();
    order.push_back(0);
  };
  ASSERT_TRUE(thread.Run(task));
  EXPECT_FALSE(task);  // taken
  for (int k = 1; k < 6; ++k) {
    task = [&order, k] { order.push_back(k); };
    ASSERT_TRUE(thread.Run(task));
  }
  std::thread starter([&go] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    go = true;
  });
  thread.End();
  starter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_NE(on, std::this_thread::get_id());
  task = [&order] { order.push_back(6); };
  EXPECT_FALSE(thread.Run(task));
  ASSERT_TRUE(task);  // still the giver's
  thread.Wait();      // nothing pending: returns at once
  EXPECT_EQ(order.size(), 6u);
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

// The caller's waiting for parts on threads fails (its events run out of
// memory): the failure reaches the caller only once every part has ended,
// since the parts use what the caller frees as the failure unwinds.
TEST(ParallelParts, AFailureWhileWaitingForThePartsComesAfterTheyEnded) {
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 4; };
  hooks.handleEvents = [] { throw std::bad_alloc(); };
  const EngineHooks previous = SetEngineHooks(hooks);
  constexpr int kParts = 4;
  std::atomic<int> ended{0};
  int endedWhenCaught = -1;
  try {
    RunPartsProcessingEvents(kParts, [&](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ++ended;
    });
  } catch (const std::bad_alloc&) {
    endedWhenCaught = ended.load();
  }
  SetEngineHooks(previous);
  EXPECT_EQ(endedWhenCaught, kParts);
}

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
        if (!older.HasThreads()) std::_Exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        AllowPartThreadStartsForTesting(-1);
        PartsOnThreads newer(1, [&](int) { innerDone = true; });
        newer.Join();
        older.Join();
        std::_Exit(innerDone.load() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// A part that waits for a call of its own (a consumer's parts, a pipeline's
// next step) while it is its call's last part, on two engine threads: the
// waiting call gets a thread of its own, not the busy thread taking that
// last part, whose part will not end before the call does; so the calls
// end, under a caller that takes parts too (RunParts, whose other part is
// held until the waiting part has begun, so that a part thread takes it)
// and under one that only waits (PartsOnThreads). In a process of its own,
// so that the part threads start as none; a wait of 20 s ends it as failed.
TEST(ParallelParts, APartWaitingForACallOfItsOwnNeverHoldsThatCallsParts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [](bool callerTakesParts) {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(20));
      std::_Exit(3);  // the calls wait for each other
    }).detach();
    EngineHooks hooks;
    hooks.idealThreadCount = [] { return 2; };
    SetEngineHooks(hooks);
    std::atomic<bool> waitingBegun{false};
    std::atomic<bool> innerDone{false};
    const auto waitForInner = [&] {
      waitingBegun = true;
      RunPartsProcessingEvents(1, [&](int) { innerDone = true; });
    };
    if (callerTakesParts) {
      RunParts(2, [&](int part) {
        if (part == 1) return waitForInner();
        while (!waitingBegun.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    } else {
      RunPartsProcessingEvents(1, [&](int) { waitForInner(); });
    }
    std::_Exit(innerDone.load() ? 0 : 5);
  };
  for (const bool callerTakesParts : {true, false})
    EXPECT_EXIT(run(callerTakesParts), ::testing::ExitedWithCode(0), "")
        << (callerTakesParts ? "RunParts" : "PartsOnThreads");
}

// The releases run at the caller's priority, not below it: a machine busy
// with other programs would otherwise keep what they free held through the
// work that follows.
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

#if defined(__linux__)
namespace {

long ThisThreadsId() { return long(syscall(SYS_gettid)); }

// A joined thread's entry may outlast the join by a moment.
bool ThreadGone(long id) {
  for (int k = 0; k < 100; ++k) {
    if (!std::filesystem::exists("/proc/self/task/" + std::to_string(id))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Makes the engine's threads, ends them and gives work after that; 0 when
// every step went as it should, else the number of the step that did not.
int EndTheEngineThreadsAndWorkOn() {
  const long caller = ThisThreadsId();
  static int argc = 1;
  static char name[] = "test_progress";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  SetEngineHooks(EngineHooks{[] { QCoreApplication::processEvents(); }, [] { return 4; }, nullptr, nullptr});
  // The threads the work ran on, the caller's among them.
  std::mutex mutex;
  std::vector<long> ran;
  const auto note = [&] {
    std::lock_guard lock(mutex);
    ran.push_back(ThisThreadsId());
  };
  RunParts(4, [&](int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    note();
  });
  RunOffInterfaceThread(note);
  for (int k = 0; k < 3; ++k)
    ReleaseInBackground([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      note();
    });
  EndEngineThreads();
  if (ran.size() != 8) return 1;  // the releases were all done
  if (std::count(ran.begin(), ran.end(), caller) == long(ran.size())) return 2;  // no thread was made
  for (const long id : ran)
    if (id != caller && !ThreadGone(id)) return 3;
  ran.clear();
  RunParts(4, [&](int) { note(); });
  ReleaseInBackground(note);
  RunOffInterfaceThread(note);
  if (ran.size() != 6 || std::count(ran.begin(), ran.end(), caller) != 6) return 4;
  return 0;
}

}  // namespace
#endif

// Once the engine's threads are ended, every thread the work ran on is
// gone: the part threads, the long-call thread and the release thread, the
// last after what was handed to it; later work runs where it is given. In a process of its own, as the threads end for
// good.
TEST(EngineThreads, EndingThemLeavesNoneAndLaterWorkRunsOnTheCaller) {
#if defined(__linux__)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(EndTheEngineThreadsAndWorkOn()), ::testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "the process's threads are looked up on Linux";
#endif
}
