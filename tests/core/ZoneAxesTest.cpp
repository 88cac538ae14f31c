#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <array>
#include <numeric>
#include <vector>

#include "core/numeric/ZoneAxes.h"
#include "tests/support/TestPaths.h"

namespace {
void expectIndices(const TVector& v, double x, double y, double z, double t = 0.0) {
  EXPECT_NEAR(v.x, x, 1e-6);
  EXPECT_NEAR(v.y, y, 1e-6);
  EXPECT_NEAR(v.z, z, 1e-6);
  EXPECT_EQ(v.t, t);
}
} // namespace

TEST(ZoneAxes, ReduceVector) {
  struct { TVector in, out; } cases[] = {
      {{2, 4, 6, 0}, {1, 2, 3, 0}},
      {{2, 3, 4, 0}, {2, 3, 4, 0}},
      {{4, 6, 0, 0}, {4, 6, 0, 0}},          // only the smallest index is tried as factor
      {{-3, 6, 0, 0}, {-1, 2, 0, 0}},
      {{0, 0, 4, 0}, {0, 0, 1, 0}},
      {{1, 2, 3, 0}, {1, 2, 3, 0}},
      {{2, 4, 6, 3}, {2, 4, 6, 3}},          // t takes part in the test ...
      {{2, 4, 6, 4}, {1, 2, 3, 4}},          // ... but keeps its value
      {{2.2, 4.1, 6, 0}, {1.1, 2.05, 3, 0}}, // tested rounded, divided unrounded
      {{0.3, 0.2, 0.1, 0}, {0.3, 0.2, 0.1, 0}},  // nothing to take out
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (auto& c : cases) {
    TVector v = c.in;
    ReduceVector(v);
    SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z << " " << c.in.t);
    expectIndices(v, c.out.x, c.out.y, c.out.z, c.out.t);
  }
}

