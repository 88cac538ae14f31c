// The structure record: its defaults and deep copies, the record made from a
// PDB structure (cell or box, element guessed from the atom name, B), the
// display settings' defaults, and the crystal built from a record (repeated
// atoms, generated or listed operators, the record giving up its atoms, the
// global microscope).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "image/TDisplaySettings.h"
#include "image/microscope/TMicroscope.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

// A PDB ATOM line with the given name columns (13-16), element (77-78),
// position and B.
QString AtomLine(const char* name4, const char* element2, double x, double y, double z, double b = 10.0) {
  char line[96];
  std::snprintf(line, sizeof line, "ATOM      1 %-4.4s ALA A   1    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s", name4,
                x, y, z, 1.0, b, element2);
  return QString::fromLatin1(line);
}

PDBStructure StructureOf(const QStringList& atomLines) {
  PDBStructure pdb;
  int n = 0;
  for (const QString& line : atomLines) pdb.atoms.append(PDBStructure::parseAtomRecord(line, n++));
  return pdb;
}

void SetAtoms(TQuorixDataRec& record, const std::vector<BasisSite>& sites) {
  record.AllocateAtoms(int32_t(sites.size()));
  for (size_t i = 0; i < sites.size(); ++i) {
    TAtom& atom = record.atoms[i];
    atom.atomicNumber = int16_t(atomno(sites[i].element));
    atom.symbol = chemsymb[atom.atomicNumber - 1];
    atom.x = sites[i].x, atom.y = sites[i].y, atom.z = sites[i].z;
    atom.occupancy = sites[i].occupancy;
    atom.debyeWaller = sites[i].debyeWaller;
  }
}

}  // namespace

TEST(StructureRecord, DefaultsAreThoseOfANewStructureFile) {
  TQuorixDataRec r(false);
  EXPECT_TRUE(r.valid);
  EXPECT_FALSE(r.layered);
  EXPECT_STREQ(r.title, "Quorin Structure File");
  EXPECT_STREQ(r.microscopeName, "CM300");
  EXPECT_STREQ(r.symopTexts[0], "x,y,z");
  EXPECT_EQ(r.symopTexts[1][0], '\0');
  EXPECT_EQ(r.spaceGroup, 1);
  EXPECT_EQ(r.numAtoms, 1);
  ASSERT_NE(r.atoms, nullptr);
  EXPECT_EQ(r.atoms[0].atomicNumber, 29);
  EXPECT_EQ(r.zoneDirection, (TVector{0, 0, 1, 0}));
  EXPECT_FLOAT_EQ(r.voltage, 300.0f);
  EXPECT_FLOAT_EQ(r.cs, 0.6f);
  EXPECT_FLOAT_EQ(r.defocus[0], -600.0f);
  EXPECT_FLOAT_EQ(r.outerAperture, 2.0f);
  EXPECT_FLOAT_EQ(r.armAngles[3], 270.0f);
  EXPECT_FLOAT_EQ(r.minLensIntensity, 8.0f);
  EXPECT_EQ(r.calculationState, 1);
  EXPECT_EQ(r.absorptionMode, 1);
  EXPECT_EQ(r.stacking, nullptr);
  EXPECT_DOUBLE_EQ(r.monoLayerBounds(0, 1), 0.75);
  EXPECT_DOUBLE_EQ(r.monoLayerBounds(2, 0), 0.6);
  EXPECT_DOUBLE_EQ(r.monoLayerBounds(3, 3), 1.0);
  EXPECT_DOUBLE_EQ(r.monoLayerBounds(0, 3), 0.0);
  EXPECT_FLOAT_EQ(r.monoLayerDimensions[2], 4.0f);

  TDisplaySettings d;
  EXPECT_FLOAT_EQ(d.imageMagnification, 0.2f);
  EXPECT_EQ(d.imageSize, 512);
  EXPECT_FALSE(d.createFixedImage);
  EXPECT_EQ(d.montageDx, 2);
  EXPECT_EQ(d.montageStartY, 2);
  EXPECT_FALSE(d.montageTable.IsAllocated());
  EXPECT_EQ(d.montageEndThickness, 1);
  EXPECT_TRUE(d.fitImagesToWindow);
  EXPECT_TRUE(d.fitMontageImagesToCells);
  EXPECT_EQ(d.montageLayout, kMontageDefocusAcross);
  EXPECT_EQ(d.userLayoutOrder, 0);
}

