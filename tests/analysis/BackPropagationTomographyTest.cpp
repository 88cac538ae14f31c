// Back-propagation tomography numerics: the focus range, the propagation of a
// numpy-defocused weak phase object back to its focus, the parabolic peak
// fit, the g² filter and its application, the zeroing of negative phases,
// the display and peak limits, the cross sections, the 3-D peak motif with
// its thresholding, and the peak model's positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <memory>
#include <vector>

#include "analysis/reconstruction/WavePropagation.h"
#include "analysis/tomography/BackPropagationTomography.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/microscope/ElectronWavelength.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace backprop_test {

std::unique_ptr<TImage> RealImage(int w, int h, const std::vector<float>& v) {
  return std::make_unique<TImage>(w, h, v.data(), 90.0f, FloatData);
}

// A complex volume of Gaussian blobs (modulus) at the given voxels.
std::unique_ptr<TImage3D> BlobVolume(int w, int h, int d, const std::vector<FPoint3D>& centres, double sigma) {
  auto v = std::make_unique<TImage3D>(w, h, d, ComplexArraySpace, 90.0f);
  TArray3D& a = *v->array;
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0.0;
        for (const FPoint3D& c : centres) {
          const double r2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) + (z - c.z) * (z - c.z);
          s += std::exp(-r2 / (2 * sigma * sigma));
        }
        a.data[2 * VoxelIndex(a, x, y, z)] = float(s);
      }
  v->ResetData();
  return v;
}

std::unique_ptr<TListArray<TPeak3D>> PeakList(const std::vector<FPoint3D>& at) {
  auto list = std::make_unique<TListArray<TPeak3D>>();
  for (const FPoint3D& p : at) list->AddObject(new TPeak3D(p));
  return list;
}

std::vector<TPeak3D> Peaks(TListArray<TPeak3D>* list) {
  std::vector<TPeak3D> out;
  for (long long i = 0; list && i < list->count; ++i) out.push_back(*list->GetObject(int(i)));
  return out;
}

} // namespace backprop_test

using namespace backprop_test;

TEST(BackPropagationTomography, FocusRangesAndRefusedSteps) {
  struct Case {
    double start, end, increment;
    int steps;
    double step;
  } cases[] = {{0, 30, 1, 30, 1.0}, {0, 10, 3, 3, 10.0 / 3}, {10, -20, 3, 10, -3.0}, {5, 5.4, 1, 0, 0}};
  for (const Case& c : cases) {
    const FocusRange r = FocusRangeOf(c.start, c.end, c.increment);
    SCOPED_TRACE(c.end);
    if (c.steps == 0) {
      EXPECT_FALSE(r.ok);
      EXPECT_FALSE(r.error.isEmpty());
      continue;
    }
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_NEAR(r.step, c.step, 1e-12);
    EXPECT_NEAR(r.increment, std::fabs(c.step), 1e-12);
  }
  EXPECT_EQ(QString::asprintf("%.2f", FocusRangeOf(0, 10, 3).increment), "3.33");
  for (double bad : {0.0, -1.0, std::nan("")}) {
    const FocusRange r = FocusRangeOf(0, 30, bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.error, "The focus increment must be a positive number");
  }
}

TEST(BackPropagationTomography, NumpyDefocusedPointObjectPeaksInThePlaneOfItsDefocus) {
  ASSERT_NEAR(ElectronWavelength(300.0), 0.0196875, 5e-8);
  constexpr int n = 64;
  std::vector<float> v(2 * n * n);
  std::ifstream in(SourceTreePath("tests/analysis/data/backprop_wpo_wave.f32").toStdString(), std::ios::binary);
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float))));
  TImage wave(n, n, v.data(), 90.0f, ComplexFloatData);
  // Plane k of the stack is the wave shifted by −z_k: the object is in
  // focus in the plane at +12 Å (k = 12 of 0 … 30; 8 of 0 … 20 in steps of 1.5).
  struct Case {
    float start, end, step;
    int expected;
  } cases[] = {{0, 30, 1, 12}, {0, 20, 1.5f, 8}, {30, 0, -1, 18}};
  for (const Case& c : cases) {
    std::unique_ptr<TImage3D> stack(PropagateExitWave(&wave, c.start, c.end, c.step, 300.0f, 0.2f, 0.2f));
    ASSERT_TRUE(stack);
    const TArray3D& a = *stack->array;
    double best = -1.0;
    int bestPlane = -1;
    for (int z = 0; z < a.nz; ++z)
      for (int i = 0; i < n * n; ++i) {
        const int64_t at = int64_t(z) * n * n + i;
        const double s = std::abs(std::complex<double>(a.data[2 * at] - 1.0, a.data[2 * at + 1]));
        if (s > best) best = s, bestPlane = z;
      }
    EXPECT_EQ(bestPlane, c.expected) << c.start << " " << c.end;
  }
}

