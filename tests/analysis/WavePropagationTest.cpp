// Fresnel propagation of exit waves: a Gaussian against its closed form,
// forth and back, the focal stack against single propagations and against
// the accumulated propagator product, the refused focus steps, the scattered
// intensity of a vacuum wave and the focus plate.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "analysis/reconstruction/WavePropagation.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "tests/support/CapturingMessageSink.h"

namespace wave_propagation_test {

constexpr double kWavePi = std::numbers::pi;

// exp(−r²/2w²) centred on the pixel (n/2, n/2) (distances wrapped).
std::unique_ptr<TImage> Gaussian(int n, double w, double s) {
  std::vector<float> v(2 * size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = (x - n / 2) * s, dy = (y - n / 2) * s;
      v[2 * (size_t(y) * n + x)] = float(std::exp(-(dx * dx + dy * dy) / (2 * w * w)));
    }
  return std::make_unique<TImage>(n, n, v.data(), 90.0f, ComplexFloatData);
}

// A smooth, non-trivial complex wave.
std::unique_ptr<TImage> TestWave(int nx, int ny) {
  std::vector<float> v(2 * size_t(nx) * ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double phase = 0.4 * std::sin(2 * kWavePi * x * 3 / nx) * std::cos(2 * kWavePi * y * 5 / ny) +
                           0.2 * std::sin(2 * kWavePi * (x + 2 * y) / nx);
      const double amp = 1.0 + 0.1 * std::cos(2 * kWavePi * (4 * x + y) / nx);
      v[2 * (size_t(y) * nx + x)] = float(amp * std::cos(phase));
      v[2 * (size_t(y) * nx + x) + 1] = float(amp * std::sin(phase));
    }
  return std::make_unique<TImage>(nx, ny, v.data(), 90.0f, ComplexFloatData);
}

double MaxWaveDifference(const TArray& a, const TArray& b) {
  double worst = 0.0;
  const Cmplx* p = a.ComplexData();
  const Cmplx* q = b.ComplexData();
  for (int i = 0; i < a.Count(); ++i)
    worst = std::max(worst, std::abs(std::complex<double>(p[i].re - q[i].re, p[i].im - q[i].im)));
  return worst;
}

TEST(WavePropagation, GaussianPropagatesToItsClosedForm) {
  constexpr int n = 256;
  constexpr double w = 3.0, s = 0.2, df = 200.0;
  auto wave = Gaussian(n, w, s);
  ShiftWaveFocus(wave.get(), float(df), 300.0f, float(s), float(s));
  const double lambda = ElectronWavelength(300.0);
  const std::complex<double> a(w * w, lambda * df / (2 * kWavePi));
  const Cmplx* d = wave->GetArray()->ComplexData();
  double worst = 0.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = (x - n / 2) * s, dy = (y - n / 2) * s;
      const std::complex<double> expected = (w * w / a) * std::exp(-(dx * dx + dy * dy) / (2.0 * a));
      const Cmplx z = d[size_t(y) * n + x];
      worst = std::max(worst, std::abs(std::complex<double>(z.re, z.im) - expected));
    }
  EXPECT_LT(worst, 1e-4);
}

TEST(WavePropagation, ForthAndBackRestoresTheWave) {
  auto wave = TestWave(64, 48);
  const TArray original(*wave->GetArray());
  ShiftWaveFocus(wave.get(), 0.0f, 200.0f, 0.3f, 0.25f);
  EXPECT_LT(MaxWaveDifference(*wave->GetArray(), original), 1e-5);
  ShiftWaveFocus(wave.get(), 350.0f, 200.0f, 0.3f, 0.25f);
  EXPECT_GT(MaxWaveDifference(*wave->GetArray(), original), 1e-2);
  ShiftWaveFocus(wave.get(), -350.0f, 200.0f, 0.3f, 0.25f);
  EXPECT_LT(MaxWaveDifference(*wave->GetArray(), original), 1e-5);
}

