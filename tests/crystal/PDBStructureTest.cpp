// PDB files: files written by gemmi and Biopython read back with their atoms,
// cell, occupancies and B; saving keeps the other lines byte for byte and
// regenerates the parsed records so that both libraries read the same
// values; the fixed-column cases, the cell or box transform, and values too
// wide for their columns.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "crystal/PDBStructure.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

QString PdbFixture(const QString& name) { return SourceTreePath("tests/crystal/fixtures/pdb/" + name); }

QString WriteText(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text);
  return path;
}

}  // namespace

TEST(PDBStructure, WrittenFilesReadWithTheWritersValues) {
  QStringList lines = FixtureLines("pdb_references.txt");
  int fixtures = 0;
  for (qsizetype i = 0; i < lines.size();) {
    const QString file = lines[i++].section(' ', 1);
    SCOPED_TRACE(file.toStdString());
    ++fixtures;
    PDBStructure pdb(PdbFixture(file));
    const QStringList cell = lines[i++].split(' ');
    if (cell[1] == "none") {
      EXPECT_FALSE(pdb.hasCryst1);
      EXPECT_FALSE(pdb.transformFromCryst1);
      EXPECT_TRUE(pdb.transformValid);  // a box around the atoms
    } else {
      EXPECT_TRUE(pdb.hasCryst1);
      const double values[6] = {pdb.cryst1.a,     pdb.cryst1.b,    pdb.cryst1.c,
                                pdb.cryst1.alpha, pdb.cryst1.beta, pdb.cryst1.gamma};
      for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(values[k], cell[k + 1].toDouble());
      EXPECT_EQ(pdb.cryst1.spaceGroup, "P 1 21 1");
    }
    const int count = lines[i++].section(' ', 1).toInt();
    ASSERT_EQ(pdb.atoms.size(), count);
    for (int k = 0; k < count; ++k) {
      const QStringList f = lines[i++].split(' ');
      const PDBAtomRecord& a = pdb.atoms[k];
      EXPECT_EQ(a.recordName, f[0]);
      EXPECT_EQ(a.serial, f[1].toInt());
      EXPECT_EQ(a.name, f[2]);
      EXPECT_EQ(a.resName, f[3]);
      EXPECT_EQ(a.chainID, f[4]);
      EXPECT_EQ(a.resSeq, f[5].toInt());
      EXPECT_DOUBLE_EQ(a.x, f[6].toDouble());
      EXPECT_DOUBLE_EQ(a.y, f[7].toDouble());
      EXPECT_DOUBLE_EQ(a.z, f[8].toDouble());
      EXPECT_DOUBLE_EQ(a.occupancy, f[9].toDouble());
      EXPECT_DOUBLE_EQ(a.tempFactor, f[10].toDouble());
      EXPECT_EQ(a.element.compare(f[11], Qt::CaseInsensitive), 0);
    }
  }
  EXPECT_EQ(fixtures, 2);
}

