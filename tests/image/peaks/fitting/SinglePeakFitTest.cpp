// The single-peak fitting loop against scipy's optimum, and the refinement
// of one peak of an image: refusals, acceptance and the log of rejections.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/peaks/SinglePeakFit.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace singlePeakFitTest {

struct SpiralFitReference {
  std::vector<float> values;
  std::vector<double> start, optimum;
};

bool ReadSpiralFitReference(const QString& name, SpiralFitReference& r) {
  QFile file(SourceTreePath("tests/image/peaks/fitting/" + name));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts[0] == "#" || parts[0] == "pcov") continue;
    std::vector<double> numbers;
    for (int i = parts[0][0].isLetter() ? 1 : 0; i < parts.size(); ++i) numbers.push_back(parts[i].toDouble());
    if (parts[0] == "start") r.start = numbers;
    else if (parts[0] == "optimum") r.optimum = numbers;
    else r.values.push_back(float(numbers[2]));
  }
  return r.start.size() == 5 && r.optimum.size() == 5 && !r.values.empty();
}

// A float image whose pixel (x, y) is f(x, y).
TImage* MakeImage(int width, int height, const std::function<double(double, double)>& f) {
  std::vector<float> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = float(f(x, y));
  return new TImage(width, height, pixels.data(), 90.0f, FloatData);
}

// A round Gaussian a·exp(-r²/w²) + b about (cx, cy).
std::function<double(double, double)> Gaussian(double cx, double cy, double w, double a, double b) {
  return [=](double x, double y) { return a * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (w * w)) + b; };
}

}  // namespace singlePeakFitTest

using namespace singlePeakFitTest;

TEST(FitSinglePeak, StoppingRuleEndsNearScipysOptimum) {
  for (const char* name : {"gaussian_lm_exact.txt", "gaussian_lm_noisy.txt"}) {
    SpiralFitReference ref;
    ASSERT_TRUE(ReadSpiralFitReference(name, ref)) << name;
    TSpiral spiral(25, 368, 2);
    gSpiral = &spiral;
    gNumFitParameters = 5;
    // The callers' iteration limit, and a generous one.
    for (short maxIter : {short(10), short(100)}) {
      double a[6] = {0.0, ref.start[0], ref.start[1], ref.start[2], ref.start[3], ref.start[4]};
      double chisq = -1.0;
      FitSinglePeak(ref.values.data(), int(ref.values.size()), &chisq, a, maxIter, GaussianPeakShape);
      ASSERT_EQ(NR_ERROR, 0) << name;
      EXPECT_NEAR(a[1], ref.optimum[0], 1e-3) << name << " " << maxIter;
      EXPECT_NEAR(a[2], ref.optimum[1], 1e-3) << name << " " << maxIter;
      EXPECT_GE(chisq, 0.0);
    }
    gSpiral = nullptr;
  }
}

TEST(FitSinglePeak, CallsWithoutAFit) {
  TSpiral spiral(25, 368, 2);
  gSpiral = &spiral;
  gNumFitParameters = 5;
  std::vector<float> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = float(std::sin(0.1 * double(i)) * 10.0);
  struct Case {
    const char* what;
    int N;
    short maxIter;
    int shape;
    int error;  // NR_ERROR afterwards; -1: left as it was
  } cases[] = {
      {"shape beyond the models", 100, 10, 6, -1},
      {"no iterations", 100, 0, 0, -1},
      {"fewer points than parameters + 1", 5, 10, 0, 1},
  };
  for (const Case& c : cases) {
    NR_ERROR = 7;
    double a[6] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    double chisq = -1.0;
    FitSinglePeak(data.data(), c.N, &chisq, a, c.maxIter, PeakShapeType(c.shape));
    EXPECT_EQ(chisq, 0.0) << c.what;
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(a[k], double(k)) << c.what;
    EXPECT_EQ(NR_ERROR, c.error < 0 ? 7 : c.error) << c.what;
  }
  // Constant data leave no deviation to weigh the points: refused.
  std::vector<float> flat(100, 3.0f);
  double a[6] = {0.0, 12.0, 12.0, 5.0, 3.0, 1.0};
  double chisq = 0.0;
  FitSinglePeak(flat.data(), 100, &chisq, a, 10, GaussianPeakShape);
  EXPECT_EQ(NR_ERROR, 1);
  NR_ERROR = 0;
  gSpiral = nullptr;
}

