// Symmetry operators of the projected view in the specimen's basis against
// python3-spglib's operator sets (the committed fixture of the crystal
// tests) and, for specimens along other zones, checked with numpy to map
// the specimen's atoms onto themselves; the reduction to independent atoms,
// refusals and the symmetry-reduced view.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/simulation/ui/specimen/SpecimenViewTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using OperatorSet = std::vector<ReferenceOperator>;

std::map<std::pair<int, int>, OperatorSet> SpglibOperators() {
  std::map<std::pair<int, int>, OperatorSet> sets;
  OperatorSet* current = nullptr;
  for (const QString& line : FixtureLines("spacegroup_operators.txt")) {
    const QStringList f = line.split(' ', Qt::SkipEmptyParts);
    if (f[0] == "group") {
      current = &sets[{f[1].toInt(), f[3].toInt()}];
      continue;
    }
    ReferenceOperator op;
    for (int i = 0; i < 9; ++i) op.rotation[size_t(i)] = f[i].toInt();
    for (int i = 0; i < 3; ++i) op.translation[size_t(i)] = f[9 + i].toDouble();
    current->push_back(op);
  }
  return sets;
}

bool SameOperator(const TMatrix& m, const ReferenceOperator& op) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      if (std::fabs(m(r, c) - op.rotation[size_t(3 * r + c)]) > 1e-6) return false;
    double d = m(r, 3) - op.translation[size_t(r)];
    d -= std::nearbyint(d);
    if (std::fabs(d) > 1e-5) return false;
  }
  return true;
}

TAtom AtomAt(int z, double x, double y, double zz, double b = 0.5) {
  TAtom atom;
  atom.atomicNumber = int16_t(z);
  atom.symbol = chemsymb[z - 1];
  atom.x = x, atom.y = y, atom.z = zz;
  atom.debyeWaller = b;
  return atom;
}

QString NumpyPython() {
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python)) return {};
  QProcess p;
  p.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy")});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return python;
}

}  // namespace

TEST(ProjectedViewSymmetry, EveryGroupInTheCrystalBasisEqualsSpglib) {
  EnsureCrystalResources();
  const auto reference = SpglibOperators();
  ASSERT_EQ(reference.size(), 230u + 31u);
  SpecimenCase s = MakeSpecimen(PlainCrystal(5, 5, 5, 90, {{"Cu", 0.1, 0.2, 0.3}}));
  TStructureRefinement refinement;
  CCrystal view(s.specimen.get(), &refinement);
  TMatrix identity(1.0);
  for (const auto& [key, expected] : reference) {
    const auto [group, setting] = key;
    view.SetSymmops(short(group), setting == 2, &identity);
    EXPECT_EQ(view.mOriginChoice, reference.count({group, 2}) == 1) << group;
    ASSERT_EQ(view.mNumSymmops, int(expected.size())) << "group " << group << " setting " << setting;
    EXPECT_EQ(int(view.mSymmops.size()), view.mNumSymmops);
    EXPECT_TRUE(view.IsIdentity(&view.mSymmops[0]));
    for (const ReferenceOperator& op : expected) {
      bool found = false;
      for (const TMatrix& m : view.mSymmops) found = found || SameOperator(m, op);
      EXPECT_TRUE(found) << "group " << group << " setting " << setting << " lacks an operator of spglib";
    }
    if (group > 1) {
      EXPECT_EQ(refinement.mSymmetryOperators.size(), expected.size()) << group;
    }
  }
}

