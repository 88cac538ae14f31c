// The value operations of 3-D arrays against numpy (make_volume_references.py):
// complex voxel functions, reductions, operators, Inverse and the extremes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "image/TArray3D.h"
#include "tests/image/volumes/VolumeReferences.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A complex array of the reference voxels along x.
TArray3D ComplexInput() {
  const std::vector<float> input = VolumeReferenceFloats("input");
  return TArray3D(int(input.size() / 2), 1, 1, ComplexArraySpace, input.data());
}

void ExpectMatches(const TArray3D& a, const std::string& name, double tolerance) {
  const std::vector<double>& expected = VolumeReference(name);
  ASSERT_EQ(int64_t(expected.size()), a.FloatCount()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    const double got = a.data[i], want = expected[i];
    // A complex value is as precise as its modulus allows.
    double scale = std::fabs(want);
    if (a.isComplex) {
      const size_t re = i & ~size_t(1);
      scale = std::hypot(expected[re], expected[re + 1]);
    }
    if (std::isinf(want)) {
      EXPECT_EQ(got, want) << name << " float " << i;
    } else {
      EXPECT_NEAR(got, want, tolerance * std::max(1.0, scale)) << name << " float " << i;
    }
  }
}

TEST(Array3DValues, ComplexVoxelFunctionsFollowNumpy) {
  ASSERT_FALSE(VolumeReference("input").empty()) << "volume_references.txt is missing";
  // The phase of (0, 1), (0, 0), (0, -1) is pi/2, 0 and -pi/2, as numpy's
  // angle gives; log10 of (-100, 0) is (2, pi); sqrt of (-4, 0) is (0, 2);
  // abs of (-3, -4) is (3, 4).
  const std::vector<std::pair<std::string, std::function<void(TArray3D&)>>> table = {
      {"phase", [](TArray3D& a) { a.Phase(false); }},
      {"modulus", [](TArray3D& a) { a.Modulus(false); }},
      {"intensity", [](TArray3D& a) { a.Intensity(false); }},
      {"log", [](TArray3D& a) { a.log(); }},
      {"log10", [](TArray3D& a) { a.log10(); }},
      {"log2", [](TArray3D& a) { a.log2(); }},
      {"sqrt", [](TArray3D& a) { a.sqrt(); }},
      {"sq", [](TArray3D& a) { a.sq(); }},
      {"abs", [](TArray3D& a) { a.abs(); }},
      {"exp", [](TArray3D& a) { a.exp(); }},
      {"pow", [](TArray3D& a) { a.pow(1.5f); }},
      {"pow2", [](TArray3D& a) { a.pow2(); }},
      {"pow10", [](TArray3D& a) { a.pow10(); }},
      {"ceiling1", [](TArray3D& a) { a.ceiling(1.0f); }},
      {"floor10", [](TArray3D& a) { a.floor(10.0f); }},
      {"inverse", [](TArray3D& a) { a.inverse(); }},
  };
  for (const auto& [name, apply] : table) {
    SCOPED_TRACE(name);
    TArray3D a = ComplexInput();
    const int64_t before = TArray::sizeOfAllocatedArrays;
    apply(a);
    // The conversions to real free half the buffer.
    if (!a.isComplex) EXPECT_EQ(TArray::sizeOfAllocatedArrays, before - 4 * a.count);
    ExpectMatches(a, name, 2e-6);
  }
}

TEST(Array3DValues, RealArraysKeepTheirRules) {
  const float values[4] = {-3.0f, 2.0f, 0.0f, 5.0f};
  TArray3D modulus(4, 1, 1, RealArraySpace, values), real(modulus), phase(modulus), imaginary(modulus),
      intensity(modulus), atan(modulus);
  modulus.Modulus(false);
  real.RealPart(false);
  phase.Phase(false);
  imaginary.ImaginaryPart(false);
  intensity.Intensity(false);
  atan.atan2();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(modulus.data[i], values[i]);
    EXPECT_EQ(real.data[i], values[i]);
    EXPECT_EQ(atan.data[i], values[i]);
    EXPECT_EQ(phase.data[i], 0.0f);
    EXPECT_EQ(imaginary.data[i], 0.0f);  // a real value has no imaginary part
    EXPECT_EQ(intensity.data[i], values[i] * values[i]);
  }
  // Trigonometric functions leave a complex array alone.
  TArray3D c = ComplexInput();
  c.sin();
  const std::vector<float> input = VolumeReferenceFloats("input");
  for (size_t i = 0; i < input.size(); ++i) EXPECT_EQ(c.data[i], input[i]);
}

