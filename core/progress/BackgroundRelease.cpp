#include "core/progress/BackgroundRelease.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Nobody waits for a release, so nobody could be told that it failed: one
// that throws (no memory left to write a cache) has given up what it could.
std::atomic<int64_t> theReleaseNanoseconds{0};

void RunRelease(const std::function<void()>& release) {
  const auto start = std::chrono::steady_clock::now();
  try {
    release();
  } catch (...) {
  }
  theReleaseNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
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

  // False when the release thread could not be started: the caller then
  // does the release itself.
  bool Add(std::function<void()>& release) {
    {
      std::lock_guard lock(mMutex);
      if (!mThread.joinable()) {
        try {
          // At the caller's ordinary priority: at the lowest one, a machine
          // kept busy by other programs on the same processors starved the
          // releases, and a large file's values (about 600 MB for a 40 MB
          // CIF) stayed through the whole building of its document and
          // window (a peak of 1.15-1.36 GB against 0.75 GB with four busy
          // programs on the program's four processors), with no gain in time.
          mThread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
          return false;
        }
      }
      mPending.push_back(std::move(release));
    }
    mWork.notify_all();
    return true;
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
      RunRelease(release);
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

// On a single processor (of those the process may run on, as the toolkit
// counts them) the release thread would share it with the work that
// follows, and what it frees would stay held meanwhile; there the release
// is done at once.
bool SingleProcessor() { return QThread::idealThreadCount() < 2; }

}  // namespace

void ReleaseInBackground(std::function<void()> release) {
  if (!release) return;
  static const bool single = SingleProcessor();
  if (single || !TheReleaseThread().Add(release)) RunRelease(release);
}

void WaitForBackgroundReleases() { TheReleaseThread().Wait(); }

double BackgroundReleaseSeconds() { return 1e-9 * double(theReleaseNanoseconds.load()); }
