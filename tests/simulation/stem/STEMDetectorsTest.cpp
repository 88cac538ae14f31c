// The detector sum of a wave, the detector that ends at the band limit, and
// the source-size blur of STEM images.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/stem/STEMGrid.h"
#include "tests/simulation/stem/STEMTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using namespace stem_test;

TEST(STEMDetectorIntensity, IsTheSumOfIntensityTimesDetector) {
  const std::vector<float> wave = Fixture("detector_wave.f32"), mask = Fixture("detector_mask.f32");
  ASSERT_EQ(wave.size(), size_t(2 * 64 * 48));
  ASSERT_EQ(mask.size(), size_t(64 * 48));
  const TArray w(64, 48, ComplexArraySpace, wave.data()), d(64, 48, RealArraySpace, mask.data());
  const TArray before(w);
  const double expected = References().at("detector_sum");
  EXPECT_NEAR(STEMDetectorIntensity(&w, &d), expected, 1e-9 * expected);
  EXPECT_EQ(std::memcmp(w.data, before.data, size_t(w.CountedBytes())), 0);
  const TArray other(32, 48, RealArraySpace);
  EXPECT_TRUE(std::isnan(STEMDetectorIntensity(&w, &other)));
  EXPECT_TRUE(std::isnan(STEMDetectorIntensity(nullptr, &d)));
}

TEST(STEMDetector, AnOuterAngleBeyondTheBandLimitIsCappedAndSaidSo) {
  const STEMGrid grid = MakeSTEMGrid(128, 128, 0.0625, 0.0625, std::numbers::pi / 2);
  const double lambda = ElectronWavelength(200.0);
  CapturingMessageSink sink;
  EXPECT_EQ(STEMDetectorOuterAngle(grid, 100.0, lambda), 100.0);
  EXPECT_TRUE(sink.log().isEmpty());
  const double capped = STEMDetectorOuterAngle(grid, 200.0, lambda);
  EXPECT_NEAR(capped, STEMLargestAngle(grid, lambda), 1e-12);
  const QString log = sink.log();
  EXPECT_TRUE(log.endsWith("200.0 mrad\n")) << log.toStdString();  // a line of its own
  EXPECT_TRUE(log.contains(QString::asprintf("%.1f mrad", capped))) << log.toStdString();
  EXPECT_TRUE(sink.messages().isEmpty());
  // The mask of a detector reaching beyond the band limit ends there.
  const TArray mask = STEMAnnularDetector(grid, 30.0, 200.0, lambda);
  for (int j = 0; j < grid.Height(); ++j)
    for (int i = 0; i < grid.Width(); ++i)
      if (mask.data[j * grid.Width() + i] != 0.0f)
        ASSERT_LE(grid.KSquared(STEMSignedIndex(i, grid.Width()), STEMSignedIndex(j, grid.Height())),
                  grid.gMax * grid.gMax);
}

TEST(STEMDetector, QuadrantsSplitTheAnnulusByCartesianSigns) {
  const double lambda = ElectronWavelength(200.0);
  for (const double gamma : {90.0, 120.0}) {
    const STEMGrid grid = MakeSTEMGrid(96, 80, 0.07, 0.06, gamma * std::numbers::pi / 180.0);
    const TArray annulus = STEMAnnularDetector(grid, 0.0, 80.0, lambda);
    TArray quadrants[4] = {STEMQuadrantDetector(grid, 1, 0.0, 80.0, lambda), STEMQuadrantDetector(grid, 2, 0.0, 80.0, lambda),
                           STEMQuadrantDetector(grid, 3, 0.0, 80.0, lambda), STEMQuadrantDetector(grid, 4, 0.0, 80.0, lambda)};
    EXPECT_EQ(quadrants[2].data[0], 1.0f);  // k = 0 is in segment 3
    int counts[4] = {0, 0, 0, 0};
    for (int j = 0; j < grid.Height(); ++j)
      for (int i = 0; i < grid.Width(); ++i) {
        const int e = j * grid.Width() + i;
        double kx, ky;
        grid.Cartesian(STEMSignedIndex(i, grid.Width()), STEMSignedIndex(j, grid.Height()), &kx, &ky);
        float sum = 0.0f;
        for (int q = 0; q < 4; ++q) {
          sum += quadrants[q].data[e];
          counts[q] += quadrants[q].data[e] != 0.0f;
        }
        ASSERT_EQ(sum, annulus.data[e]);
        if (quadrants[0].data[e] != 0.0f) ASSERT_TRUE(kx > 0.0 && ky > 0.0);
        if (quadrants[1].data[e] != 0.0f) ASSERT_TRUE(kx <= 0.0 && ky > 0.0);
        if (quadrants[3].data[e] != 0.0f) ASSERT_TRUE(kx > 0.0 && ky <= 0.0);
      }
    // The annulus is round, so the quadrants hold nearly equal shares (the
    // pixels on the axes go to segments 2 to 4).
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(double(counts[q]) / counts[0], 1.0, 0.2) << gamma << " " << q;
    EXPECT_EQ(STEMQuadrantDetector(grid, 5, 0.0, 80.0, lambda).Sum(), 0.0);
  }
}

