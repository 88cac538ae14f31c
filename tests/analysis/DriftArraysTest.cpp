#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>

#include "analysis/drift/NArray.h"
#include "analysis/drift/ParallelPasses.h"
#include "core/numeric/FFTWPlanContext.h"
#include "tests/analysis/SyntheticScans.h"

namespace {

NArray2D<double> filled(uint64_t nx, uint64_t ny, double first = 1.0) {
  NArray2D<double> a(nx, ny);
  for (uint64_t p = 0; p < a.numel; ++p) a[p] = first + double(p);
  return a;
}

template <typename F>
std::string thrownMessage(F f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(DriftArrays, AssignmentKeepsTargetShapeAndFollowsComplexModes) {
  const NArray2D<double> source = filled(4, 6);
  NArray2D<double> target(6, 4);
  target = source;
  EXPECT_EQ(target.nx, 6u);
  EXPECT_EQ(target.ny, 4u);
  for (uint64_t p = 0; p < 24; ++p) EXPECT_EQ(target[p], source[p]);

  NArray2D<double> empty;
  empty = source;
  EXPECT_EQ(empty.nx, 4u);
  EXPECT_EQ(empty.ny, 6u);
  EXPECT_EQ(empty.dims[0], 4u);

  NArray2D<double> complex(4, 6, true);
  for (uint64_t p = 0; p < 48; ++p) complex[p] = -1.0;
  complex = source;  // real into complex: imaginary parts 0
  EXPECT_TRUE(complex.complexMode);
  EXPECT_EQ(complex[2 * 5], 6.0);
  EXPECT_EQ(complex[2 * 5 + 1], 0.0);

  NArray2D<double> real = filled(6, 4, 0.0);
  NArray2D<double> z(4, 6, true);
  z[3] = 7.0;
  real = z;  // complex into real: the target becomes complex
  EXPECT_TRUE(real.complexMode);
  EXPECT_EQ(real[3], 7.0);

  NArray2D<double> small(3, 3);
  EXPECT_EQ(thrownMessage([&] { small = source; }), "Array sizes or complex modes must match for assignment.");
}

TEST(DriftArrays, OperatorsCheckCountsAndSkipZeroDivisors) {
  struct Case {
    const char* message;
    void (*apply)(NArray2D<double>&, const NArray2D<double>&);
  };
  const Case cases[] = {
      {"Size mismatch in operator*=.", [](NArray2D<double>& a, const NArray2D<double>& b) { a *= b; }},
      {"Size mismatch in operator/=.", [](NArray2D<double>& a, const NArray2D<double>& b) { a /= b; }},
      {"Size mismatch in operator+=.", [](NArray2D<double>& a, const NArray2D<double>& b) { a += b; }},
  };
  for (const Case& c : cases) {
    NArray2D<double> a = filled(3, 4);
    const NArray2D<double> b = filled(4, 4);
    EXPECT_EQ(thrownMessage([&] { c.apply(a, b); }), c.message);
    for (uint64_t p = 0; p < a.numel; ++p) EXPECT_EQ(a[p], 1.0 + double(p)) << c.message;
  }

  NArray2D<double> a = filled(2, 2);
  NArray2D<double> d(2, 2);
  d[0] = 2.0;
  d[3] = std::nan("");
  a /= d;
  EXPECT_EQ(a[0], 0.5);
  EXPECT_EQ(a[1], 2.0);  // divisor 0: unchanged
  EXPECT_TRUE(std::isnan(a[3]));

  NArray2D<double> z(2, 1, true);
  z[0] = 1; z[1] = 2; z[2] = 3; z[3] = 4;
  NArray2D<double> zero(2, 1, true);
  z /= zero;  // complex divisor of magnitude 0: unchanged
  EXPECT_EQ(z[1], 2.0);
  NArray2D<double> r(2, 1);
  r[0] = 10; r[1] = 20;
  z += r;  // complex += real: real parts summed, imaginary parts cleared
  EXPECT_EQ(z[0], 11.0);
  EXPECT_EQ(z[1], 0.0);
  EXPECT_EQ(z[2], 23.0);
  EXPECT_EQ(z[3], 0.0);
}

// The textbook transform X(k, l) = Σ x(i, j) exp(∓2πi (k i / nx + l j / ny)).
std::vector<std::complex<double>> directDFT(const NArray2D<double>& x, double sign) {
  std::vector<std::complex<double>> out(x.numel);
  for (uint64_t l = 0; l < x.ny; ++l)
    for (uint64_t k = 0; k < x.nx; ++k) {
      std::complex<double> s = 0;
      for (uint64_t j = 0; j < x.ny; ++j)
        for (uint64_t i = 0; i < x.nx; ++i) {
          const double phase = sign * 2 * M_PI * (double(k * i) / double(x.nx) + double(l * j) / double(x.ny));
          const std::complex<double> v(x[2 * (i + x.nx * j)], x[2 * (i + x.nx * j) + 1]);
          s += v * std::polar(1.0, phase);
        }
      out[k + x.nx * l] = s;
    }
  return out;
}

TEST(DriftArrays, TransformsEqualTheDirectTransform) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1, 1);
  // The larger sizes take more than one block of rows and of columns, the
  // last one shorter.
  const uint64_t sizes[][2] = {{6, 4}, {8, 8}, {1, 8}, {8, 1}, {40, 37}, {17, 48}};
  for (const auto& size : sizes) {
    NArray2D<double> a(size[0], size[1]);
    for (uint64_t p = 0; p < a.numel; ++p) a[p] = value(random);
    NArray2D<double> complexCopy(a);
    complexCopy.makeComplex();
    const auto expected = directDFT(complexCopy, -1);
    NArray2D<double> f = fft2(a);
    EXPECT_EQ(f.fourierSpace, 1);
    for (uint64_t p = 0; p < a.numel; ++p) {
      EXPECT_NEAR(f[2 * p], expected[p].real(), 1e-12) << size[0] << "x" << size[1];
      EXPECT_NEAR(f[2 * p + 1], expected[p].imag(), 1e-12) << size[0] << "x" << size[1];
    }
    NArray2D<double> unscaled(f);
    unscaled.ifft(true, false);
    NArray2D<double> back = ifft2(f);
    EXPECT_FALSE(back.complexMode);
    for (uint64_t p = 0; p < a.numel; ++p) {
      EXPECT_NEAR(back[p], a[p], 1e-14);
      // Unscaled, the values grow with the element count, and so does their rounding.
      EXPECT_NEAR(unscaled[2 * p], double(a.numel) * a[p], 1e-14 * double(a.numel));
      EXPECT_NEAR(unscaled[2 * p + 1], 0.0, 1e-14 * double(a.numel));
    }
  }
}

