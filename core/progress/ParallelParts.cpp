#include "core/progress/ParallelParts.h"

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> gRefuseThreads{false};

// What the parts of one call share. A task of the pool that starts after
// every part was taken finds nothing to do and does not touch the work, so
// the caller may return while such a task is still queued; the task keeps
// this alive through its own reference.
struct PartsInProgress {
  explicit PartsInProgress(int count, const std::function<void(int)>& body) : parts(count), work(&body) {}
  const int parts;
  const std::function<void(int)>* work;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable allEnded;
  int ended = 0;
  std::exception_ptr failure;

  // Takes parts until none is left.
  void Take() {
    for (int part = next.fetch_add(1); part < parts; part = next.fetch_add(1)) {
      if (!failed.load(std::memory_order_relaxed)) {
        try {
          (*work)(part);
        } catch (...) {
          const std::lock_guard lock(mutex);
          if (!failure) failure = std::current_exception();
          failed = true;
        }
      }
      const std::lock_guard lock(mutex);
      if (++ended == parts) allEnded.notify_all();
    }
  }

  void WaitForAll() {
    std::unique_lock lock(mutex);
    allEnded.wait(lock, [this] { return ended == parts; });
  }
};

// Asks the pool for a thread that takes parts; false when none could be had.
bool StartHelper(const std::shared_ptr<PartsInProgress>& progress) {
  if (gRefuseThreads.load(std::memory_order_relaxed)) return false;
  try {
    EngineWorkerPool().start([progress] { progress->Take(); });
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QThreadPool& EngineWorkerPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;  // kept to the end: tasks may still be queued when the statics go
    made->setMaxThreadCount(256);
    return made;
  }();
  return *pool;
}

void RunParts(int parts, const std::function<void(int part)>& work) {
  if (parts <= 0) return;
  if (parts == 1) {
    work(0);
    return;
  }
  auto progress = std::make_shared<PartsInProgress>(parts, work);
  for (int helper = 1; helper < parts; ++helper)
    if (!StartHelper(progress)) break;
  progress->Take();
  progress->WaitForAll();
  if (progress->failure) std::rethrow_exception(progress->failure);
}

void RefusePartThreadsForTesting(bool refuse) { gRefuseThreads = refuse; }
