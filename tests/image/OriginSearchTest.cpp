#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "image/OriginSearch.h"
#include "tests/image/ProcessingTestSupport.h"

namespace {

const float kTwoPiF = 6.28318530717958647692f;

// A band-limited real pattern whose content is centrosymmetric about (cx, cy).
std::unique_ptr<TImage> centrosymmetric(int n, int cx, int cy) {
  return ImageOf(n, n, [=](int x, int y) {
    const float u = float(x - cx) / float(n), v = float(y - cy) / float(n);
    return 1.0f + std::cos(kTwoPiF * (1 * u + 2 * v)) + 0.7f * std::cos(kTwoPiF * (3 * u - 1 * v)) +
           0.5f * std::cos(kTwoPiF * (2 * u + 5 * v)) + 0.3f * std::cos(kTwoPiF * (4 * u + 3 * v));
  });
}

// A band-limited pattern with the 4-fold rotations and mirrors about (cx, cy).
std::unique_ptr<TImage> squareSymmetric(int n, int cx, int cy) {
  return ImageOf(n, n, [=](int x, int y) {
    const float u = kTwoPiF * float(x - cx) / float(n), v = kTwoPiF * float(y - cy) / float(n);
    float value = 0.0f;
    const int terms[][2] = {{1, 2}, {3, 1}, {2, 2}};
    const float weights[] = {1.0f, 0.6f, 0.4f};
    for (int t = 0; t < 3; ++t) {
      const float h = float(terms[t][0]), k = float(terms[t][1]);
      value += weights[t] * (std::cos(h * u) * std::cos(k * v) + std::cos(k * u) * std::cos(h * v));
    }
    return value;
  });
}

// Largest difference between pixel (x, y) and pixel T(x, y) (periodic).
template <class Transform>
float symmetryError(const TImage& image, Transform t) {
  const int n = image.mWidth;
  float worst = 0.0f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      auto [tx, ty] = t(x, y);
      worst = std::max(worst, std::fabs(At(image, x, y) - At(image, ((tx % n) + n) % n, ((ty % n) + n) % n)));
    }
  return worst;
}

float inversionError(const TImage& image) {
  return symmetryError(image, [](int x, int y) { return std::pair{-x, -y}; });
}

}  // namespace

TEST(OriginSearch, P2FindsAnInversionCentreOfACentrosymmetricImage) {
  const int n = 32, cx = 5, cy = 9;
  auto image = centrosymmetric(n, cx, cy);
  EXPECT_GT(inversionError(*image), 0.5f);
  int64_t x = -1, y = -1;
  RefineMotifOrigin(image.get(), kPlaneGroupP2, &x, &y);
  const std::set<std::pair<int64_t, int64_t>> centres = {
      {cx, cy}, {cx + n / 2, cy}, {cx, cy + n / 2}, {cx + n / 2, cy + n / 2}};
  EXPECT_TRUE(centres.count({x, y})) << x << "," << y;
  EXPECT_FALSE(image->mIsComplex);
  EXPECT_TRUE(image->mRealSpace);
  EXPECT_EQ(image->mGamma, 90.0f);
  EXPECT_LT(inversionError(*image), 1e-4f);
}

