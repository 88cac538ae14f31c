#include "image/peaks/FindPeaks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <queue>
#include <utility>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/Plateaus.h"

namespace peak_search_detail {

// The running extremum; a NaN value never wins, so NaNs take no part.
template <bool Max>
inline float Extreme(float running, float v) {
  if constexpr (Max)
    return v > running ? v : running;
  else
    return v < running ? v : running;
}

template <bool Max>
constexpr float StartValue() {
  return Max ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

// The extremum of each pixel and its left and right neighbours.
template <bool Max>
void RowExtremes(const float* row, int w, float* out) {
  constexpr float s = StartValue<Max>();
  if (w == 1) {
    out[0] = Extreme<Max>(s, row[0]);
    return;
  }
  out[0] = Extreme<Max>(Extreme<Max>(s, row[0]), row[1]);
  for (int x = 1; x < w - 1; ++x)
    out[x] = Extreme<Max>(Extreme<Max>(Extreme<Max>(s, row[x - 1]), row[x]), row[x + 1]);
  out[w - 1] = Extreme<Max>(Extreme<Max>(s, row[w - 2]), row[w - 1]);
}

// The 3 x 3 extremum of row y from the row extremes of the rows around it
// (null where the row lies outside the plane).
template <bool Max>
void CombineRows(const float* above, const float* here, const float* below, int w, float* out) {
  if (above && below) {
    for (int x = 0; x < w; ++x) out[x] = Extreme<Max>(Extreme<Max>(here[x], above[x]), below[x]);
  } else if (above || below) {
    const float* other = above ? above : below;
    for (int x = 0; x < w; ++x) out[x] = Extreme<Max>(here[x], other[x]);
  } else {
    std::memcpy(out, here, size_t(w) * sizeof(float));
  }
}

template <bool Max>
void ExtremumFilter(const float* source, int64_t stride, int w, int h, float* destination) {
  std::vector<float> rows(size_t(3) * size_t(w));
  float* previous = rows.data();
  float* current = previous + w;
  float* next = current + w;
  RowExtremes<Max>(source, w, current);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) RowExtremes<Max>(source + (y + 1) * stride, w, next);
    CombineRows<Max>(y > 0 ? previous : nullptr, current, y + 1 < h ? next : nullptr, w,
                     destination + int64_t(y) * w);
    std::swap(previous, current);
    std::swap(current, next);
  }
}

// The half-widths of a disc of radius r: for each |dy| = 0 .. r the largest
// dx with dx² + dy² <= r².
std::vector<int> DiscHalfWidths(int r) {
  std::vector<int> widths(size_t(r) + 1);
  for (int dy = 0; dy <= r; ++dy) {
    int dx = int(std::sqrt(double(r) * r - double(dy) * dy));
    while (int64_t(dx + 1) * (dx + 1) + int64_t(dy) * dy <= int64_t(r) * r) ++dx;
    while (dx > 0 && int64_t(dx) * dx + int64_t(dy) * dy > int64_t(r) * r) --dx;
    widths[size_t(dy)] = dx;
  }
  return widths;
}

// The centre-of-mass sums over a disc of a fixed small radius that lies
// wholly inside the plane, unrolled at compile time. The additions run in
// the order of the general loop of DiscCentre::Refine (rows from the top,
// each from the left), so both give the same bits.
constexpr int kUnrolledDiscRadius = 8;

constexpr int ConstDiscHalfWidth(int r, int dy) {
  int dx = 0;
  while ((dx + 1) * (dx + 1) + dy * dy <= r * r) ++dx;
  return dx;
}

template <int... Dx>
inline void DiscRowSums(const float* values, double& rowSum, double& rowMoment,
                        std::integer_sequence<int, Dx...>) {
  // The comma fold runs left to right: dx from the left edge.
  ((rowSum += double(values[Dx]), rowMoment += double(values[Dx]) * Dx), ...);
}