TEST(DriftArrays, TransformsOnEightThreadsAgree) {
  NArray2D<double> a(40, 24);
  for (uint64_t p = 0; p < a.numel; ++p) a[p] = std::sin(0.37 * double(p));
  const NArray2D<double> expected = fft2(a);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Sizes change on every thread so that plans are made concurrently.
        NArray2D<double> other(uint64_t(30 + t), uint64_t(16 + round % 3));
        other.fft();
        const NArray2D<double> f = fft2(a);
        for (uint64_t p = 0; p < 2 * f.numel; ++p) wrong[size_t(t)] += f[p] != expected[p];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << t;
}

// The blocks of the shared-out transform and of the element-wise passes do
// not depend on the thread count, and a buffer of another alignment than the
// plans' goes through the same plans.
TEST(DriftArrays, SharedOutPassesDoNotDependOnTheThreadCount) {
  const uint64_t cols = 70, rows = 45, count = 2 * cols * rows;
  std::vector<double> input(count);
  for (uint64_t p = 0; p < count; ++p) input[p] = std::sin(0.37 * double(p)) + 0.1 * double(p % 7);
  auto* aligned = static_cast<double*>(fftw_malloc((count + 1) * sizeof(double)));
  auto* unaligned = static_cast<double*>(fftw_malloc((count + 1) * sizeof(double))) ;
  std::vector<std::vector<double>> results;
  for (int threads : {1, 4}) {
    const ThreadCount t(threads);
    for (double* buffer : {aligned, unaligned + 1}) {
      std::copy(input.begin(), input.end(), buffer);
      ASSERT_TRUE(ParallelTransform2D(buffer, cols, rows, FFTW_FORWARD));
      ASSERT_TRUE(ParallelTransform2D(buffer, cols, rows, FFTW_BACKWARD));
      results.emplace_back(buffer, buffer + count);
    }
  }
  for (size_t r = 1; r < results.size(); ++r) EXPECT_EQ(results[r], results[0]) << r;
  for (uint64_t p = 0; p < count; ++p) EXPECT_NEAR(results[0][p] / double(cols * rows), input[p], 1e-13);

  // The convolution through a spectrum, with its passes fused, against the
  // transforms and the product taken one after the other.
  std::vector<double> spectrum(count);
  for (uint64_t p = 0; p < count; ++p) spectrum[p] = std::cos(0.11 * double(p)) / (1.0 + double(p % 13));
  std::copy(input.begin(), input.end(), aligned);
  ASSERT_TRUE(ParallelTransform2D(aligned, cols, rows, FFTW_FORWARD));
  for (uint64_t p = 0; p < count / 2; ++p) {
    const std::complex<double> v = std::complex<double>(aligned[2 * p], aligned[2 * p + 1]) *
                                   std::complex<double>(spectrum[2 * p], spectrum[2 * p + 1]);
    aligned[2 * p] = v.real();
    aligned[2 * p + 1] = v.imag();
  }
  ASSERT_TRUE(ParallelTransform2D(aligned, cols, rows, FFTW_BACKWARD));
  const double scale = 1.0 / double(cols * rows);
  std::vector<double> stepwise(count);
  for (uint64_t p = 0; p < count; ++p) stepwise[p] = aligned[p] * scale;
  std::vector<std::vector<double>> convolved;
  for (int threads : {1, 4}) {
    const ThreadCount t(threads);
    for (double* buffer : {aligned, unaligned + 1}) {
      std::copy(input.begin(), input.end(), buffer);
      ASSERT_TRUE(ParallelConvolve2D(buffer, spectrum.data(), cols, rows, scale));
      convolved.emplace_back(buffer, buffer + count);
    }
  }
  EXPECT_EQ(convolved[2], convolved[0]);  // the fused passes on 1 and 4 threads
  EXPECT_EQ(convolved[3], convolved[1]);  // the stepwise passes of an unaligned buffer
  for (const auto& c : convolved)
    for (uint64_t p = 0; p < count; ++p) ASSERT_NEAR(c[p], stepwise[p], 1e-13) << p;
  fftw_free(aligned);
  fftw_free(unaligned);

  // Every index exactly once, around block boundaries, in elements and rows.
  const struct { uint64_t count, block; } cases[] = {
      {0, kElementsPerBlock},     {1, kElementsPerBlock},     {kElementsPerBlock - 1, kElementsPerBlock},
      {kElementsPerBlock, kElementsPerBlock}, {3 * kElementsPerBlock + 5, kElementsPerBlock},
      {1000, RowsPerBlock(300)}, {7, RowsPerBlock(1u << 20)}};
  const ThreadCount t(4);
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> seen(c.count);
    ForEachBlock(c.count, [&](uint64_t first, uint64_t last) {
      for (uint64_t i = first; i < last; ++i) seen[i].fetch_add(1);
    }, c.block);
    int wrong = 0;
    for (const auto& v : seen) wrong += v.load() != 1;
    EXPECT_EQ(wrong, 0) << c.count << " in blocks of " << c.block;
  }
}

