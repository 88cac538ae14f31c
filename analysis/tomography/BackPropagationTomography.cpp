#include "analysis/tomography/BackPropagationTomography.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"
#include "image/TImage3D.h"

namespace {

BackPropagateTomographyOpener gTomographyOpener;

// Nearest integer, halves away from zero.
int Nearest(double v) { return int(std::lround(v)); }

int MakeOdd(int n) { return n % 2 == 0 ? n + 1 : n; }

// The peaks of a list, oldest first.
std::vector<TPeak3D*> PeaksOf(TListArray<TPeak3D>* list) {
  std::vector<TPeak3D*> peaks;
  if (!list) return peaks;
  for (long long i = 0; i < list->count; ++i)
    if (TPeak3D* p = list->GetObject(int(i))) peaks.push_back(p);
  return peaks;
}

// The real part of voxel (x, y, z) (its value in a real volume).
inline float RealVoxel(const TArray3D& a, int x, int y, int z) {
  const int64_t i = VoxelIndex(a, x, y, z);
  return a.isComplex ? a.data[2 * i] : a.data[i];
}

inline int FrequencyOfIndex(int i, int n) { return i < (n + 1) / 2 ? i : i - n; }

} // namespace

FocusRange FocusRangeOf(double start, double end, double increment) {
  FocusRange r;
  if (!std::isfinite(start) || !std::isfinite(end)) {
    r.error = QStringLiteral("The focus range must be given by two numbers");
    return r;
  }
  if (!std::isfinite(increment) || increment <= 0.0) {
    r.error = QStringLiteral("The focus increment must be a positive number");
    return r;
  }
  const double range = std::fabs(end - start);
  const double intervals = range / increment;
  if (intervals < 0.5) {
    r.error = QStringLiteral("The focus range must span at least half a focus increment");
    return r;
  }
  if (intervals > 100000.0) {
    r.error = QStringLiteral("The focus range holds too many planes");
    return r;
  }
  r.steps = Nearest(intervals);
  r.increment = range / r.steps;
  r.step = (end - start) / r.steps;
  r.ok = true;
  return r;
}

float FitParabolicPeak(TImage* image, FPoint& position) {
  if (!image || !image->GetArray()) return -999.0f;
  const TArray& a = *image->GetArray();
  const int w = a.Width(), h = a.Height();
  auto I = [&](int x, int y) {
    const int64_t i = int64_t(y) * w + x;
    return a.IsComplex() ? a.data[2 * i] : a.data[i];
  };
  const float x0 = float(position.x), y0 = float(position.y);
  const float v = a.GetPixelAmplitude(x0, y0);
  const int i = Nearest(x0), j = Nearest(y0);
  float m = -999.0f;
  FPoint t{x0, y0};
  if (i > 0 && i < w - 1 && j > 0 && j < h - 1) {
    m = -1e22f;
    for (int y = j - 1; y <= j + 1; ++y)
      for (int x = i - 1; x <= i + 1; ++x)
        if (I(x, y) > m) {
          m = I(x, y);
          t = FPoint{double(x), double(y)};
        }
    position = t;
  }
  if (t.x > 0 && t.x < w - 1 && t.y > 0 && t.y < h - 1) {
    const int ax = int(t.x), by = int(t.y);
    const float P = I(ax, by);
    const float L = I(int(t.x - 1), by), R = I(int(t.x + 1), by);
    const float U = I(ax, int(t.y - 1)), B = I(ax, int(t.y + 1));
    const float cx = 4 * P - 2 * R - 2 * L, cy = 4 * P - 2 * B - 2 * U;
    const float dx = cx != 0.0f ? (R - L) / cx : 0.0f;
    const float dy = cy != 0.0f ? (B - U) / cy : 0.0f;
    t.x += dx;
    t.y += dy;
    m += 0.25f * (dx * (R - L) + dy * (B - U));
  }
  position = t;
  if (std::fabs(t.x - x0) > 1.0 || std::fabs(t.y - y0) > 1.0) {
    position = FPoint{x0, y0};
    return v;
  }
  return m;
}

