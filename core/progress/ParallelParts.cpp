#include "core/progress/ParallelParts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/progress/TProgressIndicator.h"

namespace {

std::atomic<bool> gRefuseThreads{false};
std::atomic<int> gStartsAllowed{-1};
// Parts the calling thread is doing now (a part may run parts of its own).
thread_local int tPartsUnderWay = 0;

// A large Fourier transform runs on the engine's threads outside the parts,
// on the interface thread or the long-call thread, say; inside a part it
// stays on the part's thread, since the part's siblings hold the others.
int transformThreads() { return tPartsUnderWay > 0 ? 1 : EngineThreadCount(); }

// The address space a part thread may take for one of FFTW's jobs: its
// stack, an arena of the allocator's reserved for it, and the job's
// buffers (half a megabyte each for a 4096 x 4096 transform).
constexpr int64_t kTransformHelperAddressSpace = (8 + 64 + 2) << 20;

// The part threads a transform may take besides the caller under an
// address-space limit: FFTW aborts the program when a buffer of its own
// cannot be had, in a run as in planning, so each helper needs the room
// of kTransformHelperAddressSpace (counted again for a thread that has
// it already); without a limit, any number.
int64_t transformHelpersWithinAddressSpace() {
  return std::max<int64_t>(0, AddressSpaceLeftBytes() - int64_t(kFFTWWorkingMemoryBytes)) /
         kTransformHelperAddressSpace;
}

// FFTW's parallel loops run as parts: the caller takes jobs as well, so a
// job never waits for a thread the system cannot give. Under an
// address-space limit that leaves too little for a helper for each other
// job, the caller does them all; inside a part (a loop of a plan run by a
// job of another, or a block transform's plan in a part) the caller does
// them all too, as a plan made there is made for one thread: the part's
// siblings hold the engine's other threads. FFTW's code cannot pass an
// exception on; when the parts cannot be set up (no memory) the caller
// does the jobs left.
void transformJobs(int jobs, void (*job)(int, void*), void* data) {
  std::atomic<int> next{0};
  auto takeJobs = [&] {
    for (int i = next.fetch_add(1); i < jobs; i = next.fetch_add(1)) job(i, data);
  };
  if (tPartsUnderWay > 0) {
    takeJobs();
    return;
  }
  const bool roomForHelpers = transformHelpersWithinAddressSpace() >= int64_t(jobs - 1);
  try {
    RunParts(roomForHelpers ? jobs : 1, [&](int) { takeJobs(); });
  } catch (...) {
    takeJobs();
  }
}

[[maybe_unused]] const bool gTransformThreadsFollowTheParts =
    (SetFFTWThreadCountRule(&transformThreads), SetFFTWParallelLoop(&transformJobs), true);

// Whether the system is to be asked for one more part thread.
bool MayStartThread() {
  int allowed = gStartsAllowed.load();
  while (allowed >= 0) {
    if (allowed == 0) return false;
    if (gStartsAllowed.compare_exchange_weak(allowed, allowed - 1)) return true;
  }
  return true;
}

} // namespace

// What the parts of one call share. A thread that comes to it after every
// part was taken finds nothing to do and does not touch the work, so the
// caller may return while such a thread still holds it.
struct PartsInProgress {
  PartsInProgress(int count, const std::function<void(int)>& body, bool wake = false)
      : parts(count), work(&body), wakeWaiters(wake) {}
  const int parts;
  const std::function<void(int)>* work;
  // The caller waits in WaitProcessingEvents, taking no part itself: each
  // part's end wakes it.
  const bool wakeWaiters;
  // Threads promised to the call that have not come to it yet (the part
  // threads' lock guards it).
  int owed = 0;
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
        ++tPartsUnderWay;
        try {
          (*work)(part);
        } catch (...) {
          const std::lock_guard lock(mutex);
          if (!failure) failure = std::current_exception();
          failed = true;
        }
        --tPartsUnderWay;
      }
      {
        const std::lock_guard lock(mutex);
        if (++ended == parts) allEnded.notify_all();
      }
      if (wakeWaiters) WakeEngineWaiters();
    }
  }

  bool AllEnded() {
    const std::lock_guard lock(mutex);
    return ended == parts;
  }

  bool HasPartsLeft() const { return next.load() < parts; }

  void WaitForAll() {
    std::unique_lock lock(mutex);
    allEnded.wait(lock, [this] { return ended == parts; });
  }
};

