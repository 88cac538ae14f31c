#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/numeric/TArray.h"
#include "tests/core/ArrayTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TArray randomArray(int w, int h, std::mt19937& rng, bool complex = false) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  TArray a(w, h, complex ? ComplexArraySpace : RealArraySpace);
  for (int64_t i = 0; i < a.FloatCount(); ++i) a.data[i] = d(rng);
  return a;
}

// The full linear convolution computed directly: full(X, Y) = sum a(i, j) k(X - i, Y - j).
std::vector<double> directFull(const TArray& a, const TArray& k) {
  const int W = a.width + k.width - 1, H = a.height + k.height - 1;
  std::vector<double> out(size_t(W) * H, 0.0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      double s = 0.0;
      for (int j = 0; j < a.height; ++j)
        for (int i = 0; i < a.width; ++i) {
          const int kx = X - i, ky = Y - j;
          if (kx >= 0 && kx < k.width && ky >= 0 && ky < k.height)
            s += double(a.data[j * a.width + i]) * double(k.data[ky * k.width + kx]);
        }
      out[size_t(Y) * W + X] = s;
    }
  return out;
}

} // namespace

TEST(TArrayConvolution, SetSubArrayCopiesOrWraps) {
  TArray row = realArray(4, 1, {1, 2, 3, 4});
  TRect r(-1, 0, 1, 1);
  TArray out(2, 1, RealArraySpace);
  SetSubArray(row, r, out);
  EXPECT_EQ(floatsOf(out), (Floats{4, 1}));

  TArray grid = rampArray(4, 4);
  TRect inside(1, 1, 3, 3);
  TArray block(2, 2, RealArraySpace);
  SetSubArray(grid, inside, block);
  EXPECT_EQ(floatsOf(block), (Floats{5, 6, 9, 10}));
  TRect corner(3, 3, 5, 5);
  SetSubArray(grid, corner, block);
  EXPECT_EQ(floatsOf(block), (Floats{15, 12, 3, 0}));

  CapturingMessageSink sink;
  TArray small(1, 1, RealArraySpace);
  SetSubArray(grid, inside, small);
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(small.data[0], 0.0f);
}

TEST(TArrayConvolution, CentredProductMatchesTheTiledPeriodicArray) {
  std::mt19937 rng(7);
  for (bool complex : {false, true}) {
    const TArray p = randomArray(6, 5, rng, complex);
    const TArray a = randomArray(4, 4, rng, complex);
    // Tile p 3 x 3 so that every window lies inside.
    TArray tiled(p);
    tiled.Repeat(3, 3);
    for (auto [x, y] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{4, 4}, std::pair{5, 1}, std::pair{0, 0}}) {
      TArray out(4, 4, RealArraySpace);
      TArray pc(p), ac(a);
      MultiplyArrayCenteredOnXYWithPeriodicArray(&ac, &pc, x, y, &out);
      TArray expected(4, 4, RealArraySpace);
      TArray ac2(a);
      MultiplyArrayCenteredOnXYWithPeriodicArray(&ac2, &tiled, x + 6, y + 5, &expected);
      EXPECT_EQ(out.isComplex, complex);
      EXPECT_EQ(floatsOf(out), floatsOf(expected)) << x << "," << y;
      // In place on a gives the same.
      MultiplyArrayCenteredOnXYWithPeriodicArray(&ac, &pc, x, y, &ac);
      EXPECT_EQ(floatsOf(ac), floatsOf(out));
    }
  }
  // Real window, complex probe: each element scaled by the real window value.
  TArray probe = complexArray(2, 1, {{1, 2}, {3, 4}});
  TArray slice = realArray(4, 1, {10, 20, 30, 40});
  MultiplyArrayCenteredOnXYWithPeriodicArray(&probe, &slice, 0, 0, &probe);
  EXPECT_EQ(floatsOf(probe), (Floats{40, 80, 30, 40}));  // window columns 3 and 0
}