TEST(Array3DValues, ReductionsFollowNumpy) {
  const std::vector<float> input = VolumeReferenceFloats("reduce_input");
  ASSERT_EQ(input.size(), 60u);
  const TArray3D a(5, 4, 3, RealArraySpace, input.data());
  int x = -1, y = -1, z = -1;
  const std::vector<double>& min = VolumeReference("reduce_min");
  // -3 lies at (4, 0, 0) and (1, 2, 0): the first in z, y, x order wins.
  EXPECT_EQ(a.Min(&x, &y, &z), float(min[0]));
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(x, int(min[1]));
  const std::vector<double>& max = VolumeReference("reduce_max");
  EXPECT_EQ(a.Max(&x, &y, &z), float(max[0]));
  EXPECT_EQ(x, int(max[1]));
  EXPECT_EQ(y, int(max[2]));
  EXPECT_EQ(z, int(max[3]));
  EXPECT_NEAR(a.Mean(), VolumeReference("reduce_mean")[0], 1e-6);
  EXPECT_NEAR(a.Stdv(), VolumeReference("reduce_stdv")[0], 1e-6);  // population deviation
  EXPECT_NEAR(a.VectorLength(), VolumeReference("reduce_length")[0], 1e-4);
  VolumeExtrema e;
  a.Extrema(e);
  EXPECT_EQ(e.minValue, -3.0);
  EXPECT_EQ(e.maxValue, 11.0);

  const float four[4] = {1, 2, 3, 4};
  EXPECT_NEAR(TArray3D(4, 1, 1, RealArraySpace, four).Stdv(), std::sqrt(1.25), 1e-7);
  EXPECT_TRUE(std::isnan(TArray3D(0, 1, 1, RealArraySpace).Mean()));

  // A complex array: the largest modulus, not the largest real part.
  const float pairs[4] = {4.0f, 0.0f, 0.5f, -6.0f};
  const TArray3D c(2, 1, 1, ComplexArraySpace, pairs);
  EXPECT_FLOAT_EQ(c.Max(&x, &y, &z), std::hypot(0.5f, 6.0f));
  EXPECT_EQ(x, 1);
  const float single[2] = {3.0f, 4.0f};
  EXPECT_DOUBLE_EQ(TArray3D(1, 1, 1, ComplexArraySpace, single).VectorLength(), 5.0);

  ComplexVolumeExtrema ce;
  ComplexInput().ComplexExtrema(ce);
  const std::vector<double>& want = VolumeReference("complexextrema");
  EXPECT_NEAR(ce.minModulus, want[0], 1e-6);
  EXPECT_NEAR(ce.maxModulus, want[1], 1e-4);
  EXPECT_EQ(ce.minReal, want[2]);
  EXPECT_EQ(ce.maxReal, want[3]);
  EXPECT_EQ(ce.minImaginary, want[4]);
  EXPECT_EQ(ce.maxImaginary, want[5]);
  EXPECT_NEAR(ce.minPhase, want[6], 1e-6);
  EXPECT_NEAR(ce.maxPhase, want[7], 1e-6);
}