TEST(BackPropagationTomography, ParabolicPeakFitAndFactorialSum) {
  std::vector<float> v(100, 0.0f);
  auto at = [&](int x, int y) -> float& { return v[size_t(y) * 10 + x]; };
  at(5, 5) = 3, at(4, 5) = 1, at(6, 5) = 2, at(5, 4) = 1, at(5, 6) = 1;
  auto image = RealImage(10, 10, v);
  FPoint p{5, 5};
  EXPECT_NEAR(FitParabolicPeak(image.get(), p), 3.0 + 0.25 / 6.0, 1e-4);
  EXPECT_NEAR(p.x, 5.1667, 1e-4);
  EXPECT_NEAR(p.y, 5.0, 1e-6);
  // From a neighbour the 3 × 3 maximum is found first.
  FPoint q{4.2, 5.1};
  EXPECT_NEAR(FitParabolicPeak(image.get(), q), 3.0417, 1e-4);
  EXPECT_NEAR(q.x, 5.1667, 1e-4);
  FPoint edge{0, 5};
  EXPECT_EQ(FitParabolicPeak(image.get(), edge), -999.0f);
  EXPECT_EQ(edge.x, 0.0);
  EXPECT_EQ(edge.y, 5.0);
  // A flat row: no curvature, that axis stays.
  std::fill(v.begin(), v.end(), 1.0f);
  auto flat = RealImage(10, 10, v);
  FPoint f{5, 5};
  // Equal maxima: the first of the 3 × 3 wins; no curvature, no step.
  EXPECT_EQ(FitParabolicPeak(flat.get(), f), 1.0f);
  EXPECT_EQ(f.x, 4.0);
  EXPECT_EQ(f.y, 4.0);
  for (auto [arg, sum] : {std::pair{0, 0}, {-3, 0}, {1, 1}, {4, 10}}) EXPECT_EQ(factorialsum(arg), sum) << arg;
}

TEST(BackPropagationTomography, GSquareFilterTableAndCentredApplication) {
  std::unique_ptr<TImage> filter(CreateGSquareFilter(4, 4, 0.5f, 1.0f, 1.0f));
  const float* f = filter->GetArray()->data;
  EXPECT_EQ(f[2 * 4 + 2], 0.0f);
  EXPECT_FLOAT_EQ(f[2 * 4 + 3], 0.0625f);
  EXPECT_FLOAT_EQ(f[2 * 4 + 0], 0.25f);
  EXPECT_EQ(f[0], 0.0f);
  // A plane wave exp(2πi g·x) of one frequency comes back multiplied by g²;
  // a constant goes. Two different limits, both centred.
  constexpr int n = 16;
  constexpr float s = 0.5f;
  const int kx = 3, ky = -2;
  const double g2 = (kx * kx + ky * ky) / double(n * s * n * s);
  for (float gmax : {1.0f, 0.6f}) {
    auto volume = std::make_unique<TImage3D>(n, n, 2, ComplexArraySpace, 90.0f);
    TArray3D& a = *volume->array;
    for (int z = 0; z < 2; ++z)
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const double ph = 2 * M_PI * (kx * x + ky * y) / n;
          a.data[2 * VoxelIndex(a, x, y, z)] = float(std::cos(ph) + 5.0);
          a.data[2 * VoxelIndex(a, x, y, z) + 1] = float(std::sin(ph));
        }
    FillGSquareFilter(filter.get(), gmax, s, s);  // wrong size: refused
    EXPECT_FALSE(ApplyGSquareFilter(volume.get(), filter.get()));
    std::unique_ptr<TImage> fit(CreateGSquareFilter(n, n, gmax, s, s));
    ASSERT_TRUE(ApplyGSquareFilter(volume.get(), fit.get()));
    const double expected = g2 <= gmax * gmax ? g2 : 0.0;
    double worst = 0.0;
    for (int i = 0; i < 2 * n * n; ++i) {
      const int y = (i % (n * n)) / n, x = i % n;
      const double ph = 2 * M_PI * (kx * x + ky * y) / n;
      worst = std::max(worst, std::abs(std::complex<double>(a.data[2 * i], a.data[2 * i + 1]) -
                                       expected * std::polar(1.0, ph)));
    }
    EXPECT_LT(worst, 1e-4) << gmax;
  }
}

