#include "core/progress/BackgroundRelease.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The releases run at the lowest priority of the ordinary ones: nobody
// waits for them, and the work that follows a release should not; yet a
// machine kept busy (a simulation on every processor) still lets them
// finish, so that what they free does not stay for the length of that work.
void LowestPriority() {
#if defined(__linux__)
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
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
