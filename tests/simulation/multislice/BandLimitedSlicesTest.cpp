// The band-limited slices (row and column passes, idle columns skipped,
// several runs at once) against the plain 2-D step through the window of a
// periodic grating, and the vectorised complex products against the
// textbook product.

#include "simulation/multislice/BandLimitedSlices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "simulation/multislice/MultisliceRun.h"

namespace {

TEST(ComplexProducts, EveryCountAndOffsetGivesTheTextbookProduct) {
  // Counts around the four products of one vector step, at an odd offset.
  const int total = 40;
  std::vector<float> a(2 * total), b(2 * total);
  for (int i = 0; i < 2 * total; ++i) {
    a[size_t(i)] = std::sin(0.7f * float(i)) + 0.1f;
    b[size_t(i)] = std::cos(1.3f * float(i)) - 0.2f;
  }
  for (int offset : {0, 1})
    for (int count : {0, 1, 3, 4, 5, 8, 13, 31}) {
      std::vector<float> w = a;
      MultiplyComplexInPlace(w.data() + 2 * offset, b.data() + 2 * offset, count);
      for (int i = 0; i < total; ++i) {
        const std::complex<float> x(a[size_t(2 * i)], a[size_t(2 * i + 1)]), y(b[size_t(2 * i)], b[size_t(2 * i + 1)]);
        const bool inside = i >= offset && i < offset + count;
        const std::complex<float> expected = inside ? x * y : x;
        EXPECT_FLOAT_EQ(w[size_t(2 * i)], expected.real()) << offset << " " << count << " " << i;
        EXPECT_FLOAT_EQ(w[size_t(2 * i + 1)], expected.imag()) << offset << " " << count << " " << i;
      }
    }
  // A block of columns: the products in columns 2 … 4 of every row only.
  const int width = 8, rows = 5;
  std::vector<float> w(2 * width * rows, 1.0f), f(2 * width * rows, 0.0f);
  for (size_t i = 0; i < f.size(); i += 2) f[i + 1] = 2.0f;  // 2i
  MultiplyComplexRowsInPlace(w.data() + 2 * 2, f.data() + 2 * 2, width, rows, 3);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c) {
      const bool inside = c >= 2 && c < 5;
      EXPECT_EQ(w[size_t(2 * (r * width + c))], inside ? -2.0f : 1.0f) << r << " " << c;
      EXPECT_EQ(w[size_t(2 * (r * width + c) + 1)], inside ? 2.0f : 1.0f) << r << " " << c;
    }
}

// A wave of nx × ny through gratings of gw × gh: a smooth probe-like wave,
// gratings of unit modulus, a propagator that is 0 beyond a round band.
struct SliceFixture {
  int nx, ny, gw, gh;
  FFTWFloatPlanPair plans;
  TArray propagator;
  std::vector<std::unique_ptr<TArray>> gratings;
  TArray probe;

  SliceFixture(int nx_, int ny_, int gw_, int gh_)
      : nx(nx_), ny(ny_), gw(gw_), gh(gh_), plans(nx_, ny_), propagator(nx_, ny_, ComplexArraySpace),
        probe(nx_, ny_, ComplexArraySpace) {
    const double band = 0.6 * std::min(nx / 2, ny / 2);
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c) {
        const int u = c <= nx / 2 ? c : c - nx, v = r <= ny / 2 ? r : r - ny;
        const double phase = 0.01 * (u * u + 2 * v * v);
        float* p = propagator.data + 2 * (int64_t(r) * nx + c);
        const bool inside = u * u + v * v <= band * band;
        p[0] = inside ? float(std::cos(phase) / (nx * ny)) : 0.0f;
        p[1] = inside ? float(-std::sin(phase) / (nx * ny)) : 0.0f;
        float* q = probe.data + 2 * (int64_t(r) * nx + c);
        const double x = c - nx / 2.0, y = r - ny / 2.0;
        q[0] = float(std::exp(-(x * x + y * y) / (0.1 * nx * ny)));
        q[1] = float(0.3 * std::sin(0.2 * x));
      }
    for (int k = 0; k < 3; ++k) {
      gratings.push_back(std::make_unique<TArray>(gw, gh, ComplexArraySpace));
      for (int r = 0; r < gh; ++r)
        for (int c = 0; c < gw; ++c) {
          const double phase = 0.8 * std::sin(0.9 * c + 0.4 * k) * std::cos(0.7 * r - 0.3 * k);
          float* g = gratings.back()->data + 2 * (int64_t(r) * gw + c);
          g[0] = float(std::cos(phase));
          g[1] = float(std::sin(phase));
        }
    }
  }

  std::unique_ptr<MultisliceRun> NewRun() {
    auto run = std::make_unique<MultisliceRun>(plans, nx, ny);
    std::copy(probe.data, probe.data + 2 * probe.Count(), run->Wave().data);
    std::copy(propagator.data, propagator.data + 2 * propagator.Count(), run->Propagator().data);
    return run;
  }
};