TEST(TArrayConvolution, ShiftedProductCases) {
  // b is a 4 x 2 periodic array, a a 2 x 2 array of ones: out shows the samples of b.
  const TArray b = realArray(4, 2, {1, 2, 3, 4, 10, 20, 30, 40});
  auto sample = [&](int c, int r) { return b.data[((r % 2 + 2) % 2) * 4 + (c % 4 + 4) % 4]; };
  struct Case {
    float x, y;
    Floats expected;  // out(j, i) for j, i in 0..1, element (j, i) = a(j, i) * sample
  };
  const Case cases[] = {
      // out(j, i) = b((j - 1) mod 4, (i - 1) mod 2)
      {0.0f, 0.0f, {sample(-1, -1), sample(0, -1), sample(-1, 0), sample(0, 0)}},
      {2.05f, 0.0f, {sample(1, 1), sample(2, 1), sample(1, 0), sample(2, 0)}},
      {2.5f, 0.0f, {0.5f * (sample(1, 1) + sample(2, 1)), 0.5f * (sample(2, 1) + sample(3, 1)),
                    0.5f * (sample(1, 0) + sample(2, 0)), 0.5f * (sample(2, 0) + sample(3, 0))}},
      // y = 1.5 mixes rows 1 and 0 (the row after the last is row 0)
      {1.0f, 1.5f, {0.5f * (sample(0, 0) + sample(0, 1)), 0.5f * (sample(1, 0) + sample(1, 1)),
                    0.5f * (sample(0, 1) + sample(0, 0)), 0.5f * (sample(1, 1) + sample(1, 0))}},
      // Negative fractions interpolate between the neighbours on either side.
      {-0.5f, 0.0f, {0.5f * (sample(-2, 1) + sample(-1, 1)), 0.5f * (sample(-1, 1) + sample(0, 1)),
                     0.5f * (sample(-2, 0) + sample(-1, 0)), 0.5f * (sample(-1, 0) + sample(0, 0))}},
      // -2.25 = -3 + 0.75: a quarter of the column before, three quarters of the next.
      {-2.25f, 0.0f, {0.25f * sample(-4, 1) + 0.75f * sample(-3, 1), 0.25f * sample(-3, 1) + 0.75f * sample(-2, 1),
                      0.25f * sample(-4, 0) + 0.75f * sample(-3, 0), 0.25f * sample(-3, 0) + 0.75f * sample(-2, 0)}},
  };
  for (const Case& c : cases) {
    TArray a = realArray(2, 2, {1, 1, 1, 1});
    TArray bc(b);
    MultiplyShiftedArrays(&a, &bc, c.x, c.y, 90.0f, &a);
    const Floats got = floatsOf(a);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << c.x << "," << c.y << " element " << i;
  }
}

TEST(TArrayConvolution, ShiftedProductOfComplexArraysAndShear) {
  std::mt19937 rng(3);
  TArray b = randomArray(8, 6, rng, true);
  TArray a = randomArray(4, 4, rng, true);
  // Complex times complex with a fractional shift, checked element by element.
  TArray out(4, 4, RealArraySpace);
  MultiplyShiftedArrays(&a, &b, 1.25f, -0.75f, 90.0f, &out);
  ASSERT_TRUE(out.isComplex);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int c = ((j + 1 - 2) % 8 + 8) % 8, r = ((i - 1 - 2) % 6 + 6) % 6;
      const int c1 = (c + 1) % 8, r1 = (r + 1) % 6;
      auto at = [&](int cc, int rr, int part) { return b.data[2 * (rr * 8 + cc) + part]; };
      float s[2];
      for (int part = 0; part < 2; ++part)
        s[part] = 0.75f * (0.75f * at(c, r, part) + 0.25f * at(c1, r, part)) + 0.25f * (0.75f * at(c, r1, part) + 0.25f * at(c1, r1, part));
      const float are = a.data[2 * (i * 4 + j)], aim = a.data[2 * (i * 4 + j) + 1];
      EXPECT_NEAR(out.data[2 * (i * 4 + j)], are * s[0] - aim * s[1], 1e-5f);
      EXPECT_NEAR(out.data[2 * (i * 4 + j) + 1], are * s[1] + aim * s[0], 1e-5f);
    }

  // An angle whose cotangent is 0.6 shears row i by trunc((i - h/2) * 0.6) columns the other way.
  const float angle = float(std::atan2(1.0, 0.6) * 180.0 / Pi);
  const int shear[8] = {-2, -1, -1, 0, 0, 0, 1, 1};
  TArray ones(2, 8, RealArraySpace);
  ones = 1.0f;
  TArray ramp = rampArray(8, 8);
  MultiplyShiftedArrays(&ones, &ramp, 0.0f, 0.0f, angle, &ones);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 2; ++j) {
      const int c = ((j - 1 - shear[i]) % 8 + 8) % 8, r = ((i - 4) % 8 + 8) % 8;
      EXPECT_EQ(ones.data[i * 2 + j], float(r * 8 + c)) << j << "," << i;
    }
}

