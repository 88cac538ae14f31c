#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "tests/core/ArrayTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void expectFloatsNear(const TArray& a, const Floats& expected, float tolerance = 1e-5f) {
  const Floats got = floatsOf(a);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "float " << i;
}

} // namespace

TEST(TArrayArithmetic, RealScalars) {
  TArray z = complexArray(2, 1, {{1, 2}, {3, 4}});
  z += 1.0f;
  EXPECT_EQ(floatsOf(z), (Floats{2, 2, 4, 4}));
  z /= 0.0f;
  EXPECT_EQ(floatsOf(z), (Floats{2, 2, 4, 4}));
  z -= 2.0f;
  EXPECT_EQ(floatsOf(z), (Floats{0, 2, 2, 4}));
  z *= 0.5f;
  EXPECT_EQ(floatsOf(z), (Floats{0, 1, 1, 2}));
  z /= 0.25f;
  EXPECT_EQ(floatsOf(z), (Floats{0, 4, 4, 8}));

  TArray r = realArray(3, 1, {5, -7, 2.5f});
  r %= 3.0f;
  EXPECT_EQ(floatsOf(r), (Floats{2, -1, 2}));
  r %= 0.5f;  // truncates to a zero divisor: nothing happens
  EXPECT_EQ(floatsOf(r), (Floats{2, -1, 2}));

  TArray c = complexArray(1, 1, {{5, -7}});
  c %= 3.0f;
  EXPECT_EQ(floatsOf(c), (Floats{10, 7}));
}

TEST(TArrayArithmetic, PowersOfScalarsAndArrays) {
  TArray r = realArray(3, 1, {2, 0, 3});
  r ^= realArray(3, 1, {3, 5, 2});
  EXPECT_EQ(floatsOf(r), (Floats{8, 0, 9}));
  TArray zero = realArray(2, 1, {0, 4});
  zero ^= 0.0f;
  EXPECT_EQ(floatsOf(zero), (Floats{0, 1}));
  zero ^= realArray(2, 1, {0, -1});
  EXPECT_EQ(floatsOf(zero), (Floats{0, 1}));

  TArray i = complexArray(1, 1, {{0, 1}});
  i ^= 2.0f;
  expectFloatsNear(i, {-1, 0});
  // (0 + 1i)^(0 + 1i) = e^(-pi/2)
  TArray ii = complexArray(1, 1, {{0, 1}});
  ii ^= complexArray(1, 1, {{0, 1}});
  expectFloatsNear(ii, {std::exp(-float(PiHalf)), 0});
  // A real base with a complex exponent turns complex: 4^(0.5 + 0i) = 2.
  TArray four = realArray(1, 1, {4});
  four ^= complexArray(1, 1, {{0.5f, 0}});
  ASSERT_TRUE(four.isComplex);
  expectFloatsNear(four, {2, 0});
}

