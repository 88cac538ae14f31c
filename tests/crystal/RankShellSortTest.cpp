// The Shell sort of packed ranks, its passes in parts, against the plain
// Shell sort exchanging (rank, place) pairs: the arrangement of equal
// ranks shows in what a view draws on top, so it must be the plain sort's.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "crystal/RankShellSort.h"

namespace {

// The engine's thread count set for the life of the object.
class ThreadCount {
public:
  explicit ThreadCount(int n) {
    EngineHooks hooks;
    hooks.idealThreadCount = [n] { return n; };
    previous = SetEngineHooks(hooks);
  }
  ~ThreadCount() { SetEngineHooks(previous); }

private:
  EngineHooks previous;
};

std::vector<uint64_t> ExchangingShellSort(std::vector<uint64_t> e) {
  const int64_t n = int64_t(e.size());
  for (int64_t gap = n / 2; gap > 0; gap /= 2)
    for (int64_t i = gap; i < n; ++i)
      for (int64_t j = i - gap; j >= 0 && (e[size_t(j)] >> 32) > (e[size_t(j + gap)] >> 32); j -= gap)
        std::swap(e[size_t(j)], e[size_t(j + gap)]);
  return e;
}

}  // namespace

// Sizes on both sides of where the passes go into parts, and rank patterns
// with many ties (pairs and triples of equal depths, as in the view of a
// large structure), few ranks, ranks in order and reversed; the parts are
// asked for on several threads (the calling thread takes those no thread
// takes, so the division into parts is the same on a one-core machine).
TEST(RankShellSort, LeavesThePlainShellSortsArrangement) {
  struct Pattern {
    const char* name;
    uint32_t (*rank)(int64_t i, int64_t n, uint32_t random);
  };
  const Pattern patterns[] = {
      {"pairs and triples of one rank", [](int64_t i, int64_t, uint32_t) { return uint32_t(((i / 3) * 2654435761u) >> 12); }},
      {"four ranks", [](int64_t, int64_t, uint32_t r) { return r >> 30; }},
      {"many ranks", [](int64_t, int64_t, uint32_t r) { return r >> 14; }},
      {"in order, ties", [](int64_t i, int64_t, uint32_t) { return uint32_t(i / 3); }},
      {"reversed, ties", [](int64_t i, int64_t n, uint32_t) { return uint32_t((n - i) / 2); }},
      {"ordered stretches between shuffled ones",
       [](int64_t i, int64_t, uint32_t r) { return (i / 5000) % 2 ? r >> 16 : uint32_t(i >> 2); }},
  };
  for (const Pattern& pattern : patterns)
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(5), int64_t(3000), int64_t(32768), int64_t(70001)}) {
      std::vector<uint64_t> packed(static_cast<size_t>(n));
      uint32_t state = 977u + uint32_t(n);
      for (int64_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        packed[size_t(i)] = (uint64_t(pattern.rank(i, n, state)) << 32) | uint64_t(i);
      }
      const std::vector<uint64_t> expected = ExchangingShellSort(packed);
      for (int threads : {1, 2, 3, 4, 8}) {
        const ThreadCount count(threads);
        std::vector<uint64_t> sorted = packed;
        ShellSortRanks(sorted.data(), n);
        EXPECT_EQ(sorted, expected) << pattern.name << ", n " << n << ", " << threads << " threads";
      }
    }
}

// With no part thread to be had the caller does every part: the same
// arrangement.
TEST(RankShellSort, PartsRefusedTheirThreadsGiveTheSameArrangement) {
  const int64_t n = 50000;
  std::vector<uint64_t> packed(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) packed[size_t(i)] = (uint64_t(((i / 2) * 40503u) % 9973u) << 32) | uint64_t(i);
  const std::vector<uint64_t> expected = ExchangingShellSort(packed);
  const ThreadCount count(4);
  RefusePartThreadsForTesting(true);
  ShellSortRanks(packed.data(), n);
  RefusePartThreadsForTesting(false);
  EXPECT_EQ(packed, expected);
}
