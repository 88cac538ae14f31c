#include "crystal/DepthOrder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"

namespace {

uint32_t RankOf(uint64_t e) { return uint32_t(e >> 32); }

// The insertion pass of the gap over the places [from, end), no element
// moved below place lo; each element is taken in turn, so that every chain
// within [lo, end) ends in its stable order by rank when the chain's places
// in [lo, from) were in order.
void PassRange(uint64_t* e, int64_t from, int64_t end, int64_t gap, int64_t lo) {
  for (int64_t i = from; i < end; ++i) {
    const uint64_t moving = e[i];
    const uint32_t rank = RankOf(moving);
    if (RankOf(e[i - gap]) <= rank) continue;
    int64_t j = i;
    do {
      e[j] = e[j - gap];
      j -= gap;
    } while (j - gap >= lo && RankOf(e[j - gap]) > rank);
    e[j] = moving;
  }
}

// Below this many elements the passes run on the calling thread alone.
constexpr int64_t kInPartsFrom = 32768;
// The fewest places of a part of the bits' sort.
constexpr int64_t kPlacesPerPart = 16384;
// A part given chains of the gap takes at least this many neighbouring
// places of each row (eight cache lines), so that parts seldom write into
// one line.
constexpr int64_t kChainsPerPart = 64;

}  // namespace

void ShellSortRanks(uint64_t* e, int64_t n) {
  const int parts = n >= kInPartsFrom ? std::clamp(EngineThreadCount(), 1, 8) : 1;
  for (int64_t gap = n / 2; gap > 0; gap /= 2) {
    const int64_t rows = n / gap;
    if (parts > 1 && gap >= kChainsPerPart * parts) {
      // Part p passes chains [gap p / parts, gap (p + 1) / parts) row by row.
      RunParts(parts, [&](int p) {
        const int64_t first = gap * p / parts, end = gap * (p + 1) / parts;
        for (int64_t row = gap; row < n; row += gap) PassRange(e, row + first, std::min(row + end, n), gap, 0);
      });
    } else if (parts > 1 && rows >= 4 * int64_t(parts)) {
      // Part k sorts every chain within its stretch of whole rows; the
      // stretches of a chain are then in order each, ties in their order of
      // before, and the pass over all places from the second stretch on
      // leaves each chain as the one pass over it would.
      std::vector<int64_t> starts(size_t(parts) + 1);
      for (int k = 0; k < parts; ++k) starts[size_t(k)] = rows * k / parts * gap;
      starts[size_t(parts)] = n;
      RunParts(parts, [&](int k) {
        const int64_t lo = starts[size_t(k)];
        PassRange(e, std::min(lo + gap, starts[size_t(k) + 1]), starts[size_t(k) + 1], gap, lo);
      });
      PassRange(e, starts[1], n, gap, 0);
    } else {
      PassRange(e, gap, n, gap, 0);
    }
  }
}

int DepthOrderParts(int64_t n) {
  return int(std::clamp<int64_t>(std::min<int64_t>(EngineThreadCount(), n / kPlacesPerPart), 1, 8));
}

std::vector<int64_t> DepthOrderOfKeys(std::vector<KeyedDepth>& keyed) {
  const int64_t n = int64_t(keyed.size());
  const int parts = DepthOrderParts(n);
  const auto first = [&](int part) { return n * part / parts; };
  const auto inParts = [&](auto&& work) {
    if (parts > 1)
      RunParts(parts, [&](int part) { work(part, first(part), first(part + 1)); });
    else
      work(0, int64_t(0), n);
  };
  // Passes of a stable sort by 11 bits at a time, lowest first: each part
  // counts the digits of its stretch; the places of a digit go to the parts
  // in turn, so that each part writes its elements in their order.
  constexpr int kDigit = 11;
  constexpr size_t kDigits = size_t(1) << kDigit;
  constexpr uint64_t kDigitMask = kDigits - 1;
  std::vector<KeyedDepth> moved(keyed.size());
  std::vector<std::array<uint32_t, kDigits>> counts(static_cast<size_t>(parts));
  for (int shift = 0; shift < 64 && n > 0; shift += kDigit) {
    inParts([&](int part, int64_t begin, int64_t end) {
      std::array<uint32_t, kDigits>& c = counts[size_t(part)];
      c.fill(0u);
      for (int64_t i = begin; i < end; ++i) ++c[size_t((keyed[size_t(i)].bits >> shift) & kDigitMask)];
    });
    // A digit every key shares moves nothing.
    const size_t shared = size_t((keyed[0].bits >> shift) & kDigitMask);
    uint64_t ofShared = 0;
    for (const auto& c : counts) ofShared += c[shared];
    if (ofShared == uint64_t(n)) continue;
    uint32_t start = 0;
    for (size_t digit = 0; digit < kDigits; ++digit)
      for (auto& c : counts) {
        const uint32_t here = c[digit];
        c[digit] = start;
        start += here;
      }
    inParts([&](int part, int64_t begin, int64_t end) {
      std::array<uint32_t, kDigits>& c = counts[size_t(part)];
      for (int64_t i = begin; i < end; ++i) {
        const KeyedDepth& e = keyed[size_t(i)];
        moved[c[size_t((e.bits >> shift) & kDigitMask)]++] = e;
      }
    });
    keyed.swap(moved);
  }
  std::vector<KeyedDepth>().swap(moved);
  // The ranks: each part counts the new keys of its stretch (a key unlike
  // the one before it), and numbers its keys from the count before it.
  std::vector<int64_t> newKeys(size_t(parts) + 1, 0);
  inParts([&](int part, int64_t begin, int64_t end) {
    int64_t count = 0;
    for (int64_t i = std::max<int64_t>(begin, 1); i < end; ++i) count += keyed[size_t(i)].bits != keyed[size_t(i) - 1].bits;
    newKeys[size_t(part) + 1] = count;
  });
  for (int part = 0; part < parts; ++part) newKeys[size_t(part) + 1] += newKeys[size_t(part)];
  std::vector<int64_t> order(keyed.size());
  if (newKeys[size_t(parts)] == n - 1) {
    inParts([&](int, int64_t begin, int64_t end) {
      for (int64_t i = begin; i < end; ++i) order[size_t(i)] = int64_t(keyed[size_t(i)].place);
    });
    return order;
  }
  std::vector<uint64_t> ranked(keyed.size());
  inParts([&](int part, int64_t begin, int64_t end) {
    uint64_t rank = uint64_t(newKeys[size_t(part)]);
    for (int64_t i = begin; i < end; ++i) {
      if (i > 0 && keyed[size_t(i)].bits != keyed[size_t(i) - 1].bits) ++rank;
      ranked[keyed[size_t(i)].place] = (rank << 32) | uint64_t(keyed[size_t(i)].place);
    }
  });
  std::vector<KeyedDepth>().swap(keyed);
  ShellSortRanks(ranked.data(), n);
  inParts([&](int, int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) order[size_t(i)] = int64_t(ranked[size_t(i)] & 0xffffffffu);
  });
  return order;
}
