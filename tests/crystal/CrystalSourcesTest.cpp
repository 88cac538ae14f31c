// Crystals made from other sources: atoms at Cartesian positions (the box
// cell), a projected view, and the two structure-data records (their
// operators, sites, B values and element look-ups), and the sources each
// refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "crystal/CrystalStructureData.h"
#include "crystal/TCrystalStructureData.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

TAtom AtomAt(int z, double x, double y, double zz) {
  TAtom atom;
  atom.atomicNumber = int16_t(z);
  atom.x = x, atom.y = y, atom.z = zz;
  return atom;
}

std::unique_ptr<TCrystal> FromAtoms(std::initializer_list<TAtom> list) {
  auto* atoms = new TAtom[list.size()];
  std::copy(list.begin(), list.end(), atoms);
  return std::make_unique<TCrystal>(atoms, int(list.size()));
}

const TAtom& BasisOfSite(const TCrystal& c, int site) {
  for (int i = 0; i < c.mNumBasisAtoms; ++i)
    if (c.mBasisAtoms[i].siteIndex == site) return c.mBasisAtoms[i];
  static TAtom none;
  ADD_FAILURE() << "no basis atom of site " << site;
  return none;
}

void ExpectP1(const TCrystal& c) {
  EXPECT_EQ(c.mSpaceGroup, 1);
  ASSERT_EQ(c.mNumSymops, 1);
  EXPECT_STREQ(c.mSymopText[0], "x,y,z");
}

TEST(CrystalSources, AtomsAtCartesianPositionsGiveTheirBox) {
  EnsureCrystalResources();
  auto two = FromAtoms({AtomAt(8, 3, 4, 5), AtomAt(26, 0, 0, 0)});
  EXPECT_DOUBLE_EQ(two->mA, 7.0);
  EXPECT_DOUBLE_EQ(two->mB, 8.0);
  EXPECT_DOUBLE_EQ(two->mC, 9.0);
  EXPECT_DOUBLE_EQ(two->mGamma, M_PI / 2);
  EXPECT_DOUBLE_EQ(two->mVolume, 7.0 * 8.0 * 9.0);
  ExpectP1(*two);
  const TAtom& o = BasisOfSite(*two, 0);
  const TAtom& fe = BasisOfSite(*two, 1);
  EXPECT_STREQ(o.symbol, "O");
  EXPECT_STREQ(fe.symbol, "Fe");
  EXPECT_NEAR(fe.x, 2.0 / 7, 1e-7);
  EXPECT_NEAR(fe.y, 2.0 / 8, 1e-7);
  EXPECT_NEAR(fe.z, 2.0 / 9, 1e-7);
  EXPECT_NEAR(o.x, 5.0 / 7, 1e-7);
  EXPECT_NEAR(o.y, 6.0 / 8, 1e-7);
  EXPECT_NEAR(o.z, 7.0 / 9, 1e-7);
  EXPECT_FLOAT_EQ(float(fe.radius), gCovRad[25]);
  EXPECT_EQ(two->mNumAtoms, 2);
  EXPECT_EQ(two->mNumAtomTypes, 2);
  EXPECT_TRUE(two->mUpdatePending);
  EXPECT_TRUE(two->mStructureChanged);

  auto one = FromAtoms({AtomAt(29, -1, 2, 7)});
  EXPECT_DOUBLE_EQ(one->mA, 4.0);
  EXPECT_DOUBLE_EQ(one->mC, 4.0);
  EXPECT_NEAR(one->mBasisAtoms[0].x, 0.5, 1e-12);
  EXPECT_NEAR(one->mBasisAtoms[0].z, 0.5, 1e-12);

  // Refused: no atoms, and an atom of no element (the array stays the
  // caller's).
  EXPECT_THROW(TCrystal(static_cast<TAtom*>(nullptr), 3), const char*);
  auto* none = new TAtom[1];
  EXPECT_THROW(TCrystal(none, 0), const char*);
  none[0] = AtomAt(0, 0, 0, 0);
  try {
    TCrystal c(none, 1);
    ADD_FAILURE() << "accepted";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Atom 1 has no known element (atomic number 0)");
  }
  delete[] none;
}

