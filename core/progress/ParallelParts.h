#pragma once
// Work over n items cut into consecutive parts of at least minPerPart items,
// each part on a thread of its own (the calling thread takes the first):
// work(first, end) for each part. At most EngineThreadCount() parts and at
// most `most`; a short range is done on the calling thread alone.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/progress/EngineHooks.h"

template <class Work>
void RunInParts(size_t n, size_t minPerPart, Work&& work, int most = 8) {
  const size_t threads = size_t(std::clamp(EngineThreadCount(), 1, std::max(most, 1)));
  const size_t parts = std::min(threads, n / std::max<size_t>(minPerPart, 1));
  if (parts <= 1) {
    if (n > 0) work(size_t(0), n);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(parts - 1);
  for (size_t part = 1; part < parts; ++part)
    workers.emplace_back([&work, n, part, parts] { work(n * part / parts, n * (part + 1) / parts); });
  work(size_t(0), n / parts);
  for (std::thread& worker : workers) worker.join();
}
