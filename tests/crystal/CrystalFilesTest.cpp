// The files a crystal writes of itself: the structure text file read back
// by the structure text reader (with and without a record, P 1, hexagonal
// settings), the short and mmCIF-style CIF files, XYZ files of the shown
// atoms and the PDB file, with gemmi, PyCifRW, ase and Biopython reading
// them independently; the PDB exchange both ways; the suffix fix-up; and
// saves refused by a read-only folder or file, which keep the old file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "crystal/CrystalFiles.h"
#include "crystal/CrystalPDB.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TCrystalStructureData.h"
#include "crystal/TQuorixDataRec.h"
#include "image/microscope/TMicroscope.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

std::unique_ptr<TCrystal> Silicon() {
  std::unique_ptr<TCrystal> c(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, true, {{"Si", 0.125, 0.125, 0.125}}));
  std::strcpy(c->mName, "Si cubic");
  return c;
}

std::unique_ptr<TCrystal> Rutile() {
  std::unique_ptr<TCrystal> c(MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false,
                                          {{"Ti", 0, 0, 0, 1.0, 0.4}, {"O", 0.3053, 0.3053, 0, 1.0, 0.6}}));
  std::strcpy(c->mName, "rutile");
  return c;
}

// P 21/c with B values, partial occupancies and an empty site.
std::unique_ptr<TCrystal> Monoclinic() {
  std::unique_ptr<TCrystal> c(MakeCrystal(4.9, 5.2, 6.1, 90, 104, 90, 14, false,
                                          {{"Fe", 0.11, 0.23, 0.37, 0.5, 1.25},
                                           {"O", 0.31, 0.13, 0.07, 0.75, 0.8},
                                           {"N", 0.2, 0.4, 0.6, 0.0, 0.5}}));
  std::strcpy(c->mName, "mono");
  return c;
}

// Runs the independent readers on the files; skipped only when the checker
// says they are missing (exit 77). A checker that cannot start, crashes or
// runs past a minute fails the test.
void CheckWithPython(const QJsonArray& checks) {
  QTemporaryDir dir;
  const QString json = dir.filePath("checks.json");
  WriteBytes(json, QJsonDocument(checks).toJson());
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/crystal/fixtures/check_crystal_files.py"), json});
  if (!python.waitForStarted(10000)) FAIL() << "/usr/bin/python3 did not start: " << python.errorString().toStdString();
  if (!python.waitForFinished(60000)) {
    python.kill();
    python.waitForFinished();
    FAIL() << "the independent check did not end within a minute";
  }
  const std::string errors = python.readAllStandardError().toStdString();
  if (python.exitStatus() != QProcess::NormalExit) FAIL() << "the independent check crashed: " << errors;
  if (python.exitCode() == 77) GTEST_SKIP() << "gemmi, PyCifRW, ase or Biopython missing: the files are not read independently";
  EXPECT_EQ(python.exitCode(), 0) << errors;
}

QJsonArray JsonNumbers(std::initializer_list<double> values) {
  QJsonArray a;
  for (double v : values) a.append(v);
  return a;
}

// ---- file names ----

