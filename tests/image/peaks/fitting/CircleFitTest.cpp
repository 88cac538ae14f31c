// Circle estimates and the least-squares circle fit.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/peaks/CircleFit.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

TArray PointArray(const std::vector<std::pair<double, double>>& points) {
  const int n = int(points.size());
  TArray a(n, 2, RealArraySpace);
  for (int i = 0; i < n; ++i) {
    a.data[i] = float(points[size_t(i)].first);
    a.data[n + i] = float(points[size_t(i)].second);
  }
  return a;
}

struct CircleReference {
  std::vector<std::pair<double, double>> points;
  double cx = 0, cy = 0, r = 0, cost = 0;
};

bool ReadCircleReference(const QString& name, CircleReference& ref) {
  QFile file(SourceTreePath("tests/image/peaks/fitting/" + name));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (parts.size() == 5 && parts[0] == "minimum") {
      ref.cx = parts[1].toDouble();
      ref.cy = parts[2].toDouble();
      ref.r = parts[3].toDouble();
      ref.cost = parts[4].toDouble();
    } else if (parts.size() == 2) {
      ref.points.push_back({parts[0].toDouble(), parts[1].toDouble()});
    }
  }
  return ref.r > 0 && ref.points.size() >= 3;
}

}  // namespace

TEST(CircleFit, AlgebraicEstimateOfAnArc) {
  EXPECT_TRUE(testCircle());
  std::vector<std::pair<double, double>> arc;
  for (int i = 0; i < 10; ++i) arc.push_back({3 + 5 * std::cos(i * M_PI / 40), 4 + 5 * std::sin(i * M_PI / 40)});
  TArray points = PointArray(arc);
  float cx = 0, cy = 0, r = 0;
  ASSERT_TRUE(EstimateCircle1(&points, cx, cy, r));
  EXPECT_NEAR(cx, 3.0f, 1e-3f);
  EXPECT_NEAR(cy, 4.0f, 1e-3f);
  EXPECT_NEAR(r, 5.0f, 1e-3f);
}

TEST(CircleFit, BisectorEstimateCopesWithHorizontalChords) {
  // Successive points at equal height: the bisectors are vertical.
  TArray points = PointArray({{8, 4}, {3, 9}, {-2, 4}, {3, -1}, {6, 8}, {0, 8}});
  float cx = 0, cy = 0, r = 0;
  ASSERT_TRUE(EstimateCircle2(&points, cx, cy, r));
  EXPECT_NEAR(cx, 3.0f, 1e-5f);
  EXPECT_NEAR(cy, 4.0f, 1e-5f);
  EXPECT_NEAR(r, 5.0f, 1e-5f);
}

TEST(CircleFit, ZeroIterationsKeepTheEstimate) {
  CapturingMessageSink sink;
  std::vector<std::pair<double, double>> arc;
  for (int i = 0; i < 10; ++i) arc.push_back({3 + 5 * std::cos(i * 0.3), 4 + 5 * std::sin(i * 0.3) + (i % 2) * 0.1});
  TArray points = PointArray(arc);
  float ex = 0, ey = 0, er = 0;
  ASSERT_TRUE(EstimateCircle1(&points, ex, ey, er));
  float cx = 0, cy = 0, r = 0;
  EXPECT_EQ(FitCircle(&points, cx, cy, r, 0, 1.0f, true, 1e-6f, 1), 0.0f);
  EXPECT_EQ(cx, ex);
  EXPECT_EQ(cy, ey);
  EXPECT_EQ(r, er);
  EXPECT_EQ(sink.log(), "Fitted Circle after 0 iterations\n");
}

TEST(CircleFit, PointsExactlyOnTheCircleLeaveItWhereItIs) {
  CapturingMessageSink sink;
  TArray points = PointArray({{8, 4}, {-2, 4}, {3, 9}, {3, -1}});
  float cx = 3, cy = 4, r = 5;
  EXPECT_EQ(FitCircle(&points, cx, cy, r, 7, 1.0f, true, 1e-6f, 0), 0.0f);
  EXPECT_EQ(cx, 3.0f);
  EXPECT_EQ(cy, 4.0f);
  EXPECT_EQ(r, 5.0f);
  // The relative change of a zero cost is not finite: no early end.
  EXPECT_EQ(sink.log(), "Fitted Circle after 7 iterations\n");
}