TEST(StructureRecord, CopiesOwnTheirAtomsAndReflections) {
  auto* original = new TQuorixDataRec(false);
  SetAtoms(*original, {{"Fe", 0.1, 0.2, 0.3}, {"O", 0.5, 0.5, 0.5}});
  original->AllocatePendellosung(2);
  original->pendellosungH[1] = 3;
  TQuorixDataRec copy(*original);
  delete original;  // the copy must not share the arrays
  ASSERT_EQ(copy.numAtoms, 2);
  EXPECT_EQ(copy.atoms[0].atomicNumber, 26);
  EXPECT_DOUBLE_EQ(copy.atoms[1].z, 0.5);
  ASSERT_EQ(copy.numPendellosung, 2);
  EXPECT_EQ(copy.pendellosungH[1], 3);

  TQuorixDataRec assigned(true);
  assigned = copy;
  EXPECT_EQ(assigned.numAtoms, 2);
  EXPECT_NE(assigned.atoms, copy.atoms);
}

TEST(StructureRecord, FromPDBStructure) {
  EnsureCrystalResources();
  TQuorixDataRec none(static_cast<const PDBStructure*>(nullptr));
  EXPECT_FALSE(none.valid);
  PDBStructure empty;
  EXPECT_FALSE(TQuorixDataRec(&empty).valid);

  // Without CRYST1 one atom sits in the middle of a 5 A box.
  PDBStructure one = StructureOf({AtomLine(" CA ", "  ", 7.0, -3.0, 2.5, 0.0)});
  TQuorixDataRec box(&one);
  ASSERT_TRUE(box.valid);
  EXPECT_STREQ(box.title, "PDB Structure File");
  EXPECT_FLOAT_EQ(box.a, 5.0f);
  EXPECT_FLOAT_EQ(box.c, 5.0f);
  EXPECT_NEAR(box.atoms[0].x, 0.5, 1e-9);
  EXPECT_NEAR(box.atoms[0].y, 0.5, 1e-9);
  EXPECT_NEAR(box.atoms[0].z, 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(box.atoms[0].debyeWaller, 0.5);  // B 0 in the file

  // Elements from the name columns when the element columns are blank.
  struct Case {
    const char* name;
    const char* element;
    int z;
    const char* tag;
  } cases[] = {{" CA ", "  ", 6, "A"}, {"CA  ", "  ", 20, ""}, {"FE1 ", "  ", 26, "1"},
               {" N  ", " N", 7, ""},  {"XX1 ", "  ", 6, ""},  {"Q9  ", "  ", 6, ""}};
  for (const Case& c : cases) {
    PDBStructure pdb = StructureOf({AtomLine(c.name, c.element, 0, 0, 0)});
    TQuorixDataRec r(&pdb);
    ASSERT_TRUE(r.valid) << c.name;
    EXPECT_EQ(r.atoms[0].atomicNumber, c.z) << c.name;
    EXPECT_STREQ(r.atoms[0].tag, c.tag) << c.name;
    EXPECT_DOUBLE_EQ(r.atoms[0].debyeWaller, 10.0) << c.name;
  }

  // With CRYST1: the file's cell and the group of its symbol; positions
  // through the monoclinic orthogonalisation.
  PDBStructure cell = StructureOf({AtomLine("FE  ", "FE", 2.5, 0.0, 0.0)});
  cell.cryst1 = PDBStructure::parseCryst1Record("CRYST1    5.000    6.000    7.000  90.00 100.00  90.00 P 1 21/c 1     4",
                                                0);
  cell.hasCryst1 = true;
  TQuorixDataRec withCell(&cell);
  EXPECT_EQ(withCell.spaceGroup, 14);
  EXPECT_FLOAT_EQ(withCell.b, 6.0f);
  EXPECT_NEAR(withCell.atoms[0].x, 0.5, 1e-9);
}

TEST(CrystalFromRecord, RepeatedAtomsAndOperators) {
  EnsureCrystalResources();
  // Same element within 1e-7 is one atom; another element or 1e-7 apart is not.
  TQuorixDataRec r(false);
  SetAtoms(r, {{"Cu", 0, 0, 0}, {"Cu", 0.5e-7, 0, 0}, {"Au", 0, 0, 0}, {"Cu", 0.5, 0.5, 1e-7}, {"Cu", 0.5, 0.5, 0}});
  TCrystal crystal(&r);
  EXPECT_EQ(crystal.mNumBasisAtoms, 4);
  EXPECT_EQ(r.atoms, nullptr);
  EXPECT_EQ(r.numAtoms, 5);
  EXPECT_EQ(crystal.mDataRecord, &r);
  EXPECT_FALSE(crystal.mStructureChanged);
  EXPECT_FALSE(crystal.mUpdatePending);
  // Right angles: an exactly diagonal metric.
  EXPECT_EQ(crystal.mMetric(0, 1), 0.0);
  EXPECT_EQ(crystal.mMetric(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(crystal.mMetric(2, 2), 16.0);

  // Fm-3m from the table when one operator is listed...
  TQuorixDataRec fcc(false);
  fcc.spaceGroup = 225;
  fcc.a = fcc.b = fcc.c = 3.615f;
  SetAtoms(fcc, {{"Cu", 0, 0, 0}});
  TCrystal generated(&fcc);
  EXPECT_EQ(generated.mNumSymops, 192);
  EXPECT_EQ(generated.mNumAtoms, 4);
  EXPECT_NEAR(generated.mVolume, std::pow(3.615, 3), 1e-3);

  // ...and exactly the listed ones when there are several.
  TQuorixDataRec listed(false);
  listed.spaceGroup = 225;
  listed.numSymops = 4;
  const char* texts[4] = {"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"};
  for (int k = 0; k < 4; ++k) std::strcpy(listed.symopTexts[k], texts[k]);
  SetAtoms(listed, {{"Cu", 0, 0, 0}});
  TCrystal four(&listed);
  EXPECT_EQ(four.mNumSymops, 4);
  EXPECT_STREQ(four.mSymopText[3], "x+1/2,y+1/2,z");
  EXPECT_EQ(four.mNumAtoms, 4);

  // A monoclinic group generated in its oblique cell.
  TQuorixDataRec monoclinic(false);
  monoclinic.spaceGroup = 4;
  monoclinic.a = 10.0f, monoclinic.b = 11.0f, monoclinic.c = 12.0f, monoclinic.beta = 98.0f;
  SetAtoms(monoclinic, {{"Zn", 0.1, 0.2, 0.3}, {"N", 0.4, 0.1, 0.7}});
  TCrystal p21(&monoclinic);
  EXPECT_EQ(p21.mNumSymops, 2);
  EXPECT_EQ(p21.mNumAtoms, 4);
  EXPECT_NEAR(p21.mBeta, 98.0 * M_PI / 180.0, 1e-6);

  // No operators: no unit-cell atoms, whatever the group.
  TQuorixDataRec noOps(false);
  noOps.spaceGroup = 12;
  noOps.numSymops = 0;
  TCrystal bare(&noOps);
  EXPECT_EQ(bare.mNumSymops, 0);
  EXPECT_EQ(bare.mNumAtoms, 0);
}

TEST(CrystalFromRecord, HexagonalCellAndGlobalMicroscope) {
  EnsureCrystalResources();
  TQuorixDataRec r(false);
  r.a = r.b = 3.21f;
  r.c = 5.21f;
  r.gamma = 120.0f;
  r.voltage = 300.0f;
  r.cs = 1.2f;
  r.divergence = 0.5f;
  std::strcpy(r.microscopeName, "Titan 80-300");
  TCrystal crystal(&r);
  EXPECT_NEAR(crystal.mGamma, 2.0 * M_PI / 3.0, 1e-6);
  EXPECT_NEAR(crystal.mVolume, 3.21 * 3.21 * 5.21 * std::sqrt(3.0) / 2.0, 1e-3);
  EXPECT_NEAR(gGlobalMicroscope.wavelength, 0.01969, 5e-6);
  EXPECT_FLOAT_EQ(gGlobalMicroscope.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(gGlobalMicroscope.divergence, 0.0005f);
  EXPECT_EQ(gGlobalMicroscope.name, "Titan 80-300");
  EXPECT_EQ(gGlobalMicroscope.phasePlate, nullptr);
}

TEST(CrystalFromRecord, FromPDBStructureOwnsItsRecord) {
  EnsureCrystalResources();
  PDBStructure pdb = StructureOf({AtomLine(" O  ", " O", 0, 0, 0), AtomLine("FE  ", "FE", 1, 2, 3)});
  auto* crystal = new TCrystal(&pdb);
  EXPECT_EQ(crystal->mNumSymops, 1);
  EXPECT_STREQ(crystal->mSymopText[0], "x,y,z");
  EXPECT_EQ(crystal->mNumBasisAtoms, 2);
  ASSERT_NE(crystal->mDataRecord, nullptr);
  EXPECT_STREQ(crystal->mDataRecord->title, "PDB Structure File");
  delete crystal;  // releases the record (AddressSanitizer watches)
}