TEST(OriginSearch, P1LeavesThePixelsAsTheyWere) {
  auto image = ImageOf(24, 20, Pattern);
  image->mContrast = 3.0f;
  image->mLimitsFixed = true;
  int64_t x = -1, y = -1;
  RefineMotifOrigin(image.get(), kPlaneGroupP1, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_LT(MaxDifference(*image, *ImageOf(24, 20, Pattern)), 1e-5f);
  EXPECT_EQ(image->mContrast, 1.0f);  // the transforms reset the display settings
  EXPECT_FALSE(image->mLimitsFixed);
}

TEST(OriginSearch, SquareGroupsPlaceTheOriginOnTheirSymmetryCentre) {
  const int n = 32, cx = 11, cy = 6;
  for (PlaneGroup group : {kPlaneGroupPmm, kPlaneGroupCmm, kPlaneGroupP4, kPlaneGroupP4m}) {
    SCOPED_TRACE(gPlaneGroup[group - 1]);
    auto image = squareSymmetric(n, cx, cy);
    int64_t x = -1, y = -1;
    RefineMotifOrigin(image.get(), group, &x, &y);
    EXPECT_LT(inversionError(*image), 1e-4f) << x << "," << y;
    EXPECT_LT(symmetryError(*image, [](int px, int py) { return std::pair{-px, py}; }), 1e-4f);
    if (group == kPlaneGroupP4 || group == kPlaneGroupP4m) {
      EXPECT_LT(symmetryError(*image, [](int px, int py) { return std::pair{-py, px}; }), 1e-4f);
    }
  }
}

TEST(OriginSearch, LatticeGateAndDegenerateImagesGiveTheOrigin) {
  struct Case {
    const char* name;
    int w, h;
    float gamma;
    PlaneGroup group;
  } cases[] = {
      {"pm at 92 degrees", 32, 32, 92.0f, kPlaneGroupPm},   {"p4 on 100 x 104", 100, 104, 90.0f, kPlaneGroupP4},
      {"p6 at 90 degrees", 32, 32, 90.0f, kPlaneGroupP6},    {"group 0", 32, 32, 90.0f, kNoPlaneGroup},
      {"group 18", 32, 32, 90.0f, PlaneGroup(18)},           {"one row", 32, 1, 90.0f, kPlaneGroupP2},
      {"one column", 1, 32, 90.0f, kPlaneGroupP2},
  };
  for (const Case& c : cases) {
    auto image = ImageOf(c.w, c.h, [](int x, int y) { return Pattern(x + 3, y + 7); });
    image->mGamma = c.gamma;
    image->FFT();
    int64_t x = -1, y = -1;
    FindOrigin(image.get(), &x, &y, c.group);
    EXPECT_EQ(x, 0) << c.name;
    EXPECT_EQ(y, 0) << c.name;
  }
  // Every candidate equal (a constant image has no reflections): (0, 0).
  auto flat = ImageOf(16, 16, [](int, int) { return 2.0f; });
  flat->FFT();
  int64_t x = -1, y = -1;
  FindOrigin(flat.get(), &x, &y, kPlaneGroupP2);
  EXPECT_EQ(std::pair(x, y), std::pair(int64_t(0), int64_t(0)));
}

TEST(OriginSearch, PhaseShiftMovesAPointToTheOrigin) {
  const int n = 16;
  auto image = centrosymmetric(n, 0, 0);  // band-limited: nothing on the edges h, k = ±n/2
  auto expected = ImageOf(n, n, [&](int x, int y) { return At(*image, (x + 3) % n, (y + 5) % n); });
  image->FFT();
  ShiftPhaseOrigin(image.get(), 3, 5);
  image->IFFT(false);
  EXPECT_LT(MaxDifference(*image, *expected), 1e-5f);
}

TEST(OriginSearch, ComplexImageStaysComplex) {
  auto image = centrosymmetric(32, 7, 4);
  TImage complexImage(32, 32, nullptr, 90.0f, ComplexFloatData);
  Cmplx* z = complexImage.mArray->ComplexData();
  for (int i = 0; i < 32 * 32; ++i) z[i] = Cmplx{image->mArray->data[i], 0.25f * image->mArray->data[i]};
  int64_t x = -1, y = -1;
  RefineMotifOrigin(&complexImage, kPlaneGroupP2, &x, &y);
  EXPECT_TRUE(complexImage.mIsComplex);
  EXPECT_TRUE(complexImage.mArray->isComplex);
  // The same whole-pixel move of both parts.
  for (int py = 0; py < 32; ++py)
    for (int px = 0; px < 32; ++px) {
      const float v = image->mArray->data[((py + y) % 32) * 32 + (px + x) % 32];
      ASSERT_NEAR(z[py * 32 + px].re, v, 1e-4f);
      ASSERT_NEAR(z[py * 32 + px].im, 0.25f * v, 1e-4f);
    }
}

TEST(OriginSearch, PhaseImageOfAComplexImage) {
  TImage complexImage(2, 1, nullptr, 45.0f, ComplexFloatData);
  float* z = complexImage.mArray->data;
  z[0] = 0.0f, z[1] = 1.0f, z[2] = -1.0f, z[3] = 0.0f;
  std::unique_ptr<TImage> phase(CalculatePhaseImage(&complexImage));
  ASSERT_TRUE(phase);
  EXPECT_FALSE(phase->mIsComplex);
  EXPECT_EQ(phase->mGamma, 90.0f);
  EXPECT_EQ(phase->GetName(), "Phase");
  EXPECT_FLOAT_EQ(At(*phase, 0, 0), kTwoPiF / 4);
  EXPECT_FLOAT_EQ(At(*phase, 1, 0), kTwoPiF / 2);
}

namespace {

// A band-limited pattern on a hexagonal cell (axes at 120 degrees) with the
// six-fold rotations about (cx, cy): every reflection comes with its orbit
// (h, k), (k, −h−k), (−h−k, h); with mirrors the orbit also holds (k, h).
std::unique_ptr<TImage> hexagonal(int n, int cx, int cy, bool mirrors) {
  auto image = ImageOf(n, n, [=](int x, int y) {
    const float u = float(x - cx) / float(n), v = float(y - cy) / float(n);
    const int starts[][2] = {{1, 2}, {3, 1}};
    const float weights[] = {1.0f, 0.5f};
    float value = 0.0f;
    for (int s = 0; s < 2; ++s)
      for (int flip = 0; flip < (mirrors ? 2 : 1); ++flip) {
        const int h = flip ? starts[s][1] : starts[s][0], k = flip ? starts[s][0] : starts[s][1];
        const int orbit[3][2] = {{h, k}, {k, -h - k}, {-h - k, h}};
        for (const auto& r : orbit) value += weights[s] * std::cos(kTwoPiF * (float(r[0]) * u + float(r[1]) * v));
      }
    return value;
  });
  image->mGamma = 120.0f;
  return image;
}

}  // namespace

TEST(OriginSearch, HexagonalGroupsPlaceTheOriginOnARotationCentre) {
  const int n = 30, cx = 7, cy = 12;
  // Six-fold rotation of the cell: (x, y) -> (x − y, x); three-fold is its square.
  auto sixFold = [](int x, int y) { return std::pair{x - y, x}; };
  auto threeFold = [](int x, int y) { return std::pair{-y, x - y}; };
  for (PlaneGroup group : {kPlaneGroupP3, kPlaneGroupP6, kPlaneGroupP31m, kPlaneGroupP6m}) {
    SCOPED_TRACE(gPlaneGroup[group - 1]);
    const bool mirrors = group == kPlaneGroupP31m || group == kPlaneGroupP6m;
    auto image = hexagonal(n, cx, cy, mirrors);
    EXPECT_GT(symmetryError(*image, threeFold), 0.5f);
    int64_t x = -1, y = -1;
    RefineMotifOrigin(image.get(), group, &x, &y);
    EXPECT_EQ(image->mGamma, 120.0f);
    EXPECT_LT(symmetryError(*image, threeFold), 1e-4f) << x << "," << y;
    if (group == kPlaneGroupP6 || group == kPlaneGroupP6m) {
      EXPECT_LT(symmetryError(*image, sixFold), 1e-4f) << x << "," << y;
    }
  }
  // The same cell taken as rectangular is refused by the lattice gate.
  auto rectangular = hexagonal(n, cx, cy, false);
  rectangular->mGamma = 90.0f;
  int64_t x = -1, y = -1;
  RefineMotifOrigin(rectangular.get(), kPlaneGroupP6, &x, &y);
  EXPECT_EQ(std::pair(x, y), std::pair(int64_t(0), int64_t(0)));
}

TEST(OriginSearch, AlongAFreeDirectionTheEarliestCandidateWins) {
  // Mirror-symmetric about the column cx, with no symmetry along y: pm fixes
  // x on one of the two mirror lines and leaves y free, so every y scores the
  // same and the first, 0, is taken.
  const int n = 32, cx = 9;
  auto image = ImageOf(n, n, [=](int x, int y) {
    const float u = kTwoPiF * float(x - cx) / float(n), v = kTwoPiF * float(y) / float(n);
    return std::cos(u) * std::cos(2.0f * v + 0.4f) + 0.6f * std::cos(3.0f * u) * std::sin(v + 1.1f) +
           0.3f * std::cos(2.0f * u) * std::cos(5.0f * v - 0.7f);
  });
  image->FFT();
  int64_t x = -1, y = -1;
  FindOrigin(image.get(), &x, &y, kPlaneGroupPm);
  EXPECT_TRUE(x == cx || x == cx + n / 2) << x;
  EXPECT_EQ(y, 0);
}