namespace {

// The threads that take parts, made when first needed and kept to the end.
// A call's parts wait in the queue until every part has been taken; an idle
// thread, and a thread made for a call, joins the newest call that still has
// parts. A call made while older ones still wait for threads is most often
// made by their own parts or callers (a pipeline's consume starting one of
// its own), which cannot go on before it ends: served first, it never waits
// behind parts that wait for it. Threads that cannot be made leave their
// parts to the threads there are and to the callers.
//
// A caller that only waits (PartsOnThreads) takes none of its parts, so the
// threads it counts on are promised to it: idle threads and threads made
// for it, each owed to the call until one comes to it (threads come to
// owed calls first), and counted for no other call meanwhile. A busy thread
// is never counted for it, whatever its part does: a part that waits for
// other work never holds a waiting caller's parts without a thread. A
// caller that takes its parts itself (RunParts) also counts the threads
// taking the last parts of a call, which come back soon most often (a
// transform's loops one after the other make no new thread each time);
// where one does not, the caller does more of its parts.
class PartThreads {
public:
  // Offers the call's parts to up to `helpers` threads; returns how many
  // threads may take them (idle ones and those made for the call), 0 when
  // none is to be had.
  int Offer(const std::shared_ptr<PartsInProgress>& progress, int helpers) {
    if (gRefuseThreads.load()) return 0;
    std::unique_lock lock(mMutex);
    if (mStopping) return 0;
    mQueue.push_front(progress);
    const bool callerWaits = progress->wakeWaiters;
    const int unpromised = std::max(0, mIdle + mStarting - mOwed);
    const auto onTheLastParts = [](const PartsInProgress* p) { return !p->HasPartsLeft(); };
    const int returning = callerWaits ? 0 : int(std::count_if(mServing.begin(), mServing.end(), onTheLastParts));
    const int available = unpromised + returning;
    int serving = std::min(available, helpers);
    for (int wanted = helpers - available; wanted > 0 && mThreads.size() < kMostThreads; --wanted) {
      try {
        if (!MayStartThread()) break;
        mThreads.emplace_back([this] { Serve(); });
        ++mStarting;
        ++serving;
      } catch (...) {
        break;  // no thread to be had: the caller takes the parts
      }
    }
    if (callerWaits) {
      progress->owed = serving;
      mOwed += serving;
    }
    if (serving == 0) std::erase(mQueue, progress);
    lock.unlock();
    mWork.notify_all();
    return serving;
  }

  // Takes the call out of the queue once its parts are all taken.
  void Withdraw(const std::shared_ptr<PartsInProgress>& progress) {
    const std::lock_guard lock(mMutex);
    if (std::erase(mQueue, progress) > 0) release(*progress);
  }

  ~PartThreads() { End(); }

