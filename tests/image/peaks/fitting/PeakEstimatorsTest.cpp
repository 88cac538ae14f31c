// The peak-position estimators: donut fits, the 9 × 9 maximum, the
// nearest-neighbour parabola and the least-squares plane (against numpy).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/PeakEstimators.h"
#include "core/linalg/Matrix.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace peakEstimatorsTest {

TImage* ImageOf(int width, int height, const std::function<double(double, double)>& f) {
  std::vector<float> pixels(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = float(f(x, y));
  return new TImage(width, height, pixels.data(), 90.0f, FloatData);
}

// Two donuts, a bowl 100 - 0.2·r² with a dip of depth 40 and width 3 at its
// centre, about the nearest of the two centres.
constexpr double kDonutX[2] = {20.3, 50.7}, kDonutY[2] = {20.6, 21.2};
double Donut(double x, double y) {
  const int c = std::fabs(x - kDonutX[0]) < std::fabs(x - kDonutX[1]) ? 0 : 1;
  const double dx = x - kDonutX[c], dy = y - kDonutY[c];
  return 100.0 - 0.2 * dx * dx - 0.2 * dy * dy - 40.0 * std::exp(-(dx * dx + dy * dy) / 9.0);
}

// A 5 × 5 image of the value `rest` but for the centre (2, 2) and its four
// neighbours.
TImage* Block(float M, float L, float R, float U, float B, float rest) {
  std::vector<float> p(25, rest);
  p[12] = M, p[11] = L, p[13] = R, p[7] = U, p[17] = B;
  return new TImage(5, 5, p.data(), 90.0f, FloatData);
}

}  // namespace peakEstimatorsTest

using namespace peakEstimatorsTest;

TEST(FitDonutPeaks, TableOfAcceptedDonuts) {
  std::unique_ptr<TImage> image(ImageOf(72, 44, Donut));
  TPeakArray peaks(3);
  peaks.x = {20.0f, 51.0f, 5.0f};
  peaks.y = {21.0f, 21.0f, 21.0f};  // the third lies too near the edge
  CapturingMessageSink sink;
  std::unique_ptr<TArray> table(FitDonutPeaks(image.get(), &peaks, 10.0f, 15, 30));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->width, 10);
  ASSERT_EQ(table->height, 2);
  for (int r = 0; r < 2; ++r) {
    const float* row = table->data + r * 10;
    EXPECT_EQ(row[0], peaks.x[size_t(r)]);
    EXPECT_EQ(row[1], peaks.y[size_t(r)]);
    EXPECT_NEAR(row[2], kDonutX[r], 1e-3);
    EXPECT_NEAR(row[3], kDonutY[r], 1e-3);
    EXPECT_NEAR(row[4], 100.0, 1e-2);  // bowl height
    EXPECT_NEAR(row[5], -0.2, 1e-4);   // curvatures
    EXPECT_NEAR(row[6], -0.2, 1e-4);
    EXPECT_NEAR(row[7], -40.0, 1e-2);  // dip
    EXPECT_NEAR(std::fabs(row[8]), 3.0, 1e-3);
    EXPECT_LT(row[9], 1e-3);
  }
  EXPECT_EQ(gNumFitParameters, 7);
  EXPECT_EQ(gPeakFitSpiralPoints, 133);
  EXPECT_TRUE(sink.log().startsWith("Fitted Peak #1 (chisq="));
  EXPECT_TRUE(sink.log().contains("\nFitted Peak #2 (chisq="));
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(FitDonutPeaks, ListFormAndRefusals) {
  std::unique_ptr<TImage> image(ImageOf(72, 44, Donut));
  auto* list = new TPeakList;
  TPeak first(20.0, 21.0, 3.0f), second(51.0, 21.0, 4.0f);
  list->AddPeak(first);
  list->AddPeak(second);
  CapturingMessageSink sink;
  // Size 9 is refused and the list stays.
  TPeakList* given = list;
  EXPECT_EQ(FitDonutPeaks(image.get(), &list, 10.0f, 9, 30), nullptr);
  EXPECT_EQ(list, given);
  EXPECT_EQ(sink.messages(), QStringList{"Peak Size is too small"});

  std::unique_ptr<TArray> table(FitDonutPeaks(image.get(), &list, 10.0f, 15, 30));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->height, 2);
  ASSERT_EQ(list->NumberOfPeaks(), 2);
  // The list was read from index 0 (the second peak) and rebuilt newest first.
  EXPECT_NEAR(list->GetPeak(0)->x, kDonutX[0], 1e-3);
  EXPECT_NEAR(list->GetPeak(0)->y, kDonutY[0], 1e-3);
  EXPECT_EQ(list->GetPeak(0)->value, 3.0f);
  EXPECT_NEAR(list->GetPeak(1)->x, kDonutX[1], 1e-3);

  // Every fit refused: no table and an empty list.
  EXPECT_EQ(FitDonutPeaks(image.get(), &list, 0.0f, 15, 30), nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->NumberOfPeaks(), 0);
  delete list;

  // Size 10: F = 5, so a peak at x = 5 is passed over.
  TPeakArray edge(1);
  edge.x[0] = 5.0f;
  edge.y[0] = 21.0f;
  const QString before = sink.log();
  EXPECT_EQ(FitDonutPeaks(image.get(), &edge, 10.0f, 10, 30), nullptr);
  EXPECT_EQ(sink.log(), before);
}

