// The maximum-entropy deconvolution against a known blur and a numpy run of
// the same steps (tests/analysis/data/maximum_entropy_reference.py), its
// building blocks, its guards, and the transfer function of the weak-phase
// run against the microscope's own evaluator.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>

#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/FourierField.h"
#include "analysis/reconstruction/MaximumEntropy.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "tests/analysis/ShownImages.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace maximum_entropy_test {

constexpr int kSide = 64;

std::unique_ptr<TImage> knownBlurData() {
  const std::vector<float> v =
      ReadFloatFile(SourceTreePath(QStringLiteral("tests/analysis/data/maximum_entropy_data.f32")));
  if (v.size() != size_t(kSide * kSide)) return nullptr;
  return std::unique_ptr<TImage>(NewRealImage(v, kSide, kSide));
}

MEMRecord gaussianRecord(int halfWidth) {
  MEMRecord r;
  r.blurSource = 1;
  r.sigmaBlur = int16_t(halfWidth);
  return r;
}

struct NumpyRun {
  std::vector<double> chiSquares, map;
};

NumpyRun numpyRun() {
  NumpyRun run;
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/maximum_entropy_run.txt")));
  if (!file.open(QIODevice::ReadOnly)) return run;
  QTextStream in(&file);
  for (int i = 0; i < 10; ++i) run.chiSquares.push_back(in.readLine().toDouble());
  while (!in.atEnd()) run.map.push_back(in.readLine().toDouble());
  return run;
}

float at(const std::vector<float>& v, int x, int y) { return v[size_t(y) * kSide + size_t(x)]; }

TEST(MaximumEntropyTest, DeconvolvesAKnownBlurAsNumpyDoes) {
  std::unique_ptr<TImage> data = knownBlurData();
  ASSERT_TRUE(data);
  const NumpyRun numpy = numpyRun();
  ASSERT_EQ(numpy.map.size(), size_t(kSide * kSide));
  CapturingMessageSink sink;
  MEMResult result = RunMaximumEntropyDeconvolution(gaussianRecord(3), *data, nullptr, nullptr, false);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.chiSquares.size(), 10u);
  for (size_t k = 0; k < 10; ++k) EXPECT_NEAR(result.chiSquares[k], numpy.chiSquares[k], 1e-4 * numpy.chiSquares[k]);
  const std::vector<float> map = PixelsOf(*result.map);
  double peak = 0.0;
  for (double v : numpy.map) peak = std::max(peak, v);
  for (size_t p = 0; p < map.size(); ++p) ASSERT_NEAR(map[p], numpy.map[p], 1e-4 * peak) << p;
  // The noise level: σ = 1 % of the blurred maximum, in units of the mean.
  const std::vector<float> raw = PixelsOf(*data);
  double mean = 0.0, maximum = 0.0;
  for (float v : raw) mean += v, maximum = std::max(maximum, double(v));
  mean /= double(raw.size());
  const double noiseLevel = double(raw.size()) * std::pow(0.01 * maximum / mean, 2.0);
  EXPECT_LT(*std::min_element(result.chiSquares.begin(), result.chiSquares.end()), 2.0 * noiseLevel);
  // The two points 8 px apart at (24, 32) and (32, 32) are told apart.
  const double height = std::min(at(map, 24, 32), at(map, 32, 32));
  EXPECT_LT(at(map, 28, 32), 0.3 * height);
  EXPECT_GT(at(raw, 28, 32) / std::min(at(raw, 24, 32), at(raw, 32, 32)), 0.8);
  EXPECT_TRUE(sink.log().contains("Iter# 1,Chi2=")) << sink.log().toStdString();
}

