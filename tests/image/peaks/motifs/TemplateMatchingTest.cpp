// Template matching: skimage's match_template and a numpy reference of the
// complex form at every computed position, the output range, the values of
// identical and negated templates, the offset invariance of the normalised
// form, a template as large as the image, and Stop.

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TimeBarHook.h"
#include "image/TImage.h"
#include "image/peaks/TemplateMatching.h"
#include "tests/support/TestPaths.h"

namespace {

std::vector<double> readDoubles(const char* name) {
  QFile file(SourceTreePath(QStringLiteral("tests/image/peaks/motifs/") + name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<double> values(size_t(bytes.size()) / sizeof(double));
  std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(double));
  return values;
}

std::unique_ptr<TImage> floatImage(int w, int h, const std::vector<double>& values) {
  std::vector<float> f(values.begin(), values.end());
  return std::make_unique<TImage>(w, h, f.data(), 90.0f, FloatData);
}

std::unique_ptr<TImage> complexImage(int w, int h, const std::vector<double>& interleaved) {
  std::vector<float> f(interleaved.begin(), interleaved.end());
  return std::make_unique<TImage>(w, h, f.data(), 90.0f, ComplexFloatData);
}

std::vector<double> noise(int w, int h, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> v(size_t(w) * h);
  for (double& x : v) x = normal(generator);
  return v;
}

float pixel(const TImage& image, int x, int y) { return image.GetArray()->data[size_t(y) * image.Width() + x]; }

// A time bar that asks to stop at its n-th update.
class StoppingBar : public TimeBarDisplay {
public:
  explicit StoppingBar(int n) : mStopAt(n) {}
  void update(float, const char*) override { mStopped = ++mUpdates >= mStopAt; }
  bool stopped() const override { return mStopped; }

private:
  int mStopAt;
  int mUpdates = 0;
  bool mStopped = false;
};

class TemplateMatchingTest : public ::testing::Test {
protected:
  void SetUp() override {
    mFlags = FFTWPlannerFlags();
    SetFFTWPlannerFlags(FFTW_ESTIMATE);
  }
  void TearDown() override {
    SetFFTWPlannerFlags(mFlags);
    SetTimeBarMaker({});
  }
  unsigned mFlags = 0;
};

} // namespace

TEST_F(TemplateMatchingTest, EqualsSkimageAndTheComplexReferenceAtEveryComputedPosition) {
  const std::vector<double> image = readDoubles("tm_image.f64"), templ = readDoubles("tm_template.f64"),
                            ref = readDoubles("tm_skimage.f64");
  ASSERT_EQ(image.size(), 70u * 83u);
  ASSERT_EQ(templ.size(), 11u * 15u);
  ASSERT_EQ(ref.size(), 60u * 69u);
  auto data = floatImage(83, 70, image);
  auto t = floatImage(15, 11, templ);
  std::unique_ptr<TImage> result(FindTemplateInImage(t.get(), data.get(), true));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetName(), "Cross Correlation Image");
  ASSERT_EQ(result->Width(), 83);
  ASSERT_EQ(result->Height(), 70);
  const int hw = 7, hh = 5;
  double worst = 0.0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 83; ++x) {
      const bool computed = x >= hw && x < 83 - hw && y >= hh && y < 70 - hh;
      if (!computed) {
        ASSERT_EQ(pixel(*result, x, y), 0.0f) << x << ", " << y;
        continue;
      }
      worst = std::max(worst, std::fabs(pixel(*result, x, y) - ref[size_t(y - hh) * 69 + size_t(x - hw)]));
    }
  EXPECT_LT(worst, 1e-5);

  const std::vector<double> ci = readDoubles("tm_cimage.f64"), ct = readDoubles("tm_ctemplate.f64"),
                            cref = readDoubles("tm_complex.f64");
  ASSERT_EQ(ci.size(), 2u * 40u * 37u);
  ASSERT_EQ(cref.size(), 32u * 30u);
  auto cdata = complexImage(37, 40, ci);
  auto ctempl = complexImage(8, 9, ct);
  std::unique_ptr<TImage> cresult(FindComplexTemplateInImage(ctempl.get(), cdata.get(), true));
  ASSERT_NE(cresult, nullptr);
  worst = 0.0;
  // 8 x 9: hw = 4, hh = 4; x = 4 .. 32, y = 4 .. 35.
  for (int y = 4; y < 36; ++y)
    for (int x = 4; x < 33; ++x)
      worst = std::max(worst, std::fabs(pixel(*cresult, x, y) - cref[size_t(y - 4) * 30 + size_t(x - 4)]));
  EXPECT_LT(worst, 1e-5);
}

TEST_F(TemplateMatchingTest, OutputRangeFollowsTheTemplateHalfSizes) {
  const std::vector<double> v = noise(512, 512, 3);
  auto data = floatImage(512, 512, v);
  struct Case {
    int size, first, last;
  };
  for (const Case c : {Case{31, 15, 496}, Case{32, 16, 495}}) {
    SCOPED_TRACE(c.size);
    std::vector<double> tv = noise(c.size, c.size, 9);
    auto t = floatImage(c.size, c.size, tv);
    std::unique_ptr<TImage> r(FindTemplateInImage(t.get(), data.get(), true));
    ASSERT_NE(r, nullptr);
    for (int k : {c.first - 1, c.first, c.last, c.last + 1}) {
      const bool inside = k >= c.first && k <= c.last;
      EXPECT_EQ(pixel(*r, k, 256) != 0.0f, inside) << "column " << k;
      EXPECT_EQ(pixel(*r, 256, k) != 0.0f, inside) << "row " << k;
    }
  }
}

