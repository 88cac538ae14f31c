// A crystal written as a PDB file and positions read back from one.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "crystal/CrystalPDB.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

TEST(CrystalPDB, ExportedFileReadsBackToTheCrystalsPositions) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4.9, 5.2, 6.1, 90, 104, 90, 14, false,
                                                {{"Fe", 0.11, 0.23, 0.37, 0.5, 1.25}, {"O", 0.31, 0.13, 0.07}}));
  ASSERT_EQ(crystal->mNumAtoms, 8);
  QTemporaryDir dir;
  const QString path = dir.filePath("crystal.pdb");
  ASSERT_TRUE(WriteCrystalAsPDB(crystal.get(), path));

  PDBStructure pdb(path);
  ASSERT_EQ(pdb.atoms.size(), 8);
  EXPECT_TRUE(pdb.transformFromCryst1);
  EXPECT_EQ(pdb.cryst1.spaceGroup, "P 1");
  EXPECT_NEAR(pdb.cryst1.beta, 104.0, 1e-9);
  EXPECT_EQ(pdb.lines.last().text, "END");
  for (int i = 0; i < 8; ++i) {
    const TAtom& atom = crystal->mAtoms[i];
    const PDBAtomRecord& record = pdb.atoms[i];
    EXPECT_EQ(record.recordName, "HETATM");
    EXPECT_EQ(record.serial, i + 1);
    EXPECT_EQ(record.resName, "MOL");
    EXPECT_EQ(record.element, QString(atom.symbol));
    EXPECT_DOUBLE_EQ(record.occupancy, std::round(atom.occupancy * 100) / 100);
    double u, v, w;
    pdb.pdbToFractionalCoordinates(record.x, record.y, record.z, u, v, w);
    // Three decimals in Angstrom.
    EXPECT_NEAR(u, atom.x, 2e-4);
    EXPECT_NEAR(v, atom.y, 2e-4);
    EXPECT_NEAR(w, atom.z, 2e-4);
  }

  // Moving a record moves the crystal's atom; the crystal's positions go
  // back into the records.
  pdb.atoms[3].x += 0.49;
  const double before = crystal->mAtoms[3].x;
  crystal->ModifyUsingPDBStructure(pdb);
  EXPECT_NEAR(crystal->mAtoms[3].x, before + 0.1, 3e-4);  // 0.49 A of a 4.9 A axis
  EXPECT_TRUE(crystal->mAtomsEdited);
  crystal->mAtoms[2].z = 0.5;
  crystal->UpdatePDBStructure(&pdb);
  double u, v, w;
  pdb.pdbToFractionalCoordinates(pdb.atoms[2].x, pdb.atoms[2].y, pdb.atoms[2].z, u, v, w);
  EXPECT_NEAR(w, 0.5, 1e-12);

  pdb.atoms.removeLast();
  EXPECT_THROW(crystal->ModifyUsingPDBStructure(pdb), const char*);

  CapturingMessageSink sink;
  TCrystal empty;
  empty.mNumAtoms = 0;
  EXPECT_FALSE(WriteCrystalAsPDB(&empty, dir.filePath("empty.pdb")));
  EXPECT_FALSE(QFile::exists(dir.filePath("empty.pdb")));
}
