// Refinements against the program's own saved simulated image, read back
// from its file as a user refines against it, of an oblong cell (3.84 x
// 5.431 A on 64 x 64 pixels, so the saved image has square pixels of another
// grid) whose rows have no mirror: the refinement's image at the truth is
// the saved image, a microscope refinement started at the truth stays there,
// and a structure refinement brings a moved atom back.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/ResultFileImages.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/RefinementCrystalView.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/FileBytes.h"

extern TImage* gExperimentalImage;
extern TImage* gStandardDeviationImage;

namespace saved_image_refinement_test {

constexpr double kA = 3.84, kB = 5.431;
constexpr float kFocus = -480.0f, kSlice = 1.92f, kThickness = 12 * kSlice;
// The arsenic atom of the cell, and where the structure refinement starts
// it: 0.15 A along a and -0.12 A along b away.
constexpr double kArsenicX = 0.55, kArsenicY = 0.40;
constexpr double kMoveX = 0.15 / kA, kMoveY = -0.12 / kB;

// The committed cell, simulated; its image file opened as the program opens
// it, saved as an MRC file and read back: the experimental image.
struct SavedTruth {
  QTemporaryDir dir;
  QString truthPath = dir.filePath("truth.at"), targetPath = dir.filePath("saved.mrc");
  std::unique_ptr<TQuorixDataObject> document;
  std::unique_ptr<TImage> target;

  SavedTruth() {
    EnsureCrystalResources();
    gAbort = false;
    gStandardDeviationImage = nullptr;
    EXPECT_TRUE(WriteAll(truthPath, ReadAll(SourceTreePath("tests/analysis/refinement/fixtures/oblong_cell.at"))));
    CapturingMessageSink quiet;
    document = std::make_unique<TQuorixDataObject>(truthPath);
    bool handled = false;
    document->mSimulation->DoCommand(MessageId("calc"), &handled);
    std::unique_ptr<TImage> opened(imageFromSimulationFile(document->mSimulation->ResultFilePath(".iout")));
    EXPECT_NE(opened, nullptr) << quiet.log().toStdString();
    if (!opened) return;
    EXPECT_TRUE(opened->SaveAsMRCFile(targetPath));
    target.reset(ReadImageFromFile(targetPath));
  }
  ~SavedTruth() {
    if (gExperimentalImage == target.get()) gExperimentalImage = nullptr;
  }

  std::shared_ptr<TMicroscopeRefinement> refinement() const {
    auto r = std::make_shared<TMicroscopeRefinement>(document->mSimulation);
    r->mOutputDirectory = dir.path();
    return r;
  }
};

void AddParameter(TMicroscopeRefinement& r, uint32_t code, float start, float step, float min, float max) {
  FittingParameter& p = r.parameters[r.numParameters++];
  p.code = code, p.startValue = start, p.step = step, p.minValue = min, p.maxValue = max;
}

TEST(SavedImageRefinement, TheImageAtTheTruthIsTheSavedImage) {
  SavedTruth truth;
  ASSERT_NE(truth.target, nullptr);
  // Square pixels: the 64 columns over 3.84 A became 45.
  ASSERT_EQ(truth.target->Width(), 45);
  ASSERT_EQ(truth.target->Height(), 64);
  ASSERT_EQ(truth.target->mCalibrationUnit, kAngstrom);

  // The refinement's comparison at the simulation's own focus and thickness.
  auto r = truth.refinement();
  TRefinementSimulation& s = *r->refinementSimulation();
  ASSERT_FLOAT_EQ(s.fSliceThickness, kSlice);
  ASSERT_EQ(s.PropagatedSlices(), 12);
  ASSERT_FLOAT_EQ(s.fCurrentFocus, kFocus);
  r->comparisonType = kParameterFitChiSquare;
  r->numParameters = 1;
  r->mExperimentalSampling = truth.target->mCalibrationX;
  ASSERT_TRUE(s.CalculateInitialPotential());
  ASSERT_TRUE(s.CalculateInitialExitWaveFunction());
  TImage calculated(1, 1, nullptr, 90.0f, FloatData), accepted(calculated);
  r->currentTemperature = 0.01f;
  r->acceptedEnergy = 1.0e7f;
  ASSERT_TRUE(r->AcceptNewParameter(truth.target.get(), nullptr, &calculated, &accepted));
  EXPECT_LT(r->currentEnergy, 1e-6f);
  // The same pixels.

  ASSERT_EQ(accepted.Width(), truth.target->Width());
  ASSERT_EQ(accepted.Height(), truth.target->Height());
  const TArray& mine = *accepted.GetArray();
  TArray& saved = *truth.target->GetArray();
  const double range = saved.Max() - saved.Min();
  double worst = 0.0;
  for (int64_t i = 0; i < saved.count; ++i) worst = std::max(worst, double(std::fabs(mine.data[i] - saved.data[i])));
  EXPECT_LT(worst, 1e-5 * range) << "range " << range;
}

TEST(SavedImageRefinement, AMicroscopeRefinementStartedAtTheTruthStaysThere) {
  SavedTruth truth;
  ASSERT_NE(truth.target, nullptr);
  // The whole schedule is run (no cost reaches a limit below 0), or the
  // settings dialog's chi-square steps and schedule, which stop below 1.
  // Thickness steps are taken from the specimen's thickness (the truth's):
  // a thickness refinement started one slice thicker has to come back to it.
  const struct Case {
    const char* what;
    float thickness, thicknessStep, focusStep;
    float startTemperature, endTemperature, agreementLimit;
  } cases[] = {{"thickness and focus, the whole schedule", kThickness, 3.0f, 2.0f, 0.001f, 0.00002f, -1.0f},
               {"thickness and focus, the dialog's steps and schedule", kThickness, 5.0f, 100.0f, 0.1f, 0.001f, 1.0f},
               {"thickness from one slice thicker", kThickness + kSlice, 3.0f, 0.0f, 0.01f, 0.00002f, 0.0001f}};
  for (const Case& c : cases)
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(QString("%1, seed %2").arg(c.what).arg(seed).toStdString());
      gExperimentalImage = truth.target.get();
      CapturingMessageSink sink;
      Random::seedThisThread(seed);
      auto r = truth.refinement();
      r->comparisonType = kParameterFitChiSquare;
      AddParameter(*r, THIC, c.thickness, c.thicknessStep, 0.0f, 1000.0f);
      if (c.focusStep > 0.0f) AddParameter(*r, DEFO, kFocus, c.focusStep, -100000.0f, 100000.0f);
      r->startTemperature = c.startTemperature;
      r->endTemperature = c.endTemperature;
      r->agreementLimit = c.agreementLimit;
      r->deltaTemperature = 0.5f;
      r->numAttemptsPerTemp = 10;
      ASSERT_TRUE(r->execute()) << sink.messages().join("\n").toStdString();
      gExperimentalImage = nullptr;
      const TRefinementSimulation& s = *r->refinementSimulation();
      EXPECT_EQ(s.PropagatedSlices(), 12);
      EXPECT_NEAR(s.fCurrentThickness, kThickness, 1e-4);
      EXPECT_NEAR(s.fCurrentFocus, kFocus, 0.5f);
      EXPECT_LT(r->acceptedEnergy, 1e-4f);
    }
}

