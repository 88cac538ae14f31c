// XYZ files read into structure records: the box cell with 2 A on every
// side, files with and without a comment line, ase-written files, colours,
// short files, and files refused with the message of their fault, through
// both readers.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

#include "crystal/TQuorixDataRec.h"
#include "crystal/XYZStructureFile.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// Both readers behind one call: true when the record is valid.
struct Reader {
  const char* name;
  std::function<bool(const QByteArray&, TQuorixDataRec&)> read;
};

const Reader kReaders[] = {
    {"record",
     [](const QByteArray& text, TQuorixDataRec& record) {
       QByteArray copy = text;
       record.InitializeFromXYZFile(copy.data());
       return record.valid;
     }},
    {"document", [](const QByteArray& text, TQuorixDataRec& record) { return ReadXYZDocumentText(text, record); }},
};

QByteArray Fixture(const char* name) {
  QFile file(SourceTreePath(QString("tests/crystal/fixtures/xyz/") + name));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

const TAtom* AtomOf(const TQuorixDataRec& r, const char* symbol) {
  for (int i = 0; i < r.numAtoms; ++i)
    if (r.atoms[i].symbol && std::strcmp(r.atoms[i].symbol, symbol) == 0) return &r.atoms[i];
  return nullptr;
}

TEST(XYZStructureFile, BoxCellAndFractionalPositionsInBothReaders) {
  EnsureCrystalResources();
  for (const Reader& reader : kReaders) {
    SCOPED_TRACE(reader.name);
    CapturingMessageSink sink;
    // ase's file (empty comment line): atoms at x = 0 and 10 A.
    TQuorixDataRec r(false);
    ASSERT_TRUE(reader.read(Fixture("ase_two_atoms.xyz"), r));
    EXPECT_FLOAT_EQ(r.a, 14.0f);
    EXPECT_FLOAT_EQ(r.b, 4.0f);
    EXPECT_FLOAT_EQ(r.c, 4.0f);
    EXPECT_EQ(r.alpha, 90.0f);
    EXPECT_EQ(r.spaceGroup, 1);
    EXPECT_EQ(r.numSymops, 1);
    EXPECT_STREQ(r.symopTexts[0], "x,y,z");
    ASSERT_EQ(r.numAtoms, 2);
    EXPECT_EQ(r.numAtomTypes, 2);
    const TAtom* cu = AtomOf(r, "Cu");
    const TAtom* o = AtomOf(r, "O");
    ASSERT_TRUE(cu && o);
    EXPECT_NEAR(cu->x, 2.0 / 14.0, 1e-7);
    EXPECT_NEAR(o->x, 12.0 / 14.0, 1e-7);
    EXPECT_NEAR(o->y, 0.5, 1e-7);
    EXPECT_EQ(o->atomicNumber, 8);
    EXPECT_DOUBLE_EQ(o->debyeWaller, 0.5);
    EXPECT_DOUBLE_EQ(o->occupancy, 1.0);

    // No comment line: the second line is the first atom.
    ASSERT_TRUE(reader.read("2\nFe1 0 0 0\nD 1 2 3\n", r));
    ASSERT_EQ(r.numAtoms, 2);
    ASSERT_NE(AtomOf(r, "H"), nullptr);  // deuterium is hydrogen
    EXPECT_FLOAT_EQ(r.c, 7.0f);

    // One atom: a 4 A cube with the atom in its middle.
    ASSERT_TRUE(reader.read("1\ncomment\nSi 5 -3 2\n", r));
    EXPECT_FLOAT_EQ(r.a, 4.0f);
    EXPECT_NEAR(r.atoms[0].x, 0.5, 1e-7);
    EXPECT_NEAR(r.atoms[0].z, 0.5, 1e-7);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  }
}

TEST(XYZStructureFile, ShortAndDamagedFiles) {
  EnsureCrystalResources();
  struct Case {
    const char* name;
    QByteArray text;
    bool valid;
    int atoms;
    const char* recordMessage;
    const char* documentMessage;
  };
  const Case cases[] = {
      {"short file", "5\nthree of five\nC 0 0 0\nO 1 0 0\nN 0 1 0\n", true, 3, "Found only 3 of 5 atoms",
       "Found only 3 of 5 atoms"},
      {"count 0", "0\ncomment\n", false, 0, "The file contains no atoms",
       "Error reading the number of atoms in the file"},
      {"negative count", "-3\ncomment\nC 0 0 0\n", false, 0, "Error reading number of atoms: -3",
       "Error reading the number of atoms in the file"},
      {"no count", "water\n", false, 0, "Error reading number of atoms",
       "Error reading the number of atoms in the file"},
      {"unknown element", "2\n\nC 0 0 0\nXx 1 1 1\n", false, 0, "Unknown element \"Xx\" for atom # 2",
       "Unknown element \"Xx\" for atom # 2"},
      {"coordinates missing", "2\n\nC 0 0 0\nO 1 1\n", false, 0, "Error reading atom coordinates for atom # 2",
       "Error reading atom coordinates for atom # 2"},
      {"coordinate not finite", "1\n\nC 0 nan 0\n", false, 0, "Error reading atom coordinates for atom # 1",
       "Error reading atom coordinates for atom # 1"},
      {"coordinate beyond any cell", "2\n\nC 0 0 0\nO 1 1e308 1\n", false, 0,
       "Error reading atom coordinates for atom # 2: y = 1e+308 Å is farther than 1e+06 Å from the origin",
       "Error reading atom coordinates for atom # 2: y = 1e+308 Å is farther than 1e+06 Å from the origin"},
      {"count and no atoms", "4\ncomment only\n", false, 0, "The file contains no atoms",
       "The file contains no atoms"},
  };
  for (const Case& c : cases) {
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(c.name) + " / " + reader.name);
      TQuorixDataRec r(false);
      CapturingMessageSink sink;
      EXPECT_EQ(reader.read(c.text, r), c.valid);
      ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join('\n').toStdString();
      EXPECT_EQ(sink.messages()[0], reader.name[0] == 'r' ? c.recordMessage : c.documentMessage);
      if (c.valid) {
        EXPECT_EQ(r.numAtoms, c.atoms);
      }
    }
  }
}

TEST(XYZStructureFile, DocumentReaderTakesColoursCommentsAndLongLabels) {
  EnsureCrystalResources();
  TQuorixDataRec r(false);
  CapturingMessageSink sink;
  ASSERT_TRUE(ReadXYZDocumentText("# made by hand\n3\n\nOxygen_site_with_a_long_label 0 0 0 1 0 0\n"
                                  "# a comment between atoms\nFe12 2 0 0\n  H 0 2 0  \n",
                                  r));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  ASSERT_EQ(r.numAtoms, 3);
  const TAtom* o = AtomOf(r, "O");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->color.red, 65535);
  EXPECT_EQ(o->color.green, 0);
  EXPECT_DOUBLE_EQ(o->radius, TAtom().radius);  // a coloured atom keeps the default radius
  const TAtom* fe = AtomOf(r, "Fe");
  ASSERT_NE(fe, nullptr);
  EXPECT_NE(fe->color.red, 65535);
  EXPECT_EQ(r.calculationState, 1);
  // Atoms sorted by type; types numbered in file order.
  EXPECT_EQ(r.numAtomTypes, 3);
  for (int i = 1; i < r.numAtoms; ++i) EXPECT_LE(r.atoms[i - 1].type, r.atoms[i].type);
}

}  // namespace