TEST(WavePropagation, FocalStackPlanesAreSinglePropagationsAndTheAccumulatedProduct) {
  constexpr int nx = 64, ny = 48;
  constexpr float sx = 0.3f, sy = 0.25f, kv = 300.0f;
  auto wave = TestWave(nx, ny);
  const TArray original(*wave->GetArray());
  std::unique_ptr<TImage3D> stack(PropagateExitWave(wave.get(), -100.0f, 100.0f, 30.0f, kv, sx, sy));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->depth, 8);
  EXPECT_TRUE(stack->isComplex);
  const double delta = 200.0 / 7.0;
  EXPECT_FLOAT_EQ(stack->samplingZ, float(delta));
  EXPECT_FLOAT_EQ(stack->samplingX, sx);
  EXPECT_EQ(MaxWaveDifference(*wave->GetArray(), original), 0.0); // the wave is not changed
  {
    // The section shows the first plane.
    ASSERT_NE(stack->currentImage, nullptr);
    std::unique_ptr<TImage> first(stack->GetImage(0));
    EXPECT_EQ(MaxWaveDifference(*stack->currentImage->GetArray(), *first->GetArray()), 0.0);
  }

  // The product of the start propagator and s step propagators, accumulated
  // in single precision in reciprocal space.
  const double lambda = ElectronWavelength(kv);
  TArray accumulated(original);
  accumulated.FFT();
  auto multiply = [&](TArray& a, double z) {
    Cmplx* d = a.ComplexData();
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c) {
        const double u = (c < (nx + 1) / 2 ? c : c - nx) / (nx * double(sx));
        const double v = (r < (ny + 1) / 2 ? r : r - ny) / (ny * double(sy));
        const std::complex<double> p = std::polar(1.0, kWavePi * lambda * z * (u * u + v * v));
        Cmplx& e = d[size_t(r) * nx + c];
        const std::complex<double> q = std::complex<double>(e.re, e.im) * p;
        e = Cmplx{float(q.real()), float(q.imag())};
      }
  };
  multiply(accumulated, -100.0);
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    if (s > 0) multiply(accumulated, delta);
    std::unique_ptr<TImage> plane(stack->GetImage(s));
    ASSERT_NE(plane, nullptr);
    auto single = TestWave(nx, ny);
    ShiftWaveFocus(single.get(), float(-(-100.0 + s * delta)), kv, sx, sy);
    EXPECT_LT(MaxWaveDifference(*plane->GetArray(), *single->GetArray()), 1e-5);
    TArray product(accumulated);
    product.IFFT(true, true);
    EXPECT_LT(MaxWaveDifference(*plane->GetArray(), product), 1e-5);
  }
}

TEST(WavePropagation, FocalStacksRefuseAStepThatDoesNotLeadToTheEnd) {
  auto wave = TestWave(32, 32);
  const struct {
    float start, end, step;
    int planes;
  } cases[] = {{-100, 100, 0, 0}, {-100, 100, -20, 0}, {100, -100, 20, 0}, {50, 50, 10, 1}, {100, -100, -50, 5}};
  for (const auto& c : cases) {
    CapturingMessageSink sink;
    std::unique_ptr<TImage3D> stack(PropagateExitWave(wave.get(), c.start, c.end, c.step, 300.0f, 0.2f, 0.2f));
    std::unique_ptr<TImage3D> scattered(
        PropagateSWaveModulusSquare(wave.get(), c.start, c.end, c.step, 300.0f, 0.2f, 0.2f));
    if (c.planes == 0) {
      EXPECT_EQ(stack, nullptr) << c.start << " " << c.end << " " << c.step;
      EXPECT_EQ(scattered, nullptr);
      EXPECT_EQ(sink.messages().size(), 2);
    } else {
      ASSERT_NE(stack, nullptr);
      ASSERT_NE(scattered, nullptr);
      EXPECT_EQ(stack->depth, c.planes);
      EXPECT_EQ(scattered->depth, c.planes);
      EXPECT_FALSE(scattered->isComplex);
    }
  }
}

TEST(WavePropagation, VacuumScattersNothing) {
  std::vector<float> ones(2 * 32 * 32, 0.0f);
  for (size_t i = 0; i < ones.size(); i += 2) ones[i] = 1.0f;
  TImage vacuum(32, 32, ones.data(), 90.0f, ComplexFloatData);
  std::unique_ptr<TImage3D> stack(PropagateSWaveModulusSquare(&vacuum, -50.0f, 50.0f, 25.0f, 200.0f, 0.2f, 0.2f));
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->depth, 5);
  for (int s = 0; s < 5; ++s) {
    std::unique_ptr<TImage> plane(stack->GetImage(s));
    for (int i = 0; i < plane->GetArray()->Count(); ++i) ASSERT_NEAR(plane->GetArray()->data[i], 0.0f, 1e-10f);
  }
}

TEST(WavePropagation, FocusPlateOfConstantOrNarrowMapsIsOneShift) {
  constexpr int nx = 64, ny = 48;
  auto wave = TestWave(nx, ny);
  const struct { float low, high, applied; } cases[] = {{-80.0f, -80.0f, -80.0f}, {120.0f, 120.8f, 120.4f}};
  for (const auto& c : cases) {
    std::vector<float> map(size_t(nx) * ny, c.low);
    for (size_t i = 0; i < map.size(); i += 7) map[i] = c.high;
    TImage focus(nx, ny, map.data(), 90.0f, FloatData);
    std::unique_ptr<TImage> plated(ApplyFocusPlate(wave.get(), &focus, 300.0f, 0.3f, 0.25f));
    ASSERT_NE(plated, nullptr);
    auto shifted = TestWave(nx, ny);
    ShiftWaveFocus(shifted.get(), c.applied, 300.0f, 0.3f, 0.25f);
    EXPECT_LT(MaxWaveDifference(*plated->GetArray(), *shifted->GetArray()), 1e-5) << c.low << " " << c.high;
  }
}