// The separable convolution's two passes against the convolution through
// the whole spectrum (the outer product of the two factors), on a grid whose
// last blocks of rows and columns are narrower, the same on 1 and 4 threads;
// and blocked reductions, which do not depend on the thread count either.
TEST(DriftArrays, SeparableConvolutionAndBlockedReductions) {
  const uint64_t cols = 40, rows = 36, count = 2 * cols * rows;
  std::vector<double> input(count), alongRows(2 * cols), alongColumns(2 * rows), full(count);
  for (uint64_t p = 0; p < count; ++p) input[p] = std::cos(0.23 * double(p)) + 0.05 * double(p % 11);
  for (uint64_t c = 0; c < 2 * cols; ++c) alongRows[c] = std::sin(0.7 * double(c)) / (1.0 + double(c % 5));
  for (uint64_t r = 0; r < 2 * rows; ++r) alongColumns[r] = std::cos(0.3 * double(r)) / (2.0 + double(r % 3));
  for (uint64_t r = 0; r < rows; ++r)
    for (uint64_t c = 0; c < cols; ++c) {
      const std::complex<double> v = std::complex<double>(alongColumns[2 * r], alongColumns[2 * r + 1]) *
                                     std::complex<double>(alongRows[2 * c], alongRows[2 * c + 1]);
      full[2 * (r * cols + c)] = v.real();
      full[2 * (r * cols + c) + 1] = v.imag();
    }
  auto* grid = static_cast<double*>(fftw_malloc(count * sizeof(double)));
  const double scale = 1.0 / double(cols * rows);
  std::copy(input.begin(), input.end(), grid);
  ASSERT_TRUE(ParallelConvolve2D(grid, full.data(), cols, rows, scale));
  const std::vector<double> expected(grid, grid + count);
  std::vector<std::vector<double>> separable;
  for (int threads : {1, 4}) {
    const ThreadCount t(threads);
    std::copy(input.begin(), input.end(), grid);
    ASSERT_TRUE(ParallelSeparableConvolve2D(grid, alongRows.data(), alongColumns.data(), cols, rows, scale));
    separable.emplace_back(grid, grid + count);
  }
  fftw_free(grid);
  EXPECT_EQ(separable[1], separable[0]);
  for (uint64_t p = 0; p < count; ++p) ASSERT_NEAR(separable[0][p], expected[p], 1e-13) << p;

  std::vector<double> values(5 * kElementsPerBlock + 17);
  for (size_t p = 0; p < values.size(); ++p) values[p] = 1.0 / double(p + 1) - 0.3 * double(p % 3);
  double exact = 0;
  for (double v : values) exact += v;
  std::vector<double> sums;
  for (int threads : {1, 4}) {
    const ThreadCount t(threads);
    sums.push_back(SumInBlocks(values.data(), values.size()));
  }
  EXPECT_EQ(sums[1], sums[0]);
  EXPECT_NEAR(sums[0], exact, 1e-13 * std::fabs(exact));
  EXPECT_EQ(SumInBlocks(values.data(), 0), 0.0);
}

