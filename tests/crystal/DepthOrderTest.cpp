// The depth order of a view and the Shell sort of packed ranks, their steps
// in parts, against the plain Shell sort exchanging (key, place) pairs: the
// arrangement of equal depths shows in what a view draws on top, so it must
// be the plain sort's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/progress/ParallelParts.h"
#include "crystal/Atoms.h"
#include "crystal/DepthOrder.h"
#include "tests/support/EngineThreadCount.h"
#include "tests/support/ExchangingShellSort.h"

namespace {

std::vector<uint64_t> ExchangingShellSort(std::vector<uint64_t> e) {
  const int64_t n = int64_t(e.size());
  for (int64_t gap = n / 2; gap > 0; gap /= 2)
    for (int64_t i = gap; i < n; ++i)
      for (int64_t j = i - gap; j >= 0 && (e[size_t(j)] >> 32) > (e[size_t(j + gap)] >> 32); j -= gap)
        std::swap(e[size_t(j)], e[size_t(j + gap)]);
  return e;
}

// The places of the plain Shell sort of the depths, back to front.
std::vector<int64_t> ExchangingShellSortOfDepths(const std::vector<double>& depths) {
  return ExchangingShellSortPlaces(depths);
}

}  // namespace

// A large view's depths are taken, sorted by their bits and ranked in parts:
// the order is the plain Shell sort's for depths in pairs and triples of
// equal ones (in no order and reversed), for distinct depths, for depths
// whose bits differ only in the lowest or only in the highest digit, with
// zeros of both signs and negative depths, and with one depth that is no
// number.
TEST(DepthOrder, DepthsTakenInPartsGiveThePlainShellSortsOrder) {
  struct Depths {
    const char* name;
    double (*depth)(int64_t i, uint32_t random);
  };
  const Depths kinds[] = {
      {"triples", [](int64_t i, uint32_t) { return double((uint32_t(i / 3) * 2654435761u) >> 12) * 0.25 - 300.0; }},
      // Every second place of the sorted depths begins a new depth, so the
      // parts' stretches of the sorted depths begin with one.
      {"pairs", [](int64_t i, uint32_t) { return double((uint32_t(i / 2) * 2654435761u) >> 8); }},
      {"distinct", [](int64_t, uint32_t r) { return double(r) / 4096.0; }},
      {"pairs, reversed", [](int64_t i, uint32_t) { return -double(i / 2); }},
      {"lowest digit apart", [](int64_t, uint32_t r) { return 1.0 + double(r >> 24) * 1e-15; }},
      {"highest digits apart", [](int64_t, uint32_t r) { return (r >> 31) ? 1e300 * double(r >> 29) : -double(r >> 28); }},
      {"zeros of both signs", [](int64_t i, uint32_t r) { return i % 3 ? (r & 1 ? -0.0 : 0.0) : double(int(r >> 28) - 8); }},
      {"one not a number", [](int64_t i, uint32_t r) { return i == 12345 ? std::nan("") : double(r >> 20); }},
  };
  for (const Depths& kind : kinds)
    for (int64_t n : {int64_t(40000), int64_t(70001)}) {
      std::vector<double> depths(static_cast<size_t>(n));
      uint32_t state = 31u + uint32_t(n);
      for (int64_t i = 0; i < n; ++i) depths[size_t(i)] = kind.depth(i, state = state * 1664525u + 1013904223u);
      const std::vector<int64_t> expected = ExchangingShellSortOfDepths(depths);
      for (int threads : {1, 3, 4, 8}) {
        const ThreadCount count(threads);
        EXPECT_EQ(IncreasingDepthOrder(n, [&](int64_t i) { return depths[size_t(i)]; }), expected)
            << kind.name << ", n " << n << ", " << threads << " threads";
      }
    }
}

// Sizes on both sides of where the passes go into parts, and rank patterns
// with many ties (pairs and triples of equal depths, as in the view of a
// large structure), few ranks, ranks in order and reversed; the parts are
// asked for on several threads (the calling thread takes those no thread
// takes, so the division into parts is the same on a one-core machine).
TEST(DepthOrder, RanksSortedInPartsLeaveThePlainShellSortsArrangement) {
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
TEST(DepthOrder, PartsRefusedTheirThreadsGiveTheSameArrangement) {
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
