// The database structure record: its lists, queries, element data by symbol
// and the crystal it makes.

#include <gtest/gtest.h>

#include <memory>

#include "crystal/CrystalStructureData.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

AtomSite SiteWithOccupancy(const QString& label, const QString& type, double x, double y, double z,
                           double occupancy = 1.0) {
  AtomSite site;
  site.label = label;
  site.typeSymbol = type;
  site.x = x;
  site.y = y;
  site.z = z;
  site.occupancy = occupancy;
  return site;
}

}  // namespace

TEST(CrystalStructureData, ListsAndQueries) {
  CrystalStructureData record;
  EXPECT_FALSE(record.isValid());
  EXPECT_EQ(record.getSpaceGroupInfo(), "P1");
  EXPECT_EQ(record.getCrystalSystem(), "Cubic");  // the zero cell
  record.setBasisAtoms({SiteWithOccupancy("Si1", "Si4+", 0, 0, 0), SiteWithOccupancy("O1", "O2-", 0.3, 0, 0),
                        SiteWithOccupancy("O2", "O", 0, 0.3, 0)});
  record.setAttachedAtoms({SiteWithOccupancy("O1_H1", "H", 0.4, 0, 0)});
  record.addBasisAtom(SiteWithOccupancy("Ca1", "Ca", 0.5, 0.5, 0.5, 0.4));
  ASSERT_EQ(record.allAtoms.size(), 5);
  EXPECT_EQ(record.allAtoms.last().label, "O1_H1");  // basis first
  EXPECT_EQ(record.getAtomTypes(), QStringList({"Ca", "H", "O", "Si"}));
  EXPECT_EQ(record.getAttachedAtomTypes(), QStringList({"H"}));
  EXPECT_EQ(record.getAtomCountByType("O"), 2);
  EXPECT_EQ(record.getChemicalFormula(), "CaO2Si");
  record.setUnitCell({5, 5, 5, 90, 90, 90});
  record.setSymmetryOperations(AssembleSpacegroup(2));
  EXPECT_TRUE(record.isValid());
  EXPECT_EQ(record.getStructureSummary(),
            "CaO2Si (Cubic system): 4 basis + 1 attached = 5 total atoms, 2 "
            "symmetry ops");
  CapturingMessageSink sink;
  record.printStructureInfo();
  EXPECT_EQ(sink.log(), "Attached Atom Types: H\n");

  const std::pair<UnitCell, const char*> systems[] = {{{5, 5, 7, 90, 90, 120}, "Hexagonal"},
                                                      {{5, 5, 5, 80, 80, 80}, "Trigonal"},
                                                      {{5, 6, 7, 90, 100, 90}, "Monoclinic"},
                                                      {{5, 6, 7, 90, 90, 100}, "Triclinic"},
                                                      {{5, 6, 7, 90, 90, 90}, "Orthorhombic"}};
  for (const auto& [cell, system] : systems) {
    record.setUnitCell(cell);
    EXPECT_EQ(record.getCrystalSystem(), system);
  }
}

TEST(CrystalStructureData, ElementDataBySymbol) {
  EnsureCrystalResources();
  EXPECT_EQ(CrystalStructureData::getAtomicNumber("Ti"), 22);
  EXPECT_EQ(CrystalStructureData::getAtomicNumber("Fe"), 26);
  EXPECT_EQ(CrystalStructureData::getAtomicNumber("Xx"), -1);
  EXPECT_FLOAT_EQ(float(CrystalStructureData::getAtomicRadius("Ti")), atomicRadius("Ti"));
  EXPECT_FLOAT_EQ(float(CrystalStructureData::getAtomicRadius("U")), atomicRadius("U"));
  EXPECT_EQ(CrystalStructureData::getAtomicRadius("Xx"), 1.0);
  TAtom atom;
  CrystalStructureData::setAtomColor(atom, "Ti");
  TAtom reference;
  setChemicalSymbolAndTag(&reference, "Ti");
  SetCovalentRadiusAndColor(&reference);
  EXPECT_EQ(atom.color.red, reference.color.red);
  EXPECT_EQ(atom.color.blue, reference.color.blue);
}

TEST(CrystalStructureData, CreatedCrystal) {
  EnsureCrystalResources();
  CrystalStructureData record;
  record.setUnitCell({4.5937, 4.5937, 2.9587, 90, 90, 90});
  AtomSite ti = SiteWithOccupancy("Ti1", "Ti4+", 0, 0, 0);
  ti.debyeWaller = 0.4;
  record.setBasisAtoms({ti, SiteWithOccupancy("O1", "O2-", 0.3048, 0.3048, 0)});
  record.setSymmetryOperations(AssembleSpacegroup(136));
  record.setSpaceGroupNumber(136);
  std::unique_ptr<TCrystal> crystal(record.createCrystal());
  ASSERT_TRUE(crystal);
  EXPECT_EQ(crystal->mNumAtoms, 6);
  EXPECT_EQ(crystal->mSpaceGroup, 136);
  int titanium = 0;
  for (int i = 0; i < crystal->mNumAtoms; ++i)
    if (crystal->mAtoms[i].atomicNumber == 22) {
      ++titanium;
      EXPECT_EQ(crystal->mAtoms[i].debyeWaller, 0.4);
    }
  EXPECT_EQ(titanium, 2);

  CapturingMessageSink sink;
  record.setSymmetryOperations({});
  EXPECT_EQ(record.createCrystal(), nullptr);
  EXPECT_TRUE(sink.log().contains("Cannot create TCrystal"));
}
