// A crystal written as a PDB file reads back to the crystal's positions.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "crystal/CrystalPDB.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

TEST(CrystalPDB, ExportedFileReadsBackToTheCrystalsPositions) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4.9, 5.2, 6.1, 90, 104, 90, 14, false,
                                                {{"Fe", 0.11, 0.23, 0.37, 0.5, 1.25}, {"O", 0.31, 0.13, 0.07}}));
  ASSERT_EQ(crystal->mNumAtoms, 8);
  QTemporaryDir dir;
  const QString path = dir.filePath("crystal.pdb");
  ASSERT_TRUE(crystal->saveToPDBFIle(path));

  PDBStructure pdb(path);
  ASSERT_EQ(pdb.atoms.size(), 8);
  EXPECT_TRUE(pdb.transformFromCryst1);
  EXPECT_EQ(pdb.cryst1.spaceGroup, "P 1");
  EXPECT_NEAR(pdb.cryst1.beta, 104.0, 1e-9);
  EXPECT_EQ(pdb.lines.last().text, "END");
  // Every unit-cell atom is one record (file order: the copies of the basis).
  std::vector<bool> matched(8, false);
  for (int i = 0; i < 8; ++i) {
    const PDBAtomRecord& record = pdb.atoms[i];
    EXPECT_EQ(record.recordName, "HETATM");
    EXPECT_EQ(record.serial, i + 1);
    EXPECT_EQ(record.resName, "MOL");
    double u, v, w;
    pdb.pdbToFractionalCoordinates(record.x, record.y, record.z, u, v, w);
    for (int k = 0; k < 8; ++k) {
      const TAtom& atom = crystal->mAtoms[k];
      // Three decimals in Angstrom.
      if (matched[size_t(k)] || record.element != QString(atom.symbol) || std::fabs(u - atom.x) > 2e-4 ||
          std::fabs(v - atom.y) > 2e-4 || std::fabs(w - atom.z) > 2e-4)
        continue;
      matched[size_t(k)] = true;
      EXPECT_DOUBLE_EQ(record.occupancy, std::round(atom.occupancy * 100) / 100);
      break;
    }
  }
  EXPECT_EQ(std::count(matched.begin(), matched.end(), true), 8);

  CapturingMessageSink sink;
  TCrystal empty;
  empty.mNumAtoms = 0;
  EXPECT_FALSE(empty.saveToPDBFIle(dir.filePath("empty.pdb")));
  EXPECT_FALSE(QFile::exists(dir.filePath("empty.pdb")));
}
