#pragma once
// A thread of its own that runs the tasks given to it one after the other,
// in the order given. It is started at the first task and kept, so that
// what the tasks keep per thread (the FFT plans of a transform) serves the
// later ones. A task that cannot be given (no thread to be had, or the
// program's threads already ended) stays with the giver, who runs it
// itself. Tasks must not throw.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class InOrderThread {
public:
  InOrderThread();
  ~InOrderThread();
  InOrderThread(const InOrderThread&) = delete;
  InOrderThread& operator=(const InOrderThread&) = delete;

  // Takes task (leaving it empty) and queues it; false, with task as it
  // was, when the thread cannot be started or has ended.
  bool Run(std::function<void()>& task);
  // Returns when every task taken so far has ended.
  void Wait();
  // Runs what is queued, then ends the thread; later tasks are refused.
  void End();

private:
  void Serve();

  std::mutex mMutex;
  std::condition_variable mWork, mIdle;
  std::deque<std::function<void()>> mTasks;
  bool mBusy = false;
  bool mEnded = false;
  std::thread mThread;
};

// Ends every InOrderThread of the process (End), in turn.
void EndInOrderThreads();

// For tests: while true, every Run refuses its task, as where no thread can
// be had.
void RefuseInOrderThreadsForTesting(bool refuse);
