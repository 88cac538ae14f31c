// The zone-axis cell search checked by numpy from the crystal's metric alone
// (check_zone_cells.py), for cubic, hexagonal, monoclinic and triclinic
// crystals along several zones, in the projected and the 3-D cell modes.
// Skipped when Debian's python3 has no numpy.

#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

QString NumpyPython() {
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python)) return {};
  QProcess p;
  p.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy")});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return python;
}

void Dump(QTextStream& out, const QString& name, const TCrystal& crystal, const TSpecimen& s, const TVector& zone,
          const double cell[6]) {
  constexpr double kToDegrees = 180.0 / M_PI;
  out.setRealNumberPrecision(17);
  out << "case " << name << '\n';
  out << "cell " << cell[0] << ' ' << cell[1] << ' ' << cell[2] << ' ' << cell[3] << ' ' << cell[4] << ' ' << cell[5]
      << '\n';
  out << "zone " << zone.x << ' ' << zone.y << ' ' << zone.z << '\n';
  for (int r = 0; r < 3; ++r)
    out << "edge " << s.mCellVectors(r, 0) << ' ' << s.mCellVectors(r, 1) << ' ' << s.mCellVectors(r, 2) << '\n';
  for (const TVector* e : {&s.mCellA, &s.mCellB, &s.mCellC})
    out << "cartesian " << e->x << ' ' << e->y << ' ' << e->z << '\n';
  out << "specimenCell " << s.mA << ' ' << s.mB << ' ' << s.mC << ' ' << s.mAlpha * kToDegrees << ' '
      << s.mBeta * kToDegrees << ' ' << s.mGamma * kToDegrees << '\n';
  for (int i = 0; i < crystal.mNumAtoms; ++i) {
    const TAtom& a = crystal.mAtoms[i];
    out << "crystalAtom " << a.atomicNumber << ' ' << a.x << ' ' << a.y << ' ' << a.z << '\n';
  }
  for (int i = 0; i < s.mNumAtoms; ++i) {
    const TAtom& a = s.mAtoms[i];
    out << "specimenAtom " << a.atomicNumber << ' ' << a.x << ' ' << a.y << ' ' << a.z << '\n';
  }
}

TEST(ZoneAxisCell, NumpyFindsEveryCrystalAtomInTheSpecimenCell) {
  const QString python = NumpyPython();
  if (python.isEmpty()) GTEST_SKIP() << "python3-numpy is not installed";
  struct Case {
    const char* name;
    double cell[6];
    int group;
    TVector zone;
  };
  const Case cases[] = {
      {"cubic F [110]", {4.05, 4.05, 4.05, 90, 90, 90}, 225, {1, 1, 0, 0}},
      {"cubic P [111]", {4, 4, 4, 90, 90, 90}, 1, {1, 1, 1, 0}},
      {"cubic P [210]", {4, 4, 4, 90, 90, 90}, 1, {2, 1, 0, 0}},
      {"cubic P [-1 3 2]", {4, 4, 4, 90, 90, 90}, 1, {-1, 3, 2, 0}},
      {"hexagonal [100]", {3.2, 3.2, 5.2, 90, 90, 120}, 1, {1, 0, 0, 0}},
      {"hexagonal [110]", {3.2, 3.2, 5.2, 90, 90, 120}, 1, {1, 1, 0, 0}},
      {"hexagonal [1-11]", {3.2, 3.2, 5.2, 90, 90, 120}, 1, {1, -1, 1, 0}},
      {"monoclinic [001]", {5, 6, 7, 90, 105, 90}, 1, {0, 0, 1, 0}},
      {"monoclinic [101]", {5, 6, 7, 90, 105, 90}, 1, {1, 0, 1, 0}},
      {"monoclinic [0-12]", {5, 6, 7, 90, 105, 90}, 1, {0, -1, 2, 0}},
      {"triclinic [011]", {5, 6, 7, 80, 95, 105}, 1, {0, 1, 1, 0}},
      {"triclinic [1-21]", {5, 6, 7, 80, 95, 105}, 1, {1, -2, 1, 0}},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("cells.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
  QTextStream out(&file);
  CapturingMessageSink sink;
  for (const Case& c : cases)
    for (bool threeD : {false, true}) {
      std::unique_ptr<TCrystal> crystal(MakeCrystal(
          c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.group, false,
          c.group == 1 ? std::vector<BasisSite>{{"Si", 0.1, 0.2, 0.3}, {"O", 0.6, 0.25, 0.75}, {"O", 0, 0, 0}}
                       : std::vector<BasisSite>{{"Al", 0, 0, 0}}));
      TSpecimen s(crystal.get());
      s.mNumSlices = threeD ? 2 : 1;
      s.mUse3DPotential = threeD;
      TVector zone = c.zone;
      s.CreateSpecimenUnitCell(zone);
      Dump(out, QString("%1%2").arg(c.name, threeD ? " 3-D" : ""), *crystal, s, c.zone, c.cell);
    }
  out.flush();
  file.close();
  EXPECT_TRUE(sink.log().isEmpty()) << sink.log().toStdString();
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();

  QProcess p;
  p.start(python, {SourceTreePath("tests/simulation/specimen/check_zone_cells.py"), path});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString result = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  EXPECT_EQ(result, "ok") << result.toStdString() << QString::fromUtf8(p.readAllStandardError()).toStdString();
}

}  // namespace