TEST(TArrayConvolution, PadPlacesTheSourceInside) {
  const TArray p = pad(rampArray(3, 2), 6, 4, -1.0f);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 2 && x <= 4 && y >= 1 && y <= 2;
      EXPECT_EQ(p.data[y * 6 + x], in ? float((y - 1) * 3 + x - 2) : -1.0f) << x << "," << y;
    }
  const TArray q = pad(rampArray(2, 2), 6, 4, 0.0f);
  EXPECT_EQ(q.data[1 * 6 + 2], 0.0f);
  EXPECT_EQ(q.data[2 * 6 + 3], 3.0f);
  // An odd source in a target of its own size stays inside.
  const TArray same = pad(rampArray(3, 1), 3, 1, 9.0f);
  EXPECT_EQ(floatsOf(same), (Floats{0, 1, 2}));
  const TArray z = pad(complexArray(1, 1, {{2, 3}}), 2, 1, 5.0f);
  EXPECT_EQ(floatsOf(z), (Floats{5, 0, 2, 3}));
}

TEST(TArrayConvolution, WorkedExampleAndSizes) {
  const TArray a = realArray(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  const TArray k = realArray(3, 1, {10, 20, 30});
  const TArray full = conv2(a, k, fullConvolution, true);
  ASSERT_EQ(full.width, 6);
  ASSERT_EQ(full.height, 2);
  const Floats expectedFull{10, 40, 100, 160, 170, 120, 50, 160, 340, 400, 370, 240};
  const TArray same = conv2(a, k, sameConvolution, true);
  ASSERT_EQ(same.width, 4);
  const Floats expectedSame{40, 100, 160, 170, 160, 340, 400, 370};
  for (size_t i = 0; i < expectedFull.size(); ++i) EXPECT_NEAR(full.data[i], expectedFull[i], 1e-3f);
  for (size_t i = 0; i < expectedSame.size(); ++i) EXPECT_NEAR(same.data[i], expectedSame[i], 1e-3f);

  const TArray three = rampArray(3, 3);
  EXPECT_EQ(conv2(three, three, fullConvolution, true).width, 5);
  EXPECT_EQ(conv2(three, three, fullConvolution, true).height, 5);
  EXPECT_EQ(conv2(three, three, sameConvolution, true).count, 9);
  EXPECT_EQ(ConvolutionModeFromName("full"), fullConvolution);
  EXPECT_EQ(ConvolutionModeFromName("same"), sameConvolution);
  EXPECT_EQ(ConvolutionModeFromName("valid"), circularConvolution);
}

TEST(TArrayConvolution, FullAndSameEqualTheDirectConvolution) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> size(1, 9);
  for (int trial = 0; trial < 40; ++trial) {
    const int w = size(rng), h = size(rng), kw = size(rng), kh = size(rng);
    const TArray a = randomArray(w, h, rng);
    const TArray k = randomArray(kw, kh, rng);
    const std::vector<double> direct = directFull(a, k);
    const int W = w + kw - 1, H = h + kh - 1;
    const TArray full = conv2(a, k, fullConvolution, true);
    ASSERT_EQ(full.width, W);
    ASSERT_EQ(full.height, H);
    ASSERT_FALSE(full.isComplex);
    for (int i = 0; i < W * H; ++i)
      ASSERT_NEAR(full.data[i], direct[size_t(i)], 1e-4) << w << "x" << h << " * " << kw << "x" << kh << " at " << i;
    // 'same': the w x h part of the full convolution starting at (kw/2, kh/2).
    const TArray same = conv2(a, k, sameConvolution, true);
    ASSERT_EQ(same.width, w);
    ASSERT_EQ(same.height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_NEAR(same.data[y * w + x], direct[size_t(y + kh / 2) * W + x + kw / 2], 1e-4)
            << w << "x" << h << " * " << kw << "x" << kh << " at " << x << "," << y;
  }
}

TEST(TArrayConvolution, CircularConvolutionWithACentredKernel) {
  std::mt19937 rng(5);
  for (auto [w, h, kw, kh] : {std::array{8, 6, 3, 3}, std::array{7, 5, 3, 2}, std::array{5, 5, 5, 5}, std::array{6, 7, 1, 4}}) {
    const TArray a = randomArray(w, h, rng);
    const TArray k = randomArray(kw, kh, rng);
    const TArray r = conv2(a, k, circularConvolution, true);
    ASSERT_EQ(r.width, w);
    ASSERT_EQ(r.height, h);
    // Kernel element (kw/2, kh/2) weighs the element itself; kernel offsets wrap.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0.0;
        for (int ky = 0; ky < kh; ++ky)
          for (int kx = 0; kx < kw; ++kx) {
            const int sx = ((x - (kx - kw / 2)) % w + w) % w, sy = ((y - (ky - kh / 2)) % h + h) % h;
            s += double(k.data[ky * kw + kx]) * double(a.data[sy * w + sx]);
          }
        ASSERT_NEAR(r.data[y * w + x], s, 1e-4) << w << "x" << h << " " << kw << "x" << kh << " at " << x << "," << y;
      }
  }
  CapturingMessageSink sink;
  const TArray a = rampArray(3, 3);
  const TArray r = conv2(a, rampArray(4, 4), circularConvolution, true);
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(floatsOf(r), floatsOf(a));
}

