// The focus-dependent transfer function combined from its component images:
// the standard set reproduces the transfer-function image at any defocus,
// Δf = 0 leaves the constant parts, unit components give a pure phase, and
// the result has its zero frequency at (0, 0).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "analysis/reconstruction/ImageFromWave.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"

namespace tie_transfer_function_test {

constexpr int kCtfW = 64, kCtfH = 48;
constexpr float kCtfSampling = 0.5f;

TMicroscope CsOnlyMicroscope(float focus) {
  TMicroscope m;
  m.voltage = 300.0f;
  m.Update();
  m.focus = focus;
  m.cs = 1.2e7f;
  m.cs5 = 0.0f;
  m.delta = 30.0f;
  m.divergence = 0.2e-3f;
  m.innerAperture = 0.0f;
  m.outerAperture = 0.8f;
  return m;
}

struct Components {
  TIECTFComponents c;
  explicit Components(const TMicroscope& m) : c(MakeStandardTIECTFComponents(m, kCtfW, kCtfH, kCtfSampling)) {}
  ~Components() { c.release(); }
  std::unique_ptr<TImage> at(float defocus) {
    auto out = std::make_unique<TImage>(kCtfW, kCtfH, ComplexFloatData, nullptr, 90.0f);
    TImage unused(kCtfW, kCtfH, FloatData, nullptr, 90.0f);
    ComputeTIECTF(unused, unused, *c.c3, *c.c4, *c.c5, *c.c6, *c.c7, *c.c8, *c.c9, defocus, *out);
    return out;
  }
};

double MaxComplexDifference(const TArray& a, const TArray& b) {
  double worst = 0.0;
  for (int i = 0; i < a.Count(); ++i) {
    const Cmplx p = a.ComplexData()[i], q = b.ComplexData()[i];
    worst = std::max(worst, std::abs(std::complex<double>(p.re - q.re, p.im - q.im)));
  }
  return worst;
}

} // namespace tie_transfer_function_test

using namespace tie_transfer_function_test;

TEST(TIETransferFunction, StandardSetEqualsTheTransferFunctionImageAtEveryDefocus) {
  Components parts(CsOnlyMicroscope(0.0f));
  for (float focus : {-500.0f, 0.0f, 230.0f}) {
    const TMicroscope m = CsOnlyMicroscope(focus);
    TImage ctf(kCtfW, kCtfH, FloatData, nullptr, 90.0f);
    CalculateCTF(&ctf, &m, kCtfSampling);
    ctf.GetArray()->ConvertToReciprocalSpaceStorage();
    auto combined = parts.at(focus);
    ASSERT_TRUE(combined->GetArray()->IsComplex());
    EXPECT_EQ(combined->GetArray()->storageMode, ReciprocalSpaceStorage);
    EXPECT_LT(MaxComplexDifference(*combined->GetArray(), *ctf.GetArray()), 1e-5) << focus;
  }
}

TEST(TIETransferFunction, ZeroDefocusAndUnitComponents) {
  Components parts(CsOnlyMicroscope(0.0f));
  TIECTFComponents& c = parts.c;
  // Δf = 0: C9 · C5 · exp(C8) · exp(−i C4), the zero frequency at (0, 0).
  auto zero = parts.at(0.0f);
  const Cmplx* z = zero->GetArray()->ComplexData();
  TArray expected(kCtfW, kCtfH, ComplexArraySpace);
  for (int i = 0; i < kCtfW * kCtfH; ++i) {
    const double m = c.c9->GetArray()->data[i] * c.c5->GetArray()->data[i] * std::exp(c.c8->GetArray()->data[i]);
    const double chi = c.c4->GetArray()->data[i];
    expected.ComplexData()[i] = Cmplx{float(m * std::cos(chi)), float(-m * std::sin(chi))};
  }
  expected.storageMode = RealSpaceStorage;
  expected.ConvertToReciprocalSpaceStorage();
  EXPECT_LT(MaxComplexDifference(*zero->GetArray(), expected), 1e-6);
  EXPECT_FLOAT_EQ(z[0].re, 1.0f);
  EXPECT_FLOAT_EQ(z[0].im, 0.0f);

  // C6 = C7 = C8 = 0 and C5 = C9 = 1: modulus 1 everywhere.
  for (TImage* p : {c.c6, c.c7, c.c8}) *p->GetArray() = 0.0f;
  for (TImage* p : {c.c5, c.c9}) *p->GetArray() = 1.0f;
  auto phase = parts.at(-321.0f);
  for (int i = 0; i < kCtfW * kCtfH; ++i) {
    const Cmplx v = phase->GetArray()->ComplexData()[i];
    ASSERT_NEAR(std::hypot(v.re, v.im), 1.0, 1e-6);
  }
}

TEST(TIETransferFunction, VariantsGiveTheSameTransferFunction) {
  Components parts(CsOnlyMicroscope(0.0f));
  TIECTFComponents& c = parts.c;
  auto reference = parts.at(-150.0f);
  TImage unused(kCtfW, kCtfH, FloatData, nullptr, 90.0f);
  TImage second(kCtfW, kCtfH, FloatData, nullptr, 90.0f), third(kCtfW, kCtfH, FloatData, nullptr, 90.0f);
  ComputeNonLinearTIECTF(unused, unused, *c.c3, *c.c4, *c.c5, *c.c6, *c.c7, *c.c8, *c.c9, -150.0f, second);
  image_ComputeTIECTF(&third, *c.c3, *c.c4, *c.c5, *c.c6, *c.c7, *c.c8, *c.c9, -150.0f);
  EXPECT_EQ(MaxComplexDifference(*second.GetArray(), *reference->GetArray()), 0.0);
  EXPECT_EQ(MaxComplexDifference(*third.GetArray(), *reference->GetArray()), 0.0);
}

TEST(TIETransferFunction, NonLinearAmplitudesOfAConstantWave) {
  // P passes the zero frequency only: every term is the squared mean of the
  // wave times κ^(2t)/t!.
  constexpr int n = 16;
  const float a = 0.2f, b = 0.5f, c = 0.8f, measured = 1.1f;
  const double kappa = M_PI * a * b;
  std::vector<float> zeros(size_t(n) * n, 0.0f), mv(size_t(n) * n, measured), wv(2 * size_t(n) * n, 0.0f);
  zeros[0] = 1.0f;
  for (size_t i = 0; i < wv.size(); i += 2) wv[i] = c;
  TImage P(n, n, zeros.data(), 90.0f, FloatData), M(n, n, mv.data(), 90.0f, FloatData);
  TImage W(n, n, wv.data(), 90.0f, ComplexFloatData);
  const double s = c * c * kappa * kappa + c * c * std::pow(kappa, 4) / 2.0;
  const float r = CalculateNonLinearAmplitudes(2, a, b, P, M, W, 3, false);
  EXPECT_NEAR(r, measured * measured - c * c - s, 1e-5);
  const double modulus = std::sqrt(measured * measured - s);
  for (int i = 0; i < n * n; ++i) {
    const Cmplx v = W.GetArray()->ComplexData()[i];
    ASSERT_NEAR(v.re, modulus, 1e-5);
    ASSERT_NEAR(v.im, 0.0, 1e-6);
  }
}
