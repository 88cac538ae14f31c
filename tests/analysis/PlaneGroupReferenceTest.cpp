// The residuals of a random reflection set against an independent numpy
// computation (tests/analysis/data/plane_group_reference.py).

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <memory>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "image/TPeakArray.h"
#include "image/peaks/TLattice.h"
#include "tests/support/TestPaths.h"

namespace {

QStringList referenceLines(const char* name) {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/") + QLatin1String(name)));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name;
  QStringList lines;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty()) lines << line;
  }
  return lines;
}

struct ReferenceSet {
  std::unique_ptr<TLattice> lattice = std::make_unique<TLattice>();
  std::unique_ptr<TDiffractionPeaks> set;
  ReferenceSet() {
    lattice->u = FPoint{8.0, 0.0};
    lattice->v = FPoint{0.0, 8.0};
    lattice->calibrationUnit = kInverseAngstrom;
    TPeakArray none(0);
    set = std::make_unique<TDiffractionPeaks>(&none, lattice.get(), 1.0f, kPixels, false);
    for (const QString& line : referenceLines("plane_group_set.txt")) {
      const QStringList f = line.split(' ');
      const int h = f[0].toInt(), k = f[1].toInt();
      const float a = f[2].toFloat(), p = f[3].toFloat();
      *set->reflections->GetRealHK(h, k) = a;
      *set->reflections->GetImagHK(h, k) = p;
      *set->reflections->GetRealHK(-h, -k) = a;
      *set->reflections->GetImagHK(-h, -k) = -p;
    }
  }
  void metricFor(int setting) {
    set->recipA = set->recipB = 8.0f;
    set->gammaStar = setting >= 18 ? 60.0f : 90.0f;
  }
};

TEST(PlaneGroupReference, ResidualsEqualTheNumpyComputation) {
  ReferenceSet reference;
  int amplitudeCases = 0, phaseCases = 0;
  std::unique_ptr<TArray> map;
  for (const QString& line : referenceLines("plane_group_residuals.txt")) {
    const QStringList f = line.split(' ');
    const short setting = short(f[1].toInt());
    if (f[0] == "amplitude") {
      reference.metricFor(setting);
      EXPECT_NEAR(reference.set->CalculateAmplitudeResidual(setting, false), f[2].toDouble(), 1e-4) << setting;
      ++amplitudeCases;
    } else if (f[0] == "best") {
      reference.metricFor(setting);
      float residual = 0.0f;
      short x = -1, y = -1;
      map.reset(reference.set->CalculatePhaseResidual(setting, residual, x, y, 22));
      ASSERT_NE(map, nullptr) << setting;
      EXPECT_EQ(reference.set->axesSwapped[setting - 1], f[2].toInt() == 1) << setting;
      // Equivalent origins tie exactly in theory; rounding picks among them,
      // so the reported origin must be as good as numpy's.
      EXPECT_NEAR(*map->GetDataHK(x, y), *map->GetDataHK(f[3].toInt(), f[4].toInt()), 1e-5) << setting;
      EXPECT_NEAR(residual, f[5].toDouble(), 1e-2) << setting;
      Cmplx both{};
      short cx = -1, cy = -1;
      reference.metricFor(setting);
      std::unique_ptr<TArray> again(reference.set->CalculateResiduals(setting, both, cx, cy, 22));
      EXPECT_EQ(cx, x);
      EXPECT_EQ(cy, y);
      EXPECT_NEAR(both.im, residual, 1e-4);
    } else if (f[0] == "phase") {
      ASSERT_NE(map, nullptr);
      EXPECT_NEAR(*map->GetDataHK(f[2].toInt(), f[3].toInt()), f[4].toDouble(), 1e-4)
          << setting << " at " << f[2].toStdString() << ", " << f[3].toStdString();
      ++phaseCases;
    }
  }
  EXPECT_EQ(amplitudeCases, 21);
  EXPECT_GT(phaseCases, 0);
}

}  // namespace