int factorialsum(int n) { return n <= 0 ? 0 : n * (n + 1) / 2; }

void FillGSquareFilter(TImage* filter, float gmax, float samplingX, float samplingY) {
  if (!filter || !filter->GetArray()) return;
  TArray& f = *filter->GetArray();
  const int w = f.Width(), h = f.Height();
  const double g2max = double(gmax) * gmax;
  for (int i = 0; i < h; ++i) {
    const double gy = double(i - h / 2) / (h * double(samplingY));
    for (int m = 0; m < w; ++m) {
      const double gx = double(m - w / 2) / (w * double(samplingX));
      const double g2 = gx * gx + gy * gy;
      f.data[int64_t(i) * w + m] = g2 <= g2max ? float(g2) : 0.0f;
    }
  }
  f.InvalidateStatistics();
}

TImage* CreateGSquareFilter(int width, int height, float gmax, float samplingX, float samplingY) {
  if (width <= 0 || height <= 0) return nullptr;
  std::vector<float> zeros(size_t(width) * height, 0.0f);
  auto* filter = new TImage(width, height, zeros.data(), 90.0f, FloatData);
  FillGSquareFilter(filter, gmax, samplingX, samplingY);
  return filter;
}

bool ApplyGSquareFilter(TImage3D* volume, const TImage* filter) {
  if (!volume || !volume->array || !filter || !filter->GetArray()) return false;
  TArray3D& v = *volume->array;
  const TArray& f = *filter->GetArray();
  const int nx = v.nx, ny = v.ny, nz = v.nz;
  if (f.Width() != nx || f.Height() != ny) return false;
  // The filter in the transform's order (zero frequency at element 0).
  std::vector<float> ordered(size_t(nx) * ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      ordered[size_t(r) * nx + c] =
          f.data[int64_t(FrequencyOfIndex(r, ny) + ny / 2) * nx + FrequencyOfIndex(c, nx) + nx / 2];
  const bool complex = v.isComplex;
  const int64_t planeCount = int64_t(nx) * ny;
  std::atomic<bool> failed{false};
  RunForEachIndex(nz, [&](int z) {
    TArray plane(nx, ny, ComplexArraySpace);
    Cmplx* p = plane.ComplexData();
    const float* src = v.data + (complex ? 2 : 1) * planeCount * z;
    for (int64_t i = 0; i < planeCount; ++i)
      p[i] = complex ? Cmplx{src[2 * i], src[2 * i + 1]} : Cmplx{src[i], 0.0f};
    plane.storageMode = RealSpaceStorage;
    if (!plane.FFT()) {
      failed = true;
      return;
    }
    for (int64_t i = 0; i < planeCount; ++i) {
      p[i].re *= ordered[size_t(i)];
      p[i].im *= ordered[size_t(i)];
    }
    plane.storageMode = ReciprocalSpaceStorage;
    if (!plane.IFFT(true, true)) {
      failed = true;
      return;
    }
    float* dst = v.data + (complex ? 2 : 1) * planeCount * z;
    const Cmplx* q = plane.ComplexData();
    for (int64_t i = 0; i < planeCount; ++i) {
      if (complex) {
        dst[2 * i] = q[i].re;
        dst[2 * i + 1] = q[i].im;
      } else {
        dst[i] = q[i].re;
      }
    }
  });
  volume->ResetData();
  return !failed;
}

void SetModulusToZeroForNegativePhase(TImage3D* volume) {
  if (!volume || !volume->array || !volume->array->isComplex) return;
  TArray3D& v = *volume->array;
  const int64_t n = int64_t(v.nx) * v.ny * v.nz;
  for (int64_t i = 0; i < n; ++i) {
    float& re = v.data[2 * i];
    float& im = v.data[2 * i + 1];
    if (std::atan2(im, re) < -0.00001f) re = im = 0.0f;
  }
  volume->ResetData();
}

bool DisplayRangeOf(const ComplexVolumeExtrema& e, int mode, float& min, float& max) {
  switch (mode) {
  case kModulus: min = float(e.minModulus), max = float(e.maxModulus); return true;
  case kPhase: min = e.minPhase, max = e.maxPhase; return true;
  case kIntensity: min = float(e.minModulus * e.minModulus), max = float(e.maxModulus * e.maxModulus); return true;
  case kRealPart: min = float(e.minReal), max = float(e.maxReal); return true;
  case kImaginaryPart: min = float(e.minImaginary), max = float(e.maxImaginary); return true;
  default: return false;
  }
}

void PeakLimitsOf(float displayMin, float displayMax, float& minPeak, float& maxPeak) {
  minPeak = float(double(displayMax) - 0.2 * (double(displayMax) - double(displayMin)));
  maxPeak = float(1.01 * double(displayMax));
}

bool FillCrossSection(const TImage3D& volume, const FPoint3D& point, TImage* section, bool phase) {
  if (!volume.array || !section || !section->GetArray()) return false;
  const TArray3D& v = *volume.array;
  TArray& s = *section->GetArray();
  if (s.Width() != kCrossSectionWidth || s.Height() != v.nz || s.IsComplex()) return false;
  if (phase && !v.isComplex) return false;
  const int i = Nearest(point.x), j = Nearest(point.y);
  if (j < 0 || j >= v.ny) return false;
  for (int k = 0; k < v.nz; ++k)
    for (int n = 0; n < kCrossSectionWidth; ++n) {
      const int x = i + n - 10;
      if (x < 0 || x >= v.nx) continue;
      const int64_t at = VoxelIndex(v, x, j, k);
      float value;
      if (!v.isComplex) {
        value = v.data[at];
      } else {
        const float re = v.data[2 * at], im = v.data[2 * at + 1];
        value = phase ? std::atan2(im, re) : std::sqrt(re * re + im * im);
      }
      s.data[int64_t(k) * kCrossSectionWidth + n] = value;
    }
  s.InvalidateStatistics();
  return true;
}

MotifBox MotifBoxOf(float samplingX, float samplingZ, float motifDepth) {
  MotifBox b;
  const int a = samplingX > 0.0f ? std::max(0, Nearest(1.0 / samplingX)) : 0;
  const int c = samplingZ > 0.0f ? std::max(0, Nearest(double(motifDepth) / samplingZ)) : 0;
  b.n = MakeOdd(a);
  b.depth = MakeOdd(c);
  b.d = b.n / 2;
  b.e = b.depth / 2;
  return b;
}

TImage3D* Find3DPeakMotif(const TImage3D& volume, TListArray<TPeak3D>* peaks, float samplingX, float samplingZ,
                          float motifDepth, const TRect* rect, int* used) {
  if (used) *used = 0;
  if (!volume.array) return nullptr;
  const TArray3D& v = *volume.array;
  const MotifBox box = MotifBoxOf(samplingX, samplingZ, motifDepth);
  const int n = box.n, K = box.depth, d = box.d, e = box.e;
  const bool complex = v.isComplex;
  auto motif = std::make_unique<TImage3D>(n, n, K, complex ? ComplexArraySpace : RealArraySpace, 90.0f);
  std::vector<double> sum(size_t(n) * n * K * (complex ? 2 : 1), 0.0);
  int count = 0;
  for (TPeak3D* p : PeaksOf(peaks)) {
    const int f = Nearest(p->x), g = Nearest(p->y), L = Nearest(p->z);
    if (rect && (f < rect->left || f >= rect->right || g < rect->top || g >= rect->bottom)) continue;
    if (f - d < 0 || f - d + n >= v.nx || g - d < 0 || g - d + n >= v.ny || L - e < 0 || L + e >= v.nz) continue;
    size_t at = 0;
    for (int z = L - e; z <= L + e; ++z)
      for (int y = g - d; y <= g + d; ++y)
        for (int x = f - d; x <= f + d; ++x) {
          const int64_t i = VoxelIndex(v, x, y, z);
          if (complex) {
            sum[at++] += v.data[2 * i];
            sum[at++] += v.data[2 * i + 1];
          } else {
            sum[at++] += v.data[i];
          }
        }
    ++count;
  }
  if (count > 0) {
    float* out = motif->array->data;
    for (size_t i = 0; i < sum.size(); ++i) out[i] = float(sum[i] / count);
  }
  motif->ResetData();
  if (used) *used = count;
  return motif.release();
}

TListArray<TPeak3D>* ThresholdPeaksWithMotif(const TImage3D& volume, TListArray<TPeak3D>* peaks,
                                             const TImage3D& motif, float samplingZ, float threshold) {
  if (!volume.array || !motif.array) return nullptr;
  const TArray3D& v = *volume.array;
  const TArray3D& m = *motif.array;
  const int n = m.nx;
  const int a = samplingZ > 0.0f ? Nearest(1.0 / samplingZ) : 1;
  const int hz = (m.nz - 1) / 2, ha = (a - 1) / 2;
  const int T = ha > hz ? m.nz : 2 * ha + 1;
  const int first = std::max(hz - ha, 0);
  const int halfT = (T - 1) / 2;  // the box is centred on the peak's plane
  std::vector<double> tmpl;
  tmpl.reserve(size_t(n) * n * T);
  double gt = 0.0;
  for (int z = first; z < first + T; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double t = RealVoxel(m, x, y, z);
        tmpl.push_back(t);
        gt += t * t;
      }
  gt = std::sqrt(gt);
  if (!(gt > 0.0)) {
    PutMessage(QStringLiteral("The peak motif holds no usable peak"));
    return nullptr;
  }
  auto kept = std::make_unique<TListArray<TPeak3D>>();
  const int h = (n - 1) / 2;
  for (TPeak3D* p : PeaksOf(peaks)) {
    const int x0 = Nearest(p->x) - h, y0 = Nearest(p->y) - h, z0 = Nearest(p->z) - halfT;
    if (x0 < 0 || x0 + n >= v.nx || y0 < 0 || y0 + n >= v.ny || z0 < 0 || z0 + T > v.nz) continue;
    double S = 0.0, Q = 0.0;
    size_t at = 0;
    for (int z = z0; z < z0 + T; ++z)
      for (int y = y0; y < y0 + n; ++y)
        for (int x = x0; x < x0 + n; ++x) {
          const double value = RealVoxel(v, x, y, z);
          S += value * tmpl[at++];
          Q += value * value;
        }
    if (!(Q > 0.0)) continue;
    const double ncc = S / (std::sqrt(Q) * gt);
    if (double(threshold) <= ncc) kept->AddObject(new TPeak3D(*p));
  }
  return kept.release();
}

std::vector<FPoint3D> PeakModelPositions(const TImage3D& volume, TListArray<TPeak3D>* peaks, float startFocus,
                                         float endFocus) {
  std::vector<FPoint3D> positions;
  const int W = volume.width, H = volume.height, D = volume.depth;
  if (W <= 0 || H <= 0 || D <= 0) return positions;
  const double sx = double(volume.sizeX) / W, sy = double(volume.sizeY) / H;
  const double sz = D > 1 ? std::fabs(double(endFocus) - double(startFocus)) / (D - 1) : 0.0;
  for (TPeak3D* p : PeaksOf(peaks))
    positions.emplace_back((p->x - W / 2) * sx, (p->y - H / 2) * sy, (p->z - D / 2) * sz);
  return positions;
}

void SetBackPropagateTomographyOpener(BackPropagateTomographyOpener opener) { gTomographyOpener = std::move(opener); }

const BackPropagateTomographyOpener& GetBackPropagateTomographyOpener() { return gTomographyOpener; }