// Selection by the digits of the values' bits gives the element a sort
// puts at each index, on value sets that keep it on its first digit (all
// equal), that need several digits (a narrow range, many duplicates), that
// mix signs and zeros, and that are few enough to be selected among at once.
TEST(DriftArrays, SelectionAgreesWithSorting) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-1e6, 1e6), narrow(100.0, 100.001);
  std::uniform_int_distribution<int> small(-3, 3);
  const uint64_t many = 3 * (uint64_t(1) << 18) + 17;
  struct Case { const char* name; std::vector<double> values; };
  std::vector<Case> cases = {{"equal", std::vector<double>(many, 2.5)},
                             {"wide", {}}, {"narrow", {}}, {"signs and zeros", {}}, {"few", {}},
                             {"two values, the middle on a digit's edge", {}}};
  for (uint64_t p = 0; p < many; ++p) {
    cases[1].values.push_back(wide(random));
    cases[2].values.push_back(narrow(random));
    const int v = small(random);
    cases[3].values.push_back(v == 0 ? (p % 2 ? -0.0 : 0.0) : v == 3 ? -1e-300 : double(v) * 0.75);
    cases[5].values.push_back(p % 2 ? 1.0 : 2.0);
  }
  cases[5].values.push_back(1.0);
  cases[2].values.push_back(100.0005);  // an even count
  for (int p = 0; p < 1000; ++p) cases[4].values.push_back(wide(random));
  for (const Case& c : cases) {
    std::vector<double> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    const uint64_t n = sorted.size();
    for (int threads : {1, 4}) {
      const ThreadCount t(threads);
      for (uint64_t k : {uint64_t(0), n / 3, n / 2 - 1, n / 2, n - 1})
        EXPECT_EQ(NthSmallestInBlocks(c.values.data(), n, k), sorted[k]) << c.name << " at " << k;
      EXPECT_EQ(MedianInBlocks(c.values.data(), n), n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]))
          << c.name;
    }
  }
  const std::vector<double> pair = {4.0, -1.0};
  EXPECT_EQ(MedianInBlocks(pair.data(), 2), 1.5);
  EXPECT_EQ(MedianInBlocks(pair.data(), 0), 0.0);
  EXPECT_THROW(NthSmallestInBlocks(pair.data(), 2, 2), std::out_of_range);
}