// A real image of w × h pixels of dx × dy Å at gamma degrees.
std::unique_ptr<TImage> MakeImage(int w, int h, float dx, float dy, float gamma) {
  auto image = std::make_unique<TImage>(w, h, nullptr, gamma, FloatData);
  image->mCalibrationX = dx;
  image->mCalibrationY = dy;
  image->mCalibrationUnit = kAngstrom;
  return image;
}

double Mean(const TImage& image) {
  double s = 0.0;
  for (int i = 0; i < image.mArray->Count(); ++i) s += image.mArray->data[i];
  return s / image.mArray->Count();
}

TEST(STEMPointSpread, KeepsTheMeanAndLeavesNarrowWidthsAlone) {
  auto image = MakeImage(48, 40, 0.2f, 0.25f, 105.0f);
  for (int i = 0; i < image->mArray->Count(); ++i) image->mArray->data[i] = float(1.0 + std::sin(0.37 * i) + (i % 7));
  const TArray original(*image->mArray);
  const double mean = Mean(*image);
  STEMRecord record(nullptr);
  record.mPointSpreadFunction = 0.7f;
  ASSERT_TRUE(ApplySTEMPointSpreadFunction(image.get(), &record));
  EXPECT_NEAR(Mean(*image), mean, 1e-6 * mean);
  EXPECT_EQ(image->Width(), 48);
  EXPECT_EQ(image->mGamma, 105.0f);
  EXPECT_EQ(image->mCalibrationX, 0.2f);
  // A width of a third of the pixel or less changes nothing but rounding.
  TArray blurred(*image->mArray);
  *image->mArray = original;
  record.mPointSpreadFunction = 0.2f / 3.0f;
  ASSERT_TRUE(ApplySTEMPointSpreadFunction(image.get(), &record));
  for (int i = 0; i < original.Count(); ++i) ASSERT_NEAR(image->mArray->data[i], original.data[i], 2e-5 * 8.0);
  // No width: unchanged; a complex image is refused.
  record.mPointSpreadFunction = 0.0f;
  EXPECT_TRUE(ApplySTEMPointSpreadFunction(image.get(), &record));
  image->mArray->MakeComplex();
  record.mPointSpreadFunction = 0.7f;
  EXPECT_FALSE(ApplySTEMPointSpreadFunction(image.get(), &record));
  EXPECT_FALSE(ApplySTEMPointSpreadFunction(nullptr, &record));
}

TEST(STEMPointSpread, BlursAOneRowImageAlongTheRow) {
  auto image = MakeImage(64, 1, 0.2f, 0.2f, 90.0f);
  image->mArray->data[10] = 1.0f;
  STEMRecord record(nullptr);
  record.mPointSpreadFunction = 1.0f;
  ASSERT_TRUE(ApplySTEMPointSpreadFunction(image.get(), &record));
  const float* d = image->mArray->data;
  EXPECT_NEAR(Mean(*image), 1.0 / 64.0, 1e-8);
  // Symmetric about pixel 10, half the peak at ±FWHM/2 = ±2.5 pixels.
  for (int k = 1; k < 8; ++k) EXPECT_NEAR(d[10 + k], d[10 - k], 1e-6);
  const double sigma = 1.0 / 1.6651092223153954;
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(d[10 + k] / d[10], std::exp(-std::pow(k * 0.2 / sigma, 2)), 1e-5);
}

TEST(STEMPointSpread, ABrightPixelBecomesARoundGaussianOnAnObliqueImage) {
  QProcess probe;
  probe.start("/usr/bin/python3", {"-c", "import numpy, scipy"});
  if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    GTEST_SKIP() << "python3 with numpy and scipy is needed";
  const int w = 64, h = 56;
  const float dx = 0.2f, dy = 0.25f, gamma = 120.0f, fwhm = 1.2f;
  auto image = MakeImage(w, h, dx, dy, gamma);
  image->mArray->data[0] = 1.0f;
  STEMRecord record(nullptr);
  record.mPointSpreadFunction = fwhm;
  ASSERT_TRUE(ApplySTEMPointSpreadFunction(image.get(), &record));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("blurred.f32"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(image->mArray->data), image->mArray->CountedBytes());
  file.close();
  QProcess fit;
  fit.start("/usr/bin/python3", {SourceTreePath("tests/simulation/stem/fit_point_spread.py"), file.fileName(),
                                 QString::number(w), QString::number(h), QString::number(dx), QString::number(dy),
                                 QString::number(gamma)});
  ASSERT_TRUE(fit.waitForFinished(60000));
  ASSERT_EQ(fit.exitCode(), 0) << fit.readAllStandardError().toStdString();
  const QStringList widths = QString::fromLatin1(fit.readAllStandardOutput()).simplified().split(' ');
  ASSERT_EQ(widths.size(), 2);
  EXPECT_NEAR(widths[0].toDouble() / fwhm, 1.0, 0.02);
  EXPECT_NEAR(widths[1].toDouble() / fwhm, 1.0, 0.02);
  EXPECT_NEAR(widths[0].toDouble() / widths[1].toDouble(), 1.0, 0.005);
}

}  // namespace