TEST_F(TemplateMatchingTest, IdenticalNegatedOffsetAndWholeImageTemplates) {
  const int w = 96, h = 80;
  std::vector<double> v = noise(w, h, 11);
  auto data = floatImage(w, h, v);
  // The 21 x 15 window with top-left corner (30, 40) is found at (40, 47).
  TRect rect(30, 40, 51, 55);
  TImage templ(data.get(), &rect);
  TImage negated(templ);
  *negated.GetArray() *= -1.0f;
  for (bool normalize : {true, false}) {
    SCOPED_TRACE(normalize);
    std::unique_ptr<TImage> same(FindTemplateInImage(&templ, data.get(), normalize));
    std::unique_ptr<TImage> opposite(FindTemplateInImage(&negated, data.get(), normalize));
    ASSERT_TRUE(same && opposite);
    EXPECT_NEAR(pixel(*same, 40, 47), 1.0f, 1e-6);
    EXPECT_NEAR(pixel(*opposite, 40, 47), -1.0f, 1e-6);
    EXPECT_LT(pixel(*same, 41, 47), 0.99f);
  }

  // A constant added to the image: nothing changes with normalize, the
  // values change without it.
  std::vector<double> raised = v;
  for (double& x : raised) x += 25.0;
  auto lifted = floatImage(w, h, raised);
  for (bool normalize : {true, false}) {
    std::unique_ptr<TImage> a(FindTemplateInImage(&templ, data.get(), normalize));
    std::unique_ptr<TImage> b(FindTemplateInImage(&templ, lifted.get(), normalize));
    double worst = 0.0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) worst = std::max(worst, double(std::fabs(pixel(*a, x, y) - pixel(*b, x, y))));
    if (normalize)
      EXPECT_LT(worst, 1e-5);
    else
      EXPECT_GT(worst, 0.1);
  }

  // A template as large as the image: the one position (32, 32).
  std::vector<double> square = noise(64, 64, 5);
  auto whole = floatImage(64, 64, square);
  std::unique_ptr<TImage> one(FindTemplateInImage(whole.get(), whole.get(), true));
  ASSERT_NE(one, nullptr);
  int nonzero = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) nonzero += pixel(*one, x, y) != 0.0f;
  EXPECT_EQ(nonzero, 1);
  EXPECT_NEAR(pixel(*one, 32, 32), 1.0f, 1e-6);

  // A template larger than the image gives zeros; a flat window gives 0.
  auto big = floatImage(70, 70, noise(70, 70, 6));
  std::unique_ptr<TImage> none(FindTemplateInImage(big.get(), whole.get(), true));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetArray()->Max(), 0.0f);
  std::vector<double> flat(size_t(w) * h, 3.0);
  auto plain = floatImage(w, h, flat);
  std::unique_ptr<TImage> zero(FindTemplateInImage(&templ, plain.get(), true));
  EXPECT_EQ(zero->GetArray()->Max(), 0.0f);
  EXPECT_EQ(zero->GetArray()->Min(), 0.0f);
}

TEST_F(TemplateMatchingTest, StopAtAnyStageOrRowLeavesNoImage) {
  auto data = floatImage(64, 48, noise(64, 48, 1));
  auto t = floatImage(9, 9, noise(9, 9, 2));
  const int images = TImage::numberOfAllocatedImages;
  // Stages first, then one update per row: stop at each of the first ten.
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    SetTimeBarMaker([n](const QString&) { return std::make_unique<StoppingBar>(n); });
    EXPECT_EQ(FindTemplateInImage(t.get(), data.get(), true), nullptr);
    EXPECT_EQ(CorrelateTemplateWithImage(t.get(), data.get(), false), nullptr);
    EXPECT_EQ(TImage::numberOfAllocatedImages, images);
  }
  SetTimeBarMaker({});
  std::unique_ptr<TImage> done(FindTemplateInImage(t.get(), data.get(), true));
  EXPECT_NE(done, nullptr);
}

// Without a time bar the stop is gAbort alone: a stop left from before while
// no work ran is none of the match's, one of the script whose step the match
// is stops it and stays for the script.
TEST_F(TemplateMatchingTest, WithoutATimeBarOnlyAStopOfTheWorkUnderWayStops) {
  auto data = floatImage(32, 32, noise(32, 32, 3));
  auto t = floatImage(5, 5, noise(5, 5, 4));
  for (const bool inScript : {false, true}) {
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    gAbort = true;
    const std::unique_ptr<TImage> result(FindTemplateInImage(t.get(), data.get(), true));
    EXPECT_EQ(result == nullptr, inScript);
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
  }
}

TEST_F(TemplateMatchingTest, CrossCorrelationCentresEachCopyOnItsMean) {
  // Without normalize the copies lose their own means, so the result is that
  // of the plain form on centred images; with it the two forms agree.
  std::vector<double> v = noise(50, 40, 21), tv = noise(11, 7, 22);
  for (double& x : v) x += 4.0;
  for (double& x : tv) x -= 2.0;
  auto data = floatImage(50, 40, v);
  auto t = floatImage(11, 7, tv);
  auto centred = [](std::vector<double> values) {
    double mean = 0.0;
    for (double x : values) mean += x;
    mean /= double(values.size());
    for (double& x : values) x -= mean;
    return values;
  };
  auto cdata = floatImage(50, 40, centred(v));
  auto ct = floatImage(11, 7, centred(tv));
  for (bool normalize : {false, true}) {
    std::unique_ptr<TImage> a(CorrelateTemplateWithImage(t.get(), data.get(), normalize));
    std::unique_ptr<TImage> b(FindTemplateInImage(normalize ? t.get() : ct.get(), normalize ? data.get() : cdata.get(),
                                                  normalize));
    ASSERT_TRUE(a && b);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_NEAR(pixel(*a, x, y), pixel(*b, x, y), 1e-5) << x << ", " << y;
  }
}
