#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "analysis/drift/ScanMergeKernels.h"
#include "core/numeric/FFTWPlanContext.h"
#include "tests/analysis/SyntheticScans.h"
#include "tests/support/TestPaths.h"

namespace {

NArray2D<double> fromRows(const std::vector<std::vector<double>>& rows) {
  NArray2D<double> a(rows[0].size(), rows.size());
  for (uint64_t y = 0; y < a.ny; ++y)
    for (uint64_t x = 0; x < a.nx; ++x) a(x, y) = rows[y][x];
  return a;
}

TEST(DriftKernels, DiskAndGaussianValues) {
  const NArray2D<double> d1 = fspecialDiskNArray(1);
  ASSERT_EQ(d1.nx, 3u);
  const double corner = 0.025660, edge = 0.149560, centre = 0.299119;
  const double expected[9] = {corner, edge, corner, edge, centre, edge, corner, edge, corner};
  double sum = 0;
  for (int p = 0; p < 9; ++p) {
    EXPECT_NEAR(d1[uint64_t(p)], expected[p], 1e-6) << p;
    sum += d1[uint64_t(p)];
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  const NArray2D<double> d2 = fspecialNArray("disk", 2, 7.0);
  ASSERT_EQ(d2.nx, 5u);
  EXPECT_EQ(d2(0, 0), 0.0);
  EXPECT_EQ(d2(4, 0), 0.0);
  EXPECT_EQ(d2(0, 4), 0.0);
  EXPECT_EQ(d2(4, 4), 0.0);
  EXPECT_GT(d2(1, 0), 0.0);

  const NArray2D<double> g = fspecialNArray("gaussian", 3, 1.0);
  EXPECT_NEAR(g(0, 0), 0.075114, 1e-6);
  EXPECT_NEAR(g(1, 0), 0.123841, 1e-6);
  EXPECT_NEAR(g(1, 1), 0.204180, 1e-6);
  EXPECT_EQ(fspecialNArray("gaussian", 0, 1.0).numel, 0u);
  // A wide kernel with a narrow sigma: its far values fall below 1e-6.
  EXPECT_EQ(fspecialNArray("gaussian", 11, 0.5)(0, 5), 0.0);

  const NArray2D<double> impulse = fspecialNArray("box", 3);
  for (uint64_t p = 0; p < 9; ++p) EXPECT_EQ(impulse[p], p == 4 ? 1.0 : 0.0);

  const NArray2D<double> mask = createGaussianMask(5, 5, 1);
  EXPECT_EQ(mask(2, 2), 1.0);
  EXPECT_DOUBLE_EQ(mask(3, 2), std::exp(-1.0));
}

TEST(DriftKernels, PadPlacesByTheRule) {
  NArray2D<double> a(3, 3);
  for (uint64_t p = 0; p < 9; ++p) a[p] = 5.0;
  for (int frame : {8, 7}) {
    const NArray2D<double> p = pad(a, frame, frame, -1.0f);
    for (int y = 0; y < frame; ++y)
      for (int x = 0; x < frame; ++x) {
        const bool inside = x >= 3 && x <= 5 && y >= 3 && y <= 5;
        EXPECT_EQ(p(uint64_t(x), uint64_t(y)), inside ? 5.0 : -1.0) << frame << " " << x << "," << y;
      }
  }
  EXPECT_EQ(placementOffset(4, 8), 2u);
  EXPECT_EQ(placementOffset(4, 7), 1u);
  EXPECT_EQ(placementOffset(3, 3), 0u);  // no room at offset 1: placed at 0
  const NArray2D<double> same = pad(a, 3, 3, 0.0f);
  for (uint64_t p = 0; p < 9; ++p) EXPECT_EQ(same[p], 5.0);
}

TEST(DriftKernels, ConvolutionAlignmentExamples) {
  const NArray2D<double> kernel = fromRows({{1, 0, 0}});
  struct Case {
    std::vector<double> row;
    const char* shape;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, "same", {2, 3, 4, 5, 6, 0}},
      {{1, 2, 3, 4, 5, 6}, "normal", {2, 3, 4, 5, 6, 1}},
      {{1, 2, 3, 4, 5, 6}, "full", {1, 2, 3, 4, 5, 6, 0, 0}},
      {{1, 2, 3, 4, 5}, "same", {0, 1, 2, 3, 4}},
      {{1, 2, 3, 4, 5}, "normal", {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    const NArray2D<double> image = fromRows({c.row, c.row});
    const NArray2D<double> r = conv2FFT(image, kernel, c.shape);
    ASSERT_EQ(r.nx, c.expected.size()) << c.shape;
    ASSERT_EQ(r.ny, 2u);
    for (uint64_t y = 0; y < 2; ++y)
      for (uint64_t x = 0; x < r.nx; ++x) EXPECT_NEAR(r(x, y), c.expected[x], 1e-12) << c.shape << " " << x;
  }
  // A kernel larger than the image in mode normal is a caller's fault.
  EXPECT_THROW(conv2FFT(fromRows({{1, 2}}), fromRows({{1, 2, 3}, {1, 2, 3}}), "normal"), std::runtime_error);
}

struct ConvolutionCase {
  NArray2D<double> a, b;
  std::map<std::string, NArray2D<double>> byMode;
};

NArray2D<double> readArray(std::istream& in, std::string& name) {
  uint64_t nx = 0, ny = 0;
  in >> name >> nx >> ny;
  NArray2D<double> a(nx, ny);
  for (uint64_t p = 0; p < a.numel; ++p) in >> a[p];
  return a;
}

std::vector<ConvolutionCase> readCases() {
  std::ifstream in(SourceTreePath("tests/analysis/data/drift_convolution_cases.txt").toStdString());
  std::vector<ConvolutionCase> cases;
  std::string name;
  while (true) {
    ConvolutionCase c;
    c.a = readArray(in, name);
    if (!in) break;
    c.b = readArray(in, name);
    for (int m = 0; m < 3; ++m) {
      NArray2D<double> r = readArray(in, name);
      c.byMode[name] = std::move(r);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// The cyclic offset of the centred FFT convolution along one axis.
int64_t fftOffset(uint64_t n, uint64_t m) {
  if ((n % 2) != (m % 2)) return 0;
  return n % 2 == 1 ? 2 : -1;
}

TEST(DriftKernels, ConvolutionsEqualScipy) {
  const std::vector<ConvolutionCase> cases = readCases();
  ASSERT_EQ(cases.size(), 5u);
  for (const ConvolutionCase& c : cases) {
    const std::string label = std::to_string(c.a.nx) + "x" + std::to_string(c.a.ny) + " * " +
                              std::to_string(c.b.nx) + "x" + std::to_string(c.b.ny);
    for (const char* mode : {"full", "same", "valid"}) {
      const NArray2D<double>& expected = c.byMode.at(mode);
      const NArray2D<double> direct = conv2(c.a, c.b, mode);
      ASSERT_EQ(direct.nx, expected.nx) << label << " " << mode;
      ASSERT_EQ(direct.ny, expected.ny) << label << " " << mode;
      for (uint64_t p = 0; p < expected.numel; ++p) EXPECT_NEAR(direct[p], expected[p], 1e-12) << label << mode;
    }
    // The FFT forms: the full result moved cyclically, same cut from it.
    const NArray2D<double>& full = c.byMode.at("full");
    const int64_t sx = fftOffset(c.a.nx, c.b.nx), sy = fftOffset(c.a.ny, c.b.ny);
    auto rolled = [&](uint64_t x, uint64_t y) {
      const int64_t w = int64_t(full.nx), h = int64_t(full.ny);
      const int64_t u = ((int64_t(x) - sx) % w + w) % w, v = ((int64_t(y) - sy) % h + h) % h;
      return full(uint64_t(u), uint64_t(v));
    };
    const NArray2D<double> fftFull = conv2FFT(c.a, c.b, "full");
    ASSERT_EQ(fftFull.nx, full.nx);
    for (uint64_t y = 0; y < full.ny; ++y)
      for (uint64_t x = 0; x < full.nx; ++x) EXPECT_NEAR(fftFull(x, y), rolled(x, y), 1e-12) << label;
    const NArray2D<double> fftSame = conv2FFT(c.a, c.b, "same");
    ASSERT_EQ(fftSame.nx, c.a.nx);
    ASSERT_EQ(fftSame.ny, c.a.ny);
    const uint64_t x0 = (c.b.nx - 1) / 2, y0 = (c.b.ny - 1) / 2;
    for (uint64_t y = 0; y < c.a.ny; ++y)
      for (uint64_t x = 0; x < c.a.nx; ++x) EXPECT_NEAR(fftSame(x, y), rolled(x + x0, y + y0), 1e-12) << label;
    // The caller's plans give the same full result (normalised in float).
    if (c.a.ny + c.b.ny - 1 > 1) {
      FFTWPlanContext<double>& context = fftwDoubleCtx();
      context.prepare(full.nx, full.ny, 1, 1);
      const NArray2D<double> planned =
          conv2FFT(context.forwardPlan(), context.backwardPlan(), c.a, c.b, "full");
      for (uint64_t p = 0; p < full.numel; ++p) EXPECT_NEAR(planned[p], fftFull[p], 1e-6) << label;
    }
  }
}

// The distance transform written out: for every pixel the shortest
// 8-connected path (steps of 1 along an axis, √2 across) to a masked pixel.
NArray2D<double> bruteDistance(const NArray2D<bool>& mask) {
  NArray2D<double> d(mask.nx, mask.ny);
  std::vector<std::pair<int64_t, int64_t>> targets;
  for (uint64_t y = 0; y < mask.ny; ++y)
    for (uint64_t x = 0; x < mask.nx; ++x)
      if (mask(x, y)) targets.emplace_back(int64_t(x), int64_t(y));
  for (uint64_t y = 0; y < mask.ny; ++y)
    for (uint64_t x = 0; x < mask.nx; ++x) {
      double best = 1e9;
      for (auto [tx, ty] : targets) {
        const double a = double(std::llabs(tx - int64_t(x))), b = double(std::llabs(ty - int64_t(y)));
        best = std::min(best, std::max(a, b) + (std::sqrt(2.0) - 1) * std::min(a, b));
      }
      d(x, y) = best;
    }
  return d;
}

TEST(DriftKernels, DistanceMapIsTheEightConnectedPathLength) {
  NArray2D<bool> centre(3, 3);
  centre(1, 1) = true;
  const NArray2D<double> c = bwdist(centre);
  EXPECT_EQ(c(1, 0), 1.0);
  EXPECT_EQ(c(1, 1), 0.0);
  EXPECT_EQ(c(0, 0), std::sqrt(2.0));
  NArray2D<bool> row(5, 1);
  row(0, 0) = true;
  const NArray2D<double> r = bwdist(row);
  for (uint64_t x = 0; x < 5; ++x) EXPECT_EQ(r(x, 0), double(x));
  const NArray2D<double> none = bwdist(NArray2D<bool>(4, 3));
  for (uint64_t p = 0; p < none.numel; ++p) EXPECT_EQ(none[p], 1e9);

  // Random masks, from a single far target to dense scatter, and shapes
  // with walls of targets that bend the nearest-target regions.
  std::mt19937 random(20261219);
  const struct { uint64_t nx, ny; double density; } masks[] = {
      {200, 150, 0.00004}, {200, 150, 0.001}, {150, 200, 0.02}, {37, 91, 0.2}, {1, 60, 0.05}, {60, 1, 0.05}};
  for (const auto& m : masks) {
    NArray2D<bool> mask(m.nx, m.ny);
    std::bernoulli_distribution target(m.density);
    for (uint64_t p = 0; p < mask.numel; ++p) mask[p] = target(random);
    if (m.density < 0.0001) mask(uint64_t(m.nx - 1), 0) = true;
    const NArray2D<double> fast = bwdist(mask), slow = bruteDistance(mask);
    double worst = 0;
    for (uint64_t p = 0; p < mask.numel; ++p) worst = std::max(worst, std::fabs(fast[p] - slow[p]));
    EXPECT_LE(worst, 1e-12) << m.nx << "x" << m.ny << " density " << m.density;
  }
}

// The banded map, made for callers that saturate at its reach: exact below
// it, at least the reach elsewhere, whatever the number of threads.
TEST(DriftKernels, BandedDistanceMapIsExactBelowItsReach) {
  std::mt19937 random(1219);
  // Scattered targets, and (density −1) the outside of a turned rectangle
  // with a hole, as the merge's masks of uncovered elements are.
  const struct { uint64_t nx, ny; double density; } masks[] = {
      {300, 200, 0.0005}, {120, 400, 0.01}, {90, 300, 0.0}, {300, 1, 0.02}, {301, 257, -1}};
  for (const auto& m : masks) {
    NArray2D<bool> mask(m.nx, m.ny);
    std::bernoulli_distribution target(std::max(m.density, 0.0));
    for (uint64_t p = 0; p < mask.numel; ++p) mask[p] = target(random);
    if (m.density < 0)
      for (uint64_t y = 0; y < m.ny; ++y)
        for (uint64_t x = 0; x < m.nx; ++x) {
          const double u = 0.96 * (x - 150.0) + 0.28 * (y - 128.0), v = -0.28 * (x - 150.0) + 0.96 * (y - 128.0);
          const bool hole = std::hypot(u - 30, v + 20) < 9;
          mask(x, y) = std::fabs(u) > 110 || std::fabs(v) > 90 || hole;
        }
    const NArray2D<double> full = bwdist(mask);
    for (double reach : {0.0, 3.5, 16.0, 40.0}) {
      const std::string what = std::to_string(m.nx) + "x" + std::to_string(m.ny) + " reach " + std::to_string(reach);
      NArray2D<double> banded;
      {
        const ThreadCount threads(4);
        banded = bwdistWithin(mask, reach);
      }
      int wrong = 0;
      for (uint64_t p = 0; p < mask.numel; ++p)
        wrong += full[p] < reach ? banded[p] != full[p] : !(banded[p] >= reach);
      EXPECT_EQ(wrong, 0) << what;
      const ThreadCount one(1);
      const NArray2D<double> serial = bwdistWithin(mask, reach);
      EXPECT_TRUE(std::equal(serial.data, serial.data + serial.numel, banded.data)) << what;
    }
  }
}

TEST(DriftKernels, CommonPartOfMasks) {
  NArray3D<double> stack(2, 1, 3);
  const double values[] = {1, 1, 1, 0.5, 1, 1};
  for (uint64_t p = 0; p < 6; ++p) stack[p] = values[p];
  const NArray2D<bool> sub = computeSub(&stack);
  EXPECT_TRUE(sub(0, 0));
  EXPECT_FALSE(sub(1, 0));
}

NArray2D<double> randomImage(uint64_t nx, uint64_t ny, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(0, 1);
  NArray2D<double> a(nx, ny);
  for (uint64_t p = 0; p < a.numel; ++p) a[p] = value(random);
  return a;
}

NArray2D<double> movedCircularly(const NArray2D<double>& b, int64_t dx, int64_t dy) {
  NArray2D<double> a(b.nx, b.ny);
  const int64_t w = int64_t(b.nx), h = int64_t(b.ny);
  for (int64_t v = 0; v < h; ++v)
    for (int64_t u = 0; u < w; ++u)
      a(uint64_t(u), uint64_t(v)) = b(uint64_t(((u - dx) % w + w) % w), uint64_t(((v - dy) % h + h) % h));
  return a;
}

TEST(DriftKernels, CorrelationShifts) {
  using Shift = std::pair<double, double>;
  const NArray2D<double> b = randomImage(16, 16, 3);
  const NArray2D<double> a = movedCircularly(b, 3, -2);
  EXPECT_EQ(phaseCorrelationShift(a, b, 0.5), Shift(3, -2));
  EXPECT_EQ(crossCorrelationShift(a, b, 0.5), Shift(-3, 2));
  EXPECT_EQ(phaseCorrelationShift2(a, b), Shift(3, -2));
  EXPECT_EQ(phaseCorrelationShift(b, b, 0.5), Shift(0, 0));
  EXPECT_EQ(crossCorrelationShift(b, b, 0.5), Shift(0, 0));
  EXPECT_EQ(phaseCorrelationShift2(b, b), Shift(0, 0));

  // Odd extents read against the same centre as the centring: no bias.
  const NArray2D<double> odd = randomImage(15, 16, 4);
  EXPECT_EQ(phaseCorrelationShift(odd, odd, 0.5), Shift(0, 0));
  EXPECT_EQ(phaseCorrelationShift(movedCircularly(odd, -4, 5), odd, 0.5), Shift(-4, 5));
  EXPECT_EQ(phaseCorrelationShift(movedCircularly(odd, 6, 0), odd, 0.5), Shift(6, 0));

  const NArray2D<double> flat = phaseCorrelate(a, b, 0.0);
  for (uint64_t p = 0; p < flat.numel; ++p) EXPECT_NEAR(flat[p], 1.0 / 256, 1e-15);
  const NArray2D<double> self = crossCorrelate(b, b, 1.0);
  double squares = 0;
  for (uint64_t p = 0; p < b.numel; ++p) squares += b[p] * b[p];
  EXPECT_NEAR(self[0], squares, 1e-12);
  for (uint64_t p = 1; p < self.numel; ++p) EXPECT_LT(self[p], self[0]);

  EXPECT_THROW(phaseCorrelationShift(a, randomImage(8, 8, 1), 0.5), std::runtime_error);

  // The shift read off the whole centred surface, the first of equal
  // maxima in its order: the flat surface of a zero cut-off has all its
  // values equal.
  const auto fromSurface = [](const NArray2D<double>& x, const NArray2D<double>& y, double cutoff) {
    const NArray2D<double> surface = phaseCorrelate(x, y, cutoff);
    uint64_t at = 0;
    for (uint64_t p = 1; p < surface.numel; ++p)
      if (surface[p] > surface[at]) at = p;
    return Shift(double(at % surface.nx) - double(surface.nx - surface.nx / 2),
                 double(at / surface.nx) - double(surface.ny - surface.ny / 2));
  };
  const NArray2D<double> wide = randomImage(33, 17, 5), noisy = randomImage(33, 17, 6);
  NArray2D<double> mixed = movedCircularly(wide, 7, -3);
  for (uint64_t p = 0; p < mixed.numel; ++p) mixed[p] += 0.8 * noisy[p];
  const struct { const NArray2D<double>& x; const NArray2D<double>& y; } pairs[] = {{a, b}, {odd, odd}, {mixed, wide}};
  for (const auto& pair : pairs)
    for (double cutoff : {0.0, 0.2, 0.5, 1.0})
      EXPECT_EQ(phaseCorrelationShift(pair.x, pair.y, cutoff), fromSurface(pair.x, pair.y, cutoff))
          << pair.x.nx << " x " << pair.x.ny << ", cut-off " << cutoff;
}

TEST(DriftKernels, ScoreOfBilinearSamples) {
  NArray2D<double> image(3, 3);
  for (uint64_t p = 0; p < 9; ++p) image[p] = double(p * p);
  NArray1D<int> x(2), y(2);
  NArray1D<double> zero(2), half(2), measured(2);
  x[0] = 0; y[0] = 0; x[1] = 1; y[1] = 1;
  half[0] = half[1] = 0.5;
  measured[0] = 1.0;
  measured[1] = 20.0;
  // Fractions 0: the elements themselves, I(0,0) = 0 and I(1,1) = 16.
  EXPECT_DOUBLE_EQ(calcScore(image, y, x, zero, zero, measured), 1.0 + 4.0);
  // Fractions 0.5: the means of the four neighbours, 6.5 and 38.5.
  EXPECT_DOUBLE_EQ(calcScore(image, y, x, half, half, measured), 5.5 + 18.5);
  EXPECT_EQ(calcScore(image, y, x, zero, zero, NArray1D<double>()), 0.0);
}

}  // namespace