TEST(CrystalFiles, SuffixFixUpChangesOnlyTheFileName) {
  struct Case {
    const char* path;
    const char* suffix;
    const char* expected;
  };
  const Case cases[] = {
      {"/d/cu.xyz", "at", "/d/cu.at"},
      {"/d/CU.AT", "at", "/d/CU.AT"},
      {"/d/cu", "at", "/d/cu.at"},
      {"/d/run.xyz/cu.xyz", "at", "/d/run.xyz/cu.at"},
      {"/d/run.xyz/cu", "cif", "/d/run.xyz/cu.cif"},
      {"/d/a.b.c", "cif", "/d/a.b.cif"},
      {"rel/si.CIF", "cif", "rel/si.CIF"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFileSuffix(c.path, c.suffix), c.expected) << c.path;
}

// ---- the structure text file ----

// The record read back from a file the crystal wrote.
TQuorixDataRec ReadBackRecord(const QString& path) {
  TQuorixDataRec record(false);
  const QByteArray text = ReadBytes(path);
  EXPECT_TRUE(ReadStructureText(text.constData(), record, StructureTextReader::Document)) << text.constData();
  return record;
}

void ExpectSameCellAndOperators(const TQuorixDataRec& r, const TCrystal& c) {
  EXPECT_NEAR(r.a, c.mA, 1e-5);
  EXPECT_NEAR(r.b, c.mB, 1e-5);
  EXPECT_NEAR(r.c, c.mC, 1e-5);
  EXPECT_NEAR(r.alpha, c.mAlpha * 180 / M_PI, 1e-4);
  EXPECT_NEAR(r.beta, c.mBeta * 180 / M_PI, 1e-4);
  EXPECT_NEAR(r.gamma, c.mGamma * 180 / M_PI, 1e-4);
  EXPECT_EQ(r.spaceGroup, c.mSpaceGroup);
  EXPECT_EQ(r.hexagonal, c.mHexagonal);
  EXPECT_EQ(r.secondOrigin, c.mSecondSetting);
  ASSERT_EQ(r.numSymops, c.mNumSymops);
  for (int k = 0; k < c.mNumSymops; ++k) EXPECT_STREQ(r.symopTexts[k], c.mSymopText[k]) << k;
}

TEST(CrystalFiles, StructureFileReadsBackWithoutARecord) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCrystal>()> make;
    bool hexagonal, second;
    const char* groupLine;
  };
  const Case cases[] = {
      {"monoclinic", Monoclinic, false, false, "14"},
      {"194-h", [] { return std::unique_ptr<TCrystal>(MakeCrystal(3.2, 3.2, 5.2, 90, 90, 120, 194, false,
                                                                   {{"Mg", 1 / 3.0, 2 / 3.0, 0.25}})); },
       true, false, "194-h"},
      {"194-h-2", [] { return std::unique_ptr<TCrystal>(MakeCrystal(3.2, 3.2, 5.2, 90, 90, 120, 194, false,
                                                                     {{"Mg", 1 / 3.0, 2 / 3.0, 0.25}})); },
       true, true, "194-h-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto crystal = c.make();
    crystal->mHexagonal = c.hexagonal;
    crystal->mSecondSetting = c.second;
    QString path = dir.filePath(QString(c.name) + ".xyz");
    ASSERT_TRUE(crystal->SaveAsStructureFile(path));
    EXPECT_EQ(path, dir.filePath(QString(c.name) + ".at"));
    const QList<QByteArray> lines = ReadBytes(path).split('\n');
    EXPECT_EQ(lines[0], "Quorin Structure File");
    EXPECT_EQ(lines[1], c.groupLine);
    EXPECT_EQ(lines[3], "2.000000 0");  // g-max of a crystal without a record
    const TQuorixDataRec r = ReadBackRecord(path);
    ExpectSameCellAndOperators(r, *crystal);
    EXPECT_EQ(r.zoneValues[2], 1.0);
    ASSERT_EQ(r.numAtoms, crystal->mNumBasisAtoms);
    for (int i = 0; i < r.numAtoms; ++i) {
      EXPECT_EQ(r.atoms[i].symbol, crystal->mBasisAtoms[i].symbol);
      EXPECT_NEAR(r.atoms[i].x, crystal->mBasisAtoms[i].x, 1e-6);
      EXPECT_NEAR(r.atoms[i].debyeWaller, crystal->mBasisAtoms[i].debyeWaller, 1e-6);
      EXPECT_NEAR(r.atoms[i].occupancy, crystal->mBasisAtoms[i].occupancy, 1e-6);
    }
    // Without a record the microscope is the program's.
    EXPECT_EQ(QString(r.microscopeName), gGlobalMicroscope.name.left(31));
    EXPECT_FLOAT_EQ(r.voltage, gGlobalMicroscope.voltage);
  }
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
}

