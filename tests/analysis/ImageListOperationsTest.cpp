// The list operations of the focal-series reconstructions: every list map
// over 64 images equals the per-image operation, the feathering towards the
// mean, and the straight-line fit against a hand case and numpy.polyfit.

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "analysis/reconstruction/ImageListOperations.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/StackKernels.h"
#include "image/TImage.h"
#include "tests/support/TestPaths.h"

namespace image_list_operations_test {

constexpr int kListImages = 64, kListW = 40, kListH = 36;

std::unique_ptr<TImage> NoiseImage(unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(2.0f, 1.5f);
  std::vector<float> v(size_t(kListW) * kListH);
  for (float& x : v) x = normal(random);
  v[17] = 400.0f; // a defect
  return std::make_unique<TImage>(kListW, kListH, v.data(), 90.0f, FloatData);
}

struct Series {
  std::vector<std::unique_ptr<TImage>> owned;
  QList<TImage*> list;
  Series() {
    for (int i = 0; i < kListImages; ++i) {
      owned.push_back(NoiseImage(unsigned(i + 1)));
      list.append(owned.back().get());
    }
  }
};

bool SamePixels(const TImage& a, const TImage& b) {
  const TArray &p = *a.GetArray(), &q = *b.GetArray();
  if (p.FloatCount() != q.FloatCount()) return false;
  // The square root of a negative pixel is NaN in both.
  for (int64_t i = 0; i < p.FloatCount(); ++i)
    if (p.data[i] != q.data[i] && !(std::isnan(p.data[i]) && std::isnan(q.data[i]))) return false;
  return true;
}

} // namespace image_list_operations_test

using namespace image_list_operations_test;

TEST(ImageListOperations, ListMapsEqualThePerImageOperation) {
  TRect rect(6, 5, 30, 33);
  const struct {
    const char* name;
    std::function<void(QList<TImage*>&)> list;
    std::function<void(TImage*)> single;
  } cases[] = {
      {"defects", [](QList<TImage*>& l) { RemoveCCDDefectsFromImageList(l, 10.0f); },
       [](TImage* i) { stack_removeCCDDefects(i, 10.0f); }},
      {"background", [](QList<TImage*>& l) { SubtractFromImageList(l, 1.25f); },
       [](TImage* i) { stack_MinusEqualConstant(i, 1.25f); }},
      {"scale", [](QList<TImage*>& l) { DivideImageList(l, 3.0f); },
       [](TImage* i) { stack_DivideEqualConstant(i, 3.0f); }},
      {"scale by 0", [](QList<TImage*>& l) { DivideImageList(l, 0.0f); }, [](TImage*) {}},
      {"floor", [](QList<TImage*>& l) { FloorImageList(l); }, [](TImage* i) { stack_floor(i, 0.0f); }},
      {"feather", [&](QList<TImage*>& l) { FeatherImageList(l, &rect, 4); },
       [&](TImage* i) { imageAmplitudeList_cosineToMean(i, &rect, 4); }},
      {"square", [](QList<TImage*>& l) { SquareOfImageList(l); }, [](TImage* i) { stack_sq(i); }},
      {"square root", [](QList<TImage*>& l) { SquareRootOfImageList(l); }, [](TImage* i) { stack_sqrt(i); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Series mapped, single;
    c.list(mapped.list);
    for (TImage* image : single.list) c.single(image);
    for (int i = 0; i < kListImages; ++i) ASSERT_TRUE(SamePixels(*mapped.list[i], *single.list[i])) << i;
    if (std::string(c.name) == "scale by 0") {
      Series untouched;
      for (int i = 0; i < kListImages; ++i) ASSERT_TRUE(SamePixels(*mapped.list[i], *untouched.list[i]));
    }
  }
}

TEST(ImageListOperations, FeatheringRampsToTheMeanOfTheRectangle) {
  constexpr int n = 64, w = 16;
  std::vector<float> v(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) v[size_t(y) * n + x] = float(x + 2 * y);
  TImage image(n, n, v.data(), 90.0f, FloatData);
  double mean = 0.0;
  for (float x : v) mean += x;
  mean /= double(v.size());
  TRect whole(0, 0, n, n);
  imageAmplitudeList_cosineToMean(&image, &whole, w);
  const float* p = image.GetArray()->data;
  // The outer 16 pixels hold the mean, the first ramp pixel too, the centre is kept.
  EXPECT_NEAR(p[size_t(32) * n + 3], mean, 1e-3);
  EXPECT_NEAR(p[size_t(32) * n + 15], mean, 1e-3);
  EXPECT_NEAR(p[size_t(32) * n + 16], mean, 1e-3);
  EXPECT_NEAR(p[size_t(3) * n + 32], mean, 1e-3);
  EXPECT_FLOAT_EQ(p[size_t(32) * n + 32], v[size_t(32) * n + 32]);

  // A negative width counts as 0: outside the rectangle the mean, inside unchanged.
  TImage second(n, n, v.data(), 90.0f, FloatData);
  TRect inner(10, 12, 50, 40);
  imageAmplitudeList_cosineToMean(&second, &inner, -5);
  const float* q = second.GetArray()->data;
  EXPECT_FLOAT_EQ(q[size_t(20) * n + 10], v[size_t(20) * n + 10]);
  EXPECT_FLOAT_EQ(q[size_t(20) * n + 49], v[size_t(20) * n + 49]);
  EXPECT_FLOAT_EQ(q[size_t(20) * n + 9], q[size_t(20) * n + 50]);
  EXPECT_FLOAT_EQ(q[size_t(11) * n + 20], q[size_t(40) * n + 20]);
}

TEST(ImageListOperations, StraightLineFit) {
  const float x[3] = {0, 1, 2}, y[3] = {1, 3, 5};
  float slope, intercept, chi, slopeError, interceptError;
  FitToStraightLine(x, y, 3, slope, intercept, chi, slopeError, interceptError);
  EXPECT_FLOAT_EQ(slope, 2.0f);
  EXPECT_FLOAT_EQ(intercept, 1.0f);
  EXPECT_FLOAT_EQ(chi, 0.0f);
  EXPECT_FLOAT_EQ(slopeError, std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(interceptError, std::sqrt(5.0f / 6.0f));

  FitToStraightLine(x, y, 1, slope, intercept, chi, slopeError, interceptError);
  EXPECT_TRUE(std::isnan(slope));
  EXPECT_TRUE(std::isnan(intercept));

  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/straight_line.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int n = 0;
  in >> n;
  ASSERT_GT(n, 2);
  std::vector<float> px(static_cast<size_t>(n)), py(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) in >> px[size_t(i)] >> py[size_t(i)];
  double expectedSlope = 0, expectedIntercept = 0;
  in >> expectedSlope >> expectedIntercept;
  FitToStraightLine(px.data(), py.data(), n, slope, intercept, chi, slopeError, interceptError);
  EXPECT_NEAR(slope, expectedSlope, 1e-4);
  EXPECT_NEAR(intercept, expectedIntercept, 1e-4);
}
