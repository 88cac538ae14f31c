// The CIF entries of the crystal, the structure record and the document: the
// crystal of a block of a file already read, fromCIFfile, the record read
// from a CIF file and the document's ReadFromCIFFile all give the crystal
// that opening the file as a structure gives, with gemmi's expansion
// (tests/crystal/fixtures/cif); refused files name the file and the reason
// in the log.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "crystal/OpenStructureFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/TQuorixDataRec.h"
#include "crystal/cif/CifFile.h"
#include "simulation/document/TQuorixDataObject.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct AtomKey {
  int z;
  double occupancy, b;
  bool operator<(const AtomKey& o) const {
    if (z != o.z) return z < o.z;
    if (std::fabs(occupancy - o.occupancy) > 1e-9) return occupancy < o.occupancy;
    return b < o.b - 1e-9;
  }
};

std::vector<AtomKey> BasisKeys(const TCrystal& crystal) {
  std::vector<AtomKey> keys;
  for (int i = 0; i < crystal.mNumBasisAtoms; ++i) {
    const TAtom& atom = crystal.mBasisAtoms[i];
    keys.push_back({atom.atomicNumber, atom.occupancy, atom.debyeWaller});
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The operators as a set of matrices (rotation and translation folded into
// [0, 1)).
bool SameOperators(const TCrystal& a, const TCrystal& b) {
  if (a.mNumSymops != b.mNumSymops) return false;
  auto same = [](const TMatrix& m, const TMatrix& n) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        if (std::fabs(m(r, c) - n(r, c)) > 1e-9) return false;
      if (WrappedDistance(m(r, 3), n(r, 3)) > 1e-9) return false;
    }
    return true;
  };
  for (int i = 0; i < a.mNumSymops; ++i) {
    bool found = false;
    for (int j = 0; j < b.mNumSymops && !found; ++j) found = same(a.mSymops[i], b.mSymops[j]);
    if (!found) return false;
  }
  return true;
}

// Cell, group, operators, basis elements, occupancies and B of a crystal
// against the one opening the file gives, and its unit-cell atoms against
// gemmi's expansion.
void ExpectCrystalOfFixture(const TCrystal& crystal, const TCrystal& opened, const CifReferenceFixture& reference) {
  const double cell[6] = {crystal.mA, crystal.mB, crystal.mC, crystal.mAlpha, crystal.mBeta, crystal.mGamma};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(cell[i], reference.cell[i] * (i < 3 ? 1.0 : M_PI / 180.0), 1e-6) << i;
  EXPECT_EQ(crystal.mSpaceGroup, opened.mSpaceGroup);
  EXPECT_EQ(crystal.mSpaceGroup, reference.group);
  EXPECT_TRUE(SameOperators(crystal, opened));
  const std::vector<AtomKey> keys = BasisKeys(crystal), openedKeys = BasisKeys(opened);
  ASSERT_EQ(keys.size(), openedKeys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].z, openedKeys[i].z);
    EXPECT_NEAR(keys[i].occupancy, openedKeys[i].occupancy, 1e-9);
    EXPECT_NEAR(keys[i].b, openedKeys[i].b, 1e-9);
  }
  ExpectCellAtomsOfReference(crystal, reference);
}

// The index of the named block in a file read without dictionaries.
int BlockIndex(CifFile& cif, const QString& name) {
  for (unsigned i = 0; i < cif._datablocks.Count(); ++i)
    if (QString::fromUtf8(cif._datablocks[i]._name.Text()) == name) return int(i);
  return -1;
}