TEST(BackPropagationTomography, ZeroingNegativePhasesAndLimits) {
  const float voxels[][2] = {{1, 0}, {1, -0.000009f}, {1, -0.0001f}, {-1, 0}, {0.5f, -0.5f}, {0.5f, 0.5f}};
  auto volume = std::make_unique<TImage3D>(6, 1, 1, ComplexArraySpace, 90.0f);
  for (int i = 0; i < 6; ++i) volume->array->data[2 * i] = voxels[i][0], volume->array->data[2 * i + 1] = voxels[i][1];
  SetModulusToZeroForNegativePhase(volume.get());
  const bool kept[] = {true, true, false, true, false, true};
  for (int i = 0; i < 6; ++i) {
    const bool zero = volume->array->data[2 * i] == 0.0f && volume->array->data[2 * i + 1] == 0.0f;
    EXPECT_EQ(!zero, kept[i]) << i;
  }
  ComplexVolumeExtrema e;
  e.minModulus = 0.5, e.maxModulus = 2.0;
  float lo = 7, hi = 7;
  ASSERT_TRUE(DisplayRangeOf(e, kIntensity, lo, hi));
  EXPECT_FLOAT_EQ(lo, 0.25f);
  EXPECT_FLOAT_EQ(hi, 4.0f);
  float pmin = 0, pmax = 0;
  PeakLimitsOf(lo, hi, pmin, pmax);
  EXPECT_FLOAT_EQ(pmin, 3.25f);
  EXPECT_FLOAT_EQ(pmax, 4.04f);
  EXPECT_FALSE(DisplayRangeOf(e, 9, lo, hi));
  EXPECT_FLOAT_EQ(lo, 0.25f);
}

TEST(BackPropagationTomography, CrossSectionsThroughDepth) {
  auto volume = std::make_unique<TImage3D>(32, 8, 3, ComplexArraySpace, 90.0f);
  TArray3D& a = *volume->array;
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 32; ++x) {
      a.data[2 * VoxelIndex(a, x, 4, z)] = float(x + 100 * z);
      a.data[2 * VoxelIndex(a, x, 4, z) + 1] = -1.0f;
    }
  std::vector<float> marks(size_t(kCrossSectionWidth) * 3, -5.0f);
  auto section = RealImage(kCrossSectionWidth, 3, marks);
  ASSERT_TRUE(FillCrossSection(*volume, FPoint3D(3, 4, 0), section.get(), false));
  const float* s = section->GetArray()->data;
  for (int k = 0; k < 3; ++k)
    for (int n = 0; n < kCrossSectionWidth; ++n) {
      const float v = s[k * kCrossSectionWidth + n];
      if (n < 7) {
        EXPECT_EQ(v, -5.0f) << n;  // x < 0 keeps its value
      } else {
        const double re = n - 7 + 100 * k;
        EXPECT_NEAR(v, std::sqrt(re * re + 1), 1e-3) << n << " " << k;
      }
    }
  ASSERT_TRUE(FillCrossSection(*volume, FPoint3D(12.5, 4, 0), section.get(), true));  // x 13 (half up)
  EXPECT_NEAR(s[10], std::atan2(-1.0, 13.0), 1e-6);
  auto real = std::make_unique<TImage3D>(32, 8, 3, RealArraySpace, 90.0f);
  real->array->data[VoxelIndex(*real->array, 16, 4, 2)] = 7.0f;
  EXPECT_FALSE(FillCrossSection(*real, FPoint3D(16, 4, 0), section.get(), true));
  ASSERT_TRUE(FillCrossSection(*real, FPoint3D(16, 4, 0), section.get(), false));
  EXPECT_EQ(s[2 * kCrossSectionWidth + 10], 7.0f);
}

