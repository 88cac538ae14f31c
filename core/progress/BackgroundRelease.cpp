#include "core/progress/BackgroundRelease.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

#include "core/progress/InOrderThread.h"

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

// At the caller's ordinary priority: at the lowest one, other programs busy
// on the same processors starved the releases, and a large file's values
// stayed through the whole building of its document and window.
InOrderThread& TheReleaseThread() {
  static InOrderThread thread;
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
  if (single) {
    RunRelease(release);
    return;
  }
  // The release moves to the heap only once the memory is had, and the task
  // keeps a pointer, which needs no memory of its own: no failed allocation
  // loses it, it is then done here.
  std::function<void()>* held = nullptr;
  try {
    held = new std::function<void()>(std::move(release));
  } catch (const std::bad_alloc&) {
    RunRelease(release);
    return;
  }
  std::function<void()> task = [held] {
    RunRelease(*held);
    delete held;
  };
  if (!TheReleaseThread().Run(task)) task();
}

void WaitForBackgroundReleases() { TheReleaseThread().Wait(); }

double BackgroundReleaseSeconds() { return 1e-9 * double(theReleaseNanoseconds.load()); }