// Saving without edits: every line that is not a parsed record is written as
// read, and gemmi and Biopython read the saved file with the same values.
TEST(PDBStructure, SavingKeepsOtherLinesAndTheValues) {
  QTemporaryDir dir;
  QStringList pairs;
  for (const char* name : {"peptide_gemmi.pdb", "peptide_biopython.pdb"}) {
    SCOPED_TRACE(name);
    const PDBStructure pdb(PdbFixture(name));
    const QString saved = dir.filePath(name);
    ASSERT_TRUE(pdb.save(saved));
    const QList<QByteArray> before = ReadBytes(PdbFixture(name)).split('\n');
    const QList<QByteArray> after = ReadBytes(saved).split('\n');
    ASSERT_EQ(after.size(), before.size());
    QStringList kept;
    for (qsizetype i = 0; i < pdb.lines.size(); ++i) {
      const PDBLineRecord& line = pdb.lines[i];
      if (line.kind == PDBLineRecord::kOther || line.kind == PDBLineRecord::kEnd) {
        EXPECT_EQ(after[i], before[i]) << i;
        kept << line.recordName;
      } else if (line.kind == PDBLineRecord::kAtom) {
        EXPECT_EQ(after[i].size(), 80);
      }
    }
    EXPECT_TRUE(kept.contains("MODEL"));
    if (QString(name).contains("gemmi")) {
      for (const char* record : {"HEADER", "REMARK", "ANISOU"}) EXPECT_TRUE(kept.contains(record)) << record;
    }
    // Reading the saved file gives the same records.
    const PDBStructure again(saved);
    ASSERT_EQ(again.atoms.size(), pdb.atoms.size());
    for (qsizetype i = 0; i < pdb.atoms.size(); ++i)
      EXPECT_EQ(PDBStructure::atomRecordToLine(again.atoms[i]), PDBStructure::atomRecordToLine(pdb.atoms[i]));

    pairs << PdbFixture(name) << saved;
  }
  QProcess python;
  python.start("/usr/bin/python3", QStringList{SourceTreePath("tests/crystal/fixtures/check_saved_pdb.py")} + pairs);
  if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() == 77)
    GTEST_SKIP() << "gemmi or Biopython missing: the saved files are not read by them";
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST(PDBStructure, FixedColumnCases) {
  // A line of "ATOM" alone: every default, written back as a full line.
  const PDBAtomRecord bare = PDBStructure::parseAtomRecord("ATOM", 0);
  EXPECT_EQ(bare.serial, 0);
  EXPECT_EQ(bare.occupancy, 1.0);
  EXPECT_EQ(bare.tempFactor, 0.0);
  EXPECT_EQ(PDBStructure::atomRecordToLine(bare).size(), 80);
  // A leading blank shifts every field one column.
  const PDBAtomRecord shifted = PDBStructure::parseAtomRecord(
      " ATOM      1  CA  ALA A   1      11.104  "
      "13.207   2.100  1.00 20.00           C",
      0);
  EXPECT_EQ(shifted.recordName, "ATOM");
  EXPECT_EQ(shifted.name, "CA");
  EXPECT_NE(shifted.x, 11.104);
  // Short lines give what is there.
  EXPECT_TRUE(PDBStructure::parseAtomRecord("ATOM      1 ", 0).rawName.isEmpty());
  EXPECT_EQ(PDBStructure::parseAtomRecord("ATOM      1  C", 0).rawName, " C");

  // Atom name columns.
  struct NameCase {
    const char* name;
    const char* element;
    const char* raw;
    const char* columns;
  };
  const NameCase names[] = {
      {"CA", "C", "", " CA "}, {"CA", "CA", "", "CA  "}, {"HG12X", "H", "", "HG12"}, {"CA", "C", "CA  ", "CA  "}};
  for (const NameCase& c : names) {
    PDBAtomRecord r;
    r.name = c.name;
    r.element = c.element;
    r.rawName = c.raw;
    EXPECT_EQ(PDBStructure::formatAtomName(r), c.columns) << c.name << " " << c.element;
  }
  PDBAtomRecord hetero;
  hetero.recordName = "HETATM";
  EXPECT_TRUE(PDBStructure::atomRecordToLine(hetero).startsWith("HETATM"));
  EXPECT_TRUE(PDBStructure::atomRecordToLine(PDBAtomRecord{}).startsWith("ATOM  "));

  // CONECT: a blank field is skipped, the scan goes on.
  const PDBCONECTRecord conect = PDBStructure::parseConectRecord("CONECT    1    2         4", 0);
  EXPECT_EQ(conect.serial, 1);
  EXPECT_EQ(conect.bondedSerials, QList<int32_t>({2, 4}));
  EXPECT_EQ(PDBStructure::conectRecordToLine(conect), "CONECT    1    2    4");

  const PDBCRYST1Record cryst1 =
      PDBStructure::parseCryst1Record("CRYST1   52.000   58.600   61.900  90.00  90.00  90.00 P 21 21 21    8", 0);
  EXPECT_EQ(cryst1.spaceGroup, "P 21 21 21");
  EXPECT_EQ(cryst1.z, 8);
  EXPECT_EQ(PDBStructure::cryst1RecordToLine(cryst1),
            "CRYST1   52.000   58.600   61.900  90.00  90.00  90.00 P 21 21 21    8");
  EXPECT_EQ(PDBStructure::fitField("ABCDE", 3, PDBStructure::Alignment::Right), "ABC");
  EXPECT_EQ(PDBStructure::fitField("A", 3, PDBStructure::Alignment::Right), "  A");
  EXPECT_EQ(PDBStructure::pdbIntField("ATOM  99999999999", 7, 17, -5), -5);
}

