// Radial profiles of images and images made from radial profiles.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/WavePropagationHelpers.h"
#include "image/RadialProfilePlanes.h"

TEST(RadialProfiles, AzimuthalAverageSkipsZerosAndEmptyBins) {
  constexpr int w = 16, h = 12;
  const struct {
    float value;
    float expected;
  } cases[] = {{0.0f, 0.0f}, {2.5f, 2.5f}, {-1.0f, -1.0f}};
  for (const auto& c : cases) {
    std::vector<float> image(size_t(w) * h, c.value), profile(6, 99.0f);
    CalculateAzimuthalAverage(image.data(), w, h, profile.data());
    for (float p : profile) EXPECT_EQ(p, c.expected) << c.value;
  }
  // A ramp in radius: each bin holds the mean radius of its pixels, and
  // zero pixels are missing data, not zeros.
  std::vector<float> image(size_t(w) * h), profile(6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image[size_t(y) * w + x] =
          x == w / 2 && y == h / 2 + 1 ? 0.0f : 1.0f + float(std::hypot(x - w / 2, h / 2 - y) < 2.5);
  CalculateAzimuthalAverage(image.data(), w, h, profile.data());
  EXPECT_EQ(profile[0], 2.0f);
  EXPECT_EQ(profile[1], 2.0f);
  EXPECT_EQ(profile[4], 1.0f);
}

TEST(RadialProfiles, PlanesFromAProfile) {
  constexpr int w = 8, h = 8;
  const float profile[4] = {10.0f, 20.0f, 30.0f, 40.0f};
  std::vector<float> both(size_t(w) * h, -1.0f), extended(both), half(both);
  SetBothPlanes(both.data(), w, h, profile, false);
  SetBothPlanes(extended.data(), w, h, profile, true);
  SetHalfPlane(half.data(), w, h, profile);
  auto at = [](const std::vector<float>& v, int x, int y) { return v[size_t(y) * w + x]; };
  EXPECT_FLOAT_EQ(at(both, 4, 4), 10.0f);                                 // the centre
  EXPECT_FLOAT_EQ(at(both, 6, 4), 30.0f);                                 // a whole radius
  EXPECT_FLOAT_EQ(at(both, 5, 5), 10.0f + 10.0f * float(std::sqrt(2.0))); // interpolated
  EXPECT_FLOAT_EQ(at(both, 0, 0), 0.0f);                                  // a corner
  EXPECT_FLOAT_EQ(at(extended, 0, 0), 40.0f);
  EXPECT_FLOAT_EQ(at(extended, 5, 5), at(both, 5, 5));
  EXPECT_FLOAT_EQ(at(half, 3, 4), -1.0f); // left of the centre column: untouched
  EXPECT_FLOAT_EQ(at(half, 6, 4), 30.0f);
  EXPECT_FLOAT_EQ(at(half, 7, 0), 0.0f);
}