TEST(MaximumEntropyTest, FirstMapIsTheModelAndNoStepKeepsIt) {
  std::unique_ptr<TImage> data = knownBlurData();
  ASSERT_TRUE(data);
  MEMRecord record = gaussianRecord(3);
  // changeLambda 0: no step, every iteration "No Progress", the map stays the model.
  record.changeLambda = 0.0f;
  record.numIterations = 3;
  CapturingMessageSink sink;
  MEMResult still = RunMaximumEntropyDeconvolution(record, *data, nullptr, nullptr, false);
  ASSERT_TRUE(still.ok);
  for (int status : still.statuses) EXPECT_EQ(status, kMEMNoProgress);
  EXPECT_TRUE(sink.log().contains("Iter#3,Chi2=")) << sink.log().toStdString();
  EXPECT_TRUE(sink.log().contains("(No Progress)"));
  record.numIterations = 0;
  MEMResult none = RunMaximumEntropyDeconvolution(record, *data, nullptr, nullptr, false);
  ASSERT_TRUE(none.ok);
  for (float v : PixelsOf(*none.map)) ASSERT_EQ(v, 0.0f);
  for (float v : PixelsOf(*none.predicted)) ASSERT_EQ(v, 0.0f);
  // The model is the map of multipliers 0, scaled to the flux.
  MEMRunState state;
  state.nx = state.ny = 8;
  state.model.assign(64, 2.0f);
  state.model[5] = 4.0f;
  state.flux = 33.0f;
  state.multipliers.assign(64, 0.0f);
  state.map.assign(64, 0.0f);
  state.transfer.assign(64, std::complex<float>(1.0f, 0.0f));
  state.MWDCF();
  EXPECT_NEAR(state.map[5], 4.0f * 33.0f / 130.0f, 1e-5);
  const std::vector<float> stillMap = PixelsOf(*still.map);
  MEMResult one = RunMaximumEntropyDeconvolution([&] { MEMRecord r = record; r.numIterations = 1; r.changeLambda = 1e-5f; return r; }(),
                                                 *data, nullptr, nullptr, false);
  EXPECT_NE(PixelsOf(*one.map), stillMap);
}

TEST(MaximumEntropyTest, ScaleOfTheDataAndTheNoiseSettingsChangeNothing) {
  std::unique_ptr<TImage> data = knownBlurData();
  ASSERT_TRUE(data);
  MEMRecord record = gaussianRecord(3);
  record.numIterations = 4;
  CapturingMessageSink sink;
  const MEMResult base = RunMaximumEntropyDeconvolution(record, *data, nullptr, nullptr, false);
  TImage scaled(*data, nullptr);
  *scaled.GetArray() *= 7.0f;
  record.noiseSource = 1;
  const MEMResult other = RunMaximumEntropyDeconvolution(record, scaled, nullptr, nullptr, false);
  ASSERT_TRUE(base.ok && other.ok);
  for (size_t k = 0; k < base.chiSquares.size(); ++k)
    EXPECT_NEAR(other.chiSquares[k], base.chiSquares[k], 1e-4 * base.chiSquares[k]);
  ASSERT_TRUE(base.noise && other.noise);
  EXPECT_NEAR(PixelsOf(*other.noise)[100], 0.1f * PixelsOf(*data)[100] * 64 * 64 /
                                               float(data->GetArray()->Mean() * 64 * 64),
              1e-4);
}

TEST(MaximumEntropyTest, TheOptionKeySquaringChangesOnlyTheFinalMap) {
  std::unique_ptr<TImage> data = knownBlurData();
  ASSERT_TRUE(data);
  MEMRecord record = gaussianRecord(3);
  record.numIterations = 3;
  CapturingMessageSink sink;
  const MEMResult plain = RunMaximumEntropyDeconvolution(record, *data, nullptr, nullptr, false);
  const MEMResult squared = RunMaximumEntropyDeconvolution(record, *data, nullptr, nullptr, true);
  ASSERT_TRUE(plain.ok && squared.ok);
  EXPECT_EQ(squared.chiSquares, plain.chiSquares);
  EXPECT_EQ(PixelsOf(*squared.predicted), PixelsOf(*plain.predicted));
  const std::vector<float> a = PixelsOf(*plain.map), b = PixelsOf(*squared.map);
  EXPECT_NE(a, b);
  // Squared, then given back the Fourier amplitudes of the map: the total stays.
  double sa = 0.0, sb = 0.0;
  for (size_t p = 0; p < a.size(); ++p) sa += a[p], sb += b[p];
  EXPECT_NEAR(sb, sa, 1e-3 * sa);
}

