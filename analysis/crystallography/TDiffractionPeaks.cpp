// Building and copying reflection sets.

#include "analysis/crystallography/TDiffractionPeaks.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/TArray.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"

namespace {

// The power of two of log2(n), one more when n is not (nearly) a power of two.
int storeExponent(double n) {
  if (!(n > 0.0)) return 0;
  const double e = std::log2(n);
  const double whole = std::trunc(e);
  return int(whole) + (e - whole > 0.0001 ? 1 : 0);
}

}  // namespace

void TDiffractionPeaks::setMetric(TLattice* source, double yStepRatio) {
  lattice = new TLattice(source);
  // The lattice's calibration is the step along x; a transform of a
  // non-square image steps differently along y, so the y components are
  // brought to the x step before lengths and the angle are taken.
  const double ry = std::isfinite(yStepRatio) && yStepRatio > 0.0 ? yStepRatio : 1.0;
  const double ux = source->u.x, uy = source->u.y * ry, vx = source->v.x, vy = source->v.y * ry;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  recipA = float(lu * source->calibration);
  recipB = float(lv * source->calibration);
  unit = CalibrationUnit(source->calibrationUnit);
  if (unit == kInverseNanometer) {
    recipA *= 0.1f;
    recipB *= 0.1f;
    unit = kInverseAngstrom;
  }
  const double degrees = 90.0 / std::asin(1.0);
  const double cosine = lu > 0.0 && lv > 0.0 ? (ux * vx + uy * vy) / (lu * lv) : 0.0;
  gammaStar = float(std::acos(std::clamp(cosine, -1.0, 1.0)) * degrees);
  const double sine = std::sin((180.0 - double(gammaStar)) / degrees);
  cellA = float(1.0 / (double(recipA) * sine));
  cellB = float(1.0 / (double(recipB) * sine));
}

void TDiffractionPeaks::allocateStore(TPeakArray* source) {
  maxH = maxK = 0;
  if (source != nullptr)
    for (int i = 0; i < source->count; ++i) {
      maxH = int16_t(std::max<int>(maxH, std::abs(source->h[size_t(i)])));
      maxK = int16_t(std::max<int>(maxK, std::abs(source->k[size_t(i)])));
    }
  const double ux = lattice->u.x, uy = lattice->u.y, vx = lattice->v.x, vy = lattice->v.y;
  const double u2 = ux * ux + uy * uy, v2 = vx * vx + vy * vy;
  const double m = std::max(ux * vx + uy * vy, ux * vx - uy * vy);
  const double r2 = double(maxH) * maxH * u2 + double(maxK) * maxK * v2 + 2.0 * maxH * maxK * m;
  const int eu = u2 > 0.0 ? storeExponent(2.0 * std::sqrt(r2 / u2)) : 0;
  const int ev = v2 > 0.0 ? storeExponent(2.0 * std::sqrt(r2 / v2)) : 0;
  // Indices far beyond any transform are not stored; the store stays sane.
  int n = 1 << std::clamp(std::max(eu, ev), 0, 12);
  if (n < 129) n = 128;
  reflections = new TArray(n, n, ComplexArraySpace, nullptr);
}