TEST(CrystalFiles, StructureFileWithARecordKeepsReadOrderAndTheRecordsValues) {
  EnsureCrystalResources();
  // Ti listed before O: the crystal sorts O first, the file keeps Ti first.
  QByteArray text =
      "Quorin Structure File\n136\n4.594 4.594 2.959 90 90 90\n3.5 0\n1 1 0\n1 7 0 0 0\n2 2\n"
      "1 Ti1 0 0 0 0.4 1\n2 O1 0.3053 0.3053 0 0.6 1\n"
      "\"JEM 2100\" 1.0000 30.00 0.3000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
      "200\n0.5 0.25\n10,100,5\nYES\n2\n1 0 0\n0 0 2\n-800\n1.5 0\n 0 0 0 0\nx,y,z\n";
  TQuorixDataRec record(text.data(), kStructureTextInput);
  ASSERT_TRUE(record.valid);
  TCrystal crystal(&record);
  ASSERT_STREQ(crystal.mBasisAtoms[0].symbol, "O");
  QTemporaryDir dir;
  QString path = dir.filePath("rutile");
  CapturingMessageSink sink;
  ASSERT_TRUE(crystal.SaveAsStructureFile(path));
  EXPECT_TRUE(path.endsWith("rutile.at"));
  const QByteArray written = ReadBytes(path);
  EXPECT_TRUE(written.contains("\n10.000000,100.000000,5.000000\n"));
  EXPECT_TRUE(written.contains("\nYES\n2\n1 0 0\n0 0 2\n"));
  const TQuorixDataRec r = ReadBackRecord(path);
  ExpectSameCellAndOperators(r, crystal);
  ASSERT_EQ(r.numAtoms, 2);
  EXPECT_STREQ(r.atoms[0].symbol, "Ti");
  EXPECT_STREQ(r.atoms[1].symbol, "O");
  EXPECT_FLOAT_EQ(r.gMax, 3.5f);
  EXPECT_EQ(r.numSlices, 7);
  EXPECT_STREQ(r.microscopeName, "JEM 2100");
  EXPECT_FLOAT_EQ(r.voltage, 200.0f);
  EXPECT_FLOAT_EQ(r.laueCentre[1], 0.25f);
  EXPECT_FLOAT_EQ(r.defocus[0], -800.0f);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
}

TEST(CrystalFiles, P1FormListsThePresentUnitCellAtoms) {
  auto crystal = Monoclinic();  // 3 sites x 4 operators, one site empty
  crystal->mWriteAsP1 = true;
  QTemporaryDir dir;
  QString path = dir.filePath("p1.at");
  ASSERT_TRUE(crystal->SaveAsStructureFile(path));
  const TQuorixDataRec r = ReadBackRecord(path);
  EXPECT_EQ(r.spaceGroup, 1);
  ASSERT_EQ(r.numSymops, 1);
  EXPECT_STREQ(r.symopTexts[0], "x,y,z");
  int present = 0;
  for (int i = 0; i < crystal->mNumAtoms; ++i) present += crystal->mAtoms[i].occupancy > 0 ? 1 : 0;
  EXPECT_EQ(present, 8);
  ASSERT_EQ(r.numAtoms, present);
  for (int i = 0; i < r.numAtoms; ++i) EXPECT_NE(std::strcmp(r.atoms[i].symbol, "N"), 0);
}

// ---- CIF ----

QJsonObject CifCheck(const QString& path, const TCrystal& c, bool everySite, const char* block) {
  QJsonObject check;
  check["kind"] = "cif";
  check["path"] = path;
  check["block"] = block;
  check["cell"] = JsonNumbers({c.mA, c.mB, c.mC, c.mAlpha * 180 / M_PI, c.mBeta * 180 / M_PI, c.mGamma * 180 / M_PI});
  QJsonArray operators;
  for (int k = 0; k < c.mNumSymops; ++k) operators.append(QString(c.mSymopText[k]));
  check["operators"] = operators;
  QJsonArray atoms;
  for (int i = 0; i < c.mNumBasisAtoms; ++i) {
    const TAtom& a = c.mBasisAtoms[i];
    if (!everySite && !(a.occupancy > 0)) continue;
    atoms.append(QJsonArray{a.symbol, a.x, a.y, a.z, a.debyeWaller / (8 * M_PI * M_PI), a.occupancy});
  }
  check["atoms"] = atoms;
  return check;
}

