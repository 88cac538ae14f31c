// The phase correlation against a numpy version of its formula (zero
// frequency and frequencies past the cut-off removed, the focus weight on
// the conjugated first transform, the product divided by its modulus plus
// 0.01), its peak at the shift between the images, areas and refusals.

#include <gtest/gtest.h>

#include <QRect>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/PhaseCorrelation.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr int kW = 64, kH = 48;
TRect* const kWhole = nullptr; // the whole image

// Smoothed noise; the second image is the first moved by (sx, sy) with wrap-around.
std::vector<float> Pattern(int sx, int sy) {
  std::mt19937 generator(9);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> base(size_t(kW) * kH), out(base.size());
  for (float& v : base) v = uniform(generator);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int u = ((x - sx) % kW + kW) % kW, v = ((y - sy) % kH + kH) % kH;
      out[size_t(y) * kW + x] = base[size_t(v) * kW + u] + 0.5f * base[size_t(v) * kW + (u + 1) % kW];
    }
  return out;
}

std::unique_ptr<TImage> Image(const std::vector<float>& values, float sampling = 0.0f) {
  auto image = std::make_unique<TImage>(kW, kH, values.data(), 90.0f, FloatData);
  if (sampling > 0.0f) {
    image->mCalibrationX = image->mCalibrationY = sampling;
    image->mCalibrationUnit = 1;
  }
  return image;
}

// numpy's phase correlation, arranged with zero shift at (w/2, h/2)
// (fftshift), like the program's correlation images.
QString NumpyPhaseCorrelation(double stepX, double stepY, double cutoff, double focusFactor) {
  return QStringLiteral("w, h = 64, 48\n"
                        "a = ins[0].reshape(h, w).astype(np.float64); b = ins[1].reshape(h, w).astype(np.float64)\n"
                        "A = np.fft.fft2(a); B = np.fft.fft2(b)\n"
                        "ky = np.fft.fftfreq(h) * h; kx = np.fft.fftfreq(w) * w\n"
                        "ky[h // 2] = h // 2; kx[w // 2] = w // 2\n"
                        "KX, KY = np.meshgrid(kx, ky)\n"
                        "gx = KX * %1; gy = KY * %2\n"
                        "keep = (gx ** 2 + gy ** 2 <= %3 ** 2) & ~((KX == 0) & (KY == 0))\n"
                        "P = np.where(keep, np.conj(A) * B * np.cos(%4 * (gx ** 2 + gy ** 2)), 0)\n"
                        "R = np.where(keep, P / (np.abs(P) + 0.01), 0)\n"
                        "out = np.fft.fftshift(np.fft.ifft2(R).real)\n")
      .arg(stepX, 0, 'g', 17)
      .arg(stepY, 0, 'g', 17)
      .arg(cutoff, 0, 'g', 17)
      .arg(focusFactor, 0, 'g', 17);
}

} // namespace

TEST(PhaseCorrelationTest, MatchesNumpyAndPeaksAtTheShift) {
  const std::vector<float> first = Pattern(0, 0), second = Pattern(5, -2);
  struct Case {
    float sampling, cutoff, focus, wavelength;
    double stepX, stepY, cut, focusFactor;
  } cases[] = {
      // Uncalibrated: the cut-off is a fraction of half a cycle per pixel.
      {0.0f, 0.8f, 0.0f, 0.0f, 1.0 / kW, 1.0 / kH, 0.4, 0.0},
      // Calibrated in Å: the cut-off in 1/Å, with a focus weight.
      {0.5f, 0.7f, 20.0f, 0.0197f, 1.0 / (kW * 0.5), 1.0 / (kH * 0.5), 0.7,
       3.14159265358979323846 * double(0.0197f) * 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sampling);
    auto a = Image(first, c.sampling), b = Image(second, c.sampling);
    std::unique_ptr<TImage> result(PhaseCorrelate(*a, *b, kWhole, kWhole, c.cutoff, c.focus, c.wavelength, false));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->Width(), kW);
    ASSERT_FALSE(result->GetArray()->isComplex);
    int x = 0, y = 0;
    result->GetArray()->Max(&x, &y);
    EXPECT_EQ(x, kW / 2 + 5);
    EXPECT_EQ(y, kH / 2 - 2);

    const auto reference = NumpyResult(NumpyPhaseCorrelation(c.stepX, c.stepY, c.cut, c.focusFactor), {first, second});
    if (!reference) GTEST_SKIP() << "numpy is not available";
    const float* values = result->GetArray()->data;
    ASSERT_EQ(reference->size(), size_t(kW) * kH);
    for (size_t i = 0; i < reference->size(); ++i) ASSERT_NEAR(values[i], (*reference)[i], 1e-4f) << i;
  }
}

TEST(PhaseCorrelationTest, AreasAndRefusals) {
  auto a = Image(Pattern(0, 0)), b = Image(Pattern(3, 4));
  FRect area1(QRectF(4, 6, 32, 32)), area2(QRectF(10, 2, 32, 32));
  std::unique_ptr<TImage> part(PhaseCorrelate(*a, *b, &area1, &area2, 1.0f, 0.0f, 0.0f, false));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Width(), 32);
  EXPECT_EQ(part->Height(), 32);

  CapturingMessageSink sink;
  FRect small(QRectF(0, 0, 16, 16));
  EXPECT_EQ(PhaseCorrelate(*a, *b, &small, nullptr, 1.0f, 0.0f, 0.0f, false), nullptr);
  EXPECT_TRUE(sink.messages().contains("Images need to have the same dimensions"));
  b->mRealSpace = false;
  EXPECT_EQ(PhaseCorrelate(*a, *b, kWhole, kWhole, 1.0f, 0.0f, 0.0f, false), nullptr);
  EXPECT_TRUE(sink.messages().contains("Images need to be real"));
}

// Across focus over every frequency (a cut-off past half a cycle per pixel
// takes the Nyquist row and column in), of the whole even image and of an
// odd area: the maximum of the correlation lies at the shift, as for the
// plain phase correlation.
TEST(PhaseCorrelationTest, AcrossFocusOverEveryFrequency) {
  auto a = Image(Pattern(0, 0)), b = Image(Pattern(3, 2));
  TRect odd(0, 0, 63, 47);
  for (TRect* area : {kWhole, &odd}) {
    SCOPED_TRACE(area ? "odd area" : "whole image");
    std::unique_ptr<TImage> across(PhaseCorrelateAcrossFocus(*a, *b, area, area, 2.0f));
    std::unique_ptr<TImage> plain(PhaseCorrelate(*a, *b, area, area, 2.0f, 0.0f, 0.0f, false));
    ASSERT_NE(across, nullptr);
    ASSERT_NE(plain, nullptr);
    const auto maximum = [](const TImage& c) {
      const TArray& d = *c.GetArray();
      int best = 0;
      for (int i = 1; i < int(d.count); ++i)
        if (d.data[i] > d.data[best]) best = i;
      return best;
    };
    EXPECT_EQ(maximum(*across), maximum(*plain));
  }
}
