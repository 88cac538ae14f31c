// The refined structure as a structure text file (and a PDB copy): read
// back through the structure reader and by gemmi, the names it derives, and
// a write that fails.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "analysis/refinement/RefinementResults.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Abort.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "image/TImage.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

struct SavedCell {
  QTemporaryDir dir;
  std::unique_ptr<TStructureRefinement> refinement;
  explicit SavedCell(const char* fixture) {
    EnsureCrystalResources();
    gAbort = false;
    const QString path = dir.filePath(fixture);
    QFile::copy(SourceTreePath(QString("tests/analysis/refinement/fixtures/") + fixture), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TQuorixDataObject document(path);
    refinement = std::make_unique<TStructureRefinement>(document.mSimulation);
    refinement->mOutputDirectory = dir.filePath("out");
    QDir().mkdir(refinement->mOutputDirectory);
  }
  QString out(const QString& name) const { return refinement->mOutputDirectory + "/" + name; }
};

std::unique_ptr<TQuorixDataRec> ReadBack(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  QByteArray text = f.readAll();
  auto record = std::make_unique<TQuorixDataRec>();
  if (!ReadStructureText(text.constData(), *record, StructureTextReader::Document)) return nullptr;
  return record;
}

TEST(StructureRefinementFiles, SavedStructuresReadBackWithTheirAtomsAndMicroscope) {
  SavedCell cell("one_slice.at");
  TStructureRefinement& r = *cell.refinement;
  TRefinementSpecimen& s = *r.mSpecimen;
  s.mAtoms[2].x = 0.53;
  s.mAtoms[2].debyeWaller = 0.9;
  s.mAtoms[4].occupancy = 0.55;
  ASSERT_TRUE(r.save("result"));
  EXPECT_FALSE(QFile::exists(cell.out("result.pdb"))) << "no PDB model";
  auto p1 = ReadBack(cell.out("result.at"));
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1->spaceGroup, 1);
  EXPECT_EQ(p1->numSymops, 1);
  ASSERT_EQ(p1->numAtoms, s.mNumAtoms);
  for (int i = 0; i < s.mNumAtoms; ++i) {
    EXPECT_STREQ(p1->atoms[i].symbol, s.mAtoms[i].symbol) << i;
    EXPECT_NEAR(p1->atoms[i].x, s.mAtoms[i].x, 1e-6) << i;
    EXPECT_NEAR(p1->atoms[i].debyeWaller, s.mAtoms[i].debyeWaller, 1e-6) << i;
    EXPECT_NEAR(p1->atoms[i].occupancy, s.mAtoms[i].occupancy, 1e-6) << i;
    EXPECT_EQ(p1->atoms[i].type, s.mAtoms[i].type) << i;
  }
  const TMicroscope& m = *r.mRefinementSimulation->fMicroscope;
  EXPECT_NEAR(p1->cs, m.cs * 1e-7, 1e-5);
  EXPECT_NEAR(p1->voltage, m.voltage, 1e-4);
  EXPECT_NEAR(p1->thickness[0], r.mRefinementSimulation->fCurrentThickness, 1e-4);
  EXPECT_NEAR(p1->defocus[0], r.mRefinementSimulation->fCurrentFocus, 1e-4);
  EXPECT_EQ(r.mRefinementSimulation->fStatus, 1);

  // Under symmetry: the space group, the basis and the operators.
  r.mUseSymmetryElements = true;
  TMatrix inversion(1.0);
  inversion(0, 0) = inversion(1, 1) = -1.0;
  r.mSymmetryOperators = {TMatrix(1.0), inversion};
  r.mRefinedBasisAtoms = {s.mAtoms[0], s.mAtoms[4]};
  s.mSpaceGroup = 3;
  ASSERT_TRUE(r.save(cell.out("sym.at")));
  auto sym = ReadBack(cell.out("sym.at"));
  ASSERT_TRUE(sym);
  EXPECT_EQ(sym->spaceGroup, 3);
  EXPECT_EQ(sym->numSymops, 2);
  ASSERT_EQ(sym->numAtoms, 2);
  EXPECT_STREQ(sym->atoms[1].symbol, s.mAtoms[4].symbol);
  EXPECT_NEAR(sym->atoms[1].occupancy, 0.55, 1e-6);
}

TEST(StructureRefinementFiles, NamesAndThePDBCopy) {
  SavedCell cell("small.pdb");
  TStructureRefinement& r = *cell.refinement;
  ASSERT_TRUE(r.mPDBStructure);
  struct Case {
    const char* name;
    const char* structure;
    const char* pdb;  // null: none written
  } cases[] = {{"result", "result.at", "result.pdb"},
               {"plain.at", "plain.at", nullptr},
               {"upper.AT", "upper.at", "upper.pdb"},
               {"pack.tar.gz", "pack.tar.at", "pack.tar.pdb"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(r.save(c.name)) << c.name;
    EXPECT_TRUE(QFile::exists(cell.out(c.structure))) << c.name;
    if (c.pdb) EXPECT_TRUE(QFile::exists(cell.out(c.pdb))) << c.name;
  }
  EXPECT_FALSE(QFile::exists(cell.out("plain.pdb")));

  // gemmi reads the copy with the same cell and positions.
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import sys, gemmi\n"
                "s = gemmi.read_structure(sys.argv[1])\n"
                "print(s.cell.a, s.cell.b, s.cell.c)\n"
                "for a in s[0].all(): print(a.atom.pos.x, a.atom.pos.y, a.atom.pos.z)\n",
                cell.out("result.pdb")});
  ASSERT_TRUE(python.waitForFinished(30000));
  if (python.exitCode() != 0) GTEST_SKIP() << "gemmi: " << python.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  const QStringList abc = lines[0].split(' ');
  EXPECT_NEAR(abc[0].toDouble(), 6.0, 1e-3);
  EXPECT_NEAR(abc[1].toDouble(), 7.0, 1e-3);
  EXPECT_NEAR(abc[2].toDouble(), 5.0, 1e-3);
  const QStringList first = lines[1].split(' ');
  EXPECT_NEAR(first[0].toDouble(), 0.6, 1e-3);
  EXPECT_NEAR(first[1].toDouble(), 0.7, 1e-3);
  EXPECT_NEAR(first[2].toDouble(), 0.5, 1e-3);
}