template <int HW>
inline void DiscRow(const float* values, double& rowSum, double& rowMoment) {
  [&]<int... I>(std::integer_sequence<int, I...>) {
    DiscRowSums(values, rowSum, rowMoment, std::integer_sequence<int, (I - HW)...>{});
  }(std::make_integer_sequence<int, 2 * HW + 1>{});
}

template <int R, int... Rows>
inline void InteriorDiscSums(const float* data, int64_t stride, int x, int y, double& sum, double& sumX,
                             double& sumY, std::integer_sequence<int, Rows...>) {
  auto one = [&]<int Dy>(std::integral_constant<int, Dy>) {
    constexpr int hw = ConstDiscHalfWidth(R, Dy < 0 ? -Dy : Dy);
    const int row = y + Dy;
    double rowSum = 0.0, rowMoment = 0.0;
    DiscRow<hw>(data + int64_t(row) * stride + x, rowSum, rowMoment);
    sum += rowSum;
    sumX += rowMoment + rowSum * x;
    sumY += rowSum * row;
  };
  (one(std::integral_constant<int, Rows - R>{}), ...);
}

// False when the radius is not one of the unrolled ones.
template <int R = 1>
bool InteriorDiscSumsOfRadius(int r, const float* data, int64_t stride, int x, int y, double& sum, double& sumX,
                              double& sumY) {
  if constexpr (R > kUnrolledDiscRadius) {
    return false;
  } else {
    if (r != R) return InteriorDiscSumsOfRadius<R + 1>(r, data, stride, x, y, sum, sumX, sumY);
    InteriorDiscSums<R>(data, stride, x, y, sum, sumX, sumY, std::make_integer_sequence<int, 2 * R + 1>{});
    return true;
  }
}

// The value-weighted centre of the disc of radius r around a peak, for
// peaks at least r from the edges of the plane (the others keep their
// pixel). It reads only the pixels, so it may be found for a candidate
// before the candidate is known to be a peak.
class DiscCentre {
public:
  DiscCentre(const float* data, int64_t stride, int w, int h, int r)
      : mData(data), mStride(stride), mW(w), mH(h), mR(r), mHalfR(DiscHalfWidths(r)) {
    for (int dy = -r; dy <= r; ++dy) mArea += 2 * mHalfR[size_t(std::abs(dy))] + 1;
  }

  int Radius() const { return mR; }
  // The pixels of the disc.
  int64_t Area() const { return mArea; }

  // The position of a peak at (x, y): its centre, or (x, y) itself.
  void Refine(int x, int y, float& px, float& py) const {
    px = float(x);
    py = float(y);
    const int r = mR;
    if (r == 0) return;
    if (mW != 1 && (x < r || x > mW - r)) return;
    if (mH != 1 && (y < r || y > mH - r)) return;
    // Row by row: the sum of a row and its first moment about x.
    double sum = 0.0, sumX = 0.0, sumY = 0.0;
    const bool interior = x >= r && x + r < mW && y >= r && y + r < mH;
    if (!interior || !InteriorDiscSumsOfRadius(r, mData, mStride, x, y, sum, sumX, sumY)) {
      for (int dy = -r; dy <= r; ++dy) {
        const int row = y + dy;
        if (row < 0 || row >= mH) continue;
        const int hw = mHalfR[size_t(std::abs(dy))];
        const int from = std::max(-hw, -x), to = std::min(hw, mW - 1 - x);
        const float* values = mData + int64_t(row) * mStride + x;
        double rowSum = 0.0, rowMoment = 0.0;
        for (int dx = from; dx <= to; ++dx) {
          const double v = values[dx];
          rowSum += v;
          rowMoment += v * dx;
        }
        sum += rowSum;
        sumX += rowMoment + rowSum * x;
        sumY += rowSum * row;
      }
    }
    // Weights that cancel (or NaNs) give no centre: the peak keeps its pixel.
    if (sum == 0.0 || !std::isfinite(sum)) return;
    const double cx = sumX / sum, cy = sumY / sum;
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx - x) > r || std::fabs(cy - y) > r) return;
    px = float(cx);
    py = float(cy);
  }

  // Asks for the rows of the disc around (x, y) ahead of their use.
  void Prefetch(int x, int y) const {
    const int x0 = std::max(0, x - mR), x1 = std::min(mW - 1, x + mR);
    for (int row = std::max(0, y - mR), last = std::min(mH - 1, y + mR); row <= last; ++row) {
      const float* values = mData + int64_t(row) * mStride;
      __builtin_prefetch(values + x0);
      __builtin_prefetch(values + x1);
    }
  }

