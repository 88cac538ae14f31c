#include "simulation/multislice/BesselJ0.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <limits>

#include "tests/support/TestPaths.h"

namespace {

TEST(BesselJ0, MatchesScipyOverMinus50To50) {
  // Written by tests/simulation/fixtures/make_bessel_references.py.
  QFile file(SourceTreePath("tests/simulation/fixtures/bessel_j0_reference.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int points = 0;
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (fields.size() != 2) continue;
    const double x = fields[0].toDouble(), expected = fields[1].toDouble();
    EXPECT_NEAR(BesselJ0(x), expected, 1e-7) << "x = " << x;
    ++points;
  }
  EXPECT_GT(points, 400);
}

TEST(BesselJ0, BranchValuesAndSymmetry) {
  EXPECT_DOUBLE_EQ(BesselJ0(0.0), 57568490574.0 / 57568490411.0);
  EXPECT_NEAR(BesselJ0(1.0), 0.76519768375, 1e-10);
  EXPECT_NEAR(BesselJ0(7.9999999), 0.1716508300, 2e-10);  // rational branch
  EXPECT_NEAR(BesselJ0(8.0), 0.1716508073, 1e-10);                       // asymptotic branch
  EXPECT_NEAR(BesselJ0(2.404825557695773), 0.0, 5e-9);
  for (const double x : {0.3, 7.9, 8.0, 13.7, 49.2}) EXPECT_EQ(BesselJ0(-x), BesselJ0(x)) << x;
  EXPECT_TRUE(std::isnan(BesselJ0(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