TDiffractionPeaks::TDiffractionPeaks(TImage* transform, TLattice* source, bool metricOnly) {
  const double cx = transform->mCalibrationX, cy = transform->mCalibrationY;
  setMetric(source, cx > 0.0 && cy > 0.0 ? cy / cx : 1.0);
  TArray* data = transform->GetArray();
  imageWidth = data->width;
  imageHeight = data->height;
  if (metricOnly) return;
  peaks = FindPeaksAtLatticePoints(transform, source, true);
  TPeakArray* found = peaks != nullptr ? new TPeakArray(peaks, nullptr) : nullptr;
  allocateStore(found);
  if (found == nullptr) return;
  const int w = imageWidth, h = imageHeight;
  const double aperture2 = double(gDiffractionAperture) * double(gDiffractionAperture);
  for (int i = 0; i < found->count; ++i) {
    const int ph = found->h[size_t(i)], pk = found->k[size_t(i)];
    const int x = int(std::lround(found->x[size_t(i)])), y = int(std::lround(found->y[size_t(i)]));
    const double dx = x - w / 2, dy = y - h / 2;
    if (!(dx * dx + dy * dy < aperture2)) continue;
    if (!(pk > 0 || (pk == 0 && ph >= 0))) continue;
    float amplitude = 0.0f, phase = 0.0f;
    ExtractAmplitudePhase(data, x, y, amplitude, phase);
    if (ph == 0 && pk == 0) phase = 0.0f;
    amplitude = std::max(amplitude, 0.0f) / (float(w) * float(h));
    *reflections->GetRealHK(ph, pk) = amplitude;
    *reflections->GetImagHK(ph, pk) = phase;
    *reflections->GetRealHK(-ph, -pk) = amplitude;
    *reflections->GetImagHK(-ph, -pk) = -phase;
  }
  delete found;
}

TDiffractionPeaks::TDiffractionPeaks(TPeakArray* spots, TLattice* source, float, CalibrationUnit,
                                     bool friedelFill) {
  setMetric(source);
  allocateStore(spots);
  for (int i = 0; i < spots->count; ++i) {
    *reflections->GetRealHK(spots->h[size_t(i)], spots->k[size_t(i)]) = spots->value[size_t(i)];
    *reflections->GetImagHK(spots->h[size_t(i)], spots->k[size_t(i)]) = 0.0f;
  }
  if (friedelFill)
    for (int k = -maxK; k <= maxK; ++k)
      for (int h = -maxH; h <= maxH; ++h) {
        float* a = reflections->GetRealHK(h, k);
        const float mate = *reflections->GetRealHK(-h, -k);
        if (*a == 0.0f && mate != 0.0f) *a = mate;
      }
  peaks = new TPeakList(spots, true);
}

TDiffractionPeaks::TDiffractionPeaks(TDiffractionPeaks* source) { *this = *source; }

TDiffractionPeaks& TDiffractionPeaks::operator=(TDiffractionPeaks& source) {
  if (this == &source) return *this;
  delete reflections;
  delete peaks;
  delete lattice;
  cellA = source.cellA;
  cellB = source.cellB;
  recipA = source.recipA;
  recipB = source.recipB;
  gammaStar = source.gammaStar;
  unit = source.unit;
  maxH = source.maxH;
  maxK = source.maxK;
  imageWidth = source.imageWidth;
  imageHeight = source.imageHeight;
  std::copy(std::begin(source.axesSwapped), std::end(source.axesSwapped), axesSwapped);
  reflections = source.reflections != nullptr ? new TArray(*source.reflections) : nullptr;
  peaks = source.peaks != nullptr ? new TPeakList(source.peaks) : nullptr;
  lattice = source.lattice != nullptr ? new TLattice(source.lattice) : nullptr;
  return *this;
}

TDiffractionPeaks::~TDiffractionPeaks() {
  delete reflections;
  delete peaks;
  delete lattice;
}

void TDiffractionPeaks::createPeakList() {
  delete peaks;
  peaks = new TPeakList();
  if (unit == kInverseNanometer) unit = kInverseAngstrom;
  if (reflections == nullptr || lattice == nullptr) return;
  for (int k = 1 - maxK; k < maxK; ++k)
    for (int h = 1 - maxH; h < maxH; ++h) {
      const float a = *reflections->GetRealHK(h, k);
      if (!(a > 0.0f)) continue;
      TPeak peak(lattice->origin.x + h * lattice->u.x + k * lattice->v.x,
                 lattice->origin.y + h * lattice->u.y + k * lattice->v.y, a);
      peak.h = h;
      peak.k = k;
      peaks->AddPeak(peak);
    }
}