TEST(BackPropagationTomography, PeakMotifBoxesAndMargins) {
  struct Case {
    float sx, sz;
    int n, depth;
  } cases[] = {{0.2f, 0.25f, 5, 5}, {0.3f, 0.25f, 3, 5}, {0.2f, 1.0f, 5, 1}};
  for (const Case& c : cases) {
    const MotifBox b = MotifBoxOf(c.sx, c.sz, 1.0f);
    EXPECT_EQ(b.n, c.n) << c.sx;
    EXPECT_EQ(b.depth, c.depth) << c.sz;
    EXPECT_EQ(b.n, 2 * b.d + 1);
    EXPECT_EQ(b.depth, 2 * b.e + 1);
  }
  constexpr int W = 64, H = 64, D = 32;
  auto volume = BlobVolume(W, H, D, {{20, 20, 10}}, 1.0);
  int used = 0;
  // W − 3 lies one voxel too near the high x face, W − 4 does not.
  for (auto [x, count] : {std::pair{W - 3, 0}, {W - 4, 1}, {2, 1}, {1, 0}}) {
    auto list = PeakList({{double(x), 20, 10}});
    std::unique_ptr<TImage3D> motif(Find3DPeakMotif(*volume, list.get(), 0.2f, 0.25f, 1.0f, nullptr, &used));
    EXPECT_EQ(used, count) << x;
  }
  // One peak: the motif is its box; it correlates with itself by 1.
  auto one = PeakList({{20, 20, 10}});
  std::unique_ptr<TImage3D> motif(Find3DPeakMotif(*volume, one.get(), 0.2f, 0.25f, 1.0f, nullptr, &used));
  ASSERT_EQ(used, 1);
  ASSERT_EQ(motif->width, 5);
  ASSERT_EQ(motif->depth, 5);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(motif->array->data[2 * VoxelIndex(*motif->array, x, y, z)],
                  volume->array->data[2 * VoxelIndex(*volume->array, 18 + x, 18 + y, 8 + z)]);
  std::unique_ptr<TListArray<TPeak3D>> kept(ThresholdPeaksWithMotif(*volume, one.get(), *motif, 0.25f, 0.99999f));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->count, 1);
}

