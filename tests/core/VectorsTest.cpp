#include <gtest/gtest.h>

#include <cmath>

#include "core/numeric/Vectors.h"
#include "tests/support/CapturingMessageSink.h"

namespace {
void expectVector(const TVector& v, double x, double y, double z, double t) {
  EXPECT_DOUBLE_EQ(v.x, x);
  EXPECT_DOUBLE_EQ(v.y, y);
  EXPECT_DOUBLE_EQ(v.z, z);
  EXPECT_DOUBLE_EQ(v.t, t);
}
} // namespace

TEST(Vectors, SetIntegerDirection) {
  struct { TVector in, out; } cases[] = {
      {{0.5, 1.0, 1.5, 0}, {1, 2, 3, 0}},
      {{2, 4, 0, 0}, {1, 2, 0, 0}},
      {{1.004, 2, 0, 0}, {1, 2, 0, 0}},
      {{0.3, 0.5, 0, 0}, {0.3, 0.5, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{-2, 4, -6, 0}, {-1, 2, -3, 0}},
  };
  for (auto& c : cases) {
    TVector v = c.in;
    v.SetIntegerDirection();
    expectVector(v, c.out.x, c.out.y, c.out.z, c.out.t);
  }
}

TEST(Vectors, HexagonalIndexConversion) {
  TVector three{1, 0, 0, 0}, four;
  Convert3IndexNotationTo4(three, four);
  expectVector(four, 2, -1, 0, -1);
  TVector back;
  Convert4IndexNotationTo3(four, back);
  expectVector(back, 1, 0, 0, 0);
  TVector c{0, 0, 1, 0};
  Convert3IndexNotationTo4(c, c);  // in and out may be the same vector
  expectVector(c, 0, 0, 1, 0);
}

TEST(Vectors, ProductsAndArithmetic) {
  expectVector(TVector{1, 0, 0, 5} * TVector{0, 1, 0, 7}, 0, 0, 1, 0);
  EXPECT_DOUBLE_EQ((TVector{1, 2, 3, 4} ^ TVector{1, 1, 1, 100}), 6);
  expectVector(TVector{1, 2, 3, 4} + 1.0, 2, 3, 4, 5);
  expectVector(TVector{1, 2, 3, 4} * 2.0f, 2, 4, 6, 8);
  expectVector(10.0 - TVector{1, 2, 3, 4}, 9, 8, 7, 6);
  expectVector(-TVector{1, 2, 3, 4}, -1, -2, -3, -4);
  EXPECT_DOUBLE_EQ(TVector({3, 4, 0, 9}).length(), 5);

  TVector a{1, 0, 0, 0}, b{-2, 0, 0, 0}, p{1, 2, 3, 4}, q{1, 2, 3, 9}, perp{0, 1, 0, 0};
  EXPECT_TRUE(isParallel(a, b));
  EXPECT_TRUE(isEqual4(p, q));
  EXPECT_TRUE(isPerpendicular(a, perp));
  EXPECT_TRUE((TVector{1, 1, 1, 0} == TVector{1 + 1e-6, 1, 1, 0}));
  EXPECT_TRUE((TVector{1, 1, 1, 0} != TVector{1 + 1e-4, 1, 1, 0}));
  EXPECT_NEAR(angle(a, perp), M_PI / 2, 1e-12);

  const CVector u{1, 0, 0}, v{0, 1, 0};
  const CVector w = u * v;
  EXPECT_TRUE((w == CVector{0, 0, 1}));
  EXPECT_DOUBLE_EQ(u ^ v, 0);
  FPoint3D point{1, 1, 1};
  point += TVector{1, 2, 3, 4};
  EXPECT_TRUE((point == FPoint3D{2, 3, 4}));
}

TEST(Vectors, SimpleDirectionCodes) {
  EXPECT_EQ(TVector({1, -1, 1, 7}).GetSimpleD(), 13);
  EXPECT_EQ(TVector({0, 0, 2, 0}).GetSimpleD(), 18);
  EXPECT_EQ(TVector({0, 0, 1, 0}).GetSimpleD(), 0);
  EXPECT_EQ(TVector({0, -1, 1, 0}).GetSimpleD(), 17);
}

TEST(Matrix, ArithmeticAndInverse) {
  TMatrix identity;
  identity += 1.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(identity(i, j), i == j ? 2.0 : 1.0);

  // A rotation about z with a translation column.
  const double c = std::cos(0.3), s = std::sin(0.3);
  TMatrix rotation;
  rotation(0, 0) = c; rotation(0, 1) = -s; rotation(1, 0) = s; rotation(1, 1) = c;
  rotation(0, 3) = 5; rotation(1, 3) = 6;
  TMatrix inverse;
  InvertMatrix(rotation, inverse);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(inverse(i, j), rotation(j, i), 1e-12);
  EXPECT_EQ(inverse(0, 3), 0.0);
  EXPECT_EQ(inverse(1, 3), 0.0);

  TMatrix product = rotation * inverse;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.0 : 0.0, 1e-12);

  TMatrix zero(0.0), singular;
  InvertMatrix(zero, singular);
  EXPECT_TRUE(std::isnan(singular(1, 1)));
  EXPECT_EQ(singular(3, 3), 1.0);
  EXPECT_EQ(singular(3, 0), 0.0);

  InvertMatrix(rotation, rotation);  // in place
  EXPECT_NEAR(rotation(0, 1), s, 1e-12);

  TMatrix m;
  m(0, 3) = 2;
  const TVector moved = m * TVector{1, 1, 1, 1};
  expectVector(moved, 3, 1, 1, 1);
  m.Transpose();
  EXPECT_EQ(m(3, 0), 2.0);
}

TEST(Matrix, PrintWritesFourLines) {
  CapturingMessageSink sink;
  TMatrix().Print();
  EXPECT_EQ(sink.log(), QString("\n  1.00  0.00  0.00  0.00\n  0.00  1.00  0.00  0.00\n"
                                "  0.00  0.00  1.00  0.00\n  0.00  0.00  0.00  1.00\n"));
}

TEST(Complex, ProductAndQuotient) {
  Cmplx z{1, 2};
  z *= DCmplx{3, 4};
  EXPECT_FLOAT_EQ(z.re, -5);
  EXPECT_FLOAT_EQ(z.im, 10);
  z /= DCmplx{3, 4};
  EXPECT_FLOAT_EQ(z.re, 1);
  EXPECT_FLOAT_EQ(z.im, 2);
  z /= DCmplx{0, 0};
  EXPECT_TRUE(std::isnan(z.re));
  EXPECT_TRUE(std::isnan(z.im));
}

TEST(Kernel, SizesAndDeepCopy) {
  TKernel kernel(3, 1);
  EXPECT_EQ(kernel.height, 1);
  EXPECT_EQ(kernel.width, 3);
  EXPECT_EQ(kernel.rows[0][2], 0.0f);
  kernel.rows[0][1] = 4.0f;
  TKernel copy(&kernel);
  kernel.rows[0][1] = 0.0f;
  EXPECT_EQ(copy.rows[0][1], 4.0f);
}