TEST(TArrayConvolution, SortsAndConversions) {
  double v[] = {3, 1, 2};
  sort(v, 3, true);
  EXPECT_EQ((std::vector<double>(v, v + 3)), (std::vector<double>{1, 2, 3}));
  sort(v, 3, false);
  EXPECT_EQ((std::vector<double>(v, v + 3)), (std::vector<double>{3, 2, 1}));
  DCmplx z[] = {{3, 4}, {1, 0}, {0, 0}};
  sort(z, 3, true);
  EXPECT_EQ(z[0].re, 0.0);
  EXPECT_EQ(z[1].re, 1.0);
  EXPECT_EQ(z[2].im, 4.0);
  sort(z, 0, true);

  TArray a = rampArray(3, 2);
  const auto rows = toStdVector(a);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (std::vector<double>{3, 4, 5}));

  TArray inv = realArray(3, 1, {2, 0, -4});
  inv.storageMode = ReciprocalSpaceStorage;
  inv.cachedMax = 2.0f;
  const TArray i = Inverse(inv);
  EXPECT_EQ(floatsOf(i), (Floats{0.5f, 0, -0.25f}));
  EXPECT_EQ(i.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(i.cachedMax, 2.0f);
  EXPECT_EQ(floatsOf(inv), (Floats{2, 0, -4}));
}

TEST(TArrayConvolution, ExtractSubArray) {
  TArray src = rampArray(6, 6);
  TArray dst(2, 2, RealArraySpace);
  EXPECT_TRUE(ExtractSubArray(&src, &dst, 3.004f, 2.0f));
  EXPECT_EQ(floatsOf(dst), (Floats{8, 9, 14, 15}));
  EXPECT_TRUE(ExtractSubArray(&src, &dst, 0.0f, 0.0f));  // integral: wraps
  EXPECT_EQ(floatsOf(dst), (Floats{35, 30, 5, 0}));
  EXPECT_TRUE(ExtractSubArray(&src, &dst, 2.5f, 1.5f));
  EXPECT_EQ(floatsOf(dst), (Floats{4.5f, 5.5f, 10.5f, 11.5f}));
  EXPECT_FALSE(ExtractSubArray(&src, &dst, 0.5f, 2.0f));
  EXPECT_FALSE(ExtractSubArray(&src, &dst, 5.5f, 2.0f));
  EXPECT_FALSE(ExtractSubArray(&src, &dst, 5.0f, 5.5f));
  EXPECT_TRUE(ExtractSubArray(&src, &dst, 5.0f, 4.5f));  // on the last column
  EXPECT_EQ(floatsOf(dst), (Floats{25, 26, 31, 32}));
}