TEST(MaximumEntropyTest, RefusesWhatCannotBeDeconvolved) {
  const std::unique_ptr<TImage> constant(NewRealImage(std::vector<float>(256, 3.0f), 16, 16));
  const std::unique_ptr<TImage> data(NewRealImage(std::vector<float>(256, 1.0f), 16, 16));
  data->GetArray()->data[17] = 5.0f;
  const std::unique_ptr<TImage> large(NewRealImage(std::vector<float>(400, 1.0f), 20, 20));
  struct Case {
    const char* what;
    MEMRecord record;
    const TImage* image;
    const TImage* blur;
    const char* message;
  } cases[] = {
      {"constant image", gaussianRecord(3), constant.get(), nullptr, "constant"},
      {"half width 0", gaussianRecord(0), data.get(), nullptr, "half width"},
      {"blurring image larger", MEMRecord{}, data.get(), large.get(), "larger than the region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingMessageSink sink;
    const MEMResult r = RunMaximumEntropyDeconvolution(c.record, *c.image, c.blur, nullptr, false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(sink.messages().join("\n").contains(c.message)) << sink.messages().join("\n").toStdString();
  }
}

TEST(MaximumEntropyTest, AZeroDirectionIsNoProgressNotAnInfiniteStep) {
  MEMRunState s;
  s.nx = s.ny = 4;
  s.transfer.assign(16, std::complex<float>(1.0f, 0.0f));
  s.model.assign(16, 1.0f);
  s.data.assign(16, 1.0f);
  s.flux = 16.0f;
  s.multipliers.assign(16, 0.0f);
  s.map = s.predicted = s.gradient = s.direction = s.multipliers;
  EXPECT_EQ(MEMSingleIteration(1, 4, 4, s), kMEMNoProgress);
  for (float v : s.map) EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_TRUE(std::isfinite(s.t));
}

TEST(MaximumEntropyTest, GaussianBlurHasItsHalfWidthAndPeakAtTheOrigin) {
  const std::vector<float> g = GaussianBlur(64, 64, 8.0f);
  EXPECT_FLOAT_EQ(g[0], 1.0f);
  EXPECT_NEAR(g[8], 0.5f, 1e-6);
  EXPECT_NEAR(g[size_t(8) * 64], 0.5f, 1e-6);
}

TEST(MaximumEntropyTest, TransferFunctionEqualsTheEvaluator) {
  WPO_MEMRecord record;
  for (int side : {32, 33}) {
    SCOPED_TRACE(side);
    std::unique_ptr<TImage> ctf(GenerateCTFImage(record, side, side, 0.25f));
    EXPECT_EQ(ctf->GetName(), QString("CTF"));
    TMicroscope m;
    m.SetVoltage(300.0f);
    m.cs = 0.65e7f;
    m.delta = 20.0f;
    m.divergence = 0.2e-3f;
    TransferFunction tf(m);
    tf.SetFocus(-400.0);
    const Cmplx* c = ctf->GetArray()->ComplexData();
    const double du = 1.0 / (0.25 * side);
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const int h = i < side - side / 2 ? i : i - side, k = j < side - side / 2 ? j : j - side;
        const Cmplx z = c[size_t(j) * side + size_t(i)];
        // Odd sizes: the highest positive frequency stays 0.
        if (side % 2 == 1 && (h == side / 2 || k == side / 2)) {
          EXPECT_EQ(z.re, 0.0f);
          EXPECT_EQ(z.im, 0.0f);
          continue;
        }
        const double chi = tf.Chi(h * du, k * du), e = tf.Envelope(h * du, k * du);
        EXPECT_NEAR(z.re, e * std::cos(chi), 1e-6);
        EXPECT_NEAR(z.im, e * std::sin(chi), 1e-6);
      }
  }
}

TEST(MaximumEntropyTest, WeakPhaseRunPredictsOnePlusTheBlurredMap) {
  // An image made by the weak-phase model from a positive map is fitted
  // better with every iteration.
  WPO_MEMRecord record;
  record.numIterations = 5;
  const int n = 32;
  std::unique_ptr<TImage> ctf(GenerateCTFImage(record, n, n, 0.5f));
  std::vector<float> map(size_t(n) * n, 0.0f);
  map[size_t(16) * n + 16] = 0.5f;
  map[size_t(10) * n + 20] = 0.3f;
  fourier_field::Field z = fourier_field::ToComplex(map);
  fourier_field::Forward(z, n, n);
  const Cmplx* c = ctf->GetArray()->ComplexData();
  for (size_t p = 0; p < z.size(); ++p) z[p] *= c[p].im;
  fourier_field::Inverse(z, n, n);
  std::vector<float> image(map.size());
  for (size_t p = 0; p < image.size(); ++p) image[p] = 1.0f + z[p].real();
  std::unique_ptr<TImage> data(NewRealImage(image, n, n));
  CapturingMessageSink sink;
  MEMResult result = RunWPOMaximumEntropyDeconvolution(record, *data, 0.5f, nullptr);
  ASSERT_TRUE(result.ok);
  EXPECT_LT(result.chiSquares.back(), result.chiSquares.front());
  EXPECT_TRUE(sink.log().contains("Iter # 1, Chisq")) << sink.log().toStdString();
  ShownImages shown;
  ShowMaximumEntropyResults(result, true, true, false);
  EXPECT_NE(shown.named("Extended Potential Map"), nullptr);
  EXPECT_NE(shown.named("Predicted Image From Extended Potential Map"), nullptr);
  EXPECT_NE(shown.named("CTF"), nullptr);
}

} // namespace maximum_entropy_test