TEST(TArrayArithmetic, ComplexScalarsTurnRealArraysComplex) {
  TArray r = realArray(2, 1, {1, 2});
  const int64_t before = TArray::sizeOfAllocatedArrays.load();
  r += Cmplx{1, 1};
  EXPECT_TRUE(r.isComplex);
  EXPECT_EQ(floatsOf(r), (Floats{2, 1, 3, 1}));
  EXPECT_EQ(TArray::sizeOfAllocatedArrays.load() - before, 8);

  struct Case {
    const char* name;
    std::function<void(TArray&)> op;
    Floats expected;  // for the real element 2 and the complex element (1, 2), with z = (1, -1)
  };
  const Cmplx z{1, -1};
  const Case cases[] = {
      {"+=", [&](TArray& a) { a += z; }, {3, -1, 2, 1}},
      {"-=", [&](TArray& a) { a -= z; }, {1, 1, 0, 3}},
      {"*=", [&](TArray& a) { a *= z; }, {2, -2, 3, 1}},
      {"/=", [&](TArray& a) { a /= z; }, {1, 1, -0.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    TArray real = realArray(1, 1, {2});
    TArray cx = complexArray(1, 1, {{1, 2}});
    c.op(real);
    c.op(cx);
    SCOPED_TRACE(c.name);
    expectFloatsNear(real, {c.expected[0], c.expected[1]});
    expectFloatsNear(cx, {c.expected[2], c.expected[3]});
  }

  TArray filled = realArray(2, 1, {1, 2});
  filled = Cmplx{3, 4};
  EXPECT_EQ(floatsOf(filled), (Floats{3, 4, 3, 4}));
}

TEST(TArrayArithmetic, ArraysOfEveryKindPair) {
  // A = (2) or (2, 1); B = (4) or (4, -2). Expected floats of A op B.
  struct Case {
    const char* name;
    std::function<void(TArray&, const TArray&)> op;
    Floats rr, cc, cr, rc;
  };
  const Case cases[] = {
      {"+", [](TArray& a, const TArray& b) { a += b; }, {6}, {6, -1}, {6, 1}, {6, -2}},
      {"-", [](TArray& a, const TArray& b) { a -= b; }, {-2}, {-2, 3}, {-2, 1}, {-2, 2}},
      {"*", [](TArray& a, const TArray& b) { a *= b; }, {8}, {10, 0}, {8, 4}, {8, -4}},
      {"/", [](TArray& a, const TArray& b) { a /= b; }, {0.5f}, {0.3f, 0.4f}, {0.5f, 0.25f}, {0.4f, 0.2f}},
      {"%", [](TArray& a, const TArray& b) { a %= b; }, {2}, {2, 1}, {2, 1}, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArray rr = realArray(1, 1, {2});
    c.op(rr, realArray(1, 1, {4}));
    expectFloatsNear(rr, c.rr);
    TArray cc = complexArray(1, 1, {{2, 1}});
    c.op(cc, complexArray(1, 1, {{4, -2}}));
    expectFloatsNear(cc, c.cc);
    TArray cr = complexArray(1, 1, {{2, 1}});
    c.op(cr, realArray(1, 1, {4}));
    expectFloatsNear(cr, c.cr);
    TArray rc = realArray(1, 1, {2});
    c.op(rc, complexArray(1, 1, {{4, -2}}));
    EXPECT_TRUE(rc.isComplex);
    expectFloatsNear(rc, c.rc);
  }
}

TEST(TArrayArithmetic, RealDivisionDividesEveryElement) {
  TArray a = realArray(3, 1, {4, 0, -2});
  a /= realArray(3, 1, {2, 5, 2});
  EXPECT_EQ(floatsOf(a), (Floats{2, 0, -1}));
  TArray b = realArray(2, 1, {1, -1});
  b /= realArray(2, 1, {0, 0});
  EXPECT_EQ(b.data[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(b.data[1], -std::numeric_limits<float>::infinity());
  // The free operator gives the same.
  const TArray q = realArray(3, 1, {4, 0, -2}) / realArray(3, 1, {2, 5, 2});
  EXPECT_EQ(floatsOf(q), (Floats{2, 0, -1}));
}

TEST(TArrayArithmetic, MismatchedArraysAreRefusedAndLeftAlone) {
  const std::vector<std::pair<std::string, std::function<void(TArray&, const TArray&)>>> ops = {
      {"Trying to add two arrays of unequal size [4,4] + [3,3]", [](TArray& a, const TArray& b) { a += b; }},
      {"Trying to subtract two arrays of unequal size [4,4] - [3,3]", [](TArray& a, const TArray& b) { a -= b; }},
      {"Trying to multiply two arrays of unequal size [4,4] * [3,3]", [](TArray& a, const TArray& b) { a *= b; }},
      {"Trying to divide two arrays of unequal size [4,4] / [3,3]", [](TArray& a, const TArray& b) { a /= b; }},
      {"Trying to perform a mod of two arrays of unequal size [4,4] 'ModEqual [3,3]", [](TArray& a, const TArray& b) { a %= b; }},
      {"Trying to raise two arrays of unequal size [4,4] ^ [3,3]", [](TArray& a, const TArray& b) { a ^= b; }},
      {"Trying to equate two arrays of unequal size [4,4] = [3,3]", [](TArray& a, const TArray& b) { a = b; }},
  };
  for (const auto& [message, op] : ops) {
    for (bool bComplex : {false, true}) {
      CapturingMessageSink sink;
      TArray a = rampArray(4, 4);
      TArray b(3, 3, bComplex ? ComplexArraySpace : RealArraySpace);
      b = 7.0f;
      const int64_t before = TArray::sizeOfAllocatedArrays.load();
      op(a, b);
      ASSERT_EQ(sink.messages().size(), 1) << message;
      EXPECT_EQ(sink.messages()[0].toStdString(), message);
      EXPECT_FALSE(a.isComplex);
      EXPECT_EQ(floatsOf(a), floatsOf(rampArray(4, 4)));
      EXPECT_EQ(b.Max(), 7.0f);
      EXPECT_EQ(TArray::sizeOfAllocatedArrays.load(), before);
    }
  }

  // The free operators show the message and return a full copy of the left array.
  CapturingMessageSink sink;
  TArray a = rampArray(4, 4);
  a.storageMode = ReciprocalSpaceStorage;
  a.cachedMean = 7.5;
  const TArray sum = a + TArray(3, 3, RealArraySpace);
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(floatsOf(sum), floatsOf(a));
  EXPECT_EQ(sum.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(sum.cachedMean, 7.5);
}

TEST(TArrayArithmetic, AssignmentFromArraysOfEqualCount) {
  TArray narrow(2, 8, RealArraySpace);
  TArray square = rampArray(4, 4);
  square.storageMode = ReciprocalSpaceStorage;
  square.cachedMax = 15.0f;
  narrow = square;
  EXPECT_EQ(narrow.width, 2);
  EXPECT_EQ(narrow.height, 8);
  EXPECT_EQ(floatsOf(narrow), floatsOf(square));
  EXPECT_EQ(narrow.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(narrow.cachedMax, 15.0f);

  // A different kind replaces the buffer; an empty array becomes a copy.
  const int64_t before = TArray::sizeOfAllocatedArrays.load();
  narrow = complexArray(4, 4, {});
  EXPECT_TRUE(narrow.isComplex);
  EXPECT_EQ(TArray::sizeOfAllocatedArrays.load() - before, 64);
  TArray empty(0, 0, RealArraySpace);
  empty = square;
  EXPECT_EQ(empty.width, 4);
  EXPECT_EQ(floatsOf(empty), floatsOf(square));
}

TEST(TArrayArithmetic, KernelCorrelationWrapsAround) {
  TArray a = rampArray(4, 4);
  TKernel identity(3, 3);
  identity.rows[1][1] = 1.0f;
  a *= identity;
  EXPECT_EQ(floatsOf(a), floatsOf(rampArray(4, 4)));

  TKernel right(3, 1);
  right.rows[0][2] = 1.0f;
  a *= right;
  EXPECT_EQ(a.data[0], 1.0f);
  EXPECT_EQ(a.data[3], 0.0f);
  EXPECT_EQ(a.data[7], 4.0f);

  TKernel ones(2, 2);
  for (int k = 0; k < 2; ++k) ones.rows[k][0] = ones.rows[k][1] = 1.0f;
  const TArray b = rampArray(3, 3) * ones;
  EXPECT_EQ(b.data[0], 0.0f + 2.0f + 6.0f + 8.0f);
  EXPECT_EQ(b.data[4], 4.0f + 3.0f + 1.0f + 0.0f);
  EXPECT_EQ(floatsOf(ones * rampArray(3, 3)), floatsOf(b));

  TArray z = complexArray(3, 1, {{1, -1}, {2, -2}, {3, -3}});
  z *= right;
  EXPECT_EQ(floatsOf(z), (Floats{2, -2, 3, -3, 1, -1}));
}

TEST(TArrayArithmetic, SubArrayOperatorWraps) {
  const TArray a = realArray(4, 1, {0, 1, 2, 3});
  EXPECT_EQ(floatsOf(a[TRect(-1, 0, 1, 1)]), (Floats{3, 0}));
  EXPECT_EQ(floatsOf(a[TRect(1, 0, 3, 1)]), (Floats{1, 2}));
  EXPECT_EQ(floatsOf(a[TRect(2, 0, 6, 1)]), (Floats{2, 3, 0, 1}));
  EXPECT_EQ(a[TRect(2, 0, 1, 1)].count, 0);
  const TArray z = complexArray(2, 2, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  EXPECT_EQ(floatsOf(z[TRect(1, 1, 3, 2)]), (Floats{4, 4, 3, 3}));
}

TEST(TArrayArithmetic, FreeOperatorsReturnFreshArrays) {
  TArray a = realArray(3, 1, {1, 0, -2});
  a.storageMode = ReciprocalSpaceStorage;
  a.cachedMean = 1.0;
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    TArray result;
    Floats expected;
  };
  const Case cases[] = {
      {"2*a", 2.0f * a, {2, 0, -4}},
      {"a*2", a * 2.0f, {2, 0, -4}},
      {"2/a", 2.0f / a, {2, inf, -1}},
      {"a/2", a / 2.0f, {0.5f, 0, -1}},
      {"a+1", a + 1.0f, {2, 1, -1}},
      {"1+a", 1.0f + a, {2, 1, -1}},
      {"a-1", a - 1.0f, {0, -1, -3}},
      {"1-a", 1.0f - a, {0, 1, 3}},
      {"a^2", a ^ 2.0f, {1, 0, 4}},
      {"a+a", a + a, {2, 0, -4}},
      {"a-a", a - a, {0, 0, 0}},
      {"a*a", a * a, {1, 0, 4}},
      {"a*i", a * Cmplx{0, 1}, {0, 1, 0, 0, 0, -2}},
      {"i*a", Cmplx{0, 1} * a, {0, 1, 0, 0, 0, -2}},
      {"a/i", a / Cmplx{0, 1}, {0, -1, 0, 0, 0, 2}},
      {"a+i", a + Cmplx{0, 1}, {1, 1, 0, 1, -2, 1}},
      {"i+a", Cmplx{0, 1} + a, {1, 1, 0, 1, -2, 1}},
      {"a-i", a - Cmplx{0, 1}, {1, -1, 0, -1, -2, -1}},
      {"i-a", Cmplx{0, 1} - a, {-1, 1, 0, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(floatsOf(c.result), c.expected);
    EXPECT_EQ(c.result.storageMode, RealSpaceStorage);
    EXPECT_EQ(c.result.cachedMean, kStatisticNotComputed);
    EXPECT_EQ(c.result.width, 3);
  }
  EXPECT_EQ(floatsOf(a), (Floats{1, 0, -2}));

  const TArray z = complexArray(1, 1, {{3, 4}});
  EXPECT_EQ(floatsOf(25.0f / z), (Floats{3, -4}));
  EXPECT_EQ(floatsOf(1.0f - z), (Floats{-2, -4}));
  EXPECT_EQ(floatsOf(z + 1.0f), (Floats{4, 4}));
  EXPECT_EQ(floatsOf(realArray(1, 1, {2}) * z), (Floats{6, 8}));
}