// Block copies move every byte once, whatever the offsets and the block
// boundaries; grids large enough to be asked for huge pages are ordinary
// aligned memory, and the arrays' copies of them are exact.
TEST(DriftArrays, BlockCopiesAndLargeGrids) {
  const uint64_t block = 8 * kElementsPerBlock;
  const ThreadCount t(4);
  for (const uint64_t bytes : {uint64_t(0), uint64_t(1), block - 1, block, 3 * block + 5}) {
    std::vector<unsigned char> from(bytes + 3), to(bytes + 3, 0xEE);
    for (uint64_t i = 0; i < from.size(); ++i) from[i] = static_cast<unsigned char>(i * 131 + 7);
    CopyInBlocks(to.data() + 1, from.data() + 2, bytes);
    EXPECT_EQ(to[0], 0xEE) << bytes;
    EXPECT_EQ(to[bytes + 1], 0xEE) << bytes;
    EXPECT_TRUE(std::equal(to.begin() + 1, to.begin() + 1 + std::ptrdiff_t(bytes), from.begin() + 2)) << bytes;
  }

  NArray3D<double> stack(1024, 1024, 3);  // 24 MB
  EXPECT_EQ(fftw_alignment_of(stack.data), 0);
  for (uint64_t p = 0; p < stack.numel; ++p) stack[p] = double(p % 1009) - 0.5;
  const NArray3D<double> copy(stack);
  EXPECT_EQ(std::memcmp(copy.data, stack.data, stack.numel * sizeof(double)), 0);
  const NArray2D<double> plane = stack.plane(2);
  EXPECT_EQ(std::memcmp(plane.data, stack.data + 2 * plane.numel, plane.numel * sizeof(double)), 0);
}

// A freed grid of several megabytes is handed out again for the next grid
// of its size, never to two at once; small blocks are plain memory.
TEST(DriftArrays, FreedGridsAreKeptForTheNextOfTheirSize) {
  const uint64_t bytes = uint64_t(16) << 20;
  void* first = AllocateGridMemory(bytes);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fftw_alignment_of(static_cast<double*>(first)), 0);
  std::memset(first, 0x5A, bytes);
  FreeGridMemory(first);
  void* again = AllocateGridMemory(bytes);
  void* other = AllocateGridMemory(bytes);
  EXPECT_EQ(again, first);
  EXPECT_NE(other, again);
  FreeGridMemory(again);
  FreeGridMemory(other);
  // Arrays take and give their grids through the same memory, and a kept
  // grid comes back zeroed.
  { NArray2D<double> a(1024, 1024); std::fill(a.data, a.data + a.numel, 3.0); }
  const NArray2D<double> b(1024, 1024);
  EXPECT_TRUE(std::all_of(b.data, b.data + b.numel, [](double v) { return v == 0.0; }));
  void* small = AllocateGridMemory(1024);
  ASSERT_NE(small, nullptr);
  FreeGridMemory(small);
  FreeGridMemory(nullptr);
  ReleaseKeptGridMemory();
}

