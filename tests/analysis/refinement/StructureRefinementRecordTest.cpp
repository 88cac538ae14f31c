// The structure refinement record: its defaults by way of construction, the
// copy of its settings, the script setters, the saved basis, and the
// settings take-over from the global record.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Abort.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// The committed one-slice cell in a temporary folder.
struct CellFile {
  QTemporaryDir dir;
  QString path;
  CellFile() {
    EnsureCrystalResources();
    gAbort = false;
    path = dir.filePath("one_slice.at");
    QFile::copy(SourceTreePath("tests/analysis/refinement/fixtures/one_slice.at"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  }
};

// Replaces gStructureRefinement for a test and puts the old one back.
struct GlobalRecord {
  TStructureRefinement* kept = gStructureRefinement;
  explicit GlobalRecord(TStructureRefinement* record) { gStructureRefinement = record; }
  ~GlobalRecord() {
    delete gStructureRefinement;
    gStructureRefinement = kept;
  }
};

void ExpectDefaults(const TStructureRefinement& r, const char* how) {
  EXPECT_DOUBLE_EQ(r.mBondValenceWeight, 0.01) << how;
  EXPECT_DOUBLE_EQ(r.mMaxAllowedChangeInBondValenceSum, 3.0) << how;
  EXPECT_DOUBLE_EQ(r.mMaxAllowedChangeInTershoffPotential, 1.5) << how;
  EXPECT_DOUBLE_EQ(r.mReferenceMatchingEnergy, 10000.0) << how;
  EXPECT_DOUBLE_EQ(r.electronCount, 1e6) << how;
  EXPECT_EQ(r.mRefinementFlags, 7) << how;
  EXPECT_TRUE(r.mIncludeImageComparison) << how;
  EXPECT_TRUE(r.mRecalculateSparseImage) << how;
  EXPECT_TRUE(r.keepAtLeastOneBond) << how;
  EXPECT_EQ(r.mNumMaximumCycles, 4) << how;
  EXPECT_EQ(r.mRelaxationParams.fittingMethod, kFitChiSquare) << how;
  EXPECT_FLOAT_EQ(r.mRelaxationParams.groupAtomsWithin, 0.1f) << how;
  EXPECT_EQ(r.mComparisonRect.bottom, 1.0) << how;
  EXPECT_EQ(r.mComparisonRect.right, 1.0) << how;
}

TEST(StructureRefinementRecord, ConstructionsAndTheirDefaults) {
  CellFile cell;
  {
    TStructureRefinement empty;
    ExpectDefaults(empty, "empty");
    EXPECT_FALSE(empty.mRefinementSimulation);
    EXPECT_EQ(empty.mSpecimen, nullptr);
    EXPECT_TRUE(empty.mStructureFileName.isEmpty());
  }
  {
    TStructureRefinement fromPath(cell.path);
    ExpectDefaults(fromPath, "path");
    ASSERT_TRUE(fromPath.mRefinementSimulation);
    EXPECT_EQ(fromPath.mSpecimen, fromPath.mRefinementSimulation->mRefinementSpecimen);
    EXPECT_EQ(fromPath.mStructureFileName, cell.path);
    EXPECT_EQ(fromPath.mSpecimen->mNumAtoms, 5);
    // Sr, Ti, O: one entry per run of equal atomic numbers.
    ASSERT_EQ(fromPath.mNumActiveElements, 3);
    EXPECT_TRUE(fromPath.isActiveElement(8));
    EXPECT_TRUE(fromPath.isActiveElement(38));
    EXPECT_FALSE(fromPath.isActiveElement(26));
    EXPECT_FALSE(fromPath.mPDBStructure);
  }
  try {
    TStructureRefinement missing(cell.dir.filePath("missing.at"));
    ADD_FAILURE() << "no exception";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Error Reading the input file");
  }

  // From a simulation: the global's settings only when it names this file.
  TQuorixDataObject document(cell.path);
  for (const bool matching : {false, true}) {
    auto* global = new TStructureRefinement;
    global->mStructureFileName = matching ? cell.path : cell.path + "x";
    global->mNumMaximumCycles = 9;
    global->keepAtLeastOneBond = false;
    GlobalRecord scope(global);
    TStructureRefinement fromSimulation(document.mSimulation);
    EXPECT_EQ(fromSimulation.mStructureFileName, document.mSimulation->fPath);
    EXPECT_EQ(fromSimulation.mNumMaximumCycles, matching ? 9 : 4) << matching;
    EXPECT_TRUE(fromSimulation.keepAtLeastOneBond) << "never taken over";
    ASSERT_TRUE(fromSimulation.mRefinementSimulation);
  }

  // A copy: the settings, none of the structure.
  TStructureRefinement source(cell.path);
  source.mNumMaximumCycles = 7;
  source.mShowFinalStructure = true;
  source.mRefinementFlags = 31;
  source.mRelaxationParams.maxAmplitude = 0.2f;
  RefinementGroup g;
  g.numInGroup = 1, g.atomIndex = {3}, g.refinementFlag = {5};
  source.mRefinementList.groups = {g};
  source.mRefinementList.numGroups = 1;
  TStructureRefinement copy(source);
  EXPECT_EQ(copy.mStructureFileName, source.mStructureFileName);
  EXPECT_EQ(copy.mNumMaximumCycles, 7);
  EXPECT_FLOAT_EQ(copy.mRelaxationParams.maxAmplitude, 0.2f);
  EXPECT_EQ(copy.mNumActiveElements, 3);
  ASSERT_EQ(copy.mRefinementList.numGroups, 1);
  EXPECT_EQ(copy.mRefinementList.groups[0].atomIndex, std::vector<int32_t>{3});
  EXPECT_FALSE(copy.mShowFinalStructure);
  EXPECT_EQ(copy.mRefinementFlags, 7);
  EXPECT_FALSE(copy.mRefinementSimulation);
  EXPECT_EQ(copy.mSpecimen, nullptr);
}

TEST(StructureRefinementRecord, SettersReadWholeWordsThenLetters) {
  struct Case {
    const char* text;
    int value;
  };
  TStructureRefinement r;
  for (const Case& c : {Case{"image", 1}, Case{"Amplitude", 2}, Case{"PHASE", 3}, Case{"complex", 4},
                        Case{"p", 3}, Case{"c", 4}, Case{"i", 1}, Case{"the phase", 2}, Case{"", 2},
                        Case{"zzz", 2}}) {
    r.setComparisonObject(c.text);
    EXPECT_EQ(r.mRelaxationParams.imageComparisonType, c.value) << c.text;
  }
  for (const Case& c : {Case{"xcf", 0}, Case{"Cross Correlation", 0}, Case{"chi-square", 1}, Case{"XCF", 0},
                        Case{"c", 1}, Case{"x", 0}, Case{"cx", 1}, Case{"zzz", 1}}) {
    r.setComparisonMethod(c.text);
    EXPECT_EQ(r.mRelaxationParams.fittingMethod, c.value) << c.text;
  }
  for (const Case& c : {Case{"amplitude-phase", 1}, Case{"real-imaginary", 0}, Case{"a", 1}, Case{"zzz", 1}}) {
    r.setComplexFittingMethod(c.text);
    EXPECT_EQ(r.mRelaxationParams.complexFittingMethod, c.value) << c.text;
  }
  for (const Case& c : {Case{"111", 7}, Case{"0001", 8}, Case{"11111111", 31}, Case{"", 0}, Case{"1x1", 5},
                        Case{"00001", 16}}) {
    r.setRefinementParameters(c.text);
    EXPECT_EQ(r.mRefinementFlags, c.value) << c.text;
  }
  r.setImageArea(0.1f, 0.2f, 0.7f, 0.9f);
  EXPECT_FLOAT_EQ(float(r.mComparisonRect.top), 0.1f);
  EXPECT_FLOAT_EQ(float(r.mComparisonRect.left), 0.2f);
  EXPECT_FLOAT_EQ(float(r.mComparisonRect.bottom), 0.7f);
  EXPECT_FLOAT_EQ(float(r.mComparisonRect.right), 0.9f);
  EXPECT_FALSE(r.isActiveElement(8)) << "no active elements";
}

TEST(StructureRefinementRecord, SaveBasisKeepsAStaleCopyOfAnotherSize) {
  TStructureRefinement r;
  std::vector<TAtom> atoms(3);
  for (int i = 0; i < 3; ++i) atoms[size_t(i)].x = 0.1 * i;
  r.mBasis = atoms.data();
  r.mNumBasisAtoms = 3;
  r.SaveBasis();
  atoms[1].x = 0.9;
  r.RestoreBasis();
  EXPECT_DOUBLE_EQ(atoms[1].x, 0.1);
  // Two atoms now: the copy of three is stale and is not refreshed.
  r.mNumBasisAtoms = 2;
  atoms[0].x = 0.5;
  r.SaveBasis();
  atoms[0].x = 0.6;
  r.RestoreBasis();
  EXPECT_DOUBLE_EQ(atoms[0].x, 0.0) << "the old copy";
  r.DeleteSavedBasis();
  r.SaveBasis();
  atoms[0].x = 0.8;
  r.RestoreBasis();
  EXPECT_DOUBLE_EQ(atoms[0].x, 0.0) << "a new copy of two";
}

TEST(StructureRefinementRecord, TakeOverLeavesTheBondSettingsAndRefusesForeignAtoms) {
  CellFile cell;
  TStructureRefinement r(cell.path);
  r.keepAtLeastOneBond = true, r.numBondsToMaintain = 2, r.maxBondDistance = 2.0, r.useRefineTagGroups = true;
  auto* global = new TStructureRefinement;
  GlobalRecord scope(global);
  global->mStructureFileName = cell.path;
  global->keepAtLeastOneBond = false, global->numBondsToMaintain = 5, global->maxBondDistance = 4.0;
  global->useRefineTagGroups = false;
  global->mTimeBetweenFrames = 12;
  RefinementGroup g;
  g.numInGroup = 1, g.atomIndex = {4}, g.refinementFlag = {1};
  global->mRefinementList.groups = {g};
  global->mRefinementList.numGroups = 1;
  ASSERT_TRUE(r.loadRefinementParameters());
  EXPECT_EQ(r.mTimeBetweenFrames, 12u);
  EXPECT_EQ(r.mRefinementList.numGroups, 1);
  EXPECT_TRUE(r.keepAtLeastOneBond);
  EXPECT_EQ(r.numBondsToMaintain, 2);
  EXPECT_DOUBLE_EQ(r.maxBondDistance, 2.0);
  EXPECT_TRUE(r.useRefineTagGroups);
  // Atom 5 of a five-atom structure: the list is another structure's.
  global->mRefinementList.groups[0].atomIndex = {5};
  global->mTimeBetweenFrames = 30;
  EXPECT_FALSE(r.loadRefinementParameters());
  EXPECT_EQ(r.mTimeBetweenFrames, 12u);
  // Letter case counts.
  global->mRefinementList.groups[0].atomIndex = {0};
  global->mStructureFileName = cell.path.toUpper();
  EXPECT_FALSE(r.loadRefinementParameters());
  // The global becomes a copy.
  r.mNumMaximumCycles = 11;
  r.saveRefinementParameters();
  ASSERT_NE(gStructureRefinement, &r);
  EXPECT_EQ(gStructureRefinement->mNumMaximumCycles, 11);
}

}  // namespace