private:
  const float* mData;
  int64_t mStride;
  int mW;
  int mH;
  int mR;
  std::vector<int> mHalfR;
  int64_t mArea = 0;
};

// The value and centre of a candidate, found while the filter had its rows
// at hand.
struct CandidateCentre {
  uint32_t pixel;
  float x;
  float y;
  float value;
};

// Rows y0 .. y1 - 1 of a band of the plane.
struct FilterBand {
  int y0 = 0;
  int y1 = 0;
  std::vector<CandidateRun> runs;
  std::vector<CandidateCentre> centres;
};

// Stages 1 and 2 over a band: the extremum of each pixel's neighbourhood,
// the candidate test, and the runs of candidates in raster order. With
// centre, the values and centres of the candidates that have no candidate
// beside them in their row (nearly every one that becomes a peak; not the
// pixels of plateaus) are found too, while their rows are still in the
// caches.
template <bool Max>
void FilterAndTestBand(const float* data, int64_t stride, int w, int h, float lo, float hi, uint8_t* mask,
                       const DiscCentre* centre, FilterBand& band) {
  std::vector<float> work(size_t(4) * size_t(w));
  float* previous = work.data();
  float* current = previous + w;
  float* next = current + w;
  float* extremum = next + w;
  // The centres of the single-pixel runs of a row are found once the filter
  // has read the last row of their disc, so that its rows are at hand. Most
  // of them become peaks; where candidates crowd (noise), most do not, and
  // the pixels read for centres are capped at the band's pixels: the raster
  // pass finds the centres of the others that become peaks.
  size_t pending = 0;
  int64_t budget = int64_t(band.y1 - band.y0) * w;
  auto findCentres = [&](int lastRow) {
    for (; pending < band.runs.size() && band.runs[pending].y <= lastRow; ++pending) {
      const CandidateRun& run = band.runs[pending];
      if (run.x0 != run.x1 || budget < centre->Area()) continue;
      budget -= centre->Area();
      CandidateCentre c{uint32_t(run.y) * uint32_t(w) + uint32_t(run.x0), 0.0f, 0.0f,
                        data[run.y * stride + run.x0]};
      centre->Refine(run.x0, run.y, c.x, c.y);
      band.centres.push_back(c);
    }
  };
  int y = band.y0;
  if (y > 0) RowExtremes<Max>(data + (y - 1) * stride, w, previous);
  RowExtremes<Max>(data + y * stride, w, current);
  for (; y < band.y1; ++y) {
    const bool below = y + 1 < h;
    if (below) RowExtremes<Max>(data + (y + 1) * stride, w, next);
    CombineRows<Max>(y > 0 ? previous : nullptr, current, below ? next : nullptr, w, extremum);
    const float* v = data + y * stride;
    uint8_t* m = mask + int64_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const float f = extremum[x];
      m[x] = uint8_t((v[x] == f) & (f >= lo) & (f <= hi));
    }
    // Runs, skipping eight pixels at a time where there are none; open while
    // the last pixel looked at was a candidate.
    bool open = false;
    auto take = [&](int k) {
      if (m[k]) {
        if (open)
          band.runs.back().x1 = k;
        else
          band.runs.push_back({y, k, k});
        open = true;
      } else {
        open = false;
      }
    };
    int x = 0;
    for (; x + 8 <= w; x += 8) {
      uint64_t word;
      std::memcpy(&word, m + x, sizeof word);
      if (word == 0) {
        open = false;
        continue;
      }
      if (word == 0x0101010101010101ull && open) {
        band.runs.back().x1 = x + 7;
        continue;
      }
      for (int k = x; k < x + 8; ++k) take(k);
    }
    for (; x < w; ++x) take(x);
    if (centre) findCentres(y + 1 - centre->Radius());
    std::swap(previous, current);
    std::swap(current, next);
  }
  if (centre) findCentres(band.y1);
}

