#include "image/peaks/FindPeaks.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <queue>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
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

// Rows y0 .. y1 - 1 of a band of the plane.
struct FilterBand {
  int y0 = 0;
  int y1 = 0;
  std::vector<uint32_t> candidates;
};

// Stages 1 and 2 over a band: the extremum of each pixel's neighbourhood,
// the candidate test, and the candidates' pixel numbers in raster order.
template <bool Max>
void FilterAndTestBand(const float* data, int64_t stride, int w, int h, float lo, float hi, uint8_t* mask,
                       FilterBand& band) {
  std::vector<float> work(size_t(4) * size_t(w));
  float* previous = work.data();
  float* current = previous + w;
  float* next = current + w;
  float* extremum = next + w;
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
    const uint32_t rowStart = uint32_t(y) * uint32_t(w);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
      uint64_t word;
      std::memcpy(&word, m + x, sizeof word);
      if (word == 0) continue;
      for (int k = x; k < x + 8; ++k)
        if (m[k]) band.candidates.push_back(rowStart + uint32_t(k));
    }
    for (; x < w; ++x)
      if (m[x]) band.candidates.push_back(rowStart + uint32_t(x));
    std::swap(previous, current);
    std::swap(current, next);
  }
}

// Stages 1 and 2 over the whole plane, shared out in bands of rows when the
// plane is large enough for it to pay.
std::vector<uint32_t> FindCandidates(const float* data, int64_t stride, int w, int h, bool maxima, float lo,
                                     float hi, uint8_t* mask, bool parallel) {
  const int64_t pixels = int64_t(w) * h;
  int bands = 1;
  if (parallel && pixels >= (int64_t(1) << 18)) {
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    bands = std::clamp(h / 16, 1, 4 * threads);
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
        FilterAndTestBand<true>(data, stride, w, h, lo, hi, mask, band);
      else
        FilterAndTestBand<false>(data, stride, w, h, lo, hi, mask, band);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  if (bands == 1)
    run(parts[0]);
  else
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), parts, run);
  if (outOfMemory) throw std::bad_alloc();
  if (bands == 1) return std::move(parts[0].candidates);
  size_t total = 0;
  for (const FilterBand& band : parts) total += band.candidates.size();
  std::vector<uint32_t> candidates;
  candidates.reserve(total);
  for (const FilterBand& band : parts) candidates.insert(candidates.end(), band.candidates.begin(), band.candidates.end());
  return candidates;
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

// Stage 4 and the peaks: the raster pass over the candidates, which sees
// the edits it makes itself.
class CandidatePass {
public:
  CandidatePass(const float* data, int64_t stride, int w, int h, const PeakCriteraRecord& criteria, uint8_t* mask)
      : mData(data), mStride(stride), mW(w), mH(h), mMask(mask), mMaxima(criteria.findMaxima),
        mR(std::max<int>(0, criteria.cmRadius)), mD(std::max<int>(0, criteria.minDistance)),
        mE(std::max<int>(0, criteria.edgeDistance)), mHalfR(DiscHalfWidths(mR)), mHalfD(DiscHalfWidths(mD)) {}

  void Run(const std::vector<uint32_t>& candidates, std::vector<RegionPeak>& peaks) {
    const bool trimRows = mE > 0 && mE < mH / 2;
    mTrimColumns = mE > 0 && mE < mW / 2;
    if (trimRows) std::memset(mMask, 0, size_t(mE) * size_t(mW));
    const int lastRow = trimRows ? mH - 1 - mE : mH - 1;
    size_t next = 0;
    int64_t passed = -1;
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
      if (!mMask[p]) continue;
      const int y = int(p / mW), x = int(p % mW);
      if (y > lastRow) break;
      Visit(x, y, peaks);
    }
    if (trimRows) std::memset(mMask + int64_t(mH - mE) * mW, 0, size_t(mE) * size_t(mW));
    RefineAll(peaks);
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

