#include "core/progress/ThreadSupply.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gSpareLimit{-1};

// The threads of this process as the system counts them, or -1.
int ThreadsOfProcess() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  int threads = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "Threads:", 8) == 0) {
      threads = std::atoi(line + 8);
      break;
    }
  }
  std::fclose(status);
  return threads;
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
  const int before = ThreadsOfProcess();
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::vector<std::thread> parked;
  parked.reserve(size_t(most));
  for (int i = 0; i < most; ++i) {
    try {
      parked.emplace_back([&] {
        std::unique_lock lock(mutex);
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
  // A joined thread still counts against the limit for a moment, until the
  // system has taken it down; a thread made at once could be refused.
  if (before > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (ThreadsOfProcess() > before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return int(parked.size());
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
