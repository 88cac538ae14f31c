#pragma once
// Work cut into parts on the engine's part threads (made when first needed
// and kept). The calling thread takes parts too, so the work is done when
// no thread can be had (a thread limit, no memory for a thread), only
// later; an exception thrown by a part comes back to the caller once every
// part that started has ended.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

#include "core/progress/EngineHooks.h"

// work(part) for each part 0 … parts - 1, on the calling thread and up to
// parts - 1 part threads, each part begun after every part before it;
// returns when all have ended. Parts may run parts
// of their own. Once a part has thrown, parts not yet started are skipped,
// and the first exception is thrown again here.
void RunParts(int parts, const std::function<void(int part)>& work);

// work(part) for each part 0 … parts - 1 on part threads, each part on a
// thread of its own where threads are idle or can be made, while the
// caller waits in WaitProcessingEvents (on the interface thread the
// windows paint and Stop stays live); for parts that hold their thread for
// a long run (the workers of a simulation). Threads too few take the parts
// one after the other; with none to be had the caller does every part, in
// order. An exception as in RunParts.
void RunPartsProcessingEvents(int parts, const std::function<void(int part)>& work);

struct PartsInProgress;

// The parts of RunPartsProcessingEvents offered while the caller does work
// of its own meanwhile: made, the parts are offered to the part threads;
// HasThreads() says whether some thread may take them (else nobody runs them
// before Join). Join (or the destructor, which drops an exception) takes
// what no thread could take, waits for every part's end and throws again
// the first exception of a part.
class PartsOnThreads {
public:
  PartsOnThreads(int parts, std::function<void(int part)> work);
  ~PartsOnThreads();
  PartsOnThreads(const PartsOnThreads&) = delete;
  PartsOnThreads& operator=(const PartsOnThreads&) = delete;

  bool HasThreads() const { return mHasThreads; }
  bool Ended() const;
  void Join();

private:
  void Finish();

  std::function<void(int part)> mWork;
  std::shared_ptr<PartsInProgress> mProgress;
  bool mHasThreads = false;
  bool mFinished = false;
};

// Work over n items cut into consecutive parts of at least minPerPart items:
// work(first, end) for each part, through RunParts. At most
// EngineThreadCount() parts and at most `most`; a short range is done on the
// calling thread alone.
template <class Work>
void RunInParts(size_t n, size_t minPerPart, Work&& work, int most = 8) {
  const size_t threads = size_t(std::clamp(EngineThreadCount(), 1, std::max(most, 1)));
  const size_t parts = std::min(threads, n / std::max<size_t>(minPerPart, 1));
  if (parts <= 1) {
    if (n > 0) work(size_t(0), n);
    return;
  }
  RunParts(int(parts), [&work, n, parts](int part) {
    work(n * size_t(part) / parts, n * size_t(part + 1) / parts);
  });
}

// body(i) for each i of 0 … count - 1 through RunParts, on at most
// EngineThreadCount() threads (and at most `most`): each part takes the next
// index until none is left, so a thread held up by other work on the
// machine leaves its share to the others. Exceptions as in RunParts.
template <class Body>
void RunForEachIndex(int count, Body&& body, int most = std::numeric_limits<int>::max()) {
  const int parts = std::min(count, std::clamp(EngineThreadCount(), 1, std::max(most, 1)));
  if (parts <= 1) {
    for (int i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<int> next{0};
  RunParts(parts, [&body, &next, count](int) {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
  });
}

// task(i) for each i of 0 … count - 1 on up to `threads` part threads, each
// taking the next index until none is left; threads <= 1 runs them in order
// on this thread. On the interface thread, which then only waits (through
// PartsOnThreads), events are processed and tick, the progress display's
// refresh with it, is called a few times a second; elsewhere the calling
// thread takes indices itself (RunParts).
void RunInParallel(int count, int threads, const std::function<void(int)>& task,
                   const std::function<void()>& tick = {});

// Ends the part threads once the parts they have are done (EndEngineThreads);
// later parts run on their callers.
void EndPartThreads();

// For tests: while true, RunParts offers its parts to no thread, as when the
// system has none to give, so the calling thread does every part.
void RefusePartThreadsForTesting(bool refuse);

// For tests: with n >= 0 the next n part threads the calls ask for are made
// and every one after them is refused, as by a system near its limit of
// threads; negative lifts it.
void AllowPartThreadStartsForTesting(int n);