TEST(FindPeak, TakesTheLargestPixelOutsideTheLastRowAndColumn) {
  // Rising towards the bottom-right corner: the last row and column would
  // win if they were looked at.
  std::unique_ptr<TImage> ramp(ImageOf(20, 20, [](double x, double y) { return x + y; }));
  std::unique_ptr<TImage> flat(ImageOf(20, 20, [](double, double) { return 1.0; }));
  struct Case {
    TImage* image;
    float x, y;
    float nx, ny, value;
  } cases[] = {
      {ramp.get(), 17.0f, 16.6f, 18.0f, 18.0f, 36.0f},
      {ramp.get(), 2.2f, 3.0f, 6.0f, 7.0f, 13.0f},
      {flat.get(), 10.0f, 10.0f, 6.0f, 6.0f, 1.0f},  // ties: the first in row order
      {flat.get(), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
  };
  for (int i = 0; i < 4; ++i) {
    TPeakArray one(1);
    one.x[0] = cases[i].x;
    one.y[0] = cases[i].y;
    std::unique_ptr<TArray> table(FindPeak(cases[i].image, &one));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->width, 5);
    const float expected[5] = {cases[i].x, cases[i].y, cases[i].nx, cases[i].ny, cases[i].value};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(table->data[c], expected[c]) << "case " << i << " column " << c;
    EXPECT_EQ(one.x[0], cases[i].nx);
    EXPECT_EQ(one.y[0], cases[i].ny);
    EXPECT_EQ(one.value[0], cases[i].value);
  }
  TPeakArray none(0);
  EXPECT_EQ(FindPeak(ramp.get(), &none), nullptr);
}

TEST(FitParabolaNearestNeighbor, VertexOfTheNearestNeighbours) {
  struct Case {
    const char* what;
    float M, L, R, U, B, rest;
    float px, py;
    double x, y, value;
  } cases[] = {
      {"L 1, M 3, R 2", 3, 1, 2, 1, 1, 0, 2, 2, 2 + 1.0 / 6, 2, 3 + 0.25 / 6},
      {"both axes", 3, 1, 2, 2.5f, 1, 0, 2, 2, 2 + 1.0 / 6, 2 - 0.3, 3 + 0.25 / 6 + 0.25 * 0.45},
      // Ties go to the first pixel of the 3 × 3 block; there the parabola
      // has no vertex and the peak stays.
      {"flat neighbourhood", 3, 3, 3, 3, 3, 3, 2, 2, 1, 1, 3},
      {"on the left edge", 3, 1, 2, 1, 1, 0, 0, 2, 0, 2, 9},
      {"moved to the 3 × 3 maximum first", 3, 1, 2, 1, 1, 0, 1.4f, 2.6f, 2 + 1.0 / 6, 2, 3 + 0.25 / 6},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TImage> image(Block(c.M, c.L, c.R, c.U, c.B, c.rest));
    TPeakArray peaks(1);
    peaks.x[0] = c.px;
    peaks.y[0] = c.py;
    peaks.value[0] = 9.0f;
    std::unique_ptr<TArray> table(FitParabolaNearestNeighbor(image.get(), &peaks));
    ASSERT_NE(table, nullptr) << c.what;
    ASSERT_EQ(table->width, 5);
    EXPECT_FLOAT_EQ(peaks.x[0], float(c.x)) << c.what;
    EXPECT_FLOAT_EQ(peaks.y[0], float(c.y)) << c.what;
    EXPECT_FLOAT_EQ(peaks.value[0], float(c.value)) << c.what;
    EXPECT_FLOAT_EQ(table->data[2], float(c.x)) << c.what;
    EXPECT_FLOAT_EQ(table->data[4], float(c.value)) << c.what;

    // The list form agrees.
    TPeakList list;
    TPeak peak(c.px, c.py, 9.0f);
    list.AddPeak(peak);
    std::unique_ptr<TArray> listTable(FitParabolaNearestNeighbor(image.get(), &list));
    ASSERT_NE(listTable, nullptr) << c.what;
    EXPECT_NEAR(list.GetPeak(0)->x, c.x, 1e-6) << c.what;
    EXPECT_NEAR(list.GetPeak(0)->y, c.y, 1e-6) << c.what;
    EXPECT_FLOAT_EQ(list.GetPeak(0)->value, float(c.value)) << c.what;
  }
}

TEST(FitPlane, EqualsNumpysLeastSquares) {
  QFile file(SourceTreePath("tests/image/peaks/fitting/plane_lstsq.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  std::vector<double> solution;
  std::vector<FPoint3D> points;
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.size() == 4 && parts[0] == "solution") {
      for (int i = 1; i < 4; ++i) solution.push_back(parts[i].toDouble());
    } else if (parts.size() == 3) {
      points.emplace_back(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble());
    }
  }
  ASSERT_EQ(solution.size(), 3u);
  std::unique_ptr<Vector> plane(FitPlane(points.data(), int(points.size())));
  ASSERT_NE(plane, nullptr);
  ASSERT_EQ(plane->count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(plane->data[i], solution[size_t(i)], 1e-6 * std::fabs(solution[size_t(i)]));
  EXPECT_EQ(FitPlane(points.data(), 2), nullptr);
  EXPECT_EQ(FitPlane(nullptr, 5), nullptr);
}
