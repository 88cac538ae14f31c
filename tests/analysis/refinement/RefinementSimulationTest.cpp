// The refinement simulation against the engine: its first image equals the
// image the simulation writes for the same structure, thickness and focus;
// after one group moved the incremental image equals a whole recalculation,
// and restoring gives back the accepted image exactly; the slices of a
// repeat unit are taken in turn; a stop keeps the state; a focus or Cs
// change forms the image without a multislice step.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "analysis/refinement/TRefinementSimulation.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "core/progress/EngineHooks.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

std::vector<float> Pixels(const TArray& a) { return std::vector<float>(a.data, a.data + a.count); }

double MaxRelative(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double scale = 0.0, d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    scale = std::max(scale, std::abs(double(b[i])));
    d = std::max(d, std::abs(double(a[i]) - double(b[i])));
  }
  return d / std::max(scale, 1e-30);
}

// A committed cell opened as a document in a temporary folder, its images
// calculated by the engine, and a refinement simulation of it.
struct EngineCell {
  QTemporaryDir dir;
  std::unique_ptr<TQuorixDataObject> document;
  TStructureRefinement refinement;
  std::unique_ptr<TRefinementSimulation> simulation;

  // volume: the potential of a full 3-D cell (its slices the slab means).
  explicit EngineCell(const char* fixture, bool volume = false) {
    EnsureCrystalResources();
    gAbort = false;
    const QString path = dir.filePath(fixture);
    QFile::copy(SourceTreePath(QString("tests/analysis/refinement/fixtures/") + fixture), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    document = std::make_unique<TQuorixDataObject>(path);
    // A sliced cell in its 2-D form has one projected potential per slab.
    TSpecimen& specimen = *engine().fSpecimen;
    if (specimen.mNumSlices > 1) {
      specimen.mUse3DPotential = volume;
      specimen.mFull3DUnitCell = true;
      engine().Update();
    }
    simulation = std::make_unique<TRefinementSimulation>(document->mSimulation, &refinement);
  }

  TSimulation& engine() { return *document->mSimulation; }

  // The engine's image of thickness t and focus f.
  std::vector<float> engineImage(int t, int f) {
    bool handled = false;
    engine().DoCommand(MessageId("calc"), &handled);
    std::unique_ptr<TArray> image(engine().ImageLoadImage(t * engine().fNumFocus + f, kRealSpace));
    return image ? Pixels(*image) : std::vector<float>{};
  }

  std::vector<float> image() {
    EXPECT_TRUE(simulation->CalculateNewExitWaveFunction());
    EXPECT_TRUE(simulation->CalculateNewImage());
    return Pixels(*simulation->Image());
  }

  // One group of the given atoms, each with every flag.
  void setGroup(std::vector<int32_t> atoms) {
    RefinementGroup g;
    g.numInGroup = int32_t(atoms.size());
    g.atomIndex = atoms;
    g.refinementFlag.assign(atoms.size(), kRefineX | kRefineY | kRefineZ | kRefineDebyeWaller | kRefineOccupancy);
    refinement.mRefinementList.groups = {g};
    refinement.mRefinementList.numGroups = 1;
  }
};

struct CellCase {
  const char* fixture;
  bool volume;
  int slices;
};
const CellCase kCells[] = {{"one_slice.at", false, 1}, {"four_slices.at", false, 4}, {"four_slices.at", true, 4}};

TEST(RefinementSimulation, FirstImageEqualsTheEnginesImage) {
  for (const CellCase& c : kCells) {
    const std::string fixture = std::string(c.fixture) + (c.volume ? " 3-D" : "");
    CapturingMessageSink sink;
    EngineCell cell(c.fixture, c.volume);
    TRefinementSimulation& s = *cell.simulation;
    const std::vector<float> expected = cell.engineImage(0, 0);
    ASSERT_FALSE(expected.empty()) << fixture << ": " << sink.messages().join("\n").toStdString();
    ASSERT_TRUE(s.CalculateInitialPotential()) << fixture;
    EXPECT_EQ(s.SliceCount(), c.slices) << fixture;
    EXPECT_EQ(s.fUse3DPotential, c.volume) << fixture;
    EXPECT_FLOAT_EQ(s.fCurrentThickness, cell.engine().fThicknessStart) << fixture;
    EXPECT_FLOAT_EQ(s.fCurrentFocus, cell.engine().fFocusStart) << fixture;
    ASSERT_TRUE(s.CalculateInitialExitWaveFunction()) << fixture;
    ASSERT_TRUE(s.CalculateNewImage()) << fixture;
    EXPECT_LT(MaxRelative(Pixels(*s.Image()), expected), 1e-5) << fixture;
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  }
}

TEST(RefinementSimulation, OneGroupMoveEqualsAWholeRecalculationAndRestoresExactly) {
  struct Move {
    const char* name;
    float dx, dy, dz, dB, dOcc;
  } moves[] = {{"x", 0.03f, 0, 0, 0, 0},   {"y", 0, -0.02f, 0, 0, 0}, {"z", 0, 0, 0.1f, 0, 0},
               {"B", 0, 0, 0, 0.3f, 0},    {"occupancy", 0, 0, 0, 0, -0.2f}};
  for (const CellCase& c : kCells)
    for (const Move& m : moves) {
      const std::string fixture = std::string(c.fixture) + (c.volume ? " 3-D" : "");
      EngineCell cell(c.fixture, c.volume);
      TRefinementSimulation& s = *cell.simulation;
      ASSERT_TRUE(s.CalculateInitialPotential());
      ASSERT_TRUE(s.CalculateInitialExitWaveFunction());
      ASSERT_TRUE(s.CalculateNewImage());
      const std::vector<float> accepted = Pixels(*s.Image());
      // Move the Ti and one O together.
      cell.setGroup({1, 2});
      TRefinementSpecimen& sp = *s.mRefinementSpecimen;
      for (int a : {1, 2}) {
        sp.mAtoms[a].x += m.dx, sp.mAtoms[a].y += m.dy, sp.mAtoms[a].z += m.dz;
        sp.mAtoms[a].debyeWaller += m.dB, sp.mAtoms[a].occupancy += m.dOcc;
      }
      ASSERT_TRUE(s.CalculateNewPotential(0, m.dx, m.dy, m.dz, m.dB, m.dOcc)) << m.name;
      const std::vector<float> incremental = cell.image();
      // A shift along the beam does not change a projection.
      const bool seen = !(m.dz != 0.0f && s.SliceCount() == 1);
      if (seen) EXPECT_GT(MaxRelative(incremental, accepted), 1e-4) << fixture << " " << m.name << ": the move shows";
      ASSERT_TRUE(s.CalculateNewPotential());
      EXPECT_LT(MaxRelative(incremental, cell.image()), 1e-5) << fixture << " " << m.name;
      // Rejected: the accepted image comes back bit for bit.
      s.RestorePotential();
      EXPECT_EQ(cell.image(), accepted) << fixture << " " << m.name;
    }
}

// The 3-D update keeps its scattering-factor tables between trials; with
// absorption they hold the absorptive part too (a percentage of the elastic
// potential with the Lenz term, or the calculated factors), and a move of B
// needs the table of the new B. Each trial, the second one on kept tables,
// equals a whole recalculation.
TEST(RefinementSimulation, TheVolumeUpdateWithAbsorptionEqualsAWholeRecalculation) {
  struct Case {
    const char* name;
    AbsorptionModel model;
    float percentage;
    uint8_t lenz;
  } cases[] = {{"percentage with Lenz", kPercentageAbsorption, 8.0f, 1}, {"calculated", kCalculatedAbsorption, 0, 0}};
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    EngineCell cell("four_slices.at", true);
    TRefinementSimulation& s = *cell.simulation;
    TRefinementSpecimen& sp = *s.mRefinementSpecimen;
    sp.mAbsorption.model = c.model;
    sp.mAbsorption.percentage = c.percentage;
    sp.mAbsorption.flag = c.lenz;
    ASSERT_TRUE(s.CalculateInitialPotential()) << c.name;
    cell.setGroup({1, 4});
    // Along the line h = k = 0, which carries the Lenz term, only z and the
    // occupancy change the potential.
    const struct {
      float dx, dz, dB, dOcc;
    } moves[] = {{0.02f, 0, 0, 0}, {-0.01f, 0, 0, 0}, {0, 0, 0.25f, 0}, {0, 0.05f, 0, -0.1f}};
    for (const auto& m : moves) {
      for (int a : {1, 4}) {
        sp.mAtoms[a].x += m.dx, sp.mAtoms[a].z += m.dz;
        sp.mAtoms[a].debyeWaller += m.dB, sp.mAtoms[a].occupancy += m.dOcc;
      }
      ASSERT_TRUE(s.CalculateNewPotential(0, m.dx, 0, m.dz, m.dB, m.dOcc)) << c.name;
      const std::vector<float> incremental = cell.image();
      s.SavePotential();
      ASSERT_TRUE(s.CalculateNewPotential());
      EXPECT_LT(MaxRelative(incremental, cell.image()), 1e-5)
          << c.name << " move " << m.dx << " " << m.dz << " " << m.dB << " " << m.dOcc;
    }
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
  }
}

