#include "image/peaks/AveragePeaks.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeakArray.h"
#include "image/peaks/PeakBackgrounds.h"
#include "image/peaks/PeakCentres.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/TLattice.h"

namespace {

enum class AverageKind { kPlain, kRecentred, kNoIteration };

const char* averagePeakTitle(AverageKind kind) {
  switch (kind) {
  case AverageKind::kPlain: return "Average peak";
  case AverageKind::kRecentred: return "Average peak motif";
  default: return "Average peak motif (not re-centred)";
  }
}

// Restores the biweight iteration limit on every way out.
class BiweightLimitGuard {
public:
  BiweightLimitGuard() : mSaved(NumbBiwt) {}
  ~BiweightLimitGuard() { NumbBiwt = mSaved; }
  BiweightLimitGuard(const BiweightLimitGuard&) = delete;
  BiweightLimitGuard& operator=(const BiweightLimitGuard&) = delete;
  int64_t saved() const { return mSaved; }

private:
  int64_t mSaved;
};

std::unique_ptr<TImage> averagePeakImage(int n, const std::vector<float>& pixels) {
  return std::make_unique<TImage>(n, n, pixels.data(), 90.0f, FloatData);
}

// The background masks of an N x N cut-out about its centre pixel (r, r):
// outside the peak (1 beyond rho), and a ring of width `ring` beyond rho
// (0 inside, 1 in the ring, 0.5 further out).
void averagePeakMasks(int r, double ringWidth, std::unique_ptr<TImage>& outer, std::unique_ptr<TImage>& ring) {
  const int n = 2 * r;
  const double rho = r * double(RadSize);
  const double rho2 = rho * rho, ringOuter2 = (rho + ringWidth) * (rho + ringWidth);
  std::vector<float> out(size_t(n) * size_t(n)), rng(out.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double d = double(j - r) * (j - r) + double(i - r) * (i - r);
      const size_t k = size_t(i) * size_t(n) + size_t(j);
      out[k] = d > rho2 ? 1.0f : 0.0f;
      rng[k] = d <= rho2 ? 0.0f : (d < ringOuter2 ? 1.0f : 0.5f);
    }
  outer = averagePeakImage(n, out);
  ring = averagePeakImage(n, rng);
}

float averagePeakMaximum(TImage& image) {
  const TArray& a = *image.GetArray();
  float best = -INFINITY;
  const size_t count = size_t(a.width) * size_t(a.height);
  for (size_t k = 0; k < count; ++k) best = std::max(best, a.data[k]);
  return best;
}

void averagePeakChanged(TImage& image) {
  image.GetArray()->InvalidateStatistics();
  image.mMean = kStatisticNotComputed;
  image.mStandardDeviation = kStatisticNotComputed;
}

double averagePeakLength(const std::vector<double>& a) {
  double s = 0.0;
  for (double v : a) s += v * v;
  return std::sqrt(s);
}

TImage* findAveragePeak(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size, int* used,
                        AverageKind kind) {
  if (used) *used = 0;
  const QString title = QString::fromUtf8(averagePeakTitle(kind));
  if (image == nullptr || image->GetArray() == nullptr || peaks == nullptr) return nullptr;
  if (image->IsComplex()) {
    PutMessage(title + ": the average peak is found in real images only");
    return nullptr;
  }
  if (size < 0) {
    PutMessage(title + ": the peak size must not be negative");
    return nullptr;
  }
  // The radius of the cut-outs.
  int r = 0;
  if (size != 0) {
    r = 2 * int(size);
  } else if (lattice) {
    const double half = std::min(std::hypot(lattice->u.x, lattice->u.y), std::hypot(lattice->v.x, lattice->v.y)) / 2.0;
    r = inear(half * double(Psizer));
  } else if (kind == AverageKind::kPlain) {
    r = inear(10.0 * double(Psizer));
  } else {
    PutMessage(title + ": without a lattice the peak size must be given");
    return nullptr;
  }
  const int n = 2 * r;
  if (r < 1 || n > std::min(image->Width(), image->Height())) {
    PutMessage(title + QString::asprintf(": a peak of %d x %d pixels does not fit this image", n, n));
    return nullptr;
  }

  std::unique_ptr<TImage> outer, ring;
  averagePeakMasks(r, kind == AverageKind::kNoIteration ? 2.0 : 2.5, outer, ring);
  BiweightLimitGuard limit;
  NumbBiwt = 5;
  const double imageMean = image->GetArray()->Mean(nullptr);
  image->mMean = imageMean;

  const int available = std::max(0, std::min({peaks->count, int(peaks->x.size()), int(peaks->y.size())}));
  const double fraction = kind == AverageKind::kNoIteration ? 0.9 : 0.8;
  const int taken = std::min(available, inear(fraction * available) + 1);

  std::vector<double> sum(size_t(n) * size_t(n), 0.0);
  int contributions = 0;
  for (int p = 0; p < taken; ++p) {
    const float x = peaks->x[size_t(p)], y = peaks->y[size_t(p)];
    std::unique_ptr<TImage> cut(image->Extract(x, y, n, n));
    if (!cut) continue;
    bool accept = false;
    if (kind == AverageKind::kPlain) {
      accept = averagePeakMaximum(*cut) > imageMean && FitAndSubtractPeakBackground(cut.get(), outer.get());
    } else if (kind == AverageKind::kRecentred) {
      int mx = 0, my = 0;
      cut->GetArray()->Max(&mx, &my);
      float cx = 0.0f, cy = 0.0f, value = 0.0f;
      FindCMPeak(cut->GetArray(), mx, my, 1, cx, cy, value);
      const float dx = cx - float(r), dy = cy - float(r);
      if (!(dx * dx + dy * dy < PeakOffTol) || !(value > PeakTooLow && value < PeakIsSaturated)) continue;
      if (std::fabs(dx) > 0.1f || std::fabs(dy) > 0.1f) {
        cut.reset(image->Extract(float(inear(x + dx)), float(inear(y + dy)), n, n));
        value = cut ? averagePeakMaximum(*cut) : -99.0f;
      }
      accept = cut && value > PeakTooLow && value < PeakIsSaturated &&
               FitAndSubtractPeakBackground(cut.get(), outer.get()) && averagePeakMaximum(*cut) > PeakTooLow;
    } else {
      const float value = cut->GetArray()->data[size_t(r) * size_t(n) + size_t(r)];
      if (value > PeakTooLow && value < PeakIsSaturated && FitAndSubtractPeakBackground(cut.get(), outer.get())) {
        const float top = averagePeakMaximum(*cut);
        accept = top > PeakTooLow && top < PeakIsSaturated;
      }
    }
    if (!accept) continue;
    const float* d = cut->GetArray()->data;
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += d[k];
    ++contributions;
  }
  if (used) *used = contributions;
  Report(title + QString::asprintf(": %d of %d peaks contributed\n", contributions, available));
  if (contributions == 0) {
    PutMessage(title + ": no peak contributed (every cut-out lay outside the image or failed the peak tests). No "
                       "image was made.");
    return nullptr;
  }

  std::vector<float> pixels(sum.size());
  for (size_t k = 0; k < sum.size(); ++k) pixels[k] = float(sum[k]);
  std::unique_ptr<TImage> average = averagePeakImage(n, pixels);

  // The background of the sum, with a longer biweight.
  if (kind == AverageKind::kNoIteration) {
    NumbBiwt = std::max<int64_t>(limit.saved(), 20);
    FitAndSubtractPeakBackground(average.get(), outer.get());
  } else {
    NumbBiwt = 2 * limit.saved();
    FitAndSubtractPeakBackground(average.get(), outer.get());
    FitAndSubtractPeakBackground(average.get(), outer.get());
  }
  FitAndSubtractPeakBackground(average.get(), ring.get());
  FitAndSubtractPeakBackZeroMask(average.get(), ring.get());
  FitAndSubtractPeakBackZeroMask(average.get(), outer.get());
  NumbBiwt = limit.saved();

  // Unit length, zero mean, unit length.
  float* a = average->GetArray()->data;
  std::vector<double> values(a, a + sum.size());
  double length = averagePeakLength(values);
  if (!(length > 0.0) || !std::isfinite(length)) {
    PutMessage(title + ": nothing of the peaks remained after the background was removed. No image was made.");
    return nullptr;
  }
  double mean = 0.0;
  for (double& v : values) {
    v /= length;
    mean += v;
  }
  mean /= double(values.size());
  if (kind != AverageKind::kPlain) MotifSum = float(mean * double(values.size()));
  for (double& v : values) v -= mean;
  length = averagePeakLength(values);
  if (!(length > 0.0)) {
    PutMessage(title + ": the average peak is flat. No image was made.");
    return nullptr;
  }
  for (size_t k = 0; k < values.size(); ++k) a[k] = float(values[k] / length);
  averagePeakChanged(*average);
  return average.release();
}

} // namespace

TImage* FindAveragePeak(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size, int* used) {
  return findAveragePeak(image, lattice, peaks, size, used, AverageKind::kPlain);
}

TImage* FindAveragePeakMotif(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size, int* used) {
  return findAveragePeak(image, lattice, peaks, size, used, AverageKind::kRecentred);
}

TImage* FindAveragePeakMotifNoIter(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size, int* used) {
  return findAveragePeak(image, lattice, peaks, size, used, AverageKind::kNoIteration);
}