TEST(CrystalFiles, CifFilesReadBackInTheParserAndIndependentReaders) {
  QTemporaryDir dir;
  QJsonArray checks;
  CapturingMessageSink sink;
  const std::function<std::unique_ptr<TCrystal>()> makers[] = {Silicon, Rutile, Monoclinic};
  for (const auto& make : makers) {
    auto crystal = make();
    SCOPED_TRACE(crystal->mName);
    QString shortPath = dir.filePath(QString(crystal->mName).replace(' ', '_') + "_short.txt");
    ASSERT_TRUE(crystal->SaveAsCIFFile(shortPath));
    EXPECT_TRUE(shortPath.endsWith("_short.cif"));
    const QString mmPath = dir.filePath(QString(crystal->mName).replace(' ', '_') + "_mm.cif");
    ASSERT_TRUE(crystal->CreateCifFile(mmPath));
    const QByteArray block = CifBlockName(crystal->mName);
    checks.append(CifCheck(shortPath, *crystal, false, block.constData()));
    QJsonObject mm = CifCheck(mmPath, *crystal, true, block.constData());
    mm["entry"] = QString(crystal->mName);
    checks.append(mm);

    // The program's own CIF parser finds the same cell and the sites.
    for (const QString& path : {shortPath, mmPath}) {
      TCrystalStructureData data(path);
      EXPECT_NEAR(data.unitCell.a, crystal->mA, 1e-4) << path.toStdString();
      EXPECT_NEAR(data.unitCell.c, crystal->mC, 1e-4);
      EXPECT_NEAR(data.unitCell.beta, crystal->mBeta * 180 / M_PI, 0.005);
      EXPECT_EQ(data.symmetryOperations.size(), crystal->mNumSymops);
    }
  }
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  CheckWithPython(checks);
}

TEST(CrystalFiles, CifTextOfNamesOccupanciesAndB) {
  auto si = Silicon();
  const QByteArray shortText = FormatShortCIF(*si);
  EXPECT_TRUE(shortText.startsWith("data_Si_cubic\n\n_cell_length_a\t5.4310\n"));
  EXPECT_TRUE(shortText.contains("\n1  Si  0.125000  0.125000  0.125000  0.006333  Uiso  1.00\n"));  // B 0.5
  const QByteArray mm = FormatMmCIF(*si);
  EXPECT_TRUE(mm.startsWith("data_Si_cubic\n\n_entry.id\t'Si cubic'\n"));
  EXPECT_TRUE(mm.contains("_cell_volume\t160.19\n"));

  // The empty site: left out of the short file, kept in the mmCIF one.
  auto mono = Monoclinic();
  EXPECT_FALSE(FormatShortCIF(*mono).contains("  N  "));
  EXPECT_TRUE(FormatMmCIF(*mono).contains("  N  0.200000  0.400000  0.600000  0.006333  Uiso  0.00\n"));
  EXPECT_TRUE(FormatShortCIF(*mono).contains("Uiso  0.75\n"));

  struct Name {
    const char* name;
    const char* block;
    const char* value;
  };
  const Name names[] = {{"", "crystal", "crystal"},
                        {"a\tb c", "a_b_c", "'a\tb c'"},
                        {"it's", "it's", "it's"},
                        {"_x y", "_x_y", "'_x y'"},
                        {"it's here", "it's_here", "\"it's here\""},
                        {"data_1", "data_1", "'data_1'"}};
  for (const Name& n : names) {
    EXPECT_EQ(CifBlockName(n.name), n.block) << n.name;
    if (*n.name) EXPECT_EQ(CifValue(n.name), n.value) << n.name;
  }
}

// ---- XYZ ----

// The atom lines of an XYZ file: symbol and three numbers.
QList<QStringList> XYZAtoms(const QString& path, int* count) {
  const QList<QByteArray> lines = ReadBytes(path).split('\n');
  *count = lines.value(0).toInt();
  QList<QStringList> atoms;
  for (qsizetype i = 2; i < lines.size(); ++i)
    if (!lines[i].isEmpty()) atoms << QString(lines[i]).split(' ');
  return atoms;
}

