#pragma once
// Work cut into parts on the engine's worker pool. The calling thread takes
// parts too, so the work is done when the pool has no thread to give (a
// thread limit, no memory for a thread), only later; an exception thrown by
// a part comes back to the caller once every part that started has ended.

#include <algorithm>
#include <cstddef>
#include <functional>

#include "core/progress/EngineHooks.h"

class QThreadPool;

// The pool of the engine's workers: parts of a step, and the workers that
// hold a thread for a whole run. It is not the toolkit's global pool, on
// whose threads the toolkit paints, so that waiting for the engine's work
// never stops the interface from repainting. It has room for far more
// threads than any step asks for, so that work started from within a part
// still gets threads of its own.
QThreadPool& EngineWorkerPool();

// work(part) for each part 0 … parts - 1, on the calling thread and up to
// parts - 1 threads of the pool; returns when all have ended. Once a part
// has thrown, parts not yet started are skipped, and the first exception is
// thrown again here.
void RunParts(int parts, const std::function<void(int part)>& work);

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

// For tests: while true, RunParts asks the pool for no thread, as when the
// system has none to give, so the calling thread does every part.
void RefusePartThreadsForTesting(bool refuse);
