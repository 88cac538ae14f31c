#include "image/peaks/Plateaus.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "core/numeric/NumericHelpers.h"

namespace plateau_detail {

// A horizontal run of candidates: columns x0 .. x1 of row y.
struct CandidateRun {
  int32_t y;
  int32_t x0;
  int32_t x1;
};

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

// Runs of two rows touch (eight-connectivity) when their column ranges
// overlap after widening one of them by a pixel on each side.
void JoinTouchingRuns(const std::vector<CandidateRun>& runs, size_t upperBegin, size_t upperEnd, size_t lowerBegin,
                      size_t lowerEnd, RunSets& sets) {
  size_t j = upperBegin;
  for (size_t i = lowerBegin; i < lowerEnd; ++i) {
    const CandidateRun& low = runs[i];
    while (j < upperEnd && runs[j].x1 < low.x0 - 1) ++j;
    for (size_t k = j; k < upperEnd && runs[k].x0 <= low.x1 + 1; ++k) sets.Join(uint32_t(i), uint32_t(k));
  }
}

}  // namespace plateau_detail

void ReducePlateaus(uint8_t* mask, int width, int height, std::vector<uint32_t>& candidates) {
  using namespace plateau_detail;
  if (candidates.size() < 2 || width < 1 || height < 1) return;
  const uint32_t w = uint32_t(width);

  // Runs, in raster order.
  std::vector<CandidateRun> runs;
  for (size_t i = 0; i < candidates.size();) {
    const uint32_t start = candidates[i];
    const uint32_t y = start / w, x0 = start % w;
    uint32_t x1 = x0;
    size_t k = i + 1;
    while (k < candidates.size() && candidates[k] == start + (x1 - x0) + 1 && x1 + 1 < w) {
      ++x1;
      ++k;
    }
    runs.push_back({int32_t(y), int32_t(x0), int32_t(x1)});
    i = k;
  }

  // Join the runs that touch a run of the row above.
  RunSets sets(runs.size());
  size_t previousBegin = 0, previousEnd = 0;
  int32_t previousRow = -2;
  for (size_t i = 0; i < runs.size();) {
    const int32_t row = runs[i].y;
    size_t end = i;
    while (end < runs.size() && runs[end].y == row) ++end;
    if (previousRow == row - 1) JoinTouchingRuns(runs, previousBegin, previousEnd, i, end, sets);
    previousBegin = i;
    previousEnd = end;
    previousRow = row;
    i = end;
  }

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

  // The plateaus, the newest (latest first pixel) first.
  std::vector<uint32_t> plateaus;
  for (size_t i = 0; i < n; ++i)
    if (root[i] == i && pixels[i] >= 2) plateaus.push_back(uint32_t(i));
  if (plateaus.empty()) return;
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

  // The candidates of the reduced mask: the old ones still set, and the
  // centres (a centre may have been cleared again by an older plateau).
  std::sort(centres.begin(), centres.end());
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
  std::vector<uint32_t> reduced;
  reduced.reserve(candidates.size());
  size_t c = 0;
  for (const uint32_t p : candidates) {
    while (c < centres.size() && centres[c] < p) {
      if (mask[centres[c]]) reduced.push_back(centres[c]);
      ++c;
    }
    if (c < centres.size() && centres[c] == p) ++c;
    if (mask[p]) reduced.push_back(p);
  }
  for (; c < centres.size(); ++c)
    if (mask[centres[c]]) reduced.push_back(centres[c]);
  candidates.swap(reduced);
}