TEST(CrystalFiles, XYZFilesAreCentredOnTheViewedBlock) {
  QTemporaryDir dir;
  QJsonArray checks;
  // A 4 A cubic cell: the view repeats the origin atom on the far faces
  // and corners (8 shown), the file holds it once.
  std::unique_ptr<TCrystal> cube(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  std::strcpy(cube->mName, "copper corner");
  EXPECT_EQ(cube->mNumScreenAtoms, 8);
  QString path = dir.filePath("cube");
  ASSERT_TRUE(cube->SaveAsXYZFile(path));
  EXPECT_TRUE(path.endsWith("cube.xyz"));
  int count = 0;
  const QList<QStringList> atoms = XYZAtoms(path, &count);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(atoms.size(), 1);
  EXPECT_EQ(atoms[0], (QStringList{"Cu", "-2.000000", "-2.000000", "-2.000000"}));
  QJsonArray expected;
  for (const QStringList& a : atoms) expected.append(QJsonArray{a[0], a[1].toDouble(), a[2].toDouble(), a[3].toDouble()});
  checks.append(QJsonObject{{"kind", "xyz"}, {"path", path}, {"atoms", expected}});

  // gamma 120: the atom half a cell along -b from the centre, at
  // (b/4, -b sqrt(3)/4, 0); its copy on the far b face is not written.
  std::unique_ptr<TCrystal> hex(MakeCrystal(3, 3, 5, 90, 90, 120, 1, false, {{"C", 0.5, 0.0, 0.5}}));
  path = dir.filePath("hex.xyz");
  ASSERT_TRUE(hex->SaveAsXYZFile(path));
  const QList<QStringList> hexAtoms = XYZAtoms(path, &count);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(hexAtoms.size(), 1);
  EXPECT_NEAR(hexAtoms[0][1].toDouble(), 0.75, 1e-6);
  EXPECT_NEAR(hexAtoms[0][2].toDouble(), -3 * std::sqrt(3.0) / 4, 1e-6);
  EXPECT_NEAR(hexAtoms[0][3].toDouble(), 0.0, 1e-6);

  // View coordinates as they are.
  path = dir.filePath("view.xyz");
  ASSERT_TRUE(hex->SaveViewAsXYZFile(path));
  const QList<QStringList> view = XYZAtoms(path, &count);
  ASSERT_EQ(view.size(), hex->mNumScreenAtoms);
  EXPECT_NEAR(view[0][1].toDouble(), hex->mScreenAtoms[0].viewX, 1e-6);
  CheckWithPython(checks);
}

// ---- PDB ----

TEST(CrystalFiles, PDBFileOfTheUnitCell) {
  // P 21/c: O1 read first, Fe12 second. Residue n holds the n-th copy of
  // each, O1 before Fe12.
  std::unique_ptr<TCrystal> c(MakeCrystal(4.9, 5.2, 6.1, 90, 104, 90, 14, false,
                                          {{"Fe12", 0.11, 0.23, 0.37, 0.5, 1.25}, {"O1", 0.31, 0.13, 0.07}}));
  for (int i = 0; i < c->mNumBasisAtoms; ++i)
    c->mBasisAtoms[i].siteIndex = std::strcmp(c->mBasisAtoms[i].symbol, "O") == 0 ? 0 : 1;
  ASSERT_EQ(c->mNumAtoms, 8);
  QTemporaryDir dir;
  const QString path = dir.filePath("cell.pdb");
  ASSERT_TRUE(c->saveToPDBFIle(path));
  const QList<QByteArray> lines = ReadBytes(path).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 10);
  EXPECT_TRUE(lines[0].startsWith("CRYST1    4.900    5.200    6.100  90.00 104.00  90.00 P 1           1"))
      << lines[0].constData();
  EXPECT_EQ(lines[9], "END");
  for (int i = 1; i <= 8; ++i) {
    EXPECT_TRUE(lines[i].startsWith("HETATM")) << i;
    EXPECT_EQ(lines[i].mid(6, 5).trimmed().toInt(), i);
    EXPECT_EQ(lines[i].mid(12, 4), i % 2 ? " O1 " : "Fe12");
    EXPECT_EQ(lines[i].mid(17, 5), "MOL A");
    EXPECT_EQ(lines[i].mid(22, 4).trimmed().toInt(), (i + 1) / 2);
  }

  // Independent Cartesian positions: a along x, b along y, c in the x-z plane.
  const double beta = 104 * M_PI / 180;
  QList<const TAtom*> byElement[2];
  for (int i = 0; i < c->mNumAtoms; ++i) byElement[std::strcmp(c->mAtoms[i].symbol, "O") == 0 ? 0 : 1] << &c->mAtoms[i];
  QJsonArray atoms, names, residues;
  for (int copy = 0; copy < 4; ++copy)
    for (int e = 0; e < 2; ++e) {
      const TAtom& a = *byElement[e][copy];
      atoms.append(QJsonArray{a.symbol, 4.9 * a.x + 6.1 * std::cos(beta) * a.z, 5.2 * a.y,
                              6.1 * std::sin(beta) * a.z, a.occupancy, a.debyeWaller});
      names.append(e == 0 ? "O1" : "Fe12");
      residues.append(copy + 1);
    }
  CheckWithPython({QJsonObject{{"kind", "pdb"},
                               {"path", path},
                               {"cell", JsonNumbers({4.9, 5.2, 6.1, 90, 104, 90})},
                               {"atoms", atoms},
                               {"names", names},
                               {"residues", residues}}});

  TCrystal empty;
  empty.mNumAtoms = 0;
  EXPECT_FALSE(empty.saveToPDBFIle(dir.filePath("empty.pdb")));
  EXPECT_FALSE(QFile::exists(dir.filePath("empty.pdb")));
}

