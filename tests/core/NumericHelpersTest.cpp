#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/numeric/NumericHelpers.h"

TEST(NumericHelpers, RoundingAndWrapping) {
  EXPECT_EQ(inear(2.5), 3);
  EXPECT_EQ(inear(-2.5), -3);
  EXPECT_EQ(inear(-0.4f), 0);
  EXPECT_EQ(near(2.49f), 2);
  // Past int's range the rounding gives its ends, and NaN gives 0.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  EXPECT_EQ(inear(4.792e9f), kMax);
  EXPECT_EQ(inear(2147483520.0f), kMax);
  EXPECT_EQ(inear(2147483392.0f), 2147483392);
  EXPECT_EQ(inear(-3.0e38f), kMin);
  EXPECT_EQ(inear(-2147483520.0f), -2147483520);
  EXPECT_EQ(inear(std::numeric_limits<float>::infinity()), kMax);
  EXPECT_EQ(inear(std::nanf("")), 0);
  EXPECT_EQ(inear(2147483646.6), kMax);
  EXPECT_EQ(inear(2147483646.4), 2147483646);
  EXPECT_EQ(inear(-2147483648.4), kMin);
  EXPECT_EQ(inear(-1.0e300), kMin);
  EXPECT_EQ(inear(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(one(-0.25), 0.75);
  EXPECT_DOUBLE_EQ(one(3.0), 0.0);
  EXPECT_DOUBLE_EQ(one(1.0 - 1e-10), 0.0);
  EXPECT_DOUBLE_EQ(mod360(540), 180);
  EXPECT_DOUBLE_EQ(mod360(360), 360);
  EXPECT_DOUBLE_EQ(mod360(-400), -40);
  EXPECT_DOUBLE_EQ(mod2Pi(7), 7 - 2 * M_PI);
}

TEST(NumericHelpers, IntegerTests) {
  double almostThree = 3 - 0.005;
  EXPECT_TRUE(IsInteger(&almostThree));
  EXPECT_EQ(almostThree, 3.0);
  double notThree = 3 - 0.02;
  EXPECT_FALSE(IsInteger(&notThree));
  EXPECT_EQ(notThree, 3 - 0.02);
  float negative = -1.996f;
  EXPECT_TRUE(IsInteger(&negative));
  EXPECT_EQ(negative, -2.0f);
  EXPECT_TRUE(IsInteger(4.009));
  EXPECT_FALSE(NumberIsInteger(4.001f));
  EXPECT_DOUBLE_EQ(CheckZeroOne(0.996), 1.0);
  EXPECT_DOUBLE_EQ(CheckZeroOne(1e-6), 0.0);
  EXPECT_DOUBLE_EQ(CheckZeroOne(0.5), 0.5);
}

TEST(NumericHelpers, PowersAndFactorials) {
  struct { int n; long nearest; bool power; } cases[] = {
      {1, 1, true}, {3, 4, false}, {5, 4, false}, {6, 8, false}, {48, 64, false}, {64, 64, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(NearestPowerOf2(c.n), c.nearest) << c.n;
    EXPECT_EQ(IsPower2(c.n), c.power) << c.n;
  }
  EXPECT_EQ(factorial(-3L), 0L);
  EXPECT_EQ(factorial(0L), 1L);
  EXPECT_EQ(factorial(1L), 1L);
  EXPECT_EQ(factorial(13L), 6227020800L);
  EXPECT_EQ(factorial(20L), 2432902008176640000L);
}

TEST(NumericHelpers, AnglesAndTilts) {
  EXPECT_NEAR(radians(180), M_PI, 1e-6);
  EXPECT_NEAR(degrees(M_PI / 2), 90, 1e-5);
  double a = 90;
  EXPECT_NEAR(DegreeToRad(&a), M_PI / 2, 1e-12);
  EXPECT_NEAR(RadToDegree(&a), 90, 1e-12);
  EXPECT_FLOAT_EQ(CalculatePositionAngle(-1, 0, 1), 180);
  EXPECT_FLOAT_EQ(CalculatePositionAngle(0, -1, 1), 90);
  EXPECT_FLOAT_EQ(CalculatePositionAngle(0, 0, 1), 0);
  // The position of a tilt and back again.
  const float lambda = 0.0251f, scale = 1.0f;
  float kx, ky;
  CalculateTiltPosition(10.0f, 30.0f, lambda, scale, &kx, &ky);
  EXPECT_NEAR(CalculateTiltAngle(kx, ky, lambda, scale), 0.010f, 1e-6);
  EXPECT_NEAR(CalculatePositionAngle(kx, ky, scale), 30.0f, 1e-3);
}

TEST(NumericHelpers, ByteOrder) {
  EXPECT_EQ(ByteSwapShort(0x1234), 0x3412);
  EXPECT_EQ(ByteSwapLong(0x12345678u), 0x78563412u);
  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ByteSwap(bytes, 8);
  EXPECT_EQ(bytes[0], 8);
  EXPECT_EQ(bytes[7], 1);
  ByteSwap(bytes, 0);
  EXPECT_EQ(bytes[0], 8);
  const float value = 3.25f;
  unsigned int bits;
  std::memcpy(&bits, &value, 4);
  EXPECT_EQ(ByteSwapFloat(ByteSwapLong(bits)), 3.25f);
}

TEST(NumericHelpers, TextHelpers) {
  char hex[] = "1f";
  EXPECT_EQ(atox(hex), 31u);
  EXPECT_STREQ(hex, "1F");
  char spaced[] = "12 34";
  EXPECT_EQ(atox(spaced), 0x12u);
  char octal[] = "17x";
  EXPECT_EQ(atoo(octal), 15u);

  char tag[] = "Si", single[] = "O", empty[] = "";
  EXPECT_EQ(TagToNum(tag), 'S' * 256 + 'i');
  EXPECT_EQ(TagToNum(single), 'O');
  EXPECT_EQ(TagToNum(empty), 0);
  char buf[4];
  NumToTag(buf, TagToNum(tag));
  EXPECT_STREQ(buf, "Si");

  struct { const char* label; const char* name; const char* rest; } cases[] = {
      {"Si1a", "Si", "1a"}, {"O2-", "O", "2-"}, {"Fe", "Fe", ""}};
  for (const auto& c : cases) {
    char label[32], name[8], rest[8];
    std::strcpy(label, c.label);
    DecodeAtomName(label, name, sizeof name, rest, sizeof rest);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(rest, c.rest);
  }
  char encoded[5];
  EncodeAtomName(encoded, sizeof encoded, "Si", "12a");
  EXPECT_STREQ(encoded, "Si12");
}

TEST(NumericHelpers, SphericalBessel) {
  EXPECT_EQ(sphericaljn(0, 0), 1.0);
  EXPECT_EQ(sphericaljn(2, 0), 0.0);
  EXPECT_EQ(sphericaljn(4, 1.3), 0.0);
  const double x = 1.7;
  EXPECT_NEAR(sphericaljn(0, x), std::sph_bessel(0, x), 1e-12);
  EXPECT_NEAR(sphericaljn(3, x), std::sph_bessel(3, x), 1e-12);
  EXPECT_NEAR(sphericalyn(2, x), std::sph_neumann(2, x), 1e-12);
  EXPECT_NEAR(sphericalyn(3, x), std::sph_neumann(3, x), 1e-12);
}