TEST(ZoneAxes, SetNearestZone) {
  struct { TVector in, out; } cases[] = {
      {{0.5, 1, 0, 0}, {1, 2, 0, 0}},
      {{-0.5, 1, 0, 0}, {-1, 2, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{2, 4, 6, 0}, {1, 2, 3, 0}},
      {{1.0 / 3, 2.0 / 3, 1, 0}, {1, 2, 3, 0}},
      {{0.25, 0.5, 0.7500001, 0}, {1, 2, 3, 0}},
      {{1, 0.05, 0, 0}, {20, 1, 0, 0}},           // spans more than a decade: divided by the largest
      {{0.1, 0.2, 0.3 + 1e-7, 0}, {1, 2, 3, 0}},
      {{0, 0, -0.02, 0}, {0, 0, -1, 0}},
      {{1, 0.0123, 0, 0}, {1, 0.0123, 0, 0}},     // needs indices above 20: largest component 1
      {{100, 20, 1, 0}, {1, 0.2, 0, 0}},          // scaled to 1; components below 1/20 dropped
  };
  for (auto& c : cases) {
    TVector v = c.in;
    SetNearestZone(v, 20);
    SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
    EXPECT_NEAR(v.x, c.out.x, 1e-6);
    EXPECT_NEAR(v.y, c.out.y, 1e-6);
    EXPECT_NEAR(v.z, c.out.z, 1e-6);
  }
  // Without a positive limit a direction ends with its largest component 1.
  TVector v{3, 1.5, 0.01, 0};
  SetNearestZone(v, 0);
  EXPECT_NEAR(v.x, 1, 1e-6);
  EXPECT_NEAR(v.y, 0.5, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
}

// Every primitive direction with indices up to the limit is found again from
// a scaled copy, whatever its largest index (numpy's gcd reduction of all
// triples up to 20, tests/core/fixtures/make_zone_axes.py). A largest index
// of exactly 20 used to be lost to the single-precision product 20.0000019.
TEST(ZoneAxes, SetNearestZoneFindsEveryDirectionUpToTheLimit) {
  QFile table(SourceTreePath("tests/core/fixtures/zone_axes_upto20.txt"));
  ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
  std::vector<std::array<int, 3>> directions;
  while (!table.atEnd()) {
    const QString line = QString::fromLatin1(table.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(f.size(), 3) << line.toStdString();
    directions.push_back({f[0].toInt(), f[1].toInt(), f[2].toInt()});
  }
  ASSERT_EQ(directions.size(), 7513u);
  int lost = 0;
  for (const double scale : {0.0495, 0.37, 1.0, 2.3}) {
    for (const auto& d : directions) {
      // The signs vary with the direction, as zone axes of any octant.
      const int sx = (d[1] % 2) ? -1 : 1, sz = (d[0] % 3 == 1) ? -1 : 1;
      TVector v{scale * sx * d[0], scale * d[1], scale * sz * d[2], 0};
      SetNearestZone(v, 20);
      if (v.x != sx * d[0] || v.y != d[1] || v.z != sz * d[2]) {
        if (++lost <= 5)
          ADD_FAILURE() << "scale " << scale << ": [" << sx * d[0] << " " << d[1] << " " << sz * d[2] << "] became ["
                        << v.x << " " << v.y << " " << v.z << "]";
      }
    }
  }
  EXPECT_EQ(lost, 0);
  // The case of the report.
  TVector v{0.0495 * 9, 0.0495 * 11, 0.0495 * 20, 0};
  SetNearestZone(v, 20);
  EXPECT_EQ(v.x, 9);
  EXPECT_EQ(v.y, 11);
  EXPECT_EQ(v.z, 20);
}

TEST(ZoneAxes, SetNearestMajorZone) {
  struct { TVector in, out; bool scaled; } cases[] = {
      {{15, 3, 0, 0}, {1, 0, 0, 0}, true},
      {{2.3, 0.9, 0.05, 0}, {2, 1, 0, 0}, false},
      {{-15, 7.6, 0, 0}, {-1, 1, 0, 0}, true},
      {{0.05, 0.05, -0.05, 0}, {0, 0, 0, 0}, false},
      {{10, -2.5, 0, 0}, {10, -3, 0, 0}, false},
  };
  for (auto& c : cases) {
    TVector v = c.in;
    EXPECT_EQ(SetNearestMajorZone(v), c.scaled);
    expectIndices(v, c.out.x, c.out.y, c.out.z);
  }
}

TEST(ZoneAxes, PointNearLine) {
  FPoint a{0, 0}, b{10, 0}, d{10, 10};
  struct { FPoint p; bool nearFlat, nearDiagonal; } cases[] = {
      {{5, 3}, true, true},      {{5, 4.5}, false, true},  {{-3, 0}, true, true},  {{-5, 0}, false, false},
      {{13.9, 0}, true, false},  {{5, 7}, false, true},    {{0, 8}, false, false}, {{12, 12}, false, true},
  };
  for (auto& c : cases) {
    FPoint p = c.p;
    EXPECT_EQ(isCloseToLine(p, a, b), c.nearFlat) << p.x << "," << p.y;
    EXPECT_EQ(isCloseToLine(p, a, d), c.nearDiagonal) << p.x << "," << p.y;
    QPoint q(int(p.x), int(p.y)), qa(0, 0), qb(10, 0);
    if (p.x == int(p.x) && p.y == int(p.y)) {
      EXPECT_EQ(isCloseToLine(q, qa, qb), c.nearFlat);
    }
  }
  FPoint same = a;
  EXPECT_FALSE(isCloseToLine(same, a, a));
  QPoint origin(0, 0);
  EXPECT_FALSE(isCloseToLine(origin, origin, origin));

  FPoint p{15, 3};
  FPoint foot = closestPointInLine(p, a, b);
  EXPECT_DOUBLE_EQ(foot.x, 15);
  EXPECT_DOUBLE_EQ(foot.y, 0);
  FPoint onDiagonal{0, 4};
  foot = closestPointInLine(onDiagonal, a, d);
  EXPECT_NEAR(foot.x, 2, 1e-6);
  EXPECT_NEAR(foot.y, 2, 1e-6);
  foot = closestPointInLine(p, d, d);
  EXPECT_EQ(foot.x, 10);
  EXPECT_EQ(foot.y, 10);
  QPoint qp(4, 0), qa(0, 0), qd(4, 4);
  foot = closestPointInLine(qp, qa, qd);
  EXPECT_NEAR(foot.x, 2, 1e-6);
  EXPECT_NEAR(foot.y, 2, 1e-6);
}