TEST(BackPropagationTomography, FoundBlobsAveragedAndThresholded) {
  constexpr int W = 64, H = 64, D = 32;
  // Three sharp blobs and a broad one: the motif of the sharp ones keeps
  // them and drops the broad one.
  const std::vector<FPoint3D> sharp = {{16, 16, 8}, {40, 24, 16}, {24, 44, 20}};
  auto volume = BlobVolume(W, H, D, sharp, 1.0);
  auto broad = BlobVolume(W, H, D, {{48, 48, 12}}, 3.0);
  for (int64_t i = 0; i < int64_t(W) * H * D; ++i) volume->array->data[2 * i] += broad->array->data[2 * i];
  volume->ResetData();
  // The volume search finds such blobs within half a voxel.
  auto blobs = BlobVolume(W, H, D, sharp, 2.0);
  std::unique_ptr<TListArray<TPeak3D>> found(FindPeaks(blobs.get(), 0.3f, 1.2f, nullptr));
  ASSERT_TRUE(found);
  const std::vector<TPeak3D> f = Peaks(found.get());
  for (const FPoint3D& c : sharp) {
    const bool near = std::any_of(f.begin(), f.end(), [&](const TPeak3D& p) {
      return std::fabs(p.x - c.x) <= 0.5 && std::fabs(p.y - c.y) <= 0.5 && std::fabs(p.z - c.z) <= 0.5;
    });
    EXPECT_TRUE(near) << c.x << " " << c.y << " " << c.z;
  }
  std::vector<FPoint3D> all = sharp;
  all.push_back({48, 48, 12});
  auto peaks = PeakList(all);
  int used = 0;
  std::unique_ptr<TImage3D> motif(Find3DPeakMotif(*volume, peaks.get(), 0.2f, 0.25f, 1.0f, nullptr, &used));
  EXPECT_EQ(used, 4);
  // A rectangle keeps only the peaks inside it.
  TRect left(0, 0, 32, 64);
  std::unique_ptr<TImage3D> part(Find3DPeakMotif(*volume, peaks.get(), 0.2f, 0.25f, 1.0f, &left, &used));
  EXPECT_EQ(used, 2);
  auto sharpPeaks = PeakList(sharp);
  std::unique_ptr<TImage3D> sharpMotif(Find3DPeakMotif(*volume, sharpPeaks.get(), 0.2f, 0.25f, 1.0f, nullptr, &used));
  std::unique_ptr<TListArray<TPeak3D>> kept(ThresholdPeaksWithMotif(*volume, peaks.get(), *sharpMotif, 0.25f, 0.95f));
  ASSERT_TRUE(kept);
  const std::vector<TPeak3D> k = Peaks(kept.get());
  ASSERT_EQ(k.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(k[i].x, sharp[i].x);
}

TEST(BackPropagationTomography, MotifOfNoPeakIsRefusedByTheThreshold) {
  auto volume = BlobVolume(32, 32, 16, {{16, 16, 8}}, 1.0);
  auto edge = PeakList({{0, 0, 0}});
  int used = 5;
  std::unique_ptr<TImage3D> motif(Find3DPeakMotif(*volume, edge.get(), 0.2f, 0.25f, 1.0f, nullptr, &used));
  EXPECT_EQ(used, 0);
  CapturingMessageSink sink;
  EXPECT_EQ(ThresholdPeaksWithMotif(*volume, edge.get(), *motif, 0.25f, 0.8f), nullptr);
  EXPECT_TRUE(sink.messages().contains("The peak motif holds no usable peak"));
  EXPECT_EQ(edge->count, 1);
}

TEST(BackPropagationTomography, PeakModelPositionsUseThePlaneSpacing) {
  auto volume = std::make_unique<TImage3D>(64, 48, 11, ComplexArraySpace, 90.0f);
  volume->sizeX = 64 * 0.2f, volume->sizeY = 48 * 0.25f;
  auto list = PeakList({{32, 24, 5}, {33, 24, 6}});
  const std::vector<FPoint3D> p = PeakModelPositions(*volume, list.get(), 0.0f, 30.0f);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].x, 0.0);
  EXPECT_EQ(p[0].y, 0.0);
  EXPECT_EQ(p[0].z, 0.0);
  EXPECT_NEAR(p[1].x, 0.2, 1e-6);
  EXPECT_NEAR(p[1].z, 3.0, 1e-9);  // one focus step of 30 / 10
}

TEST(BackPropagationTomography, FocusShiftsAddUp) {
  constexpr int n = 32;
  std::vector<float> v(2 * n * n);
  for (int i = 0; i < n * n; ++i) {
    const double phase = 0.3 * std::sin(2 * M_PI * (3 * (i % n) + 2 * (i / n)) / n);
    v[2 * i] = float(std::cos(phase)), v[2 * i + 1] = float(std::sin(phase));
  }
  TImage twice(n, n, v.data(), 90.0f, ComplexFloatData), once(n, n, v.data(), 90.0f, ComplexFloatData);
  ShiftWaveFocus(&twice, 7.0f, 300.0f, 0.2f, 0.2f);
  ShiftWaveFocus(&twice, 7.0f, 300.0f, 0.2f, 0.2f);
  ShiftWaveFocus(&once, 14.0f, 300.0f, 0.2f, 0.2f);
  const Cmplx* a = twice.GetArray()->ComplexData();
  const Cmplx* b = once.GetArray()->ComplexData();
  double worst = 0.0;
  for (int i = 0; i < n * n; ++i) worst = std::max(worst, double(std::hypot(a[i].re - b[i].re, a[i].im - b[i].im)));
  EXPECT_LT(worst, 1e-5);
}