// The atoms of a structure text file.
std::vector<TAtom> AtomsOf(const QString& path) {
  const QByteArray text = ReadAll(path);
  TQuorixDataRec record;
  if (text.isEmpty() || !ReadStructureText(text.constData(), record, StructureTextReader::Document)) return {};
  return std::vector<TAtom>(record.atoms, record.atoms + record.numAtoms);
}

TEST(SavedImageRefinement, AStructureRefinementReturnsAMovedAtom) {
  SavedTruth truth;
  ASSERT_NE(truth.target, nullptr);
  const QString startPath = truth.dir.filePath("start.at");
  QByteArray start = ReadAll(truth.truthPath);
  const QByteArray line = QString::asprintf("2 As %.6f %.6f", kArsenicX, kArsenicY).toLatin1();
  ASSERT_TRUE(start.contains(line));
  start.replace(line, QString::asprintf("2 As %.6f %.6f", kArsenicX + kMoveX, kArsenicY + kMoveY).toLatin1());
  ASSERT_TRUE(WriteAll(startPath, start));

  InstallRefinementCrystalView();
  CapturingMessageSink sink;
  Random::seedThisThread(5);
  auto r = std::make_shared<TStructureRefinement>(startPath);
  ASSERT_TRUE(r->openImage(truth.targetPath, 0));
  r->setRefinementParameters("11000");
  const float x = float(kArsenicX + kMoveX), y = float(kArsenicY + kMoveY);
  r->setRefinementArea(x - 0.05f, y - 0.05f, x + 0.05f, y + 0.05f);
  r->setComparisonMethod("chi-square");
  r->setComparisonObject("image");
  r->setStartTemp(0.1f);
  r->setEndTemp(0.0001f);
  r->setDeltaTemp(0.7f);
  r->setMaxDisplacement(0.07f);
  r->mRelaxationParams.numAttemptsPerTemp = 10;
  r->mRelaxationParams.numSuccessfulAttempts = 10;
  r->mCutoffImageMatchingEnergy = 0.0;
  r->keepAtLeastOneBond = false;
  ASSERT_TRUE(r->run(false)) << sink.messages().join("\n").toStdString();
  ASSERT_EQ(r->mRefinementList.numGroups, 1);
  ASSERT_TRUE(r->save("refined"));
  const std::vector<TAtom> atoms = AtomsOf(truth.dir.filePath("refined.at"));
  const auto arsenic = std::find_if(atoms.begin(), atoms.end(), [](const TAtom& a) { return QByteArray(a.symbol) == "As"; });
  ASSERT_NE(arsenic, atoms.end());
  const double dx = (arsenic->x - kArsenicX) * kA, dy = (arsenic->y - kArsenicY) * kB;
  EXPECT_LT(std::hypot(dx, dy), 0.02) << "off by " << dx << ", " << dy << " A";
}

}  // namespace saved_image_refinement_test