TEST(ProjectedViewSymmetry, OperatorsOfSpecimensAlongOtherZonesMapTheirAtomsOntoThemselves) {
  EnsureCrystalResources();
  const QString python = NumpyPython();
  if (python.isEmpty()) GTEST_SKIP() << "python3-numpy is not installed";
  struct Case {
    const char* name;
    TCrystal* crystal;
    int group;
    TVector zone;
  };
  const Case cases[] = {
      {"Si along [110]", Silicon(), 227, TVector{1, 1, 0, 0}},
      {"Mg along [100]",
       MakeCrystal(3.209, 3.209, 5.211, 90, 90, 120, 194, false, {{"Mg", 1.0 / 3, 2.0 / 3, 0.25}}), 194,
       TVector{1, 0, 0, 0}},
      {"wurtzite ZnO along [100]",
       MakeCrystal(3.25, 3.25, 5.207, 90, 90, 120, 186, false,
                   {{"Zn", 1.0 / 3, 2.0 / 3, 0.0}, {"O", 1.0 / 3, 2.0 / 3, 0.3825}}),
       186, TVector{1, 0, 0, 0}},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpecimenCase s = MakeSpecimen(c.crystal, c.zone, true);
    TStructureRefinement refinement;
    CCrystal view(s.specimen.get(), &refinement);
    view.SetSymmops(short(c.group), false, &s.specimen->mCellVectors);
    // The cell is larger than the crystal's: more operators than the group's
    // in its own cell, and the atoms reduce to the crystal's basis.
    EXPECT_GT(view.mNumSymmops, 1);
    EXPECT_EQ(view.mNumAtoms, c.crystal->mNumBasisAtoms);
    const QString path = dir.filePath(QString("%1.txt").arg(c.group));
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
      QTextStream out(&file);
      out.setRealNumberPrecision(17);
      out << "cell " << view.mA << ' ' << view.mB << ' ' << view.mC << '\n';
      for (int i = 0; i < view.mNumUnitCellAtoms; ++i) {
        const TAtom& a = view.mUnitCellAtoms[i];
        out << "atom " << a.atomicNumber << ' ' << a.x << ' ' << a.y << ' ' << a.z << '\n';
      }
      for (const TMatrix& m : view.mSymmops) {
        out << "op";
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) out << ' ' << m(r, k);
        for (int r = 0; r < 3; ++r) out << ' ' << m(r, 3);
        out << '\n';
      }
    }
    QProcess check;
    check.start(python, {SourceTreePath("tests/simulation/ui/specimen/check_view_operators.py"), path});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    EXPECT_EQ(QString(check.readAllStandardOutput()).trimmed(), QString("ok %1").arg(view.mNumSymmops));
  }
}

TEST(ProjectedViewSymmetry, ReductionToIndependentAtoms) {
  EnsureCrystalResources();
  struct Case {
    const char* name;
    TCrystal* crystal;
    int group;
    int independent;
  };
  const Case cases[] = {
      {"NaCl", RockSalt(), 225, 2},
      {"Si", Silicon(), 227, 1},
      {"rutile", Rutile(), 136, 2},
      {"rutile, two O sites of different B",
       MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false,
                   {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0, 1.0, 0.5}, {"O", 0.2, 0.4, 0.5, 1.0, 0.9}}),
       136, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpecimenCase s = MakeSpecimen(c.crystal);
    TStructureRefinement refinement;
    CCrystal view(s.specimen.get(), &refinement);
    TMatrix identity(1.0);
    view.SetSymmops(short(c.group), false, &identity);
    EXPECT_EQ(view.mNumAtoms, c.independent);
    EXPECT_EQ(view.mNumUnitCellAtoms, s.specimen->mNumAtoms);  // the full view is kept
  }
}