TEST(WavePropagation, FocusPlateFollowsTheLocalFocus) {
  // A map whose two halves differ by 200 Å: far from the boundary each half
  // is close to the wave propagated by its own focus.
  constexpr int nx = 128, ny = 32;
  std::vector<float> v(2 * size_t(nx) * ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double phase = 0.8 * std::sin(2 * kWavePi * x * 16 / nx) * std::sin(2 * kWavePi * y * 4 / ny);
      v[2 * (size_t(y) * nx + x)] = float(std::cos(phase));
      v[2 * (size_t(y) * nx + x) + 1] = float(std::sin(phase));
    }
  TImage wave(nx, ny, v.data(), 90.0f, ComplexFloatData);
  std::vector<float> map(size_t(nx) * ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) map[size_t(y) * nx + x] = x < nx / 2 ? -100.0f : 100.0f;
  TImage focus(nx, ny, map.data(), 90.0f, FloatData);
  std::unique_ptr<TImage> plated(ApplyFocusPlate(&wave, &focus, 300.0f, 0.5f, 0.5f));
  ASSERT_NE(plated, nullptr);
  TImage low(wave), high(wave);
  ShiftWaveFocus(&low, -100.0f, 300.0f, 0.5f, 0.5f);
  ShiftWaveFocus(&high, 100.0f, 300.0f, 0.5f, 0.5f);
  const Cmplx* p = plated->GetArray()->ComplexData();
  const Cmplx* l = low.GetArray()->ComplexData();
  const Cmplx* h = high.GetArray()->ComplexData();
  double worstLow = 0.0, worstHigh = 0.0, change = 0.0;
  for (int y = 0; y < ny; ++y) {
    const size_t a = size_t(y) * nx + nx / 4, b = size_t(y) * nx + 3 * nx / 4;
    worstLow = std::max(worstLow, double(std::hypot(p[a].re - l[a].re, p[a].im - l[a].im)));
    worstHigh = std::max(worstHigh, double(std::hypot(p[b].re - h[b].re, p[b].im - h[b].im)));
    change = std::max(change, double(std::hypot(l[a].re - h[a].re, l[a].im - h[a].im)));
  }
  EXPECT_GT(change, 0.05);
  EXPECT_LT(worstLow, 0.2 * change);
  EXPECT_LT(worstHigh, 0.2 * change);
}

TEST(WavePropagation, AmplitudesAtPeaksThroughTheStack) {
  auto wave = TestWave(32, 24);
  std::unique_ptr<TImage3D> stack(PropagateExitWave(wave.get(), -40.0f, 40.0f, 20.0f, 300.0f, 0.2f, 0.2f));
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->depth, 5);
  TPeakList peaks;
  TPeak first(3.0, 4.0, 1.0f), second(10.5, 7.0, 1.0f), outside(40.0, 2.0, 1.0f);
  peaks.AddPeak(first);
  peaks.AddPeak(second);
  peaks.AddPeak(outside);
  int viewed = 0;
  SetBackPropagationViewHook([&](TImage3D*, const std::vector<double>& positions, const TArray& table) {
    ++viewed;
    EXPECT_EQ(positions.size(), 6u);
    EXPECT_EQ(table.Width(), 3);
  });
  std::unique_ptr<TImage> table(AnalyzeBackPropagatedExitWave(stack.get(), &peaks));
  SetBackPropagationViewHook(nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(viewed, 1);
  const TArray& t = *table->GetArray();
  ASSERT_EQ(t.Width(), 3);
  ASSERT_EQ(t.Height(), 5);
  for (int s = 0; s < 5; ++s) {
    std::unique_ptr<TImage> plane(stack->GetImage(s));
    for (int p = 0; p < 3; ++p) {
      const TPeak* peak = peaks.GetPeak(p);
      const Cmplx v = t.ComplexData()[size_t(s) * 3 + size_t(p)];
      EXPECT_FLOAT_EQ(v.re, plane->GetArray()->GetPixelAmplitude(float(peak->x), float(peak->y)));
      EXPECT_EQ(v.im, 0.0f);
      if (peak->x > 32) EXPECT_EQ(v.re, 0.0f);
    }
  }
  EXPECT_EQ(AnalyzeBackPropagatedExitWave(stack.get(), nullptr), nullptr);
}

} // namespace wave_propagation_test
