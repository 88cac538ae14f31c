// The image-series aligner and the synthetic series generator: shifts of
// noisy and clean pairs against their known moves and skimage's phase
// correlation, the wrap and tie rules of the phase estimate, the identity of
// a zero shift, the refusals, the signal-to-noise gain of an aligned average,
// the stack entry point, and the generator's pattern, dead pixels and shifts.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/HRTEMImageAligner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/support/TestPaths.h"

namespace {

struct AlignerPair {
  QString kind;
  double dy, dx, skimageDy, skimageDx;
  AlignerMatrix reference, moving;
};

std::vector<AlignerPair> readAlignerPairs() {
  std::vector<AlignerPair> pairs;
  QFile text(SourceTreePath("tests/image/peaks/motifs/aligner_shifts.txt"));
  QFile data(SourceTreePath("tests/image/peaks/motifs/aligner_pairs.f64"));
  if (!text.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly)) return pairs;
  const QByteArray bytes = data.readAll();
  const int n = 128;
  const size_t plane = size_t(n) * n;
  QTextStream in(&text);
  size_t k = 0;
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (f.size() != 5) continue;
    AlignerPair p{f[0], f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), {}, {}};
    for (AlignerMatrix* m : {&p.reference, &p.moving}) {
      if ((k + 1) * plane * sizeof(double) > size_t(bytes.size())) return {};
      const auto* v = reinterpret_cast<const double*>(bytes.constData()) + k * plane;
      m->assign(n, std::vector<double>(n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) (*m)[i][j] = v[size_t(i) * n + j];
      ++k;
    }
    pairs.push_back(std::move(p));
  }
  return pairs;
}

AlignerMatrix noiseMatrix(int rows, int cols, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> u(1.0, 2.0);
  AlignerMatrix m(rows, std::vector<double>(cols));
  for (auto& row : m)
    for (double& v : row) v = u(generator);
  return m;
}

class HRTEMAlignerTest : public ::testing::Test {
protected:
  void SetUp() override {
    mFlags = FFTWPlannerFlags();
    SetFFTWPlannerFlags(FFTW_ESTIMATE);
  }
  void TearDown() override { SetFFTWPlannerFlags(mFlags); }
  unsigned mFlags = 0;
};

} // namespace

TEST_F(HRTEMAlignerTest, EstimatorsAgainstKnownMovesAndSkimage) {
  const std::vector<AlignerPair> pairs = readAlignerPairs();
  ASSERT_EQ(pairs.size(), 8u);
  for (const AlignerPair& p : pairs) {
    SCOPED_TRACE(QString("%1 %2 %3").arg(p.kind).arg(p.dy).arg(p.dx).toStdString());
    // The shift that brings the moved image back is the move's negative.
    const double ty = -p.dy, tx = -p.dx;
    HRTEMImageAligner aligner;
    if (p.kind == "clean") {
      for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        aligner.method = method;
        // Phase correlation on the images themselves: smoothing would only
        // flatten the spectrum that the whitening restores.
        aligner.preprocessing = method == 0 ? 0 : 2;
        const AlignmentResult r = aligner.align(p.reference, p.moving);
        EXPECT_EQ(r.methodName, method == 0 ? "phase" : method == 1 ? "mle" : "hybrid");
        EXPECT_NEAR(r.shift.first, ty, 0.1);
        EXPECT_NEAR(r.shift.second, tx, 0.1);
        // skimage's own estimate is up to 0.1 px off the move here.
        EXPECT_NEAR(r.shift.first, p.skimageDy, 0.15);
        EXPECT_NEAR(r.shift.second, p.skimageDx, 0.15);
      }
    } else {
      // 20 counts with dead pixels (skimage's phase correlation is up to a
      // pixel off on these): the hybrid search on blurred images. (Without
      // the blur, bilinear shifts that average the noise of half-pixel
      // positions ripple the correlation and trap the search.)
      aligner.preprocessing = 1;
      const AlignmentResult r = aligner.align(p.reference, p.moving);
      EXPECT_NEAR(r.shift.first, ty, 0.1);
      EXPECT_NEAR(r.shift.second, tx, 0.1);
    }
  }
}