TEST(DriftArrays, PrepareReusesPlansOfTheSameSize) {
  FFTWPlanContext<double>& context = fftwDoubleCtx();
  context.prepare(8, 1, 1, 0);
  const int64_t made = FFTWPlansMadeOnThisThread();
  context.prepare(8, 1, 1, 1);  // the rank is not compared
  EXPECT_EQ(FFTWPlansMadeOnThisThread(), made);
  NArray2D<double> a(8, 1);
  a.fft();
  EXPECT_EQ(FFTWPlansMadeOnThisThread(), made);
  context.prepare(8, 2, 1, 1);
  EXPECT_EQ(FFTWPlansMadeOnThisThread(), made + 1);
}

TEST(DriftArrays, CircShiftWholeAndFractional) {
  struct Case {
    uint64_t nx, ny;
    std::vector<double> in;
    double dx, dy;
    std::vector<double> out;
  };
  auto impulse = [](uint64_t n, uint64_t at) {
    std::vector<double> v(n * n, 0.0);
    v[at] = 1.0;
    return v;
  };
  const Case cases[] = {
      {5, 5, impulse(5, 0), 2, 2, impulse(5, 3 + 5 * 3)},
      {4, 4, impulse(4, 0), 2, 2, impulse(4, 2 + 4 * 2)},
      {4, 1, {1, 0, 0, 0}, 0.5, 0, {0.5, 0, 0, 0.5}},
      {3, 1, {1, 2, 3}, -1, 0, {3, 1, 2}},
  };
  for (const Case& c : cases) {
    NArray2D<double> a(c.nx, c.ny);
    for (uint64_t p = 0; p < a.numel; ++p) a[p] = c.in[p];
    a.circShift(c.dx, c.dy);
    for (uint64_t p = 0; p < a.numel; ++p) EXPECT_DOUBLE_EQ(a[p], c.out[p]) << c.nx << " shift " << c.dx << " at " << p;
  }
}

TEST(DriftArrays, ResampleSumAndSearches) {
  NArray2D<double> a(2, 2);
  a[0] = 0; a[1] = 1; a[2] = 2; a[3] = 3;
  a.resample(4, 4);
  EXPECT_EQ(a.nx, 4u);
  // Source positions 0, 0.5, 1, 1.5 per axis, periodic past the far edge.
  const double row0[] = {0, 0.5, 1, 0.5};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a(uint64_t(i), 0), row0[i]);
  EXPECT_DOUBLE_EQ(a(1, 1), 1.5);  // mean of the four
  EXPECT_DOUBLE_EQ(a(2, 2), 3.0);

  NArray3D<double> ones(2, 2, 3);
  for (uint64_t p = 0; p < ones.numel; ++p) ones[p] = 1.0;
  const NArray2D<double> s3 = ones.sum(3), s1 = ones.sum(1);
  EXPECT_EQ(s3.nx, 2u);
  EXPECT_EQ(s3.ny, 2u);
  for (uint64_t p = 0; p < s3.numel; ++p) EXPECT_EQ(s3[p], 3.0);
  EXPECT_EQ(s1.nx, 2u);
  EXPECT_EQ(s1.ny, 3u);
  for (uint64_t p = 0; p < s1.numel; ++p) EXPECT_EQ(s1[p], 2.0);

  EXPECT_EQ(minIndex(std::vector<double>{3, 1, 1}), 1);
  EXPECT_EQ(maxIndex(std::vector<int>{2, 5, 5}), 1);
  EXPECT_EQ(minIndex(std::vector<double>{}), 0);
  EXPECT_EQ(maxIndex(std::vector<double>{4}), 0);
  EXPECT_TRUE(allTrue({}));
  EXPECT_FALSE(allTrue({true, false}));
}

}  // namespace
