#include <gtest/gtest.h>

#include "core/numeric/EncodeNumber.h"

TEST(EncodeNumber, PrecisionFollowsTheMagnitude) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {5.0f, "5"},          {-3.0f, "-3"},           {0.0f, "0"},
      {2.5f, "2.5000"},     {0.5f, "0.500000"},      {0.00005f, "5.0000e-05"},
      {123.456f, "123.46"}, {12345.6f, "12345.6"},   {123456.7f, "123457"},
      {1234567.5f, "1.2346e+06"}, {-0.25f, "-0.250000"}, {3000000000.0f, "3.0000e+09"},
  };
  char buffer[256];
  for (const auto& c : cases) {
    EncodeNumber(buffer, c.value);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
}