TEST_F(HRTEMAlignerTest, PhaseEstimateWrapsAndRefines) {
  HRTEMImageAligner aligner;
  const AlignerMatrix m = noiseMatrix(32, 40, 4);
  // Identical images: zero, and the aligned image is the image (+1e-10).
  aligner.method = 0;
  const AlignmentResult same = aligner.align(m, m);
  EXPECT_NEAR(same.shift.first, 0.0, 1e-9);
  EXPECT_NEAR(same.shift.second, 0.0, 1e-9);
  EXPECT_NEAR(same.alignedImage[31][39], m[31][39], 1e-9);
  EXPECT_NEAR(same.alignedImage[0][0], m[0][0], 1e-9);
  // A flat pair correlates equally everywhere: the first maximum in
  // row-major order, (0, 0), wins.
  const AlignerMatrix flat(32, std::vector<double>(40, 2.0));
  EXPECT_EQ(aligner.phaseCorrelationAlignment(flat, flat), AlignerShift(0.0, 0.0));
  // A circular move by (dy, dx) is measured as (-dy, -dx); a move by half the
  // rows counts as +R/2.
  struct Move {
    int dy, dx;
    double wantY, wantX;
  };
  for (const Move mv : {Move{3, -5, -3.0, 5.0}, Move{-1, 1, 1.0, -1.0}, Move{16, 2, 16.0, -2.0}}) {
    SCOPED_TRACE(mv.dy);
    AlignerMatrix moved = m;
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 40; ++j) moved[(i + mv.dy + 32) % 32][(j + mv.dx + 40) % 40] = m[i][j];
    const AlignerShift s = aligner.phaseCorrelationAlignment(m, moved);
    EXPECT_NEAR(s.first, mv.wantY, 1e-6);
    EXPECT_NEAR(s.second, mv.wantX, 1e-6);
  }
}

TEST_F(HRTEMAlignerTest, ZeroShiftIsTheIdentityAndBadSizesAreRefused) {
  HRTEMImageAligner aligner;
  const AlignerMatrix m = noiseMatrix(9, 7, 2);
  EXPECT_EQ(aligner.shiftImage(m, {0.0, 0.0}), m);
  // Pixels moved in from beyond the border repeat the edge.
  const AlignerMatrix right = aligner.shiftImage(m, {0.0, 2.0});
  EXPECT_EQ(right[4][0], m[4][0]);
  EXPECT_EQ(right[4][1], m[4][0]);
  EXPECT_EQ(right[4][6], m[4][4]);
  const AlignerIntMatrix counts = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(aligner.shiftImage(counts, {0.0, 0.5})[0][1], 1); // 1.5 truncated
  EXPECT_THROW(aligner.align(m, noiseMatrix(9, 8, 3)), std::invalid_argument);
  EXPECT_THROW(aligner.correlation2D(m, AlignerMatrix{}), std::invalid_argument);
  EXPECT_THROW(aligner.align(AlignerMatrix{{}}, AlignerMatrix{{}}), std::invalid_argument);
  EXPECT_THROW(aligner.alignAndAverage(std::vector<AlignerMatrix>{m, noiseMatrix(8, 7, 1)}), std::invalid_argument);
  EXPECT_THROW(HRTEMDataGenerator::generateSyntheticHRTEMData(1, 0.0, {0.0, 0.0}), std::invalid_argument);
  EXPECT_THROW(makeSyntheticImageStack(2, 0), std::invalid_argument);
  // No image: three empty sequences; one image: itself.
  const AlignAndAverageResult none = aligner.alignAndAverage(std::vector<AlignerMatrix>{});
  EXPECT_TRUE(none.alignedImages.empty() && none.shifts.empty() && none.averagedImage.empty());
  const AlignAndAverageResult one = aligner.alignAndAverage(std::vector<AlignerMatrix>{m});
  EXPECT_EQ(one.alignedImages.front(), m);
  EXPECT_EQ(one.averagedImage, m);
  EXPECT_EQ(one.shifts.front(), AlignerShift(0.0, 0.0));
  EXPECT_EQ(aligner.negativeCorrelation({0.0, 0.0}, AlignerMatrix(3, std::vector<double>(3, 1.0)),
                                        AlignerMatrix(3, std::vector<double>(3, 1.0))),
            0.0);
}