// The crystal of a document opened from a copy of the file (the document
// keeps its crystal; the caller keeps the document).
std::unique_ptr<TQuorixDataObject> OpenDocument(const QString& path, QTemporaryDir& folder) {
  QDir().mkpath(folder.filePath("documents"));
  const QString copy = folder.filePath("documents/" + QFileInfo(path).fileName());
  QFile::remove(copy);
  if (!QFile::copy(path, copy)) return nullptr;
  try {
    return std::make_unique<TQuorixDataObject>(copy);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

TEST(CifEntries, EveryEntryGivesTheCrystalOfTheStructureReader) {
  EnsureCrystalResources();
  const std::vector<CifReferenceFixture> fixtures = ReadCifReferences();
  ASSERT_FALSE(fixtures.empty());
  QTemporaryDir folder;
  for (const CifReferenceFixture& reference : fixtures) {
    SCOPED_TRACE(reference.file.toStdString());
    const QString path = CifFixturePath(reference.file);
    CapturingMessageSink sink;
    std::unique_ptr<TCrystalObject> openedObject(CrystalFromStructureFile(path));
    auto* opened = dynamic_cast<TCrystal*>(openedObject.get());
    ASSERT_TRUE(opened) << sink.log().toStdString();

    // The block of a file the caller read.
    const TCrystalStructureData data(path, TCrystalStructureData::kFirstBlockWithSites);
    CifFile cif;
    ASSERT_EQ(cif.ReadFile(QFile::encodeName(path).constData(), nullptr, 0), 1);
    const int block = BlockIndex(cif, data.blockName);
    ASSERT_GE(block, 0);
    const TCrystal ofBlock(&cif, block);
    ExpectCrystalOfFixture(ofBlock, *opened, reference);
    // A block index past the file's blocks, and no file.
    EXPECT_THROW(TCrystal(&cif, int(cif._datablocks.Count())), const char*);
    EXPECT_THROW(TCrystal(static_cast<CifFile*>(nullptr), 0), const char*);

    std::unique_ptr<TCrystal> fromFile(fromCIFfile(path));
    ASSERT_TRUE(fromFile) << sink.log().toStdString();
    EXPECT_EQ(QString::fromUtf8(fromFile->mName), data.blockName);
    ExpectCrystalOfFixture(*fromFile, *opened, reference);

    QString recordPath = path;
    TQuorixDataRec record(recordPath, kCIFInput);
    ASSERT_TRUE(record.valid) << sink.log().toStdString();
    EXPECT_FLOAT_EQ(record.a, float(reference.cell[0]));
    EXPECT_FLOAT_EQ(record.gamma, float(reference.cell[5]));
    EXPECT_EQ(record.numAtoms, int(data.allAtoms.size()));
    const TCrystal ofRecord(&record);
    ExpectCrystalOfFixture(ofRecord, *opened, reference);

    std::unique_ptr<TQuorixDataObject> document = OpenDocument(path, folder);
    ASSERT_TRUE(document && document->mCrystal) << sink.log().toStdString();
    ExpectCrystalOfFixture(*document->mCrystal, *opened, reference);
  }
}

// A block read against the shipped dictionaries (core names arrive under
// their mmCIF items, with their aliases) gives the same crystal.
TEST(CifEntries, BlocksReadAgainstTheDictionariesGiveTheSameCrystal) {
  EnsureCrystalResources();
  const QString folder = QStringLiteral(QUORIN_CIF_DICTIONARIES);
  if (!QFile::exists(folder + "/ddl_core") || !QFile::exists(folder + "/cif_mm.dic"))
    GTEST_SKIP() << "the shipped dictionaries are not in the build";
  CifFile cif;
  ASSERT_EQ(cif.ReadFile(QFile::encodeName(folder + "/ddl_core").constData(), nullptr, 1), 1);
  ASSERT_EQ(cif.ReadFile(QFile::encodeName(folder + "/cif_mm.dic").constData(), cif._datablocks[0]._name.Text(), 1),
            1);
  ASSERT_EQ(cif._datablocks.Count(), 2u);
  for (const CifReferenceFixture& reference : ReadCifReferences()) {
    SCOPED_TRACE(reference.file.toStdString());
    const QString path = CifFixturePath(reference.file);
    CapturingMessageSink sink;
    std::unique_ptr<TCrystalObject> openedObject(CrystalFromStructureFile(path));
    auto* opened = dynamic_cast<TCrystal*>(openedObject.get());
    ASSERT_TRUE(opened) << sink.log().toStdString();
    const TCrystalStructureData data(path, TCrystalStructureData::kFirstBlockWithSites);
    ASSERT_EQ(cif.ReadFile(QFile::encodeName(path).constData(), cif._datablocks[1]._name.Text(), 0), 1);
    const int block = BlockIndex(cif, data.blockName);
    ASSERT_GE(block, 2);
    try {
      const TCrystal ofBlock(&cif, block);
      ExpectCrystalOfFixture(ofBlock, *opened, reference);
    } catch (const char* text) {
      ADD_FAILURE() << text << "\n" << sink.log().toStdString();
    }
    cif._datablocks.DeleteAt(2, cif._datablocks.Count() - 2);
  }
}

// Each refused file: the file's name and the reason in the log, no crystal
// from any entry, and a record left invalid.
TEST(CifEntries, RefusedFilesNameTheFileAndTheReason) {
  EnsureCrystalResources();
  const QString cell =
      "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  const QString sites =
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n";
  auto operators = [](int count, const QString& text) {
    QString loop = "loop_\n_space_group_symop_operation_xyz\n";
    for (int i = 0; i < count; ++i) loop += "'" + text + "'\n";
    return loop;
  };
  const QString longOperator = "x,y,z+0." + QString(55, '0') + "5";  // 64 characters
  ASSERT_EQ(longOperator.size(), 64);
  const struct {
    const char* name;
    QString text;
    const char* reason;
  } cases[] = {
      {"unknown_element.cif", "data_a\n" + cell + "_space_group_IT_number 1\n" + sites + "Q1 Qq 0 0 0\n",
       "site Q1 names no known element"},
      {"unknown_position.cif", "data_a\n" + cell + "_space_group_IT_number 1\n" + sites + "Si1 Si 0 ? 0\n",
       "site Si1 has the coordinate \"?\""},
      {"operators_201.cif", "data_a\n" + cell + operators(201, "x,y,z") + sites + "Si1 Si 0 0 0\n",
       "it gives 201 symmetry operators; at most 200 are held"},
      {"long_operator.cif", "data_a\n" + cell + operators(1, longOperator) + sites + "Si1 Si 0 0 0\n",
       "has 64 characters; at most 63 are held"},
      {"no_atom_site.cif", "data_a\n" + cell + "_space_group_IT_number 1\n", "it holds no atom sites"},
      {"no_block.cif", "# nothing but a comment\n", "the file holds no data block"},
      {"parse_error.cif", "data_a\n" + cell + "_space_group_IT_number 1 chloride\n" + sites + "Si1 Si 0 0 0\n",
       "reading stopped before the end of the block"},
  };
  QTemporaryDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(c.name);
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.text.toUtf8());
    }
    const QString expected = QString(c.name) + ": ";
    // A line "file: reason".
    auto expectLogged = [&](const CapturingMessageSink& sink, const char* entry) {
      bool found = false;
      for (const QString& line : sink.log().split('\n'))
        found = found || (line.startsWith(expected) && line.contains(c.reason));
      EXPECT_TRUE(found) << entry << ": " << sink.log().toStdString();
    };
    {
      CapturingMessageSink sink;
      QString recordPath = path;
      TQuorixDataRec record(recordPath, kCIFInput);
      EXPECT_FALSE(record.valid);
      expectLogged(sink, "record");
    }
    {
      CapturingMessageSink sink;
      EXPECT_EQ(fromCIFfile(path), nullptr);
      expectLogged(sink, "fromCIFfile");
    }
    {
      CapturingMessageSink sink;
      CifFile cif;
      // A read that stops is the caller's to judge, and a file of no block
      // gives the block form no file to name.
      if (cif.ReadFile(QFile::encodeName(path).constData(), nullptr, 0) == 1 && cif._datablocks.Count() > 0) {
        EXPECT_THROW(TCrystal(&cif, 0), const char*);
        expectLogged(sink, "block");
      }
    }
    {
      CapturingMessageSink sink;
      EXPECT_EQ(CrystalFromStructureFile(path), nullptr);
      EXPECT_EQ(sink.messages(), QStringList{"Encoutered an error reading the file " + path});
      expectLogged(sink, "opened");
    }
    {
      // The document says why in the message it throws, for the box; the
      // log holds the reason once, from the reader.
      CapturingMessageSink sink;
      QString thrown;
      try {
        TQuorixDataObject document(path);
      } catch (const StructureFileRefused& refused) {
        thrown = QString::fromUtf8(refused.what());
      }
      EXPECT_TRUE(thrown.startsWith("Error reading " + expected) && thrown.contains(c.reason)) << thrown.toStdString();
      EXPECT_EQ(sink.log().count(c.reason), 1) << sink.log().toStdString();
    }
  }
}
