#include "crystal/RankShellSort.h"

#include <algorithm>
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