namespace maximum_entropy_test {

// Twelve points blurred by a Gaussian of half width 3 px on a 256 x 256
// background, deconvolved with the record's defaults (step 0.00001, ten
// iterations): the chi-square ends below a fifth of its start. On the way
// it rises again for a few iterations: the multipliers move by about the
// step times the image side, which the dialog's step field says.
TEST(MaximumEntropyTest, APlainLargeCaseConvergesWithTheDefaultStep) {
  constexpr int n = 256;
  std::vector<float> points(size_t(n) * n, 0.0f);
  for (int k = 0; k < 12; ++k)
    points[size_t(n / 8 + (k * 37) % (3 * n / 4)) * n + size_t(n / 8 + (k * 53) % (3 * n / 4))] = 1.0f + 0.1f * k;
  fourier_field::Field a = fourier_field::ToComplex(points), b = fourier_field::ToComplex(GaussianBlur(n, n, 3.0f));
  fourier_field::Forward(a, n, n);
  fourier_field::Forward(b, n, n);
  for (size_t p = 0; p < a.size(); ++p) a[p] *= b[p];
  fourier_field::Inverse(a, n, n);
  std::vector<float> image(points.size());
  for (size_t p = 0; p < image.size(); ++p) image[p] = 0.05f + a[p].real();
  std::unique_ptr<TImage> data(NewRealImage(image, n, n));
  MEMRecord record = gaussianRecord(3);
  ASSERT_EQ(record.changeLambda, MEMRecord{}.changeLambda);
  CapturingMessageSink sink;
  const MEMResult result = RunMaximumEntropyDeconvolution(record, *data, nullptr, nullptr, false);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.chiSquares.size(), 10u);
  std::printf("256 x 256, step 0.00001: chi-square %.4g first, %.4g last\n", double(result.chiSquares.front()),
              double(result.chiSquares.back()));
  EXPECT_LT(result.chiSquares.back(), 0.2 * result.chiSquares.front());
}

} // namespace maximum_entropy_test
