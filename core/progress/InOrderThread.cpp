#include "core/progress/InOrderThread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace {

std::atomic<bool> gRefuse{false};

// Every InOrderThread that exists, for EndInOrderThreads. Never destroyed:
// the threads that are statics deregister in static destruction.
struct Registry {
  std::mutex mutex;
  std::vector<InOrderThread*> threads;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

InOrderThread::InOrderThread() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.threads.push_back(this);
}

InOrderThread::~InOrderThread() {
  End();
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  std::erase(registry.threads, this);
}

bool InOrderThread::Run(std::function<void()>& task) {
  if (gRefuse.load()) return false;
  {
    const std::lock_guard lock(mMutex);
    if (mEnded) return false;
    try {
      if (!mThread.joinable()) mThread = std::thread([this] { Serve(); });
      mTasks.push_back(std::move(task));  // on failure the task stays with the giver
    } catch (const std::exception&) {
      return false;  // no thread, or no memory for one more task
    }
  }
  mWork.notify_one();
  return true;
}

void InOrderThread::Wait() {
  std::unique_lock lock(mMutex);
  mIdle.wait(lock, [this] { return mTasks.empty() && !mBusy; });
}

void InOrderThread::End() {
  {
    const std::lock_guard lock(mMutex);
    mEnded = true;
  }
  mWork.notify_one();
  if (mThread.joinable()) mThread.join();
}

void InOrderThread::Serve() {
  std::unique_lock lock(mMutex);
  for (;;) {
    mWork.wait(lock, [this] { return mEnded || !mTasks.empty(); });
    if (mTasks.empty()) return;  // ended, and nothing left
    std::function<void()> task = std::move(mTasks.front());
    mTasks.pop_front();
    mBusy = true;
    lock.unlock();
    task();
    task = nullptr;  // what it holds goes before the waiters hear of its end
    lock.lock();
    mBusy = false;
    if (mTasks.empty()) mIdle.notify_all();
  }
}

void EndInOrderThreads() {
  Registry& registry = TheRegistry();
  std::vector<InOrderThread*> threads;
  {
    const std::lock_guard lock(registry.mutex);
    threads = registry.threads;
  }
  for (InOrderThread* thread : threads) thread->End();
}

void RefuseInOrderThreadsForTesting(bool refuse) { gRefuse = refuse; }
