#include "image/peaks/Plateaus.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/numeric/NumericHelpers.h"

namespace plateau_detail {

// Union-find over run numbers, by size, with path halving; each root keeps
// the lowest run number of its set (its first pixel in raster order).
class RunSets {
public:
  explicit RunSets(size_t n) : mParent(n), mSize(n, 1), mFirst(n) {
    std::iota(mParent.begin(), mParent.end(), 0u);
    std::iota(mFirst.begin(), mFirst.end(), 0u);
  }
  uint32_t Find(uint32_t a) {
    while (mParent[a] != a) {
      mParent[a] = mParent[mParent[a]];
      a = mParent[a];
    }
    return a;
  }
  void Join(uint32_t a, uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (mSize[a] < mSize[b]) std::swap(a, b);
    mParent[b] = a;
    mSize[a] += mSize[b];
    mFirst[a] = std::min(mFirst[a], mFirst[b]);
  }
  uint32_t First(uint32_t root) const { return mFirst[root]; }

private:
  std::vector<uint32_t> mParent;
  std::vector<uint32_t> mSize;
  std::vector<uint32_t> mFirst;
};

// Calls f(i, k) for every run i that touches a run k of the row above
// (eight-connectivity): their column ranges overlap after widening one of
// them by a pixel on each side. The runs are in raster order.
template <class F>
void ForTouchingRuns(const std::vector<CandidateRun>& runs, F f) {
  size_t previousBegin = 0, previousEnd = 0;
  int32_t previousRow = -2;
  for (size_t i = 0; i < runs.size();) {
    const int32_t row = runs[i].y;
    size_t end = i;
    while (end < runs.size() && runs[end].y == row) ++end;
    if (previousRow == row - 1) {
      size_t j = previousBegin;
      for (size_t lower = i; lower < end; ++lower) {
        const CandidateRun& low = runs[lower];
        while (j < previousEnd && runs[j].x1 < low.x0 - 1) ++j;
        for (size_t k = j; k < previousEnd && runs[k].x0 <= low.x1 + 1; ++k) f(lower, k);
      }
    }
    previousBegin = i;
    previousEnd = end;
    previousRow = row;
    i = end;
  }
}

}  // namespace plateau_detail

void ReducePlateaus(uint8_t* mask, int width, int height, const std::vector<CandidateRun>& allRuns,
                    std::vector<uint32_t>& candidates) {
  using namespace plateau_detail;
  candidates.clear();
  if (allRuns.empty() || width < 1 || height < 1) return;
  const uint32_t w = uint32_t(width);

  // The runs that belong to plateaus: those longer than a pixel and those
  // touching another run. The rest are single candidates and stay as they are.
  std::vector<uint8_t> involved(allRuns.size(), 0);
  for (size_t i = 0; i < allRuns.size(); ++i) involved[i] = allRuns[i].x1 > allRuns[i].x0;
  ForTouchingRuns(allRuns, [&involved](size_t i, size_t k) { involved[i] = involved[k] = 1; });
  std::vector<CandidateRun> runs;
  for (size_t i = 0; i < allRuns.size(); ++i)
    if (involved[i]) runs.push_back(allRuns[i]);

  // Join the runs that touch a run of the row above.
  RunSets sets(runs.size());
  ForTouchingRuns(runs, [&sets](size_t i, size_t k) { sets.Join(uint32_t(i), uint32_t(k)); });

  // Pixel count and coordinate sums of each set, and its runs as a chain.
  const size_t n = runs.size();
  std::vector<uint32_t> root(n);
  std::vector<int64_t> pixels(n, 0), sumX(n, 0), sumY(n, 0);
  std::vector<uint32_t> chainHead(n, UINT32_MAX), chainNext(n, UINT32_MAX);
  for (size_t i = n; i-- > 0;) {
    const uint32_t r = sets.Find(uint32_t(i));
    root[i] = r;
    const int64_t length = runs[i].x1 - runs[i].x0 + 1;
    pixels[r] += length;
    sumX[r] += length * (int64_t(runs[i].x0) + runs[i].x1) / 2;
    sumY[r] += length * runs[i].y;
    chainNext[i] = chainHead[r];
    chainHead[r] = uint32_t(i);
  }
  // (x0 + x1)·length is always even, so the halving above is exact.

  // The plateaus (every set holds two pixels or more), the newest (latest
  // first pixel) first.
  std::vector<uint32_t> plateaus;
  for (size_t i = 0; i < n; ++i)
    if (root[i] == i) plateaus.push_back(uint32_t(i));
  std::sort(plateaus.begin(), plateaus.end(),
            [&sets](uint32_t a, uint32_t b) { return sets.First(a) > sets.First(b); });

  std::vector<uint32_t> centres;
  centres.reserve(plateaus.size());
  for (const uint32_t p : plateaus) {
    for (uint32_t r = chainHead[p]; r != UINT32_MAX; r = chainNext[r])
      std::memset(mask + size_t(runs[r].y) * w + size_t(runs[r].x0), 0, size_t(runs[r].x1 - runs[r].x0 + 1));
    const int cx = inear(double(sumX[p]) / double(pixels[p]));
    const int cy = inear(double(sumY[p]) / double(pixels[p]));
    const uint32_t centre = uint32_t(cy) * w + uint32_t(cx);
    mask[centre] = 1;
    centres.push_back(centre);
  }

  // The candidates of the reduced mask: the single candidates, and the
  // centres still set (an older plateau may have cleared a newer one's
  // centre again), merged in raster order.
  std::sort(centres.begin(), centres.end());
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
  candidates.reserve(allRuns.size() - n + centres.size());
  size_t c = 0;
  for (size_t i = 0; i < allRuns.size(); ++i) {
    if (involved[i]) continue;
    const uint32_t p = uint32_t(allRuns[i].y) * w + uint32_t(allRuns[i].x0);
    for (; c < centres.size() && centres[c] <= p; ++c)
      if (centres[c] != p && mask[centres[c]]) candidates.push_back(centres[c]);
    if (mask[p]) candidates.push_back(p);
  }
  for (; c < centres.size(); ++c)
    if (mask[centres[c]]) candidates.push_back(centres[c]);
}
