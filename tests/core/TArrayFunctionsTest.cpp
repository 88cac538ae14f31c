#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/numeric/TArray.h"
#include "tests/core/ArrayTestSupport.h"

namespace {

const float kPi = float(Pi);

void expectFloatsNearOrNonFinite(const TArray& a, const Floats& expected, float tolerance = 1e-5f) {
  const Floats got = floatsOf(a);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(expected[i])) EXPECT_TRUE(std::isnan(got[i])) << "float " << i;
    else if (std::isinf(expected[i])) EXPECT_EQ(got[i], expected[i]) << "float " << i;
    else EXPECT_NEAR(got[i], expected[i], tolerance) << "float " << i;
  }
}

} // namespace

TEST(TArrayFunctions, ComplexElementFunctions) {
  struct Case {
    const char* name;
    std::function<void(TArray&)> apply;
    Cmplx input;
    Floats expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"log of -1", [](TArray& a) { a.log(); }, {-1, 0}, {0, kPi}},
      {"log10 of 10i", [](TArray& a) { a.log10(); }, {0, 10}, {1, kPi / 2}},
      {"log2 of 8i", [](TArray& a) { a.log2(); }, {0, 8}, {3, kPi / 2}},
      {"sqrt of -4", [](TArray& a) { a.sqrt(); }, {-4, 0}, {0, 2}},
      {"exp of i pi", [](TArray& a) { a.exp(); }, {0, kPi}, {-1, 0}},
      {"sq of 1+i", [](TArray& a) { a.sq(); }, {1, 1}, {0, 2}},
      {"pow 3 of i", [](TArray& a) { a.pow(3.0f); }, {0, 1}, {0, -1}},
      {"pow2 of 1+i", [](TArray& a) { a.pow2(); }, {1, 1}, {2 * std::cos(std::log(2.0f)), 2 * std::sin(std::log(2.0f))}},
      {"pow10 of 1", [](TArray& a) { a.pow10(); }, {1, 0}, {10, 0}},
      {"abs", [](TArray& a) { a.abs(); }, {-3, -4}, {3, 4}},
      {"ceiling", [](TArray& a) { a.ceiling(1.0f); }, {3, 4}, {0.6f, 0.8f}},
      {"floor by value", [](TArray& a) { a.floor(10.0f); }, {3, 4}, {6, 8}},
      {"floor by value keeps larger", [](TArray& a) { a.floor(1.0f); }, {3, 4}, {3, 4}},
      {"truncate modulus", [](TArray& a) { a.floor(); }, {4.5f, 6}, {4.2f, 5.6f}},
      {"truncate whole modulus", [](TArray& a) { a.floor(); }, {3, 4}, {3, 4}},
      {"clip above", [](TArray& a) { a.clip(0.0f, 1.0f); }, {3, 4}, {0.6f, 0.8f}},
      {"clip below", [](TArray& a) { a.clip(10.0f, 20.0f); }, {3, 4}, {6, 8}},
      {"polar", [](TArray& a) { a.polar(); }, {0, -2}, {2, -kPi / 2}},
      {"rect", [](TArray& a) { a.rect(); }, {2, kPi / 2}, {0, 2}},
      {"log_polar", [](TArray& a) { a.log_polar(); }, {-1, 0}, {0, kPi}},
      {"log_rect", [](TArray& a) { a.log_rect(); }, {0, kPi}, {-1, 0}},
      {"conjugate product", [](TArray& a) { a.MultiplyComplexConjugate(); }, {3, 4}, {25, 0}},
      {"log of 0", [](TArray& a) { a.log(); }, {0, 0}, {-std::numeric_limits<float>::infinity(), 0}},
      {"ceiling of NaN modulus", [](TArray& a) { a.clip(0.0f, 1.0f); }, {nan, 0}, {nan, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArray a = complexArray(1, 1, {c.input});
    c.apply(a);
    EXPECT_TRUE(a.isComplex);
    expectFloatsNearOrNonFinite(a, c.expected);
  }
}

TEST(TArrayFunctions, RealElementFunctions) {
  struct Case {
    const char* name;
    std::function<void(TArray&)> apply;
    Floats input, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"log", [](TArray& a) { a.log(); }, {0, -1, 1}, {-inf, nan, 0}},
      {"log10", [](TArray& a) { a.log10(); }, {100}, {2}},
      {"log2", [](TArray& a) { a.log2(); }, {8}, {3}},
      {"sqrt", [](TArray& a) { a.sqrt(); }, {-4, 9}, {nan, 3}},
      {"exp", [](TArray& a) { a.exp(); }, {0, 1}, {1, std::exp(1.0f)}},
      {"sq", [](TArray& a) { a.sq(); }, {-3}, {9}},
      {"pow", [](TArray& a) { a.pow(0.5f); }, {16, -1}, {4, nan}},
      {"pow2", [](TArray& a) { a.pow2(); }, {3, -1}, {8, 0.5f}},
      {"pow10", [](TArray& a) { a.pow10(); }, {2}, {100}},
      {"sin", [](TArray& a) { a.sin(); }, {kPi / 2}, {1}},
      {"cos", [](TArray& a) { a.cos(); }, {0}, {1}},
      {"tan", [](TArray& a) { a.tan(); }, {kPi / 4}, {1}},
      {"asin", [](TArray& a) { a.asin(); }, {1}, {kPi / 2}},
      {"acos", [](TArray& a) { a.acos(); }, {1}, {0}},
      {"atan", [](TArray& a) { a.atan(); }, {1}, {kPi / 4}},
      {"sinh", [](TArray& a) { a.sinh(); }, {0}, {0}},
      {"cosh", [](TArray& a) { a.cosh(); }, {0}, {1}},
      {"tanh", [](TArray& a) { a.tanh(); }, {0}, {0}},
      {"asinh", [](TArray& a) { a.asinh(); }, {0}, {0}},
      {"acosh", [](TArray& a) { a.acosh(); }, {1}, {0}},
      {"atanh", [](TArray& a) { a.atanh(); }, {0}, {0}},
      {"abs", [](TArray& a) { a.abs(); }, {-2, 3}, {2, 3}},
      {"ceiling", [](TArray& a) { a.ceiling(1.0f); }, {-3, 0.5f, 2}, {-3, 0.5f, 1}},
      {"floor by value", [](TArray& a) { a.floor(1.0f); }, {-3, 0.5f, 2}, {1, 1, 2}},
      {"truncate", [](TArray& a) { a.floor(); }, {-1.5f, 2.7f, nan, 3e10f}, {-1, 2, -2147483648.0f, -2147483648.0f}},
      {"clip", [](TArray& a) { a.clip(-1.0f, 1.0f); }, {-3, 0.5f, 2}, {-1, 0.5f, 1}},
      {"clip crossed", [](TArray& a) { a.clip(2.0f, 1.0f); }, {-3, 0.5f, 2}, {2, 2, 2}},
      {"conjugate does nothing", [](TArray& a) { a.ComplexConjugate(); }, {-2}, {-2}},
      {"modulus keeps the sign", [](TArray& a) { a.Modulus(false); }, {-2}, {-2}},
      {"intensity", [](TArray& a) { a.Intensity(false); }, {-2}, {4}},
      {"phase", [](TArray& a) { a.Phase(true); }, {-2, 5}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArray a(int(c.input.size()), 1, RealArraySpace);
    for (size_t i = 0; i < c.input.size(); ++i) a.data[i] = c.input[i];
    const int64_t before = allocatedArrayBytes();
    c.apply(a);
    EXPECT_FALSE(a.isComplex);
    EXPECT_EQ(allocatedArrayBytes(), before);
    expectFloatsNearOrNonFinite(a, c.expected);
  }
}

TEST(TArrayFunctions, PhasesWithAndWithoutTheFullTurn) {
  struct Case {
    std::initializer_list<Cmplx> input;
    bool fullTurn;
    Floats expected;
  };
  const Case cases[] = {
      {{{0, -1}, {-1, 0}, {0, 0}, {0, 2}}, false, {-kPi / 2, kPi, 0, kPi / 2}},
      // Negative phases gain a full turn, whatever the largest phase.
      {{{1, 1}, {1, -1}}, true, {kPi / 4, 7 * kPi / 4}},
      {{{-1, 0.01f}, {1, -1}}, true, {kPi - 0.01f, 7 * kPi / 4}},
      {{{0, -1}}, true, {3 * kPi / 2}},
      {{{0, 1}, {0, 0}, {-1, -1}}, true, {kPi / 2, 0, 5 * kPi / 4}},
  };
  for (const Case& c : cases) {
    TArray a(int(c.input.size()), 1, ComplexArraySpace);
    int i = 0;
    for (const Cmplx& z : c.input) a.ComplexData()[i++] = z;
    const int64_t before = allocatedArrayBytes();
    a.Phase(c.fullTurn);
    EXPECT_FALSE(a.isComplex);
    EXPECT_EQ(before - allocatedArrayBytes(), a.count * 4);
    expectFloatsNearOrNonFinite(a, c.expected, 1e-4f);
  }
  TArray plain = complexArray(2, 1, {{0, 0}, {-1, 0}});
  plain.atan2();
  EXPECT_EQ(floatsOf(plain), (Floats{0, kPi}));
}

TEST(TArrayFunctions, ConversionsToRealAndTheStorageFlag) {
  TArray z = complexArray(2, 2, {{3, 4}, {1, 0}, {0, 2}, {6, 8}});
  z.storageMode = ReciprocalSpaceStorage;
  const int64_t before = allocatedArrayBytes();
  z.Modulus(true);
  EXPECT_FALSE(z.isComplex);
  EXPECT_EQ(z.storageMode, RealSpaceStorage);
  EXPECT_EQ(before - allocatedArrayBytes(), 16);
  // The conversion to centred order clears row 0 and column 0: only (1, 1) is kept, from stored (0, 0).
  EXPECT_EQ(floatsOf(z), (Floats{0, 0, 0, 5}));

  TArray r = realArray(2, 2, {1, -2, 3, 4});
  r.storageMode = ReciprocalSpaceStorage;
  r.Modulus(true);
  EXPECT_EQ(r.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(floatsOf(r), (Floats{1, -2, 3, 4}));
  r.Intensity(true);
  EXPECT_EQ(r.storageMode, RealSpaceStorage);
  EXPECT_EQ(floatsOf(r), (Floats{0, 0, 0, 1}));

  TArray parts = complexArray(2, 1, {{1, 2}, {3, 4}});
  TArray copy(parts);
  parts.RealPart(false);
  copy.ImaginaryPart(false);
  EXPECT_EQ(floatsOf(parts), (Floats{1, 3}));
  EXPECT_EQ(floatsOf(copy), (Floats{2, 4}));
  TArray intensity = complexArray(1, 1, {{3, 4}});
  intensity.Intensity(false);
  EXPECT_EQ(floatsOf(intensity), (Floats{25}));

  TArray conj = complexArray(1, 1, {{1, 0}});
  conj.ComplexConjugate();
  EXPECT_EQ(conj.data[1], 0.0f);
  EXPECT_TRUE(std::signbit(conj.data[1]));
}

TEST(TArrayFunctions, FreeFunctionsLeaveTheirArgument) {
  TArray z = complexArray(2, 1, {{3, 4}, {0, -1}});
  z.storageMode = ReciprocalSpaceStorage;
  z.cachedMean = 1.0;
  const Floats original = floatsOf(z);

  struct Case {
    const char* name;
    TArray result;
    bool complex;
    Floats expected;
  };
  const Case cases[] = {
      {"Modulus", Modulus(z), false, {5, 1}},
      {"Intensity", Intensity(z), false, {25, 1}},
      {"Phase", Phase(z), false, {std::atan2(4.0f, 3.0f), -kPi / 2}},
      {"Real", Real(z), false, {3, 0}},
      {"Imag", Imag(z), false, {4, -1}},
      {"sqrt", sqrt(z), true, {2, 1, std::sqrt(0.5f), -std::sqrt(0.5f)}},
      {"sq", sq(z), true, {-7, 24, -1, 0}},
      {"pow", pow(z, 2.0f), true, {-7, 24, -1, 0}},
      {"exp", exp(complexArray(1, 1, {{0, kPi}})), true, {-1, 0}},
      {"log", log(complexArray(1, 1, {{-1, 0}})), true, {0, kPi}},
      {"log10", log10(complexArray(1, 1, {{0, 10}})), true, {1, kPi / 2}},
      {"sin of the first count floats", sin(z), false, {std::sin(3.0f), std::sin(4.0f)}},
      {"MakeCosISin", MakeCosISin(complexArray(1, 1, {{0, 1}})), true, {std::exp(-1.0f), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.isComplex, c.complex);
    EXPECT_EQ(c.result.storageMode, RealSpaceStorage);
    EXPECT_EQ(c.result.cachedMean, kStatisticNotComputed);
    expectFloatsNearOrNonFinite(c.result, c.expected, 1e-5f);
  }
  EXPECT_EQ(floatsOf(z), original);
  EXPECT_TRUE(z.isComplex);

  TArray r = realArray(2, 1, {-2, 4});
  r.storageMode = ReciprocalSpaceStorage;
  r.cachedMax = 4.0f;
  const TArray realCopy = Real(r);
  EXPECT_EQ(realCopy.storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(realCopy.cachedMax, 4.0f);
  EXPECT_EQ(floatsOf(Modulus(r)), (Floats{-2, 4}));
  EXPECT_EQ(floatsOf(Imag(r)), (Floats{0, 0}));
  EXPECT_EQ(floatsOf(Phase(r)), (Floats{0, 0}));
  expectFloatsNearOrNonFinite(sqrt(r), {std::numeric_limits<float>::quiet_NaN(), 2});
  expectFloatsNearOrNonFinite(log(r), {std::numeric_limits<float>::quiet_NaN(), std::log(4.0f)});
  EXPECT_EQ(floatsOf(pow(r, 2.0f)), (Floats{4, 16}));
  EXPECT_EQ(floatsOf(sq(r)), (Floats{4, 16}));
  expectFloatsNearOrNonFinite(exp(r), {std::exp(-2.0f), std::exp(4.0f)}, 1e-3f);
  expectFloatsNearOrNonFinite(atan(r), {std::atan(-2.0f), std::atan(4.0f)});

  TArray half = realArray(1, 1, {kPi / 2});
  half.storageMode = ReciprocalSpaceStorage;
  const TArray e = MakeCosISin(half);
  EXPECT_TRUE(e.isComplex);
  EXPECT_EQ(e.storageMode, ReciprocalSpaceStorage);
  expectFloatsNearOrNonFinite(e, {0, 1});
}