  // Whether the half-disc holds a candidate besides the one at (x, y).
  bool HalfDiscHoldsAnother(int x, int y, int r, const std::vector<int>& half) {
    int sum = 0;
    for (int dy = 0; dy <= r && y + dy < mH; ++dy) {
      const int hw = half[size_t(dy)];
      const int from = std::max(-hw, -x), to = std::min(hw, mW - 1 - x);
      const uint8_t* row = mMask + int64_t(y + dy) * mW + x;
      for (int dx = from; dx <= to; ++dx) sum += row[dx];
      if (sum > 1) return true;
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
    peaks.push_back(RegionPeak{float(x), float(y), Value(x, y)});
  }

  // The centres of mass read only the pixels, not the mask the raster pass
  // edits, so they are found after it, shared out when there are many.
  void RefineAll(std::vector<RegionPeak>& peaks) {
    if (mR == 0 || peaks.empty()) return;
    constexpr size_t kChunk = 4096;
    std::vector<std::pair<size_t, size_t>> chunks;
    for (size_t first = 0; first < peaks.size(); first += kChunk)
      chunks.emplace_back(first, std::min(peaks.size(), first + kChunk));
    auto refineChunk = [&](const std::pair<size_t, size_t>& chunk) {
      for (size_t i = chunk.first; i < chunk.second; ++i) Refine(int(peaks[i].x), int(peaks[i].y), peaks[i]);
    };
    if (chunks.size() == 1)
      refineChunk(chunks[0]);
    else
      QtConcurrent::blockingMap(QThreadPool::globalInstance(), chunks, refineChunk);
  }

  // The value-weighted centre of the disc of radius R around the peak, for
  // peaks at least R from the edges of the plane.
  void Refine(int x, int y, RegionPeak& peak) const {
    const int r = mR;
    if (r == 0) return;
    if (mW != 1 && (x < r || x > mW - r)) return;
    if (mH != 1 && (y < r || y > mH - r)) return;
    // Row by row: the sum of a row and its first moment about x.
    double sum = 0.0, sumX = 0.0, sumY = 0.0;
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
    // Weights that cancel (or NaNs) give no centre: the peak keeps its pixel.
    if (sum == 0.0 || !std::isfinite(sum)) return;
    const double cx = sumX / sum, cy = sumY / sum;
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx - x) > r || std::fabs(cy - y) > r) return;
    peak.x = float(cx);
    peak.y = float(cy);
  }

  const float* mData;
  int64_t mStride;
  int mW;
  int mH;
  uint8_t* mMask;
  bool mMaxima;
  int mR;
  int mD;
  int mE;
  bool mTrimColumns = false;
  std::vector<int> mHalfR;
  std::vector<int> mHalfD;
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
  std::vector<uint32_t> candidates =
      FindCandidates(data, stride, w, h, criteria.findMaxima, lo, hi, mask.get(), parallel);
  if (candidates.empty()) return PlaneSearchOutcome::kNothing;
  ReducePlateaus(mask.get(), w, h, candidates);
  CandidatePass(data, stride, w, h, criteria, mask.get()).Run(candidates, peaks);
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
  const PlaneSearchOutcome outcome =
      SearchPeaksInPlane(array->data + int64_t(region.top) * array->width + region.left, array->width, w, h,
                         *criteria, true, found, binaryImage ? &mask : nullptr);
  if (outcome == PlaneSearchOutcome::kOutOfMemory) {
    PutMessage("Unable to allocate sufficient memory");
    return nullptr;
  }
  if (binaryImage && !mask.empty()) peak_search_detail::ShowBinaryPeakImage(mask, w, h);
  // Nothing found is a result too: an empty list, which replaces a window's
  // old peaks as any other result does.
  std::unique_ptr<TPeakList> list;
  try {
    list = std::make_unique<TPeakList>();
    for (const RegionPeak& p : found) {
      TPeak peak(double(p.x + float(region.left)), double(p.y + float(region.top)), p.value);
      list->AddPeak(peak);
    }
  } catch (const std::bad_alloc&) {
    PutMessage("Unable to allocate sufficient memory");
    return nullptr;
  }
  list->peaksAreMinima = !criteria->findMaxima;
  if (image->GetWindow()) list->SetWindow(image->GetWindow());
  return list.release();
}