TEST(CircleFit, ReachesTheLeastSquaresMinimumAtPixelAndCalibratedScale) {
  for (const char* name : {"circle_pixels.txt", "circle_scaled.txt"}) {
    CircleReference ref;
    ASSERT_TRUE(ReadCircleReference(name, ref)) << name;
    TArray points = PointArray(ref.points);
    for (short start : {1, 2}) {
      CapturingMessageSink sink;
      float cx = 0, cy = 0, r = 0;
      FitCircle(&points, cx, cy, r, 50, 1.0f, true, 1e-9f, start);
      EXPECT_NEAR(cx, ref.cx, 1e-5 * ref.r) << name << " start " << start;
      EXPECT_NEAR(cy, ref.cy, 1e-5 * ref.r) << name << " start " << start;
      EXPECT_NEAR(r, ref.r, 1e-5 * ref.r) << name << " start " << start;
      // It stopped on the tolerance, well inside the iteration limit.
      int iterations = 0;
      ASSERT_EQ(std::sscanf(sink.log().toLatin1().constData(), "Fitted Circle after %d iterations", &iterations), 1);
      EXPECT_LT(iterations, 20) << name;
      EXPECT_TRUE(sink.messages().isEmpty());
      // Once there, the cost is the minimum.
      float fx = cx, fy = cy, fr = r;
      const float cost = FitCircle(&points, fx, fy, fr, 1, 1.0f, false, 0.0f, 0);
      EXPECT_NEAR(cost, ref.cost, 1e-4 * ref.cost) << name;
    }
  }
}

TEST(CircleFit, UnusablePointsAreRefusedAndTheCircleKept) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    const char* message;
  };
  const Case cases[] = {
      {"two points", {{0, 0}, {1, 1}}, "A circle needs at least three points"},
      {"on a line", {{0, 0}, {1, 1}, {2, 2}, {5, 5}}, "The points lie on a line: no circle fits them"},
      {"on a horizontal line", {{0, 3}, {1, 3}, {7, 3}}, "The points lie on a line: no circle fits them"},
      {"not a number", {{0, 0}, {1, NAN}, {2, 5}}, "A point of the circle is not a finite number"},
  };
  for (const Case& c : cases) {
    TArray points = PointArray(c.points);
    for (short start : {0, 1, 2}) {
      CapturingMessageSink sink;
      float cx = 1, cy = 2, r = 3;
      EXPECT_LT(FitCircle(&points, cx, cy, r, 10, 1.0f, false, 1e-6f, start), 0.0f) << c.what;
      EXPECT_EQ(cx, 1.0f);
      EXPECT_EQ(cy, 2.0f);
      EXPECT_EQ(r, 3.0f);
      ASSERT_EQ(sink.messages().size(), 1) << c.what;
      EXPECT_EQ(sink.messages()[0], c.message) << c.what;
    }
    CapturingMessageSink sink;
    float cx = 1, cy = 2, r = 3;
    EXPECT_FALSE(EstimateCircle1(&points, cx, cy, r)) << c.what;
    EXPECT_FALSE(EstimateCircle2(&points, cx, cy, r)) << c.what;
    EXPECT_EQ(cx, 1.0f);
    EXPECT_EQ(r, 3.0f);
  }
  CapturingMessageSink sink;
  float cx = 1, cy = 2, r = 3;
  EXPECT_LT(FitCircle(nullptr, cx, cy, r, 10, 1.0f, false, 1e-6f, 1), 0.0f);
  // A start radius of 0 cannot be refined.
  TArray points = PointArray({{8, 4}, {-2, 4}, {3, 9}, {3, -1}});
  cx = 3;
  cy = 4;
  r = 0;
  FitCircle(&points, cx, cy, r, 10, 1.0f, false, 1e-6f, 0);
  EXPECT_EQ(r, 0.0f);
  EXPECT_TRUE(sink.messages().contains("The circle fit stopped: its equations became singular"));
}
