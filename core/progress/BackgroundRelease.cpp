#include "core/progress/BackgroundRelease.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The releases run when a processor has nothing else to do: nobody waits
// for them, and the work that follows a release should not.
void LowestPriority() {
#if defined(__linux__)
  sched_param none{};
  none.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
#endif
}

class ReleaseThread {
public:
  ~ReleaseThread() {
    {
      std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mWork.notify_all();
    if (mThread.joinable()) mThread.join();
  }

  void Add(std::function<void()> release) {
    {
      std::lock_guard lock(mMutex);
      mPending.push_back(std::move(release));
      if (!mThread.joinable()) mThread = std::thread([this] {
          LowestPriority();
          Run();
        });
    }
    mWork.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mMutex);
    mIdle.wait(lock, [this] { return mPending.empty() && !mBusy; });
  }

private:
  void Run() {
    std::unique_lock lock(mMutex);
    while (true) {
      mWork.wait(lock, [this] { return mStopping || !mPending.empty(); });
      if (mPending.empty()) return;  // stopping, and nothing left
      std::function<void()> release = std::move(mPending.front());
      mPending.pop_front();
      mBusy = true;
      lock.unlock();
      release();
      release = nullptr;
      lock.lock();
      mBusy = false;
      if (mPending.empty()) mIdle.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWork, mIdle;
  std::deque<std::function<void()>> mPending;
  bool mBusy = false;
  bool mStopping = false;
  std::thread mThread;
};

ReleaseThread& TheReleaseThread() {
  static ReleaseThread thread;
  return thread;
}

}  // namespace

void ReleaseInBackground(std::function<void()> release) {
  if (release) TheReleaseThread().Add(std::move(release));
}

void WaitForBackgroundReleases() { TheReleaseThread().Wait(); }