CrystalStructureData StructureDataOf(QList<AtomSite> sites, QStringList operators, int group) {
  CrystalStructureData data;
  data.unitCell = UnitCell{4.05, 4.05, 4.05, 90, 90, 90};
  for (const QString& text : operators) data.addSymmetryOperation(TCrystalStructureData::parseSymmetryOperation(text));
  data.allAtoms = sites;
  data.setSpaceGroupNumber(group);
  return data;
}

AtomSite SiteWithB(const char* label, const char* type, double x, double y, double z, double b = 0.5, double occ = 1) {
  AtomSite site;
  site.label = label;
  site.typeSymbol = type;
  site.x = x, site.y = y, site.z = z;
  site.debyeWaller = b;
  site.occupancy = occ;
  return site;
}

TEST(CrystalSources, StructureDataRecords) {
  EnsureCrystalResources();
  // Four listed operators are the group, whatever its number says.
  const QStringList centring = {"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"};
  TCrystal fcc(StructureDataOf({SiteWithB("Al1", "al", 0, 0, 0, 1.3, 0.9)}, centring, 225));
  EXPECT_EQ(fcc.mSpaceGroup, 225);
  ASSERT_EQ(fcc.mNumSymops, 4);
  EXPECT_STREQ(fcc.mSymopText[1], "x,y+1/2,z+1/2");
  EXPECT_EQ(fcc.mNumAtoms, 4);
  EXPECT_DOUBLE_EQ(fcc.mAlpha, M_PI / 2);
  const TAtom& al = fcc.mBasisAtoms[0];
  EXPECT_STREQ(al.symbol, "Al");  // a lower-case type symbol finds its element
  EXPECT_FLOAT_EQ(float(al.radius), atomicRadius("Al"));
  EXPECT_DOUBLE_EQ(al.debyeWaller, 1.3);  // B carried from the site
  EXPECT_DOUBLE_EQ(al.occupancy, 0.9);
  EXPECT_EQ(fcc.mDisplayRect, QRect(QPoint(0, 0), QPoint(749, 619)));
  EXPECT_TRUE(fcc.mUpdatePending);

  // Deuterium is hydrogen; no operators give no unit-cell atoms.
  TCrystal bare(StructureDataOf({SiteWithB("D1", "D", 0.1, 0.2, 0.3)}, {}, 1));
  EXPECT_STREQ(bare.mBasisAtoms[0].symbol, "H");
  EXPECT_EQ(bare.mNumSymops, 0);
  EXPECT_EQ(bare.mNumAtoms, 0);

  struct Refusal {
    const char* name;
    CrystalStructureData data;
    const char* text;
  };
  CrystalStructureData flat = StructureDataOf({SiteWithB("Si", "Si", 0, 0, 0)}, {"x,y,z"}, 1);
  flat.unitCell.gamma = 180;
  const Refusal refusals[] = {
      {"unknown element", StructureDataOf({SiteWithB("Q1", "Qq", 0, 0, 0)}, {"x,y,z"}, 1),
       "Site Q1 names no known element (\"Qq\")"},
      {"no sites", StructureDataOf({}, {"x,y,z"}, 1), "The structure has no atom sites"},
      {"unreadable operator", StructureDataOf({SiteWithB("Si", "Si", 0, 0, 0)}, {"x,y,w"}, 1),
       "The symmetry operator \"x,y,w\" cannot be read"},
      {"flat cell", flat, "The cell has an angle outside 0 to 180 degrees"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    try {
      TCrystal c(r.data);
      ADD_FAILURE() << "accepted";
    } catch (const char* text) {
      EXPECT_STREQ(text, r.text);
    }
  }

  // The CIF parser's record gives the crystal its own createCrystal gives.
  TCrystalStructureData quartz(SourceTreePath("tests/crystal/fixtures/cif/quartz_gemmi.cif"));
  ASSERT_TRUE(quartz.isValid());
  TCrystal fromRecord(quartz);
  std::unique_ptr<TCrystal> created(quartz.createCrystal());
  ASSERT_TRUE(created);
  EXPECT_EQ(fromRecord.mNumAtoms, created->mNumAtoms);
  EXPECT_EQ(fromRecord.mNumSymops, created->mNumSymops);
  EXPECT_DOUBLE_EQ(fromRecord.mGamma, created->mGamma);
}

}  // namespace