TEST_F(HRTEMAlignerTest, GeneratedSeriesAlignsAndItsAverageGainsSignalToNoise) {
  Random::seedThisThread(77, 3);
  const int n = 256;
  const std::vector<AlignerShift> moves = {{0.0, 0.0}, {0.7, -0.4}, {-1.2, 0.9}, {1.4, 1.1}, {-0.5, -1.3},
                                           {0.3, 0.8}, {-0.9, -0.2}, {1.1, -1.0}, {-1.4, 0.5}};
  std::vector<AlignerMatrix> series;
  for (size_t k = 0; k < moves.size(); ++k) {
    auto [a, b] = HRTEMDataGenerator::generateSyntheticRealHRTEMData(n, 0.0, moves[k]);
    series.push_back(k == 0 ? a : b);
  }
  // The correlation search on blurred images (the generator's pattern is
  // four plane waves, which whitened phase correlation cannot register).
  HRTEMImageAligner aligner;
  aligner.method = 1;
  aligner.preprocessing = 1;
  const AlignAndAverageResult r = aligner.alignAndAverage(series);
  ASSERT_EQ(r.shifts.size(), moves.size());
  for (size_t k = 1; k < moves.size(); ++k) {
    SCOPED_TRACE(k);
    // Counts of at most 10 with dead pixels: within about a tenth of a pixel.
    EXPECT_NEAR(r.shifts[k].first, -moves[k].first, 0.15);
    EXPECT_NEAR(r.shifts[k].second, -moves[k].second, 0.15);
  }
  // Noise against the means (less the 5 % the dead pixels take) inside a
  // margin: the average of N images has about sqrt(N) times less.
  const AlignerMatrix lambda = HRTEMDataGenerator::meanCounts(n);
  auto rms = [&](const AlignerMatrix& m) {
    double sum = 0.0;
    int count = 0;
    for (int i = 8; i < n - 8; ++i)
      for (int j = 8; j < n - 8; ++j) {
        const double d = m[i][j] - 0.95 * lambda[i][j];
        sum += d * d;
        ++count;
      }
    return std::sqrt(sum / count);
  };
  const double gain = rms(series.front()) / rms(r.averagedImage);
  const double root = std::sqrt(double(moves.size()));
  EXPECT_GT(gain, 0.8 * root);
  EXPECT_LT(gain, 1.6 * root);
}

TEST_F(HRTEMAlignerTest, StackAlignmentAndGenerator) {
  // The means run from exactly 0 to exactly 10; for N = 256 a row has 16
  // periods of the first term and 24 of the second.
  const AlignerMatrix lambda = HRTEMDataGenerator::meanCounts(256);
  double lo = 1e9, hi = -1e9;
  for (const auto& row : lambda)
    for (double v : row) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 10.0);
  const std::vector<double>& row = lambda[4];
  double mean = 0.0;
  for (double v : row) mean += v / 256.0;
  for (int k = 1; k < 128; ++k) {
    double re = 0.0, im = 0.0;
    for (int j = 0; j < 256; ++j) {
      re += (row[j] - mean) * std::cos(2.0 * M_PI * k * j / 256.0);
      im -= (row[j] - mean) * std::sin(2.0 * M_PI * k * j / 256.0);
    }
    const double amplitude = std::hypot(re, im) / 256.0;
    if (k == 16 || k == 24)
      EXPECT_GT(amplitude, 0.5) << k;
    else
      EXPECT_LT(amplitude, 1e-9) << k;
  }

  // About 5 % dead pixels in each image (counted where a zero count is
  // otherwise all but impossible).
  Random::seedThisThread(5, 1);
  auto [a, b] = HRTEMDataGenerator::generateSyntheticHRTEMData(256, 0.0, {0.0, 0.0});
  int bright = 0, deadA = 0, deadB = 0;
  for (int i = 0; i < 255; ++i)
    for (int j = 0; j < 255; ++j)
      if (lambda[i][j] >= 8.0) {
        ++bright;
        deadA += a[i][j] == 0;
        deadB += b[i][j] == 0;
      }
  EXPECT_NEAR(double(deadA) / bright, 0.05, 0.01);
  EXPECT_NEAR(double(deadB) / bright, 0.05, 0.01);

  // Each stack image has its own shift in [-7, 7), drawn before its images.
  Random::seedThisThread(9, 2);
  std::unique_ptr<TImageStack> stack(makeSyntheticImageStack(3, 32));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->mName, "generated-noisy-shifted-images");
  ASSERT_EQ(stack->NumberOfImages(), 3);
  Random::seedThisThread(9, 2);
  for (int k = 0; k < 3; ++k) {
    const double dy = 14.0 * Random::uniform() - 7.0, dx = 14.0 * Random::uniform() - 7.0;
    EXPECT_TRUE(dy >= -7.0 && dy < 7.0 && dx >= -7.0 && dx < 7.0);
    const AlignerMatrix expected = HRTEMDataGenerator::generateSyntheticRealHRTEMData(32, 0.0, {dy, dx}).second;
    const AlignerMatrix shown = makeMatrix2D(stack->GetImage(k));
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j) ASSERT_NEAR(shown[i][j], expected[i][j], 1e-6);
  }

  // The stack's alignment: N float images of the input size; the input stays.
  std::unique_ptr<TImageStack> aligned(alignImageStack(stack.get()));
  ASSERT_NE(aligned, nullptr);
  ASSERT_EQ(aligned->NumberOfImages(), 3);
  for (int k = 0; k < 3; ++k) {
    TImage* image = aligned->GetImage(k);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 32);
    EXPECT_EQ(image->Height(), 32);
    EXPECT_FALSE(image->IsComplex());
  }
  EXPECT_EQ(makeMatrix3D(stack.get()).size(), 3u);
}