PDBAtomRecord HetatmRecord(const char* rawName, const char* element, double x, double y, double z,
                           double occupancy, double b) {
  PDBAtomRecord r;
  r.recordName = "HETATM";
  r.rawName = rawName;
  r.name = QString(rawName).trimmed();
  r.element = element;
  r.x = x, r.y = y, r.z = z;
  r.occupancy = occupancy;
  r.tempFactor = b;
  return r;
}

PDBStructure FourAtomStructure(double a) {
  PDBStructure pdb;
  pdb.hasCryst1 = true;
  pdb.cryst1.valid = true;
  pdb.cryst1.a = a, pdb.cryst1.b = 4, pdb.cryst1.c = 4;
  pdb.cryst1.alpha = pdb.cryst1.beta = pdb.cryst1.gamma = 90;
  pdb.cryst1.spaceGroup = "P 1";
  pdb.atoms << HetatmRecord(" CA ", "", 1, 2, 3, 1, 0) << HetatmRecord("CA  ", "", 2, 2, 2, 0.5, 12)
            << HetatmRecord("Fe12", "", 0.4, 0.8, 1.2, 1, 3) << HetatmRecord(" O1 ", "O", 3, 3, 3, 0.25, 1);
  for (int i = 0; i < 4; ++i) pdb.atoms[i].serial = i + 1;
  return pdb;
}

const TAtom& BySite(const TCrystal& c, int site) {
  for (int i = 0; i < c.mNumBasisAtoms; ++i)
    if (c.mBasisAtoms[i].siteIndex == site) return c.mBasisAtoms[i];
  static TAtom none;
  ADD_FAILURE() << "no basis atom of site " << site;
  return none;
}

TEST(CrystalFiles, ModifyUsingPDBStructure) {
  std::unique_ptr<TCrystal> c(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                          {{"Si", 0, 0, 0}, {"Si", 0.5, 0, 0}, {"Si", 0, 0.5, 0}, {"Si", 0, 0, 0.5}}));
  PDBStructure pdb = FourAtomStructure(4.0);
  c->ModifyUsingPDBStructure(pdb);
  struct Expected {
    const char* symbol;
    const char* tag;
    double x, occupancy, b;
  };
  const Expected expected[] = {
      {"C", "A", 0.25, 1, 0.5},     // " CA ": carbon alpha; B 0 becomes 0.5
      {"Ca", "", 0.5, 0.5, 12},     // "CA  ": calcium
      {"Fe", "12", 0.1, 1, 3},      // from the name
      {"O", "", 0.75, 0.25, 1},     // from the element column: no tag
  };
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const TAtom& atom = BySite(*c, j);
    EXPECT_STREQ(atom.symbol, expected[j].symbol);
    EXPECT_STREQ(atom.tag, expected[j].tag);
    EXPECT_NEAR(atom.x, expected[j].x, 1e-12);
    EXPECT_DOUBLE_EQ(atom.occupancy, expected[j].occupancy);
    EXPECT_DOUBLE_EQ(atom.debyeWaller, expected[j].b);
  }
  EXPECT_EQ(c->mNumAtoms, 4);
  EXPECT_EQ(c->mNumAtomTypes, 4);  // one type per element and B
  EXPECT_TRUE(c->mAtomsEdited);

  // Structures that do not match are refused before anything changes.
  struct Refusal {
    const char* name;
    std::function<void(PDBStructure&)> change;
    const char* text;
  };
  const Refusal refusals[] = {
      {"a 0.2 A longer", [](PDBStructure& p) { p.cryst1.a = 4.2; }, "The axes A are not the same"},
      {"c 0.2 A shorter", [](PDBStructure& p) { p.cryst1.c = 3.8; }, "The axes C are not the same"},
      {"an atom less", [](PDBStructure& p) { p.atoms.removeLast(); }, "The number of atoms are not the same"},
      {"unknown element", [](PDBStructure& p) { p.atoms[1].element = "Xq"; },
       "The element \"Xq\" of atom 2 is not known"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    PDBStructure changed = FourAtomStructure(4.0);
    r.change(changed);
    const QByteArray before = FormatShortCIF(*c);
    try {
      c->ModifyUsingPDBStructure(changed);
      ADD_FAILURE() << "accepted";
    } catch (const char* text) {
      EXPECT_STREQ(text, r.text);
    }
    EXPECT_EQ(FormatShortCIF(*c), before);
  }
}