TEST(Array3DValues, OperatorsBetweenArraysFollowNumpyAndRefuseOtherCounts) {
  const std::vector<float> real = VolumeReferenceFloats("reduce_input");
  const std::vector<float> complex = VolumeReferenceFloats("op_b");
  const TArray3D a(5, 4, 3, RealArraySpace, real.data());
  const TArray3D b(5, 4, 3, ComplexArraySpace, complex.data());
  // The operand shape may differ: only the voxel counts are compared.
  const TArray3D bFlat(20, 3, 1, ComplexArraySpace, complex.data());
  const std::vector<std::pair<std::string, std::function<TArray3D()>>> table = {
      {"op_real_plus_complex", [&] { TArray3D t(a); t += bFlat; return t; }},
      {"op_real_times_complex", [&] { TArray3D t(a); t *= b; return t; }},
      {"op_real_over_complex", [&] { TArray3D t(a); t /= b; return t; }},
      {"op_complex_minus_real", [&] { TArray3D t(b); t -= a; return t; }},
  };
  for (const auto& [name, make] : table) {
    SCOPED_TRACE(name);
    ExpectMatches(make(), name, 1e-5);
  }
  // b / (reversed b + 0.5), complex by complex.
  std::vector<float> reversed(complex.size());
  for (size_t v = 0; v < 60; ++v) {
    reversed[2 * v] = complex[2 * (59 - v)] + 0.5f;
    reversed[2 * v + 1] = complex[2 * (59 - v) + 1];
  }
  TArray3D q(b);
  q /= TArray3D(5, 4, 3, ComplexArraySpace, reversed.data());
  ExpectMatches(q, "op_complex_over_complex", 1e-5);

  CapturingMessageSink sink;
  TArray3D small(4, 4, 2, RealArraySpace);
  const TArray3D other(4, 4, 4, RealArraySpace);
  small += other;
  small -= other;
  small *= other;
  small /= other;
  small = other;
  ASSERT_EQ(sink.messages().size(), 5);
  EXPECT_EQ(sink.messages()[0], "Trying to add two different size 3D Arrays");
  EXPECT_EQ(sink.messages()[1], "Trying to subtract two different size 3D Arrays");
  EXPECT_EQ(sink.messages()[2], "Trying to multiply two different size 3D Arrays");
  EXPECT_EQ(sink.messages()[3], "Trying to divide two different size 3D Arrays");
  EXPECT_EQ(sink.messages()[4], "trying to equate two different size 3D Arrays");
  EXPECT_EQ(small.nz, 2);
  // A 4 x 4 x 4 array into a 2 x 8 x 4 one: the voxels, the sizes kept.
  TArray3D wide(2, 8, 4, ComplexArraySpace);
  TArray3D source(4, 4, 4, RealArraySpace);
  source.data[63] = 7.0f;
  source.storageMode = ReciprocalSpaceStorage;
  wide = source;
  EXPECT_FALSE(wide.isComplex);
  EXPECT_EQ(wide.nx, 2);
  EXPECT_EQ(wide.data[63], 7.0f);
  EXPECT_EQ(wide.storageMode, ReciprocalSpaceStorage);
}

TEST(Array3DValues, NumberOperatorsAndInverse) {
  const float pairs[4] = {1.0f, 2.0f, -3.0f, 0.5f};
  TArray3D c(2, 1, 1, ComplexArraySpace, pairs);
  c += 2.0f;  // real parts only
  EXPECT_EQ(c.data[0], 3.0f);
  EXPECT_EQ(c.data[1], 2.0f);
  c /= 0.0f;  // refused: unchanged
  EXPECT_EQ(c.data[0], 3.0f);
  c *= 0.0f;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.data[i], 0.0f);

  const float values[3] = {2.0f, 0.0f, -4.0f};
  const TArray3D r(3, 1, 1, RealArraySpace, values);
  const TArray3D inv = Inverse(r);
  EXPECT_EQ(inv.data[0], 0.5f);
  EXPECT_EQ(inv.data[1], 0.0f);
  EXPECT_EQ(inv.data[2], -0.25f);
  EXPECT_EQ(r.data[0], 2.0f);  // the argument is left as it was

  // A complex number turns a real array complex.
  TArray3D m(3, 1, 1, RealArraySpace, values);
  m *= Cmplx{0.0f, 1.0f};
  ASSERT_TRUE(m.isComplex);
  EXPECT_EQ(m.data[0], 0.0f);
  EXPECT_EQ(m.data[1], 2.0f);
  EXPECT_EQ(m.data[5], -4.0f);

  // A 2-D array into every section.
  TArray3D planes(2, 2, 3, RealArraySpace);
  TArray t(2, 2, ComplexArraySpace);
  t.data[6] = 9.0f;
  planes = t;
  ASSERT_TRUE(planes.isComplex);
  EXPECT_EQ(planes.data[8 * 2 + 6], 9.0f);
  CapturingMessageSink sink;
  TArray other(3, 2, RealArraySpace);
  planes = other;
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Trying to assign different size 3D images");
}

} // namespace