TEST(ProjectedViewSymmetry, DuplicateTestsWrapAcrossTheCellFaces) {
  EnsureCrystalResources();
  // P -1 in a 5 A cube: the inversion takes (x, y, z) to (-x, -y, -z).
  SpecimenCase s = MakeSpecimen(PlainCrystal(5, 5, 5, 90, {{"Cu", 0.5, 0.5, 0.5}}));
  TStructureRefinement refinement;
  CCrystal view(s.specimen.get(), &refinement);
  struct Case {
    const char* name;
    TAtom second;
    int independent;
  };
  const double a = 5.0;
  const Case cases[] = {
      {"image at 0.9999 of an atom at 0.0001", AtomAt(8, 0.0001, 0.7, 0.7), 1},
      {"image 0.009 A away", AtomAt(8, 0.9 + 0.009 / a, 0.7, 0.7), 1},
      {"image 0.011 A away", AtomAt(8, 0.9 + 0.011 / a, 0.7, 0.7), 2},
      {"another B", AtomAt(8, 0.9, 0.7, 0.7, 0.9), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double x = std::string(c.name).find("0.9999") != std::string::npos ? 0.0001 : 0.1;
    TAtom atoms[2] = {AtomAt(8, x, 0.3, 0.3), c.second};
    view.SetUnitCellAtoms(atoms, 2);
    TMatrix identity(1.0);
    view.SetSymmops(2, false, &identity);
    ASSERT_EQ(view.mNumSymmops, 2);
    EXPECT_EQ(view.mNumAtoms, c.independent);
  }
}

TEST(ProjectedViewSymmetry, RefusalsAndMissingRefinementLeaveTheOperators) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(RockSalt());
  TStructureRefinement refinement;
  CCrystal view(s.specimen.get(), &refinement);
  TMatrix identity(1.0);
  view.SetSymmops(2, false, &identity);
  ASSERT_EQ(view.mNumSymmops, 2);
  TMatrix singular(1.0);
  singular(2, 2) = 0.0;
  {
    CapturingMessageSink sink;
    view.SetSymmops(0, false, &identity);
    view.SetSymmops(231, false, &identity);
    view.SetSymmops(225, false, &singular);
    TMatrix given[2] = {TMatrix(1.0), TMatrix(-1.0)};
    given[1](3, 3) = 1.0;
    view.SetSymmops(short(2), given, &singular);
    EXPECT_EQ(sink.messages().size(), 4u);
    EXPECT_EQ(view.mNumSymmops, 2);
  }
  // Group 1: the atoms are the whole cell and the refinement is not touched.
  refinement.mSymmetryOperators.clear();
  view.SetSymmops(1, false, &identity);
  EXPECT_EQ(view.mNumSymmops, 1);
  EXPECT_EQ(view.mNumAtoms, view.mNumUnitCellAtoms);
  EXPECT_TRUE(refinement.mSymmetryOperators.empty());

  // Without a refinement the operators are built but nothing is reduced.
  CCrystal alone(s.specimen.get(), nullptr);
  CapturingMessageSink sink;
  alone.SetSymmops(225, false, &identity);
  EXPECT_EQ(alone.mNumSymmops, 192);
  EXPECT_EQ(alone.mNumAtoms, 8);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0], "The Instance Variable mStructureRefinement has not been defined");
}

TEST(ProjectedViewSymmetry, HandedInOperatorsAreCarriedIntoTheSpecimenBasis) {
  EnsureCrystalResources();
  // NaCl along [100], whose cell edges are the crystal's in another order:
  // the crystal's operators turned into the zone cell reduce the cell to
  // its two independent atoms.
  SpecimenCase s = MakeSpecimen(RockSalt(), TVector{1, 0, 0, 0}, true);
  TStructureRefinement refinement;
  CCrystal view(s.specimen.get(), &refinement);
  std::vector<TMatrix> operators(s.crystal->mSymops, s.crystal->mSymops + s.crystal->mNumSymops);
  view.SetSymmops(short(operators.size()), operators.data(), &s.specimen->mCellVectors);
  EXPECT_EQ(view.mNumSymmops, 192);
  EXPECT_EQ(refinement.mSymmetryOperators.size(), 192u);
  EXPECT_EQ(view.mNumAtoms, 2);
}

TEST(ProjectedViewSymmetry, SwitchingTheSymmetryViewOnAndOffRestoresTheCell) {
  EnsureCrystalResources();
  SpecimenCase s = MakeSpecimen(Rutile());
  TStructureRefinement refinement;
  CCrystal view(s.specimen.get(), &refinement);
  TMatrix identity(1.0);
  view.SetSymmops(136, false, &identity);
  view.SetMagnification(3.0f);
  view.Shift(5, 5);
  view.SwitchSymmetryView(true);
  EXPECT_TRUE(view.mSymmetryView);
  EXPECT_EQ(view.mNumUnitCellAtoms, 2);
  EXPECT_LE(view.mNumViewAtoms, 2 + 7 + 1);
  EXPECT_EQ(refinement.mRefinedBasisAtoms.size(), 2u);
  EXPECT_FLOAT_EQ(view.mMagnification, 1.0f);
  view.SwitchSymmetryView(false);
  EXPECT_EQ(view.mNumUnitCellAtoms, 6);
  EXPECT_TRUE(refinement.mRefinedBasisAtoms.empty());
  EXPECT_EQ(view.mNumViewAtoms, s.specimen->mNumAtoms + 7 + 1 + 1);  // corner Ti, and the O pair on faces
}