TEST(CrystalFiles, UpdatePDBStructureWritesBasisAtomsIntoTheirRecords) {
  PDBStructure pdb = FourAtomStructure(4.0);
  std::unique_ptr<TCrystal> c(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                                          {{"Si", 0, 0, 0}, {"Si", 0.5, 0, 0}, {"Si", 0, 0.5, 0}, {"Si", 0, 0, 0.5}}));
  c->ModifyUsingPDBStructure(pdb);
  for (int i = 0; i < c->mNumBasisAtoms; ++i)
    if (c->mBasisAtoms[i].siteIndex == 2) {
      c->mBasisAtoms[i].z = 0.5;
      c->mBasisAtoms[i].occupancy = 0.4;
      c->mBasisAtoms[i].debyeWaller = 2.5;
    }
  c->UpdatePDBStructure(&pdb);
  EXPECT_NEAR(pdb.atoms[2].z, 2.0, 1e-12);
  EXPECT_DOUBLE_EQ(pdb.atoms[2].occupancy, 0.4);
  EXPECT_DOUBLE_EQ(pdb.atoms[2].tempFactor, 2.5);
  EXPECT_EQ(pdb.atoms[2].rawName, "Fe12");  // names and numbers stay
  EXPECT_NEAR(pdb.atoms[0].x, 1.0, 1e-12);  // the others where they were
  EXPECT_EQ(pdb.atoms.size(), 4);
  c->UpdatePDBStructure(nullptr);  // nothing to do
}

// ---- failed saves ----

TEST(CrystalFiles, ASaveThatCannotBeWrittenKeepsTheOldFile) {
  auto crystal = Rutile();
  struct Writer {
    const char* file;
    std::function<bool(const QString&)> save;
  };
  const Writer writers[] = {
      {"w.at", [&](QString p) { return crystal->SaveAsStructureFile(p); }},
      {"w.cif", [&](QString p) { return crystal->SaveAsCIFFile(p); }},
      {"mm.cif", [&](QString p) { return crystal->CreateCifFile(p); }},
      {"w.xyz", [&](QString p) { return crystal->SaveAsXYZFile(p); }},
      {"v.xyz", [&](QString p) { return crystal->SaveViewAsXYZFile(p); }},
      {"w.pdb", [&](QString p) { return crystal->saveToPDBFIle(p); }},
  };
  QTemporaryDir dir;
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  const QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  for (const Writer& w : writers) {
    WriteBytes(locked + "/" + w.file, QByteArray("old ") + w.file);
    WriteBytes(dir.filePath(w.file), QByteArray("old ") + w.file);
    QFile::setPermissions(dir.filePath(w.file), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
  QFile::setPermissions(locked, QFileDevice::Permissions(0x5555));
  CapturingMessageSink sink;
  const bool ran = AsUnprivilegedUser([&] {
    for (const Writer& w : writers) {
      SCOPED_TRACE(w.file);
      const qsizetype before = sink.messages().size();
      // A folder that may not be written, and a read-only file.
      EXPECT_FALSE(w.save(locked + "/" + w.file));
      EXPECT_EQ(ReadBytes(locked + "/" + w.file), QByteArray("old ") + w.file);
      EXPECT_FALSE(w.save(dir.filePath(w.file)));
      EXPECT_EQ(ReadBytes(dir.filePath(w.file)), QByteArray("old ") + w.file);
      ASSERT_EQ(sink.messages().size(), before + 2) << sink.messages().join('\n').toStdString();
      EXPECT_TRUE(sink.messages()[before + 1].startsWith("You do not have the permission to modify existing file"));
    }
  });
  QFile::setPermissions(locked, QFileDevice::Permissions(0x7755));
  if (!ran) GTEST_SKIP() << "running as root without the right to switch to the user nobody";
  EXPECT_TRUE(sink.messages()[0].startsWith("Error opening the file " + locked + "/w.at")) << sink.messages()[0].toStdString();
}

}  // namespace
