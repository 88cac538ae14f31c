// The potential reconstruction from an exit wave: a wave made by its own
// forward model comes back to its potential; the record's rules, the
// propagator's band limit and the twelve result windows.

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/PotentialReconstruction.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "tests/analysis/ShownImages.h"
#include "tests/support/CapturingMessageSink.h"

namespace potential_reconstruction_test {

using Wave = std::vector<std::complex<float>>;

// Gaussian columns whose phase per 4-Å slice peaks at 0.08 rad.
std::vector<float> columnsPotential(int n, float sliceThickness) {
  const float peakPotential = 0.08f / (float(InteractionConstant(300.0)) * sliceThickness);
  std::vector<float> v(size_t(n) * n, 0.0f);
  const int centres[][2] = {{40, 40}, {88, 52}, {60, 90}};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      for (const auto& c : centres) {
        const double r2 = double(x - c[0]) * (x - c[0]) + double(y - c[1]) * (y - c[1]);
        v[size_t(y) * n + x] += float(peakPotential * std::exp(-r2 / (2.0 * 2.5 * 2.5)));
      }
  return v;
}

TEST(PotentialReconstructionTest, AWaveOfItsForwardModelGivesBackThePotential) {
  const int n = 128;
  TPotentialReconstructionRecord record;
  record.pixelSize = 0.2f;
  record.maxIterations = 300;
  const std::vector<float> truth = columnsPotential(n, record.sliceThickness);
  const float s = float(InteractionConstant(300.0)) * record.sliceThickness;
  Wave t(truth.size());
  for (size_t p = 0; p < t.size(); ++p) t[p] = std::polar(1.0f, s * truth[p]);
  const Wave P = PotentialPropagator(n, n, 0.2f, float(ElectronWavelength(300.0)), 4.0f, 2.0f);
  const Wave exit = MultisliceThrough(t, 7, n, n, P);
  CapturingMessageSink sink;
  const PotentialForSlices result = ReconstructPotentialForSlices(record, exit, n, n, 7);
  double rms = 0.0, error = 0.0;
  for (size_t p = 0; p < truth.size(); ++p) {
    rms += double(truth[p]) * truth[p];
    error += (double(result.potential[p]) - truth[p]) * (double(result.potential[p]) - truth[p]);
  }
  const double peak = *std::max_element(truth.begin(), truth.end());
  EXPECT_LT(std::sqrt(error / double(truth.size())), 0.02 * peak) << result.iterations << " iterations";
  EXPECT_GE(*std::min_element(result.potential.begin(), result.potential.end()), 0.0f);
  // The first iteration's chi-square has no percentage.
  EXPECT_TRUE(sink.log().startsWith("Iteration # 1 ...  Chisq2 = ")) << sink.log().left(80).toStdString();
  EXPECT_FALSE(sink.log().section('\n', 0, 0).contains("dChiSq"));
}

TEST(PotentialReconstructionTest, RisingChiSquareQuartersTheStepAndStopsAfterFive) {
  // A step far too large makes every update worse: after two the step is a
  // quarter, after five the iterations stop with the best t (t = 1 here).
  const int n = 32;
  TPotentialReconstructionRecord record;
  record.stepSize = 40.0f;
  const std::vector<float> truth = columnsPotential(n, 4.0f);
  Wave t(truth.size());
  for (size_t p = 0; p < t.size(); ++p) t[p] = std::polar(1.0f, 0.3f);
  const Wave P = PotentialPropagator(n, n, 0.2f, float(ElectronWavelength(300.0)), 4.0f, 2.0f);
  CapturingMessageSink sink;
  const PotentialForSlices result = ReconstructPotentialForSlices(record, MultisliceThrough(t, 5, n, n, P), n, n, 5);
  EXPECT_TRUE(sink.log().contains("\n *** ChiSq has increased 5 consecutive times. Stopping *** \n"))
      << sink.log().toStdString();
  EXPECT_LE(result.iterations, 10);
  for (float v : result.potential) EXPECT_GE(v, 0.0f);
}

TEST(PotentialReconstructionTest, PixelSizeAndBandLimit) {
  TImage image(4, 4, FloatData, nullptr, 90.0f);
  struct Case {
    int unit;
    float calibration, expected;
  } cases[] = {{2, 0.02f, 0.2f}, {1, 0.5f, 0.5f}, {0, 1.0f, 0.2f}};
  for (const Case& c : cases) {
    image.mCalibrationUnit = c.unit;
    image.mCalibrationX = c.calibration;
    EXPECT_FLOAT_EQ(PotentialPixelSize(image), c.expected);
  }
  // The propagator ends at min(1/(2a), 2.0) per Å.
  for (float a : {0.2f, 0.5f}) {
    const int n = 64;
    const Wave P = PotentialPropagator(n, n, a, 0.0197f, 4.0f, 2.0f);
    const double limit = std::min(1.0 / (2.0 * a), 2.0);
    for (int i = 0; i < n; ++i) {
      const double k = (i < n / 2 ? i : i - n) / (a * n);
      const bool inside = k * k < limit * limit;
      EXPECT_EQ(std::abs(P[size_t(i)]) > 0.0f, inside) << "a = " << a << ", k = " << k;
      if (inside) {
        EXPECT_NEAR(std::abs(P[size_t(i)]), 1.0 / (n * n), 1e-9);
      }
    }
  }
}

TEST(PotentialReconstructionTest, ACommandRunShowsTwelveImages) {
  TPotentialReconstructionRecord& record = gPotentialReconstructionRecord;
  const int16_t iterations = record.maxIterations;
  record.maxIterations = 2;
  std::vector<std::complex<float>> values(16 * 16, std::complex<float>(0.99f, 0.05f));
  TImage* wave = NewComplexImage(values, 16, 16);
  wave->mCalibrationUnit = 2;
  wave->mCalibrationX = wave->mCalibrationY = 0.05f;
  CapturingMessageSink sink;
  ShownImages shown;
  ReconstructPotential(wave);
  record.maxIterations = iterations;
  ASSERT_EQ(shown.images.size(), 12u);
  for (int n = 5; n <= 10; ++n) {
    TImage* potential = shown.named(QString::asprintf("Optimum Potential for %d slices", n));
    ASSERT_NE(potential, nullptr);
    EXPECT_FLOAT_EQ(potential->mCalibrationX, 0.5f);
    EXPECT_NE(shown.named(QString::asprintf("Optimum EW_%d", n)), nullptr);
  }
  EXPECT_EQ(record.inputImage, wave);
  EXPECT_FLOAT_EQ(record.pixelSize, 0.5f);
  EXPECT_TRUE(sink.log().contains("Finished !\n"));
}

} // namespace potential_reconstruction_test
