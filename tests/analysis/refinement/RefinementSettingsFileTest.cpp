// The refinement settings file: its layout as an independent reader sees
// it, the settings read back, and the files the reader refuses without
// touching the global record.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "analysis/refinement/RefinementSettingsFile.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

// Owns gStructureRefinement for a test and puts the old one back.
struct SettingsGlobal {
  TStructureRefinement* kept = gStructureRefinement;
  explicit SettingsGlobal(TStructureRefinement* record) { gStructureRefinement = record; }
  ~SettingsGlobal() {
    delete gStructureRefinement;
    gStructureRefinement = kept;
  }
};

// A record with every repeated block filled and values of awkward forms.
TStructureRefinement* FilledRecord(const QString& structure) {
  auto* r = new TStructureRefinement;
  r->mStructureFileName = structure;
  r->mSparseImage = true;
  r->electronCount = 1000000.0;
  r->mLocalAreaSide = 2.5;
  r->mFrequencyCutoff = 0.0001;
  r->mChemicalBondData.numberOfBonds = 2;
  r->mChemicalBondData.bonds = {ChemicalBond{8, 22, 1.95f, 0.3f, true, true}, ChemicalBond{38, 8, 2.6f, 0.1f}};
  r->mCalculateBondStrengths = true;
  r->mNumActiveElements = 2;
  r->mActiveElementNumber = {38, 8, 0};
  r->mRelaxationParams.imageComparisonType = 3;
  r->mRelaxationParams.fittingMethod = 0;
  r->mRelaxationParams.groupCloseAtoms = true;
  r->mRelaxationParams.groupAtomsWithin = 0.35f;
  r->mRelaxationParams.maxAmplitude = 0.123457f;
  r->mRelaxationParams.useActiveRect = true;
  r->mRelaxationParams.activeRect.top = 0.25;
  r->mComparisonRect.right = 0.75;
  RefinementGroup a, b;
  a.numInGroup = 2, a.atomIndex = {0, 3}, a.refinementFlag = {7, 31};
  b.numInGroup = 1, b.atomIndex = {4}, b.refinementFlag = {16};
  r->mRefinementList.groups = {a, b};
  r->mRefinementList.numGroups = 2;
  BondStrengthRecord e;
  e.set = e.active = true;
  e.firstAtomNdx = 8;
  e.secondAtomNdx = 22;
  e.valenceSum = 2.0f;
  r->mBondStrengthList = {e, BondStrengthRecord{}};
  r->mUseSymmetryElements = true;
  r->mImageComparisonWeight = 0.5;
  r->mMaxAllowedChangeInTershoffPotential = 1.25;
  r->mNumMaximumCycles = 6;
  r->mStartingForceConstant = 123456789.0;
  r->mBondingPotentialType = 2;
  r->mTimeBetweenFrames = 5;
  r->keepAtLeastOneBond = false;
  r->numBondsToMaintain = 3;
  r->useRefineTagGroups = true;
  return r;
}

QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteText(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(RefinementSettingsFile, LayoutAndReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("cell_ref.txt");
  for (const QString structure : {QString("/data/cell one.at"), QString("/data/Zr\u00f6ntgen\u00e9.at"), QString()}) {
    SettingsGlobal scope(FilledRecord(structure));
    ASSERT_TRUE(saveRefinementParameters(path));
    const QString text = ReadText(path);
    EXPECT_TRUE(text.startsWith("mStructureFileName: " + structure + "\n"));
    EXPECT_TRUE(text.contains("electronCount: 1e+06\t mLocalAreaSide: 2.5\t mFrequencyCutoff: 0.0001\n"));
    EXPECT_TRUE(text.contains("\t\t atomIndex: 0\t refinementFlag:  7\n"));
    EXPECT_TRUE(text.contains("\t\t atomIndex: 3\t refinementFlag: 1f\n"));
    EXPECT_TRUE(text.contains("mStartingForceConstant: 1.23457e+08\n"));
    EXPECT_TRUE(text.contains("maxBondEnergyChange: 1.25\n"));

    // An independent reader of the layout.
    QProcess python;
    python.start("/usr/bin/python3", {SourceTreePath("tests/analysis/refinement/read_settings.py"), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QString items = QString::fromUtf8(python.readAllStandardOutput());
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(items.contains("\nrefinementFlag 31\n"));
    EXPECT_TRUE(items.contains("\nmActiveElementNumber 8\n"));
    EXPECT_TRUE(items.contains("\nactiveRect 0.25 0 1 1\n"));

    ASSERT_TRUE(loadRefinementParameters(path));
    const TStructureRefinement& r = *gStructureRefinement;
    EXPECT_EQ(r.mStructureFileName, structure);
    EXPECT_TRUE(r.mSparseImage);
    EXPECT_DOUBLE_EQ(r.electronCount, 1e6);
    EXPECT_DOUBLE_EQ(r.mFrequencyCutoff, 0.0001);
    ASSERT_EQ(r.mChemicalBondData.numberOfBonds, 2);
    EXPECT_EQ(r.mChemicalBondData.bonds[0].typeAtom2, 22);
    EXPECT_FLOAT_EQ(r.mChemicalBondData.bonds[0].optimumDistance, 1.95f);
    EXPECT_TRUE(r.mChemicalBondData.bonds[0].use3Ddistance);
    EXPECT_FALSE(r.mChemicalBondData.bonds[1].isActive);
    ASSERT_EQ(r.mNumActiveElements, 2);
    EXPECT_EQ(r.mActiveElementNumber[1], 8);
    EXPECT_EQ(r.mRelaxationParams.imageComparisonType, 3);
    EXPECT_EQ(r.mRelaxationParams.fittingMethod, 0);
    EXPECT_FLOAT_EQ(r.mRelaxationParams.maxAmplitude, 0.123457f);
    EXPECT_DOUBLE_EQ(r.mRelaxationParams.activeRect.top, 0.25);
    EXPECT_DOUBLE_EQ(r.mComparisonRect.right, 0.75);
    ASSERT_EQ(r.mRefinementList.numGroups, 2);
    EXPECT_EQ(r.mRefinementList.groups[0].atomIndex, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(r.mRefinementList.groups[0].refinementFlag, (std::vector<uint8_t>{7, 31}));
    EXPECT_EQ(r.mRefinementList.groups[1].refinementFlag, (std::vector<uint8_t>{16}));
    ASSERT_EQ(r.mBondStrengthList.size(), 2);
    EXPECT_EQ(r.mBondStrengthList[0].firstAtomNdx, 8);
    EXPECT_FLOAT_EQ(r.mBondStrengthList[1].bondValenceBParameter, 1.815f);
    EXPECT_TRUE(r.mUseSymmetryElements);
    EXPECT_NEAR(r.mStartingForceConstant, 123456789.0, 1e3);
    EXPECT_DOUBLE_EQ(r.mMaxAllowedChangeInTershoffPotential, 1.25);
    EXPECT_EQ(r.mTimeBetweenFrames, 5u);
    EXPECT_FALSE(r.keepAtLeastOneBond);
    EXPECT_EQ(r.numBondsToMaintain, 3);
    EXPECT_TRUE(r.useRefineTagGroups);
  }
}

TEST(RefinementSettingsFile, EmptyCountsAndOtherKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath("empty_ref.txt");
  auto* r = new TStructureRefinement;
  r->mStructureFileName = "/x.at";
  SettingsGlobal scope(r);
  ASSERT_TRUE(saveRefinementParameters(path));
  QString text = ReadText(path);
  for (const char* count : {"mChemicalBondData.numberOfBonds: 0\nmActiveBondStrengths",
                            "mNumActiveElements: 0\nimageComparisonType", "mRefinementList.numGroups: 0\nmBondStrength",
                            "mBondStrengthList.count: 0\nmRefineAllAtoms"})
    EXPECT_TRUE(text.contains(count)) << count;
  // Keys are not compared: other words in their places read the same.
  text.replace("mNumMaximumCycles:", "cycles:").replace("fittingMethod:", "f:");
  text.replace("mNumMaximumCycles: 4", "cycles: 4");
  WriteText(path, text.toUtf8());
  ASSERT_TRUE(loadRefinementParameters(path));
  EXPECT_EQ(gStructureRefinement->mStructureFileName, "/x.at");
  EXPECT_EQ(gStructureRefinement->mNumMaximumCycles, 4);
  EXPECT_EQ(gStructureRefinement->mRelaxationParams.fittingMethod, 1);
}

TEST(RefinementSettingsFile, BadFilesGiveTheMessageAndKeepTheGlobal) {
  QTemporaryDir dir;
  const QString path = dir.filePath("bad_ref.txt");
  auto* good = FilledRecord("/kept.at");
  SettingsGlobal scope(good);
  ASSERT_TRUE(saveRefinementParameters(path));
  const QString text = ReadText(path);
  struct Case {
    const char* name;
    QString file;
    const char* item;
  } cases[] = {
      {"21 bonds", QString(text).replace("numberOfBonds: 2", "numberOfBonds: 21"), "numberOfBonds"},
      {"129 elements", QString(text).replace("mNumActiveElements: 2", "mNumActiveElements: 129"),
       "mNumActiveElements"},
      {"300-character token", QString(text).replace("mSparseImage: 1", "mSparseImage: " + QString(300, '1')),
       "mSparseImage"},
      {"negative group size", QString(text).replace("numInGroup: 1", "numInGroup: -1"), "numInGroup"},
      {"bad number", QString(text).replace("electronCount: 1e+06", "electronCount: lots"), "electronCount"},
      {"bad flag", QString(text).replace("refinementFlag: 1f", "refinementFlag: zz"), "refinementFlag"},
      {"truncated", text.left(text.indexOf("mRefineAllAtoms")), "mRefineAllAtoms"},
      {"no line feed", QString("mStructureFileName: /a.at"), "mStructureFileName"},
  };
  for (const Case& c : cases) {
    WriteText(path, c.file.toUtf8());
    CapturingMessageSink sink;
    EXPECT_FALSE(loadRefinementParameters(path)) << c.name;
    ASSERT_EQ(sink.messages().size(), 1) << c.name;
    EXPECT_TRUE(sink.messages()[0].startsWith("Error reading the refinement settings file bad_ref.txt: ")) << c.name;
    EXPECT_TRUE(sink.messages()[0].contains(c.item)) << c.name << ": " << sink.messages()[0].toStdString();
    EXPECT_EQ(gStructureRefinement, good) << c.name;
  }
  CapturingMessageSink sink;
  EXPECT_FALSE(loadRefinementParameters(dir.filePath("missing.txt")));
  EXPECT_EQ(gStructureRefinement, good);
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(RefinementSettingsFile, FailedWritesSayItAndKeepTheOldFile) {
  QTemporaryDir dir;
  {
    SettingsGlobal none(nullptr);
    EXPECT_FALSE(saveRefinementParameters(dir.filePath("none.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.txt")));
  }
  SettingsGlobal scope(FilledRecord("/a.at"));
  {
    // A folder that is a file.
    WriteText(dir.filePath("plain"), "x");
    CapturingMessageSink sink;
    EXPECT_FALSE(saveRefinementParameters(dir.filePath("plain/a_ref.txt")));
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith("Error writing the refinement settings file a_ref.txt"));
  }
  // A folder that may be read but not written, as an ordinary user (the
  // superuser switches to one: permissions do not bind it).
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  const QString folder = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + "/a_ref.txt";
  WriteText(path, "old");
  QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
  CapturingMessageSink sink;
  bool written = true;
  const bool ran = AsUnprivilegedUser([&] { written = saveRefinementParameters(path); });
  QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
  ASSERT_TRUE(ran) << "running as root without the right to switch to the user nobody";
  EXPECT_FALSE(written);
  EXPECT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing the refinement settings file a_ref.txt"));
  EXPECT_EQ(ReadText(path), "old");
}

}  // namespace