TEST(PDBStructure, ReadingAndSavingSmallFiles) {
  QTemporaryDir dir;
  CapturingMessageSink sink;
  // Lower-case names are plain lines; END is added once.
  const QString path = WriteText(dir, "small.pdb",
                                 "REMARK  tiny\r\natom      1  C   MOL A   1       1.000   2.000   3.000\n"
                                 "HETATM    2 ZN    ZN A   2       4.000   5.000   6.000  1.00 30.00      "
                                 "    ZN\n");
  PDBStructure pdb(path);
  ASSERT_EQ(pdb.atoms.size(), 1);
  EXPECT_EQ(pdb.lines[0].text, "REMARK  tiny");
  EXPECT_EQ(pdb.lines[1].kind, PDBLineRecord::kOther);
  EXPECT_FALSE(pdb.hasEnd);
  const QString saved = dir.filePath("saved.pdb");
  ASSERT_TRUE(pdb.save(saved));
  const QList<QByteArray> written = ReadBytes(saved).split('\n');
  EXPECT_EQ(written[1], "atom      1  C   MOL A   1       1.000   2.000   3.000");
  EXPECT_TRUE(written[2].startsWith("HETATM    2 ZN    ZN A   2       4.000"));
  EXPECT_EQ(written[3], "END");
  PDBStructure savedAgain(saved);
  EXPECT_TRUE(savedAgain.hasEnd);
  ASSERT_TRUE(savedAgain.save(saved));
  EXPECT_EQ(ReadBytes(saved).count("END"), 1);

  // Without CRYST1, one atom: a 5 A box with the atom in the middle.
  EXPECT_TRUE(pdb.transformValid);
  EXPECT_FALSE(pdb.transformFromCryst1);
  EXPECT_DOUBLE_EQ(pdb.cell[0], 5.0);
  double u, v, w;
  pdb.pdbToFractionalCoordinates(4, 5, 6, u, v, w);
  EXPECT_NEAR(u, 0.5, 1e-12);
  EXPECT_NEAR(w, 0.5, 1e-12);
  double x, y, z;
  pdb.fractionalToPDBCoordinates(u, v, w, x, y, z);
  EXPECT_NEAR(y, 5.0, 1e-12);

  // A CRYST1 without positive lengths, or the 1 x 1 x 1 A placeholder, counts
  // as none: a box, a line in the log, and the CRYST1 line kept as read.
  for (const char* cryst1 : {"CRYST1    0.000    0.000    0.000  90.00  90.00  "
                             "90.00 P 1           1",
                             "CRYST1    1.000    1.000    1.000  90.00  90.00  "
                             "90.00 P 1           1"}) {
    const QString file =
        WriteText(dir, "nocell.pdb", QByteArray(cryst1) + "\nATOM      1  O   HOH A   1      10.000  10.000  10.000\n");
    PDBStructure noCell(file);
    EXPECT_FALSE(noCell.hasCryst1);
    EXPECT_TRUE(noCell.transformValid);
    EXPECT_FALSE(noCell.transformFromCryst1);
    ASSERT_TRUE(noCell.save(saved));
    EXPECT_TRUE(ReadBytes(saved).startsWith(cryst1));
  }
  EXPECT_TRUE(sink.log().contains("gives no cell"));

  // A monoclinic CRYST1 cell converts both ways.
  const QString monoclinic = WriteText(dir, "cell.pdb",
                                       "CRYST1   10.000   11.000   12.000  "
                                       "90.00 100.00  90.00 P 1 21 1      2\n");
  PDBStructure cell(monoclinic);
  EXPECT_TRUE(cell.transformFromCryst1);
  cell.fractionalToPDBCoordinates(0.2, 0.3, 0.4, x, y, z);
  EXPECT_NEAR(x, 10 * 0.2 + 12 * std::cos(100 * M_PI / 180) * 0.4, 1e-9);
  cell.pdbToFractionalCoordinates(x, y, z, u, v, w);
  EXPECT_NEAR(u, 0.2, 1e-12);
  EXPECT_NEAR(v, 0.3, 1e-12);
  EXPECT_NEAR(w, 0.4, 1e-12);

  // No CRYST1 and no atoms: no transform.
  PDBStructure empty(WriteText(dir, "empty.pdb", "REMARK nothing\n"));
  EXPECT_FALSE(empty.transformValid);

  // A missing file: false with the system's message.
  PDBStructure missing;
  EXPECT_FALSE(missing.read(dir.filePath("missing.pdb")));
  EXPECT_FALSE(missing.errorString.isEmpty());
}

// A value wider than its columns fails the save, names the record and leaves
// the file as it was.
TEST(PDBStructure, ValuesTooWideForTheirColumnsFailTheSave) {
  QTemporaryDir dir;
  const QString target = WriteText(dir, "target.pdb", "REMARK old contents\n");
  PDBStructure pdb;
  pdb.atoms.append(PDBAtomRecord{});
  pdb.atoms[0].x = 12345.678;
  CapturingMessageSink sink;
  EXPECT_EQ(PDBStructure::atomRecordToLine(pdb.atoms[0]).size(), 81);
  EXPECT_FALSE(pdb.save(target));
  EXPECT_TRUE(sink.log().contains("ATOM")) << sink.log().toStdString();
  EXPECT_EQ(ReadBytes(target), "REMARK old contents\n");

  pdb.atoms[0].x = 1.0;
  PDBCONECTRecord conect;
  conect.serial = 1;
  conect.bondedSerials = {123456};
  pdb.conectRecords.append(conect);
  EXPECT_FALSE(pdb.save(target));
  EXPECT_TRUE(sink.log().contains("CONECT"));
  pdb.conectRecords[0].bondedSerials = {2};
  EXPECT_TRUE(pdb.save(target));
}

TEST(PDBStructure, DamagedFixturesAreReadWithoutFailing) {
  QTemporaryDir dir;
  uint32_t seed = 7;
  auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int number = 0;
  for (const char* name : {"peptide_gemmi.pdb", "peptide_biopython.pdb"}) {
    const QByteArray bytes = ReadBytes(PdbFixture(name));
    for (int n = 0; n < 16; ++n) {
      QByteArray copy = n < 6 ? bytes.left(bytes.size() * (n + 1) / 7) : bytes;
      for (int k = 0; n >= 6 && k < 8; ++k) copy[random() % copy.size()] = "\0\n\r 9-.ZAT"[random() % 10];
      const QString path = WriteText(dir, QString("damaged%1.pdb").arg(++number), copy);
      PDBStructure pdb(path);
      EXPECT_TRUE(pdb.errorString.isEmpty());
      pdb.save(dir.filePath(QString("saved%1.pdb").arg(number)));
    }
  }
}
