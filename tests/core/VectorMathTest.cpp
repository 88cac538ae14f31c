#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/numeric/VectorMath.h"

TEST(VectorMath, WorkedExamples) {
  const float squares[] = {1, 2, 2};
  EXPECT_FLOAT_EQ(AV_vsumsq(squares, 3), 9);

  float z[] = {3, 4};
  AV_vmulvconjugate(z, 1, z);
  EXPECT_FLOAT_EQ(z[0], 25);
  EXPECT_FLOAT_EQ(z[1], 0);

  float a[] = {1, 2}, b[] = {3, 4};
  CVectorCVectorMultiply(a, b, a, 1);  // out is the first input
  EXPECT_FLOAT_EQ(a[0], -5);
  EXPECT_FLOAT_EQ(a[1], 10);

  float c[] = {1, 2};
  const float five[] = {5};
  CVectorRVectorAdd(c, five, c, 1);
  EXPECT_FLOAT_EQ(c[0], 6);
  EXPECT_FLOAT_EQ(c[1], 2);

  const float eight[] = {8};
  float log2of8;
  AV_vlog2(eight, 1, &log2of8);
  EXPECT_NEAR(log2of8, 3.0f, 1e-6);

  float untouched[] = {7, 7};
  AV_vsqrt(untouched, 0, untouched);
  CVectorCVectorMultiply(untouched, untouched, untouched, 0);
  EXPECT_EQ(untouched[0], 7);
}

TEST(VectorMath, ComplexScalarsAndQuotients) {
  float v[] = {1, 2, -3, 0.5f};
  const Cmplx s{2, -1};
  float product[4];
  CVectorCScalarMultiply(v, s, product, 2);
  EXPECT_FLOAT_EQ(product[0], 4);   // (1+2i)(2-i) = 4+3i
  EXPECT_FLOAT_EQ(product[1], 3);
  float quotient[4];
  CVectorCScalarDivide(product, s, quotient, 2);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(quotient[i], v[i], 1e-6);
  float divided[4];
  CVectorCVectorDivide(product, v, divided, 2);
  EXPECT_NEAR(divided[0], 2, 1e-6);
  EXPECT_NEAR(divided[1], -1, 1e-6);

  // The double twin of complex-times-real works on split vectors.
  const double split[] = {1, 2, 10, 20};  // re: 1, 2; im: 10, 20
  const double factors[] = {3, 4};
  double out[4];
  CVectorRVectorMultiply(split, factors, out, 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 8);
  EXPECT_EQ(out[2], 30);
  EXPECT_EQ(out[3], 80);
}

TEST(VectorMath, ElementwiseAgreesWithPlainFormulas) {
  std::vector<float> p(37), q(37), r(37);
  for (int i = 0; i < 37; ++i) {
    p[i] = 0.1f + 0.05f * float(i);
    q[i] = 1.5f - 0.02f * float(i);
  }
  VectorVectorSubtract(p.data(), q.data(), r.data(), 37);
  EXPECT_FLOAT_EQ(r[5], p[5] - q[5]);
  VectorVectorDivide(p.data(), q.data(), r.data(), 37);
  EXPECT_FLOAT_EQ(r[5], p[5] / q[5]);
  AV_vatanh(p.data(), 15, r.data());
  EXPECT_NEAR(r[10], std::atanh(p[10]), 1e-6);
  AV_pow(p.data(), 2.5f, 37, r.data());
  EXPECT_NEAR(r[36], std::pow(p[36], 2.5f), 1e-4);
  AV_vclr(r.data(), 2, 3);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[4], 0);
  EXPECT_NE(r[5], 0);
}