// Stages 1 and 2 over the whole plane, shared out in bands of rows when the
// plane is large enough for it to pay: the runs of candidates, in raster
// order; the centres found on the way go to centres, in raster order.
std::vector<CandidateRun> FindCandidates(const float* data, int64_t stride, int w, int h, bool maxima, float lo,
                                         float hi, uint8_t* mask, const DiscCentre* centre,
                                         std::vector<CandidateCentre>& centres, bool parallel) {
  const int64_t pixels = int64_t(w) * h;
  int bands = 1;
  if (parallel && pixels >= (int64_t(1) << 18)) {
    bands = std::clamp(h / 16, 1, 4 * EngineThreadCount());
  }
  std::vector<FilterBand> parts(static_cast<size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    parts[size_t(b)].y0 = int(int64_t(h) * b / bands);
    parts[size_t(b)].y1 = int(int64_t(h) * (b + 1) / bands);
  }
  std::atomic<bool> outOfMemory{false};
  auto run = [&](FilterBand& band) {
    try {
      if (maxima)
        FilterAndTestBand<true>(data, stride, w, h, lo, hi, mask, centre, band);
      else
        FilterAndTestBand<false>(data, stride, w, h, lo, hi, mask, centre, band);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  if (bands == 1)
    run(parts[0]);
  else
    RunForEachIndex(bands, [&](int b) { run(parts[size_t(b)]); });
  if (outOfMemory) throw std::bad_alloc();
  if (bands == 1) {
    centres = std::move(parts[0].centres);
    return std::move(parts[0].runs);
  }
  size_t total = 0, totalCentres = 0;
  for (const FilterBand& band : parts) {
    total += band.runs.size();
    totalCentres += band.centres.size();
  }
  std::vector<CandidateRun> runs;
  runs.reserve(total);
  centres.clear();
  centres.reserve(totalCentres);
  for (const FilterBand& band : parts) {
    runs.insert(runs.end(), band.runs.begin(), band.runs.end());
    centres.insert(centres.end(), band.centres.begin(), band.centres.end());
  }
  return runs;
}

// Stage 4 and the peaks: the raster pass over the candidates, which sees
// the edits it makes itself.
class CandidatePass {
public:
  CandidatePass(const float* data, int64_t stride, int w, int h, const PeakCriteraRecord& criteria, uint8_t* mask,
                const DiscCentre& centre)
      : mData(data), mStride(stride), mW(w), mH(h), mMask(mask), mCentre(centre), mMaxima(criteria.findMaxima),
        mR(std::max<int>(0, criteria.cmRadius)), mD(std::max<int>(0, criteria.minDistance)),
        mE(std::max<int>(0, criteria.edgeDistance)), mReach(std::max(mR, mD)), mHalfR(DiscHalfWidths(mR)),
        mHalfD(DiscHalfWidths(mD)), mHalfReach(DiscHalfWidths(mReach)) {}

  // centres: the centres found by the filter, in raster order.
  void Run(const std::vector<uint32_t>& candidates, const std::vector<CandidateCentre>& centres,
           std::vector<RegionPeak>& peaks) {
    const bool trimRows = mE > 0 && mE < mH / 2;
    mTrimColumns = mE > 0 && mE < mW / 2;
    if (trimRows) std::memset(mMask, 0, size_t(mE) * size_t(mW));
    const int lastRow = trimRows ? mH - 1 - mE : mH - 1;
    size_t next = 0;
    int64_t passed = -1;
    // The row of the pixel the pass stands on; the pass only moves forward.
    int row = 0;
    int64_t rowStart = 0;
    for (;;) {
      while (next < candidates.size() && int64_t(candidates[next]) <= passed) ++next;
      while (!mAdded.empty() && int64_t(mAdded.top()) <= passed) mAdded.pop();
      int64_t p;
      if (next < candidates.size() && (mAdded.empty() || candidates[next] < mAdded.top()))
        p = candidates[next++];
      else if (!mAdded.empty()) {
        p = mAdded.top();
        mAdded.pop();
      } else
        break;
      passed = p;
      // The mask rows a few candidates on are asked for meanwhile.
      if (next + kMaskAhead < candidates.size()) PrefetchHalfDisc(candidates[next + kMaskAhead]);
      if (!mMask[p]) continue;
      while (p >= rowStart + mW) {
        ++row;
        rowStart += mW;
      }
      const int y = row, x = int(p - rowStart);
      if (y > lastRow) break;
      Visit(x, y, peaks);
    }
    if (trimRows) std::memset(mMask + int64_t(mH - mE) * mW, 0, size_t(mE) * size_t(mW));
    FinishPeaks(centres, peaks);
  }

private:
  float Value(int x, int y) const { return mData[y * mStride + x]; }
  uint8_t& MaskAt(int x, int y) { return mMask[int64_t(y) * mW + x]; }

  // Calls f(dx, dy) for the half-disc of radius r below (x, y): rows 0 .. r
  // down, each from the left, inside the plane.
  template <class F>
  void ForHalfDisc(int x, int y, int r, const std::vector<int>& half, F f) {
    for (int dy = 0; dy <= r && y + dy < mH; ++dy) {
      const int hw = half[size_t(dy)];
      const int from = std::max(-hw, -x), to = std::min(hw, mW - 1 - x);
      for (int dx = from; dx <= to; ++dx) f(dx, dy);
    }
  }

  static constexpr size_t kMaskAhead = 16;
  void PrefetchHalfDisc(uint32_t pixel) const {
    const int64_t end = int64_t(mW) * mH;
    for (int64_t q = pixel, last = q + int64_t(mReach) * mW; q <= last && q + mReach < end; q += mW) {
      __builtin_prefetch(mMask + std::max<int64_t>(0, q - mReach));
      __builtin_prefetch(mMask + q + mReach);
    }
  }

  // Whether the half-disc holds a candidate besides the one at (x, y). The
  // bytes of a row are or-ed without a branch per pixel: most candidates
  // stand alone, and the whole half-disc is read for them.
  bool HalfDiscHoldsAnother(int x, int y, int r, const std::vector<int>& half) {
    const uint8_t* centre = mMask + int64_t(y) * mW + x;
    {
      const int hw = half[0];
      const int from = std::max(-hw, -x), to = std::min(hw, mW - 1 - x);
      unsigned any = 0;
      for (int dx = from; dx < 0; ++dx) any |= centre[dx];
      for (int dx = 1; dx <= to; ++dx) any |= centre[dx];
      if (any) return true;
    }
    for (int dy = 1; dy <= r && y + dy < mH; ++dy) {
      const int hw = half[size_t(dy)];
      const int from = std::max(-hw, -x), to = std::min(hw, mW - 1 - x);
      const uint8_t* row = centre + int64_t(dy) * mW;
      unsigned any = 0;
      for (int dx = from; dx <= to; ++dx) any |= row[dx];
      if (any) return true;
    }
    return false;
  }

  void SetAndRemember(int x, int y, int64_t current) {
    uint8_t& m = MaskAt(x, y);
    const int64_t index = int64_t(y) * mW + x;
    if (!m && index > current) mAdded.push(uint32_t(index));
    m = 1;
  }

  void Visit(int x, int y, std::vector<RegionPeak>& peaks) {
    const int64_t here = int64_t(y) * mW + x;
    if (mTrimColumns && (x < mE || x > mW - 1 - mE)) {
      MaskAt(x, y) = 0;
      return;
    }
    // A candidate alone in the half-disc of the larger radius is neither
    // merged nor outshone: it is a peak.
    if (!HalfDiscHoldsAnother(x, y, mReach, mHalfReach)) {
      peaks.push_back(RegionPeak{float(x), float(y), 0.0f});
      return;
    }
    // Merge the candidates of the half-disc onto their rounded mean offset.
    float sumX = 0.0f, sumY = 0.0f;
    int n = 0;
    if (mR > 0)
      ForHalfDisc(x, y, mR, mHalfR, [&](int dx, int dy) {
        if (MaskAt(x + dx, y + dy)) {
          sumX += float(dx);
          sumY += float(dy);
          ++n;
        }
      });
    if (n > 1) {
      const int tx = inear(sumX / float(n)), ty = inear(sumY / float(n));
      ForHalfDisc(x, y, mR, mHalfR, [&](int dx, int dy) {
        if (dx != tx || dy != ty) MaskAt(x + dx, y + dy) = 0;
      });
      SetAndRemember(x + tx, y + ty, here);
      if (tx != 0 || ty != 0) return;
    }
    // Only the strongest candidate of the half-disc survives.
    if (mD > 0 && HalfDiscHoldsAnother(x, y, mD, mHalfD)) {
      int bestX = x, bestY = y;
      bool found = false;
      float best = 0.0f;
      ForHalfDisc(x, y, mD, mHalfD, [&](int dx, int dy) {
        if (MaskAt(x + dx, y + dy) != 1) return;
        const float v = Value(x + dx, y + dy);
        if (!found || (mMaxima ? v > best : v < best)) {
          found = true;
          best = v;
          bestX = x + dx;
          bestY = y + dy;
        }
      });
      if (bestX != x || bestY != y) {
        MaskAt(x, y) = 0;
        return;
      }
      ForHalfDisc(x, y, mD, mHalfD, [&](int dx, int dy) {
        if (dx != 0 || dy != 0) MaskAt(x + dx, y + dy) = 0;
      });
    }
    peaks.push_back(RegionPeak{float(x), float(y), 0.0f});
  }

  // The values and centres of mass read only the pixels, not the mask the
  // raster pass edits, so they are filled in after it, mostly from those the
  // filter found. The peaks come in raster order (each is accepted where the
  // pass stands), as do the filter's centres. The rest are found here,
  // shared out when there are many.
  void FinishPeaks(const std::vector<CandidateCentre>& centres, std::vector<RegionPeak>& peaks) {
    if (peaks.empty()) return;
    std::vector<size_t> open;
    size_t c = 0;
    for (size_t i = 0; i < peaks.size(); ++i) {
      const uint32_t pixel = uint32_t(peaks[i].y) * uint32_t(mW) + uint32_t(peaks[i].x);
      while (c < centres.size() && centres[c].pixel < pixel) ++c;
      if (c < centres.size() && centres[c].pixel == pixel) {
        peaks[i].x = centres[c].x;
        peaks[i].y = centres[c].y;
        peaks[i].value = centres[c].value;
      } else {
        open.push_back(i);
      }
    }
    if (open.empty()) return;
    constexpr size_t kChunk = 4096, kAhead = 12;
    std::vector<std::pair<size_t, size_t>> chunks;
    for (size_t first = 0; first < open.size(); first += kChunk)
      chunks.emplace_back(first, std::min(open.size(), first + kChunk));
    auto refineChunk = [&](const std::pair<size_t, size_t>& chunk) {
      for (size_t k = chunk.first; k < chunk.second; ++k) {
        // The peaks lie scattered over a plane far larger than the caches:
        // the rows of a disc some peaks ahead are asked for meanwhile.
        if (k + kAhead < chunk.second) {
          const RegionPeak& ahead = peaks[open[k + kAhead]];
          mCentre.Prefetch(int(ahead.x), int(ahead.y));
        }
        RegionPeak& peak = peaks[open[k]];
        const int x = int(peak.x), y = int(peak.y);
        peak.value = Value(x, y);
        mCentre.Refine(x, y, peak.x, peak.y);
      }
    };
    if (chunks.size() == 1)
      refineChunk(chunks[0]);
    else
      RunForEachIndex(int(chunks.size()), [&](int c) { refineChunk(chunks[size_t(c)]); });
  }

  const float* mData;
  int64_t mStride;
  int mW;
  int mH;
  uint8_t* mMask;
  const DiscCentre& mCentre;
  bool mMaxima;
  int mR;
  int mD;
  int mE;
  int mReach;
  bool mTrimColumns = false;
  std::vector<int> mHalfR;
  std::vector<int> mHalfD;
  std::vector<int> mHalfReach;
  // Pixels that a merge marked further on, met in raster order with the rest.
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> mAdded;
};

PlaneSearchOutcome SearchPlane(const float* data, int64_t stride, int w, int h, const PeakCriteraRecord& criteria,
                               bool parallel, std::vector<RegionPeak>& peaks, std::vector<uint8_t>* finalMask) {
  const int64_t pixels = int64_t(w) * h;
  if (pixels >= int64_t(UINT32_MAX)) throw std::bad_alloc();
  const float lo = criteria.lowerThreshold - 0.0001f;
  const float hi = criteria.upperThreshold + 0.0001f;
  std::unique_ptr<uint8_t[]> mask(new uint8_t[size_t(pixels)]);
  const DiscCentre centre(data, stride, w, h, std::max<int>(0, criteria.cmRadius));
  std::vector<CandidateCentre> centres;
  const std::vector<CandidateRun> runs =
      FindCandidates(data, stride, w, h, criteria.findMaxima, lo, hi, mask.get(), &centre, centres, parallel);
  if (runs.empty()) return PlaneSearchOutcome::kNothing;
  std::vector<uint32_t> candidates;
  ReducePlateaus(mask.get(), w, h, runs, candidates);
  CandidatePass(data, stride, w, h, criteria, mask.get(), centre).Run(candidates, centres, peaks);
  if (finalMask) finalMask->assign(mask.get(), mask.get() + pixels);
  return peaks.empty() ? PlaneSearchOutcome::kNothing : PlaneSearchOutcome::kFound;
}

}  // namespace peak_search_detail

void CreateMaxOfImage(const float* source, float* destination, long width, long height) {
  if (!source || !destination || width < 1 || height < 1) return;
  peak_search_detail::ExtremumFilter<true>(source, width, int(width), int(height), destination);
}

void CreateMinOfImage(const float* source, float* destination, long width, long height) {
  if (!source || !destination || width < 1 || height < 1) return;
  peak_search_detail::ExtremumFilter<false>(source, width, int(width), int(height), destination);
}

void CreateMaxOf1DImage(const float* source, float* destination, long n) {
  if (!source || !destination || n < 1) return;
  peak_search_detail::RowExtremes<true>(source, int(n), destination);
}

void CreateMinOf1DImage(const float* source, float* destination, long n) {
  if (!source || !destination || n < 1) return;
  peak_search_detail::RowExtremes<false>(source, int(n), destination);
}

long CreateUnrefinedBinaryImage(const float* image, float* extremum, long width, long height, float lower,
                                float upper) {
  if (!image || !extremum || width < 1 || height < 1) return 0;
  const float lo = lower - 0.0001f, hi = upper + 0.0001f;
  long n = 0;
  for (int64_t i = 0, end = int64_t(width) * height; i < end; ++i) {
    const float f = extremum[i];
    const bool candidate = image[i] == f && f >= lo && f <= hi;
    extremum[i] = candidate ? 1.0f : 0.0f;
    n += candidate;
  }
  return n;
}

PlaneSearchOutcome SearchPeaksInPlane(const float* data, int64_t rowStride, int width, int height,
                                      const PeakCriteraRecord& criteria, bool parallel,
                                      std::vector<RegionPeak>& peaks, std::vector<uint8_t>* finalMask) {
  peaks.clear();
  if (finalMask) finalMask->clear();
  if (!data || width < 1 || height < 1 || rowStride < width) return PlaneSearchOutcome::kNothing;
  try {
    return peak_search_detail::SearchPlane(data, rowStride, width, height, criteria, parallel, peaks, finalMask);
  } catch (const std::bad_alloc&) {
    peaks.clear();
    if (finalMask) finalMask->clear();
    return PlaneSearchOutcome::kOutOfMemory;
  }
}

namespace peak_search_detail {

// The final mask as an image of its own, shown in a window; an image that no
// window took is let go of again.
void ShowBinaryPeakImage(const std::vector<uint8_t>& mask, int w, int h) {
  std::vector<float> values(mask.begin(), mask.end());
  auto* image = new TImage(w, h, values.data(), 90.0f, FloatData);
  image->SetName("Binary Peak Image");
  image->Display();
  if (image->GetWindow() == nullptr) delete image;
}

}  // namespace peak_search_detail

TPeakList* FindPeaks(TImage* image, PeakCriteraRecord* criteria, TRect* rect) {
  if (image == nullptr || criteria == nullptr) return nullptr;
  TArray* array = image->GetArray();
  if (array == nullptr || array->data == nullptr) return nullptr;
  if (array->isComplex) {
    PutMessage("Peaks are searched in real images: show the complex image as modulus, phase, real or imaginary "
               "part and search that");
    return nullptr;
  }
  TRect region(0, 0, array->width, array->height);
  if (rect) {
    region.left = std::max(rect->left, 0);
    region.top = std::max(rect->top, 0);
    region.right = std::min(rect->right, array->width);
    region.bottom = std::min(rect->bottom, array->height);
  }
  const int w = region.right - region.left, h = region.bottom - region.top;
  if (w < 1 || h < 1) return nullptr;

  std::vector<RegionPeak> found;
  std::vector<uint8_t> mask;
  const bool binaryImage = criteria->createBinaryPeakImage;
  // A transform in FFT order is searched as it is shown, zero frequency in
  // the centre: the positions are then those of the window, the cursor and
  // the peak read-outs.
  std::vector<float> shown;
  const float* plane = array->data;
  if (!image->mRealSpace && array->storageMode == ReciprocalSpaceStorage) {
    try {
      shown.resize(size_t(array->width) * size_t(array->height));
    } catch (const std::bad_alloc&) {
      PutOutOfMemory(QStringLiteral("finding the peaks"));
      return nullptr;
    }
    for (int y = 0; y < array->height; ++y)
      for (int x = 0; x < array->width; ++x) shown[size_t(y) * array->width + x] = *image->ShownElement(x, y);
    plane = shown.data();
  }
  const PlaneSearchOutcome outcome =
      SearchPeaksInPlane(plane + int64_t(region.top) * array->width + region.left, array->width, w, h,
                         *criteria, true, found, binaryImage ? &mask : nullptr);
  if (outcome == PlaneSearchOutcome::kOutOfMemory) {
    PutMessage(OutOfMemoryText(QStringLiteral("finding the peaks"), 0));
    return nullptr;
  }
  if (binaryImage && !mask.empty()) peak_search_detail::ShowBinaryPeakImage(mask, w, h);
  // Nothing found is a result too: an empty list, which replaces a window's
  // old peaks as any other result does.
  std::unique_ptr<TPeakList> list;
  try {
    list = std::make_unique<TPeakList>();
    for (const RegionPeak& p : found) {
      auto peak = std::make_unique<TPeak>(double(p.x + float(region.left)), double(p.y + float(region.top)), p.value);
      list->AddPeak(peak.get());
      peak.release();  // the list's now
    }
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("finding the peaks"));
    return nullptr;
  }
  list->peaksAreMinima = !criteria->findMaxima;
  if (image->GetWindow()) list->SetWindow(image->GetWindow());
  return list.release();
}