TEST(StructureRefinementFiles, AFailedWriteSaysSoAndKeepsTheOldFile) {
  SavedCell cell("one_slice.at");
  TStructureRefinement& r = *cell.refinement;
  {
    QFile plain(cell.out("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  CapturingMessageSink sink;
  EXPECT_FALSE(r.save(cell.out("plain/result.at")));
  EXPECT_EQ(sink.messages().size(), 1);
  // A read-only folder (not for root, who may write anywhere).
  ASSERT_TRUE(r.save("kept.at"));
  QFile::setPermissions(r.mOutputDirectory, QFile::ReadOwner | QFile::ExeOwner);
  const bool written = r.save("kept.at");
  QFile::setPermissions(r.mOutputDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (!written) {
    EXPECT_EQ(sink.messages().size(), 2);
    EXPECT_TRUE(ReadBack(cell.out("kept.at")));
  }
}

}  // namespace

namespace {

TEST(StructureRefinementFiles, OpenReplacesTheModel) {
  SavedCell cell("one_slice.at");
  TStructureRefinement r;
  EXPECT_FALSE(r.open(QString())) << "headless: nothing is chosen";
  CapturingMessageSink sink;
  EXPECT_FALSE(r.open(cell.dir.filePath("missing.at")));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "Error Reading the input file");
  EXPECT_FALSE(r.mRefinementSimulation);
  RefinementGroup g;
  g.numInGroup = 1, g.atomIndex = {0}, g.refinementFlag = {1};
  r.mRefinementList.groups = {g};
  r.mRefinementList.numGroups = 1;
  r.mRefineAllAtoms = false;
  ASSERT_TRUE(r.open(cell.dir.filePath("one_slice.at")));
  ASSERT_TRUE(r.mRefinementSimulation);
  EXPECT_EQ(r.mSpecimen->mNumAtoms, 5);
  EXPECT_EQ(r.mRefinementList.numGroups, 0);
  EXPECT_TRUE(r.mRefineAllAtoms);
  EXPECT_EQ(r.mNumActiveElements, 3);
}

TEST(StructureRefinementFiles, OpenImageKeepsThePreviousImageOnFailure) {
  TStructureRefinement r;
  TImage* kept = gExperimentalImage;
  ASSERT_TRUE(r.openImage(SourceTreePath("tests/image/fixtures/tiff_u8_le.tif"), 0));
  TImage* first = gExperimentalImage;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(r.mUnshownExperimentalImage.get(), first);
  EXPECT_NEAR(gMeanOfExperiment, first->GetArray()->Mean(), 1e-9);
  EXPECT_GE(gSigmaOfExperiment, 0.0);
  CapturingMessageSink sink;
  EXPECT_FALSE(r.openImage(SourceTreePath("tests/image/fixtures/missing.tif"), 0));
  EXPECT_EQ(gExperimentalImage, first);
  // A complex image leaves the statistics of the last real one.
  const double mean = gMeanOfExperiment, sigma = gSigmaOfExperiment;
  ASSERT_TRUE(r.openImage(SourceTreePath("tests/image/fixtures/mrc_mode4_le.mrc"), 0));
  EXPECT_NE(gExperimentalImage, first);
  EXPECT_EQ(gMeanOfExperiment, mean);
  EXPECT_EQ(gSigmaOfExperiment, sigma);
  r.mUnshownExperimentalImage.reset();
  EXPECT_EQ(gExperimentalImage, nullptr) << "the image's end clears the global";
  gExperimentalImage = kept;
}

TEST(StructureRefinementFiles, TheDocumentOfTheRefinedStructure) {
  SavedCell cell("one_slice.at");
  TStructureRefinement& r = *cell.refinement;
  EXPECT_EQ(MakeRefinedStructureDocument(*std::make_unique<TStructureRefinement>()), nullptr);
  r.mSpecimen->mAtoms[1].x = 0.45;
  std::unique_ptr<TQuorixDataObject> document(MakeRefinedStructureDocument(r));
  ASSERT_TRUE(document);
  EXPECT_TRUE(document->mFilePath.isEmpty());
  EXPECT_STREQ(document->mCrystal->mName, "Refined-one_slice.at");
  ASSERT_TRUE(document->mSpecimen);
  EXPECT_EQ(document->mSpecimen->mNumAtoms, r.mSpecimen->mNumAtoms);
  bool moved = false;
  for (int i = 0; i < document->mSpecimen->mNumAtoms; ++i)
    moved = moved || std::abs(document->mSpecimen->mAtoms[i].x - 0.45) < 1e-6;
  EXPECT_TRUE(moved);
  EXPECT_FLOAT_EQ(document->mMicroscope->cs, r.mRefinementSimulation->fMicroscope->cs);
  // Without a display window the document is released again.
  r.showFinalStructure();
  TQuorixDataObject* shown = nullptr;
  const RefinedStructureDisplay previous = SetRefinedStructureDisplay([&](TQuorixDataObject* d) { shown = d; });
  r.showFinalStructure();
  SetRefinedStructureDisplay(previous);
  ASSERT_NE(shown, nullptr);
  delete shown;
}

}  // namespace