TEST(FitPeak, RefinesAGaussianAndStoresItsFit) {
  CapturingMessageSink sink;
  std::unique_ptr<TImage> image(MakeImage(64, 64, Gaussian(30.4, 33.7, 3.0, 100.0, 10.0)));
  for (short size : {short(25), short(24)}) {
    TPeak peak(30.0, 34.0, 0.0f);
    ASSERT_TRUE(FitPeak(&peak, image.get(), 10.0f, size, 100, 10, GaussianPeakShape)) << size;
    EXPECT_NEAR(peak.x, 30.4, 1e-3);
    EXPECT_NEAR(peak.y, 33.7, 1e-3);
    EXPECT_NEAR(peak.value, 100.0f, 0.05f);
    EXPECT_NEAR(peak.background, 10.0f, 0.05f);
    EXPECT_LT(peak.quality, 1e-3f);
    EXPECT_EQ(gPeakFitWindowSize, size);
    EXPECT_EQ(gPeakFitMinPixels, 100);
  }
  EXPECT_EQ(gPeakFitSpiralPoints, 339);  // size 24
  EXPECT_EQ(gSpiral, nullptr);
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_TRUE(sink.log().isEmpty());
}

TEST(FitPeak, RefusalsLeaveThePeakAlone) {
  std::unique_ptr<TImage> bright(MakeImage(64, 64, Gaussian(30.4, 33.7, 3.0, 100.0, 10.0)));
  std::unique_ptr<TImage> dark(MakeImage(64, 64, Gaussian(30.4, 33.7, 3.0, -100.0, 110.0)));
  std::unique_ptr<TImage> nearEdge(MakeImage(64, 64, Gaussian(12.0, 33.0, 3.0, 100.0, 10.0)));
  struct Case {
    const char* what;
    TImage* image;
    double x, y;
    short size, minPixels;
    const char* message;  // null: none
  } cases[] = {
      {"size 3", bright.get(), 30, 34, 3, 9, "Peak Size is too small"},
      {"size 4, 9 pixels", bright.get(), 30, 34, 4, 9, "Number of pixels per Peak is too small"},
      {"a minimum", dark.get(), 30, 34, 25, 100, "Badly Formed Peak. Is this a Minima instead of a Maxima?"},
      {"x = F", nearEdge.get(), 12, 33, 25, 100, nullptr},
      {"outside the image", bright.get(), -40, 34, 25, 100, nullptr},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TPeak peak(c.x, c.y, 5.0f);
    EXPECT_FALSE(FitPeak(&peak, c.image, 10.0f, c.size, c.minPixels, 10, GaussianPeakShape)) << c.what;
    EXPECT_EQ(sink.messages(), c.message ? QStringList{c.message} : QStringList{}) << c.what;
    EXPECT_TRUE(sink.log().isEmpty()) << c.what;
    EXPECT_EQ(peak.x, c.x) << c.what;
    EXPECT_EQ(peak.y, c.y) << c.what;
    EXPECT_EQ(peak.value, 5.0f) << c.what;
  }
}

TEST(FitPeak, RejectedFitsAreLogged) {
  // A broad peak 5 pixels beside the start (x or y), a noisy one, and one
  // with a pixel that is not a number inside its walk.
  std::unique_ptr<TImage> besideX(MakeImage(64, 64, Gaussian(37.0, 32.0, 8.0, 100.0, 10.0)));
  std::unique_ptr<TImage> besideY(MakeImage(64, 64, Gaussian(32.0, 37.0, 8.0, 100.0, 10.0)));
  std::unique_ptr<TImage> noisy(MakeImage(64, 64, [](double x, double y) {
    return Gaussian(32.2, 31.8, 3.0, 100.0, 10.0)(x, y) + 3.0 * std::sin(12.9898 * x + 78.233 * y * y);
  }));
  std::unique_ptr<TImage> broken(MakeImage(64, 64, Gaussian(32.2, 31.8, 3.0, 100.0, 10.0)));
  broken->GetArray()->data[32 * 64 + 33] = std::nanf("");
  struct Case {
    const char* what;
    TImage* image;
    float limit;
    const char* line;
  } cases[] = {
      {"x shift", besideX.get(), 10.0f,
       " Peak at (32,32) NOT FITTED - Shift in x-position dx = 5.0000 greater than allowed\n"},
      {"y shift", besideY.get(), 10.0f,
       " Peak at (32,32) NOT FITTED - Shift in y-position dy = 5.0000 greater than allowed\n"},
      {"chi-square", noisy.get(), 0.001f, " Peak at (32,32) NOT FITTED - Chi-square = "},
      {"engine", broken.get(), 10.0f, " Peak at (32,32) NOT FITTED  - NR_ERROR\n"},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TPeak peak(32.0, 32.0, 5.0f);
    EXPECT_FALSE(FitPeak(&peak, c.image, c.limit, 25, 100, 20, GaussianPeakShape)) << c.what;
    EXPECT_TRUE(sink.log().startsWith(c.line)) << c.what << ": " << sink.log().toStdString();
    EXPECT_EQ(peak.x, 32.0) << c.what;
    EXPECT_TRUE(sink.messages().isEmpty()) << c.what;
  }
  NR_ERROR = 0;
}
