#include "core/progress/ThreadSupply.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gSpareLimit{-1};

// True while the system still holds the thread of that id in this process
// (a joined thread counts against the limit until it is taken down).
bool ThreadStillCounted(long id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld", id);
  struct stat info;
  return ::stat(path, &info) == 0;
}

// The pools prepared without a thread.
std::mutex gThreadlessMutex;
std::vector<const QThreadPool*> gThreadless;
std::atomic<int> gThreadlessCount{0};

void SetThreadless(const QThreadPool* pool, bool threadless) {
  const std::lock_guard lock(gThreadlessMutex);
  std::erase(gThreadless, pool);
  if (threadless) gThreadless.push_back(pool);
  gThreadlessCount = int(gThreadless.size());
}

// A runnable given to a threadless pool, run as a pool thread runs it.
void RunHere(QRunnable* runnable) {
  const bool owned = runnable->autoDelete();
  runnable->run();
  if (owned) delete runnable;
}

// The toolkit's own member function of that name and version.
template <class Function>
Function ToolkitFunction(const char* mangledName) {
  void* address = dlvsym(RTLD_NEXT, mangledName, "Qt_6");
  if (!address) address = dlsym(RTLD_NEXT, mangledName);
  return reinterpret_cast<Function>(address);
}

} // namespace

int SpareThreads(int most) {
  const int limit = gSpareLimit.load();
  if (limit >= 0) most = std::min(most, limit);
  if (most <= 0) return 0;
  // One more than asked is tried: given too, no limit is within reach of
  // what the caller makes next, and the ended ones need not be waited for.
  const int trying = limit >= 0 ? most : most + 1;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::vector<std::thread> parked;
  std::vector<long> ids(size_t(trying), 0);
  parked.reserve(size_t(trying));
  for (int i = 0; i < trying; ++i) {
    try {
      parked.emplace_back([&, i] {
        std::unique_lock lock(mutex);
        ids[size_t(i)] = long(::syscall(SYS_gettid));
        released.wait(lock, [&] { return release; });
      });
    } catch (const std::system_error&) {
      break;  // the system gives no more
    }
  }
  {
    const std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  for (std::thread& thread : parked) thread.join();
  // Near the limit: a joined thread still counts against it for a moment,
  // until the system has taken it down, and a thread made at once could be
  // refused.
  if (int(parked.size()) < trying || limit >= 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (size_t i = 0; i < parked.size(); ++i)
      while (ids[i] > 0 && ThreadStillCounted(ids[i]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return std::min(int(parked.size()), most);
}

void LimitSpareThreadsForTesting(int limit) { gSpareLimit = limit; }

int PreparePoolThreads(QThreadPool& pool, int threads) {
  const int spare = SpareThreads(threads);
  pool.setExpiryTimeout(-1);
  if (spare <= 0) {
    pool.setMaxThreadCount(1);
    SetThreadless(&pool, true);
    return 0;
  }
  SetThreadless(&pool, false);
  pool.setMaxThreadCount(spare);
  // Each task holds its thread until all have started, so that every start
  // makes a thread of its own.
  struct Gate {
    QSemaphore started;
    QSemaphore open;
  };
  auto gate = std::make_shared<Gate>();
  for (int i = 0; i < spare; ++i) {
    pool.start([gate] {
      gate->started.release();
      gate->open.acquire();
    });
  }
  int made = spare;
  if (!gate->started.tryAcquire(spare, 10000)) {
    // Another process of the user took a thread meanwhile: the pool keeps
    // the ones it has.
    made = std::max(1, gate->started.available());
    pool.setMaxThreadCount(made);
  }
  gate->open.release(spare);
  return made;
}

bool IsThreadlessPool(const QThreadPool* pool) {
  if (gThreadlessCount.load(std::memory_order_acquire) == 0) return false;
  const std::lock_guard lock(gThreadlessMutex);
  return std::find(gThreadless.begin(), gThreadless.end(), pool) != gThreadless.end();
}

// The pool's ways in, for every caller in the process (the toolkit's
// painting and conversions, the concurrent algorithms, the program): a
// threadless pool runs what it is given at once and refuses tryStart; any
// other pool is the toolkit's own.

void QThreadPool::start(QRunnable* runnable, int priority) {
  if (!runnable) return;
  if (IsThreadlessPool(this)) {
    RunHere(runnable);
    return;
  }
  static const auto toolkit =
      ToolkitFunction<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
  if (toolkit)
    toolkit(this, runnable, priority);
  else
    RunHere(runnable);  // a toolkit without the function: nothing to hand it to
}

void QThreadPool::start(std::function<void()> functionToRun, int priority) {
  if (!functionToRun) return;
  start(QRunnable::create(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(QRunnable* runnable) {
  if (!runnable || IsThreadlessPool(this)) return false;
  static const auto toolkit = ToolkitFunction<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
  return toolkit && toolkit(this, runnable);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun) {
  if (!functionToRun || IsThreadlessPool(this)) return false;
  static const auto toolkit =
      ToolkitFunction<bool (*)(QThreadPool*, std::function<void()>)>("_ZN11QThreadPool8tryStartESt8functionIFvvEE");
  return toolkit && toolkit(this, std::move(functionToRun));
}