double LargestDifference(const TArray& a, const TArray& b) {
  double largest = 0.0;
  for (int64_t i = 0; i < 2 * a.Count(); ++i) largest = std::max(largest, double(std::abs(a.data[i] - b.data[i])));
  return largest;
}

TEST(BandLimitedSlices, SlicesThroughWrappedWindowsEqualThePlainStepsForEveryBlockLayout) {
  struct Case {
    const char* what;
    int nx, ny, gw, gh, x0, y0;
  } cases[] = {
      {"blocks of 16, window across both edges", 32, 32, 40, 40, 30, 25},
      {"blocks of 4 and 2, negative corner", 12, 10, 20, 14, -5, -3},
      {"odd sizes: blocks of 1, a window wider than the grating", 9, 7, 5, 4, 3, 2},
  };
  for (const Case& c : cases) {
    SliceFixture f(c.nx, c.ny, c.gw, c.gh);
    const BandLimitedSlices steps(c.nx, c.ny, f.propagator);
    ASSERT_TRUE(steps.isValid()) << c.what;
    auto plain = f.NewRun(), banded = f.NewRun();
    const int slices = 5;
    for (int m = 0; m < slices; ++m) {
      const TArray& g = *f.gratings[size_t(m % 3)];
      const bool last = m + 1 == slices, read = m == 2 || last;
      plain->StepWindow(g, c.x0, c.y0, !read);
      steps.Slice(*banded, g, c.x0, c.y0, m > 0, read);
      if (read) {
        // Read in reciprocal space, as a detector does.
        EXPECT_LT(LargestDifference(plain->Wave(), banded->Wave()), 1e-5) << c.what << " slice " << m;
        if (!last) {
          plain->TransformWaveBackward();
          steps.InverseColumns(*banded);
        }
      }
    }
    // Back in real space after the last slice.
    plain->TransformWaveBackward();
    steps.InverseColumns(*banded);
    steps.InverseRows(*banded);
    EXPECT_LT(LargestDifference(plain->Wave(), banded->Wave()), 1e-5) << c.what;
  }
}

TEST(BandLimitedSlices, RunsSlicedTogetherEqualRunsSlicedAlone) {
  SliceFixture f(128, 128, 136, 136);
  const BandLimitedSlices steps(128, 128, f.propagator);
  ASSERT_TRUE(steps.isValid());
  // The band (|u| ≤ 38) leaves the blocks of columns 48 … 79 idle.
  EXPECT_EQ(steps.ActiveColumnBlocks(), (std::vector<int>{0, 16, 32, 80, 96, 112}));
  const int x0[] = {124, 4, -7}, y0[] = {3, 3, 100};
  std::vector<std::unique_ptr<MultisliceRun>> alone, together;
  std::vector<MultisliceRun*> group;
  for (int k = 0; k < 3; ++k) {
    alone.push_back(f.NewRun());
    together.push_back(f.NewRun());
    group.push_back(together.back().get());
  }
  for (int m = 0; m < 4; ++m) {
    const TArray& g = *f.gratings[size_t(m % 3)];
    for (int k = 0; k < 3; ++k) steps.Slice(*alone[size_t(k)], g, x0[k], y0[k], m > 0, m == 3);
    steps.Slice(group, g, x0, y0, m > 0, m == 3);
  }
  for (int k = 0; k < 3; ++k) {
    for (int64_t i = 0; i < 2 * alone[size_t(k)]->Wave().Count(); ++i)
      ASSERT_EQ(alone[size_t(k)]->Wave().data[i], together[size_t(k)]->Wave().data[i]) << k << " " << i;
  }
}

}  // namespace