TEST(RefinementSimulation, SlicesAreTakenInTurnAndAStopKeepsTheState) {
  EngineCell cell("four_slices.at");
  TRefinementSimulation& s = *cell.simulation;
  ASSERT_TRUE(s.CalculateInitialPotential());
  ASSERT_EQ(s.SliceCount(), 4);
  ASSERT_GT(s.PropagatedSlices(), 4);
  for (int m = 0; m < 9; ++m) EXPECT_EQ(s.GratingOfSlice(m), s.GratingOfSlice(m % 4)) << m;
  EXPECT_NE(s.GratingOfSlice(1), s.GratingOfSlice(0));
  const std::vector<float> before = cell.image();

  // Stopped before slice 3: false, and the next call gives the same image.
  int events = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    if (++events == 3) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  const long propagated = s.SlicesPropagated();
  EXPECT_FALSE(s.CalculateNewExitWaveFunction());
  EXPECT_EQ(s.SlicesPropagated() - propagated, 2);
  SetEngineHooks(previous);
  gAbort = false;
  EXPECT_EQ(cell.image(), before);
}

TEST(RefinementSimulation, AFocusOrCsChangeFormsTheImageWithoutAMultisliceStep) {
  EngineCell cell("one_slice.at");
  TRefinementSimulation& s = *cell.simulation;
  const std::vector<float> expected = cell.engineImage(0, 2);
  ASSERT_TRUE(s.CalculateInitialPotential());
  ASSERT_TRUE(s.CalculateInitialExitWaveFunction());
  ASSERT_TRUE(s.CalculateNewImage());
  const std::vector<float> first = Pixels(*s.Image());
  const long propagated = s.SlicesPropagated();
  s.SaveParameters();
  s.fCurrentFocus = cell.engine().fFocusStart + 2.0f * cell.engine().fFocusStep;
  ASSERT_TRUE(s.CalculateNewImage());
  EXPECT_LT(MaxRelative(Pixels(*s.Image()), expected), 1e-5);
  s.fMicroscope->cs *= 1.5f;
  ASSERT_TRUE(s.CalculateNewImage());
  EXPECT_GT(MaxRelative(Pixels(*s.Image()), expected), 1e-4);
  EXPECT_EQ(s.SlicesPropagated(), propagated);
  s.RestoreParameters();
  ASSERT_TRUE(s.CalculateNewImage());
  EXPECT_EQ(Pixels(*s.Image()), first);
}

}  // namespace

namespace {

TEST(RefinementSimulation, AConstructionWithoutItsArraysThrowsAfterSayingSo) {
  EnsureCrystalResources();
  CapturingMessageSink sink;
  QTemporaryDir dir;
  const QString path = dir.filePath("one_slice.at");
  QFile::copy(SourceTreePath("tests/analysis/refinement/fixtures/one_slice.at"), path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  TQuorixDataObject document(path);
  // No reciprocal radius: a grid of no pixels, for which no array can be had.
  document.mSimulation->fSpecimen->mGMax = 0.0f;
  TStructureRefinement refinement;
  EXPECT_THROW(TRefinementSimulation(document.mSimulation, &refinement), std::bad_alloc);
  EXPECT_TRUE(sink.messages().contains("Out of Memory while allocating the refinement's arrays"))
      << sink.messages().join("\n").toStdString();
}

}  // namespace