  // Ends the threads once they are idle; later calls' parts go to the
  // callers.
  void End() {
    {
      const std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mWork.notify_all();
    for (std::thread& thread : mThreads)
      if (thread.joinable()) thread.join();
  }

private:
  static constexpr size_t kMostThreads = 64;

  // A call taken out of the queue owes nothing more.
  void release(PartsInProgress& progress) {
    mOwed -= progress.owed;
    progress.owed = 0;
  }

  // The call a thread come to the queue serves: the newest one a thread is
  // owed to, else the newest.
  std::shared_ptr<PartsInProgress> nextCall() {
    const auto owed = std::find_if(mQueue.begin(), mQueue.end(), [](const auto& p) { return p->owed > 0; });
    if (owed == mQueue.end()) return mQueue.front();
    --(*owed)->owed;
    --mOwed;
    return *owed;
  }

  void Serve() {
    std::unique_lock lock(mMutex);
    --mStarting;
    for (;;) {
      ++mIdle;
      mWork.wait(lock, [this] { return mStopping || !mQueue.empty(); });
      --mIdle;
      if (mStopping) return;
      std::shared_ptr<PartsInProgress> progress = nextCall();
      if (!progress->HasPartsLeft()) {
        std::erase(mQueue, progress);
        release(*progress);
        continue;
      }
      mServing.push_back(progress.get());
      lock.unlock();
      progress->Take();
      lock.lock();
      mServing.erase(std::find(mServing.begin(), mServing.end(), progress.get()));
      progress.reset();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWork;
  std::deque<std::shared_ptr<PartsInProgress>> mQueue;
  std::vector<std::thread> mThreads;
  // The calls the busy threads are taking parts of, one entry a thread.
  std::vector<const PartsInProgress*> mServing;
  // Threads made that have not yet come to the queue.
  int mStarting = 0;
  int mIdle = 0;
  // Threads owed to the waiting callers' calls in the queue, in all.
  int mOwed = 0;
  bool mStopping = false;
};

PartThreads& ThePartThreads() {
  static PartThreads threads;
  return threads;
}

}  // namespace

void RunParts(int parts, const std::function<void(int part)>& work) {
  if (parts <= 0) return;
  if (parts == 1) {
    work(0);
    return;
  }
  auto progress = std::make_shared<PartsInProgress>(parts, work);
  PartThreads& threads = ThePartThreads();
  threads.Offer(progress, parts - 1);
  progress->Take();
  threads.Withdraw(progress);
  progress->WaitForAll();
  if (progress->failure) std::rethrow_exception(progress->failure);
}

PartsOnThreads::PartsOnThreads(int parts, std::function<void(int part)> work)
    : mWork(std::move(work)), mProgress(std::make_shared<PartsInProgress>(std::max(parts, 0), mWork, true)) {
  mHasThreads = parts > 0 && ThePartThreads().Offer(mProgress, parts) > 0;
}

bool PartsOnThreads::Ended() const { return mProgress->AllEnded(); }

void PartsOnThreads::Finish() {
  if (mFinished) return;
  mFinished = true;
  if (!mHasThreads) {
    mProgress->Take();
  } else {
    try {
      WaitProcessingEvents([this] { return mProgress->AllEnded(); });
    } catch (...) {
      // The waiting itself failed (the interface's events ran out of
      // memory, say): the parts still use what the caller is about to free,
      // so they end before the failure goes on.
      mProgress->WaitForAll();
      ThePartThreads().Withdraw(mProgress);
      throw;
    }
  }
  ThePartThreads().Withdraw(mProgress);
}

void PartsOnThreads::Join() {
  Finish();
  if (mProgress->failure) std::rethrow_exception(mProgress->failure);
}

// Reached without Join only while an exception is on its way, or with a
// part's exception dropped: a failure of the waiting itself (its parts have
// ended by then) goes too, as a destructor cannot pass it on.
PartsOnThreads::~PartsOnThreads() {
  try {
    Finish();
  } catch (...) {
  }
}

void RunPartsProcessingEvents(int parts, const std::function<void(int part)>& work) {
  PartsOnThreads onThreads(parts, work);
  onThreads.Join();
}

void EndPartThreads() { ThePartThreads().End(); }

void RefusePartThreadsForTesting(bool refuse) { gRefuseThreads = refuse; }

void AllowPartThreadStartsForTesting(int n) { gStartsAllowed = n; }

void RunInParallel(int count, int threads, const std::function<void(int)>& task,
                   const std::function<void()>& tick) {
  if (count <= 0) return;
  const bool interfaceThread = IsInterfaceThread();
  auto pulse = [&] {
    if (!interfaceThread) return;
    if (tick) tick();
    if (gProgressDialog) gProgressDialog->refresh();
    ProcessEngineEvents();
  };
  if (threads <= 1 || count == 1) {
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      task(i);
      if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(200)) {
        pulse();
        last = std::chrono::steady_clock::now();
      }
    }
    if (interfaceThread && tick) tick();
    return;
  }
  std::atomic<int> next{0};
  const auto share = [&](int) {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) task(i);
  };
  const int workers = std::min(threads, count);
  if (!interfaceThread) {
    RunParts(workers, share);
    return;
  }
  // On the interface thread every share goes to the part threads and this
  // thread waits handling the interface's events, ticking a few times a
  // second.
  PartsOnThreads shares(workers, share);
  if (shares.HasThreads()) {
    auto last = std::chrono::steady_clock::now();
    WaitProcessingEvents([&] {
      if (tick && std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(200)) {
        tick();
        last = std::chrono::steady_clock::now();
      }
      return shares.Ended();
    });
  }
  shares.Join();
  if (tick) tick();
}

namespace {

// The numeric layer's block transforms share their blocks out over the
// parts, on as many helpers as the address space has room for (FFTW's
// buffers of a run are its own allocations, as in transformJobs).
void RunBlocksInParts(int count, const std::function<void(int)>& body) {
  RunForEachIndex(count, body, int(std::min<int64_t>(1 + transformHelpersWithinAddressSpace(), INT32_MAX)));
}
[[maybe_unused]] const bool gBlockTransformsInParts = (SetBlockRunner(&RunBlocksInParts), true);

} // namespace
