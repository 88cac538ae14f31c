// One trial of a structure refinement: the draws (displacement bound, ranges
// and flags, one-by-one picks, the Metropolis rule), applying and undoing a
// move (bit for bit, also where a value was wrapped or clamped, and under
// symmetry), a stop during the re-simulation, and the judging (a target
// equal to the start image, the constraint limits, local matching with
// relative entropy, the group rectangle, the image after a minimisation).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Abort.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/document/TQuorixDataObject.h"
#include "core/progress/EngineHooks.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr uint8_t kAll = kRefineX | kRefineY | kRefineZ | kRefineDebyeWaller | kRefineOccupancy;

void SetGroup(TStructureRefinement& r, std::vector<int32_t> atoms, uint8_t flags) {
  RefinementGroup g;
  g.numInGroup = int32_t(atoms.size());
  g.atomIndex = atoms;
  g.refinementFlag.assign(atoms.size(), flags);
  r.mRefinementList.groups = {g};
  r.mRefinementList.numGroups = 1;
}

// ---- draws ----

struct DrawCell {
  CellSpecimen cell = MakeCellSpecimen({{"C", 0, 0, 0}, {"C", 1.4, 0, 0}}, 10.0);
  TStructureRefinement r;
  std::unique_ptr<TRefinementSpecimen> specimen;
  DrawCell() {
    specimen = std::make_unique<TRefinementSpecimen>(cell.specimen.get(), &r);
    r.mSpecimen = specimen.get();
    r.mRelaxationParams.maxAmplitude = 0.6f;
    r.mRelaxationParams.startTemperature = 0.1f;
    r.mRelaxationParams.endTemperature = 0.0001f;
    Random::seedThisThread(7);
  }
};

TEST(RefinementDraws, TheDisplacementBoundFallsWithTheTemperature) {
  DrawCell c;
  RelaxationParamRecord& p = c.r.mRelaxationParams;
  struct {
    float temperature, bound;
  } cases[] = {{0.1f, 0.6f}, {0.0001f, 0.12f}, {0.05005f, 0.36f}};
  for (const auto& t : cases) {
    p.currentTemperature = t.temperature;
    EXPECT_NEAR(c.r.DisplacementBound(), t.bound, 1e-6) << t.temperature;
  }
}

TEST(RefinementDraws, ChangesStayInRangeAndOnlyUnderTheFlags) {
  DrawCell c;
  c.r.mRelaxationParams.currentTemperature = 0.1f;
  const double d = c.r.DisplacementBound(), edge = 10.0;
  const uint8_t cases[] = {0, kRefineX, kRefineZ, kRefineX | kRefineY, kRefineY | kRefineZ,
                           kRefineX | kRefineY | kRefineZ, kRefineDebyeWaller, kRefineOccupancy | kRefineX, kAll};
  for (uint8_t flags : cases) {
    SetGroup(c.r, {0, 1}, flags);
    bool together = false;
    for (int n = 0; n < 300; ++n) {
      float v[5];
      c.r.ModifyStructure(0, &v[0], &v[1], &v[2], &v[3], &v[4]);
      const uint8_t bits[5] = {kRefineX, kRefineY, kRefineZ, kRefineDebyeWaller, kRefineOccupancy};
      int moved = 0;
      for (int k = 0; k < 5; ++k) {
        if (!(flags & bits[k])) EXPECT_EQ(v[k], 0.0f) << int(flags) << " parameter " << k;
        if (k < 3 && v[k] != 0.0f) ++moved;
      }
      // The cell is cubic: fractions times the edge are the move in A.
      const double length = edge * std::hypot(double(v[0]), double(v[1]), double(v[2]));
      EXPECT_LE(length, d * (1 + 1e-6)) << int(flags);
      EXPECT_LE(std::fabs(v[3]), 0.2f);
      EXPECT_LE(std::fabs(v[4]), 0.2f);
      together = together || moved >= 2;
    }
    const int axes = !!(flags & kRefineX) + !!(flags & kRefineY) + !!(flags & kRefineZ);
    EXPECT_EQ(together, axes >= 2) << int(flags) << ": flagged axes move together";
  }
}

TEST(RefinementDraws, OneByOnePicksEachFlaggedParameterAlike) {
  DrawCell c;
  c.r.mModifyOneByOne = true;
  c.r.mRelaxationParams.currentTemperature = 0.1f;
  SetGroup(c.r, {0}, kRefineX | kRefineZ | kRefineDebyeWaller);
  int picks[5] = {0, 0, 0, 0, 0};
  const int draws = 3000;
  for (int n = 0; n < draws; ++n) {
    float v[5];
    c.r.ModifyStructure(0, &v[0], &v[1], &v[2], &v[3], &v[4]);
    int changed = 0;
    for (int k = 0; k < 5; ++k)
      if (v[k] != 0.0f) ++changed, ++picks[k];
    EXPECT_EQ(changed, 1);
  }
  EXPECT_EQ(picks[1] + picks[4], 0);
  // 1000 each, within four standard deviations (about 26 each).
  for (int k : {0, 2, 3}) EXPECT_NEAR(picks[k], draws / 3, 105) << k;
  SetGroup(c.r, {0}, 0);
  float v[5] = {1, 1, 1, 1, 1};
  c.r.ModifyStructure(0, &v[0], &v[1], &v[2], &v[3], &v[4]);
  for (float x : v) EXPECT_EQ(x, 0.0f);
}

TEST(RefinementDraws, MetropolisAcceptance) {
  Random::seedThisThread(3);
  const int draws = 10000;
  int accepted = 0;
  for (int n = 0; n < draws; ++n) accepted += MetropolisAccepts(0.002f, 0.002f);
  const double p = std::exp(-1.0), se = std::sqrt(p * (1 - p) / draws);
  EXPECT_NEAR(double(accepted) / draws, p, 3 * se);
  for (int n = 0; n < 1000; ++n) {
    ASSERT_TRUE(MetropolisAccepts(0.0f, 1e-30f));
    ASSERT_TRUE(MetropolisAccepts(-1.0f, 1e-30f));
    ASSERT_FALSE(MetropolisAccepts(1e-3f, 1e-9f));
  }
}

// ---- trials on a simulated cell ----

std::vector<float> Pixels(const TImage& image) {
  const TArray& a = *image.GetArray();
  return std::vector<float>(a.data, a.data + a.count);
}

// The one-slice perovskite cell as a refinement with its simulation, the
// start image calculated and taken as the experiment.
struct TrialCell {
  QTemporaryDir dir;
  std::unique_ptr<TQuorixDataObject> document;
  TStructureRefinement r;
  TRefinementSimulation* simulation = nullptr;  // the refinement's
  std::unique_ptr<TImage> calculated = std::make_unique<TImage>(1, 1, nullptr, 90.0f, FloatData);
  std::unique_ptr<TImage> working, experimental;

  // symmetry: the basis of the five atoms expanded by 1 and -x, -y, z.
  explicit TrialCell(bool symmetry = false, float sampling = 0.0f) {
    EnsureCrystalResources();
    gAbort = false;
    const QString path = dir.filePath("one_slice.at");
    QFile::copy(SourceTreePath("tests/analysis/refinement/fixtures/one_slice.at"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    document = std::make_unique<TQuorixDataObject>(path);
    simulation = new TRefinementSimulation(document->mSimulation, &r);
    r.mRefinementSimulation =
        RefinementOwned<TRefinementSimulation>(simulation, [](TRefinementSimulation* s) { delete s; });
    r.mSpecimen = simulation->mRefinementSpecimen;
    r.keepAtLeastOneBond = false;
    r.mRelaxationParams.imageComparisonType = kCompareImage;
    r.mRelaxationParams.fittingMethod = kFitChiSquare;
    if (symmetry) {
      r.mUseSymmetryElements = true;
      r.mRefinedBasisAtoms.assign(r.mSpecimen->mAtoms, r.mSpecimen->mAtoms + r.mSpecimen->mNumAtoms);
      TMatrix inversion;
      inversion(0, 0) = -1, inversion(1, 1) = -1;
      r.mSymmetryOperators = {TMatrix(), inversion};
      r.mBasis = r.mRefinedBasisAtoms.data();
      r.mNumBasisAtoms = int32_t(r.mRefinedBasisAtoms.size());
      r.mSpecimen->ApplySymopsToRefinementBasis();
    }
    EXPECT_TRUE(simulation->CalculateInitialPotential());
    EXPECT_TRUE(simulation->CalculateInitialExitWaveFunction());
    EXPECT_TRUE(simulation->CalculateNewImage(calculated.get()));
    experimental = std::make_unique<TImage>(*calculated);
    if (sampling > 0.0f) {
      // The experiment at its own sampling and one pixel wider than the
      // resampling gives: trials must take exactly its size.
      r.mImageSampling = sampling;
      experimental->AdjustSampling(sampling);
      const float width = experimental->mPhysicalWidth, height = experimental->mPhysicalHeight;
      experimental->ReSize(experimental->Width() + 1, experimental->Height());
      experimental->mPhysicalWidth = width, experimental->mPhysicalHeight = height;
    }
    r.mExperimentalImage = experimental.get();
    working = std::make_unique<TImage>(*experimental);
    SetGroup(r, {atomAt(0.5, 0.5)}, kAll);  // the Ti
  }

  void start() { r.CalculateInitialMatchingEnergy(experimental.get(), nullptr, working.get()); }

  // The specimen atom at the fractional x, y (the specimen orders its atoms
  // by type).
  int atomAt(double x, double y) const {
    for (int i = 0; i < r.mSpecimen->mNumAtoms; ++i)
      if (std::fabs(r.mSpecimen->mAtoms[i].x - x) < 1e-6 && std::fabs(r.mSpecimen->mAtoms[i].y - y) < 1e-6) return i;
    ADD_FAILURE() << "no atom at " << x << ", " << y;
    return 0;
  }

  // One trial as the run makes it; the rewind when it is rejected.
  bool trial(float dx, float dy, float dz, float dB, float dOcc) {
    r.ReplaceStructureWithNew(0, dx, dy, dz, dB, dOcc);
    if (r.mUseSymmetryElements)
      simulation->CalculateNewPotential();
    else
      simulation->CalculateNewPotential(0, dx, dy, dz, dB, dOcc);
    TRect local = r.GroupRectangle(0, experimental.get());
    const bool accepted = r.AcceptNewStructure(experimental.get(), nullptr, calculated.get(), working.get(), &local);
    if (!accepted) r.RewindStructure(0, dx, dy, dz, dB, dOcc);
    return accepted;
  }

  std::vector<float> resimulated() {
    EXPECT_TRUE(simulation->CalculateNewExitWaveFunction());
    TImage image(1, 1, nullptr, 90.0f, FloatData);
    EXPECT_TRUE(simulation->CalculateNewImage(&image));
    return Pixels(image);
  }
};

struct AtomValues {
  double x, y, z, B, occupancy;
  bool operator==(const AtomValues&) const = default;
};
std::vector<AtomValues> Values(const TAtom* atoms, int n) {
  std::vector<AtomValues> v;
  for (int i = 0; i < n; ++i)
    v.push_back({atoms[i].x, atoms[i].y, atoms[i].z, atoms[i].debyeWaller, atoms[i].occupancy});
  return v;
}

TEST(RefinementTrials, ApplyThenRewindRestoresEveryAtomBitForBit) {
  struct Case {
    const char* name;
    uint8_t flag;
    double start;   // the refined value before the trial
    float change;
    double applied; // the value the trial gives
  } cases[] = {{"B 0.05 by -0.1", kRefineDebyeWaller, 0.05, -0.1f, 0.0},
               {"x 0.98 by 0.05", kRefineX, 0.98, 0.05f, 0.03},
               {"occupancy 0.1 by -0.3", kRefineOccupancy, 0.1, -0.3f, 0.0}};
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TrialCell cell;
    const int tiIndex = cell.atomAt(0.5, 0.5);
    TAtom& ti = cell.r.mSpecimen->mAtoms[tiIndex];
    double* value = c.flag == kRefineX ? &ti.x : (c.flag == kRefineDebyeWaller ? &ti.debyeWaller : &ti.occupancy);
    *value = c.start;
    SetGroup(cell.r, {tiIndex}, c.flag);
    ASSERT_TRUE(cell.simulation->CalculateInitialPotential());
    const std::vector<float> accepted = cell.resimulated();
    const std::vector<AtomValues> before = Values(cell.r.mSpecimen->mAtoms, cell.r.mSpecimen->mNumAtoms);

    float change[5] = {0, 0, 0, 0, 0};
    change[c.flag == kRefineX ? 0 : (c.flag == kRefineDebyeWaller ? 3 : 4)] = c.change;
    cell.r.ReplaceStructureWithNew(0, change[0], change[1], change[2], change[3], change[4]);
    EXPECT_NEAR(*value, c.applied, 1e-7) << c.name;
    // The incremental potential sees the change the atom really took.
    ASSERT_TRUE(cell.simulation->CalculateNewPotential(0, change[0], change[1], change[2], change[3], change[4]));
    const std::vector<float> incremental = cell.resimulated();
    ASSERT_TRUE(cell.simulation->CalculateNewPotential());
    const std::vector<float> whole = cell.resimulated();
    double difference = 0.0, scale = 0.0;
    for (size_t i = 0; i < whole.size(); ++i) {
      difference = std::max(difference, std::fabs(double(incremental[i]) - whole[i]));
      scale = std::max(scale, std::fabs(double(whole[i])));
    }
    EXPECT_LT(difference, 1e-5 * scale) << c.name;

    cell.r.RewindStructure(0, change[0], change[1], change[2], change[3], change[4]);
    EXPECT_EQ(Values(cell.r.mSpecimen->mAtoms, cell.r.mSpecimen->mNumAtoms), before) << c.name;
    EXPECT_EQ(cell.resimulated(), accepted) << c.name;
  }
}

TEST(RefinementTrials, UnderSymmetryARewindReturnsToTheLastAcceptedStructure) {
  CapturingMessageSink sink;
  TrialCell cell(true);
  TStructureRefinement& r = cell.r;
  ASSERT_EQ(r.mSpecimen->mNumAtoms, 6) << "the O at (1/4, 1/4) has an image at (3/4, 3/4)";
  const int quarter = cell.atomAt(0.25, 0.25);  // also the basis index: the basis precedes its images
  SetGroup(r, {quarter}, kRefineX | kRefineY);
  cell.start();
  r.mRelaxationParams.currentTemperature = 1e9f;
  ASSERT_TRUE(cell.trial(0.02f, 0.01f, 0, 0, 0));
  const std::vector<AtomValues> basis = Values(r.mBasis, r.mNumBasisAtoms);
  const std::vector<AtomValues> atoms = Values(r.mSpecimen->mAtoms, r.mSpecimen->mNumAtoms);
  const std::vector<float> image = Pixels(*cell.working);
  EXPECT_NEAR(atoms[size_t(quarter) + 1].x, 0.73, 1e-6) << "the image follows its basis atom";
  EXPECT_NEAR(atoms[size_t(quarter) + 1].y, 0.74, 1e-6);

  // Rejected by the bond limit, whatever the image says.
  r.mIncludeBondDistances = true;
  r.mMaxAllowedChangeInLenardJonesPotential = -1.0;
  EXPECT_FALSE(cell.trial(0.03f, -0.02f, 0, 0, 0));
  EXPECT_EQ(Values(r.mBasis, r.mNumBasisAtoms), basis);
  EXPECT_EQ(Values(r.mSpecimen->mAtoms, r.mSpecimen->mNumAtoms), atoms);
  EXPECT_EQ(cell.resimulated(), image);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
}

TEST(RefinementTrials, AStopDuringTheReSimulationRejectsTheTrial) {
  CapturingMessageSink sink;
  TrialCell cell;
  cell.start();
  cell.r.mRelaxationParams.currentTemperature = 1e9f;
  const std::vector<float> accepted = cell.resimulated();
  const std::vector<AtomValues> before = Values(cell.r.mSpecimen->mAtoms, cell.r.mSpecimen->mNumAtoms);
  const std::vector<float> working = Pixels(*cell.working);
  int events = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&] {
    if (++events == 2) gAbort = true;
  };
  const EngineHooks previous = SetEngineHooks(hooks);
  EXPECT_FALSE(cell.trial(0.05f, 0, 0, 0, 0)) << "accepted, were the image scored";
  SetEngineHooks(previous);
  EXPECT_TRUE(cell.r.mStopRequested);
  gAbort = false;
  cell.r.mStopRequested = false;
  EXPECT_EQ(Values(cell.r.mSpecimen->mAtoms, cell.r.mSpecimen->mNumAtoms), before);
  EXPECT_EQ(Pixels(*cell.working), working);
  EXPECT_EQ(cell.resimulated(), accepted);
}

TEST(RefinementTrials, ATargetEqualToTheStartImage) {
  CapturingMessageSink sink;
  TrialCell cell(false, 0.3f);
  TStructureRefinement& r = cell.r;
  RelaxationParamRecord& p = r.mRelaxationParams;
  cell.start();
  EXPECT_NEAR(p.acceptedEnergy, 0.0f, 1e-6);
  // Away, taken at a high temperature; back, taken at a low one; away
  // again, refused there.
  p.currentTemperature = 1e9f;
  ASSERT_TRUE(cell.trial(0.04f, 0, 0, 0, 0));
  EXPECT_GT(p.acceptedEnergy, 1e-3f);
  EXPECT_EQ(cell.working->Width(), cell.experimental->Width());
  EXPECT_EQ(cell.working->Height(), cell.experimental->Height());
  p.currentTemperature = 1e-9f;
  EXPECT_TRUE(cell.trial(-0.04f, 0, 0, 0, 0));
  EXPECT_NEAR(p.acceptedEnergy, 0.0f, 1e-5);
  EXPECT_FALSE(cell.trial(0.0f, 0.03f, 0, 0, 0));
  EXPECT_NEAR(p.acceptedEnergy, 0.0f, 1e-5);
}

TEST(RefinementTrials, ConstraintLimitsAndLocalMatchingJudge) {
  struct Case {
    const char* name;
    bool bonds, valences, localEntropy;
    double limit;
    bool accepted;
  } cases[] = {{"bond change within the limit", true, false, false, 1e9, true},
               {"bond change over the limit", true, false, false, -1e9, false},
               {"valence change within the limit", false, true, false, 1e9, true},
               {"valence change over the limit", false, true, false, -1.0, false},
               {"local matching by relative entropy", false, false, true, 0.0, false}};
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    TrialCell cell;
    TStructureRefinement& r = cell.r;
    ChemicalBond ti_o;
    ti_o.typeAtom1 = 22, ti_o.typeAtom2 = 8, ti_o.optimumDistance = 1.95f, ti_o.weight = 1.0f;
    r.mChemicalBondData.bonds = {ti_o};
    r.mChemicalBondData.numberOfBonds = 1;
    r.mBondingPotentialType = 0;
    r.mIncludeBondDistances = c.bonds;
    r.mMaxAllowedChangeInLenardJonesPotential = c.limit;
    r.mIncludeBondValenceSum = c.valences;
    r.mMaxAllowedChangeInBondValenceSum = c.limit;
    if (c.localEntropy) {
      r.mRelaxationParams.fittingMethod = kFitRelativeEntropy;
      r.mUseLocalImageMatch = true;
    }
    cell.start();
    r.mRelaxationParams.currentTemperature = 1e9f;
    EXPECT_EQ(cell.trial(0.03f, 0.01f, 0, 0, 0), c.accepted) << c.name;
    if (c.bonds) EXPECT_NE(r.mDeltaBondEnergy, 0.0) << c.name;
  }
}

TEST(RefinementTrials, TheGroupRectangle) {
  TrialCell cell;
  TStructureRefinement& r = cell.r;
  r.mLocalAreaSide = 2.0;
  TImage& e = *cell.experimental;
  const int W = e.Width(), H = e.Height();
  const double Wa = e.mPhysicalWidth, Ha = e.mPhysicalHeight;  // the 5 A cell
  ASSERT_NEAR(Wa, 5.0, 1e-6);
  // Ti at (2.5, 2.5) A and the O at (1.25, 1.25) A; Sr at the corner is clipped.
  auto expected = [&](std::vector<std::pair<double, double>> at) {
    TRect t(32768, 32768, 0, 0);
    for (auto [x, y] : at) {
      t.left = std::min(t.left, std::max(0, inear(W * (x - 1.0) / Wa)));
      t.right = std::max(t.right, std::min(W, inear(W * (x + 1.0) / Wa)));
      t.top = std::min(t.top, std::max(0, H - inear(H * (y + 1.0) / Ha)));
      t.bottom = std::max(t.bottom, std::min(H, H - inear(H * (y - 1.0) / Ha)));
    }
    return t;
  };
  struct Case {
    std::vector<int32_t> atoms;
    std::vector<std::pair<double, double>> at;
  };
  const int ti = cell.atomAt(0.5, 0.5), quarter = cell.atomAt(0.25, 0.25), sr = cell.atomAt(0, 0);
  const Case cases[] = {{{ti}, {{2.5, 2.5}}}, {{ti, quarter}, {{2.5, 2.5}, {1.25, 1.25}}}, {{sr}, {{0.0, 0.0}}}};
  for (const Case& c : cases) {
    SetGroup(r, c.atoms, kAll);
    const TRect got = r.GroupRectangle(0, &e), want = expected(c.at);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
  }
  SetGroup(r, {sr}, kAll);
  const TRect corner = r.GroupRectangle(0, &e);
  EXPECT_EQ(corner.left, 0);
  EXPECT_EQ(corner.bottom, H);
}

TEST(RefinementTrials, TheImageAfterAMinimisationIsThatOfTheMinimisedStructure) {
  CapturingMessageSink sink;
  TrialCell cell;
  TStructureRefinement& r = cell.r;
  ChemicalBond ti_o;
  ti_o.typeAtom1 = 22, ti_o.typeAtom2 = 8, ti_o.optimumDistance = 2.3f, ti_o.weight = 1.0f, ti_o.use3Ddistance = true;
  r.mChemicalBondData.bonds = {ti_o};
  r.mChemicalBondData.numberOfBonds = 1;
  r.mBondingPotentialType = 0;
  cell.start();
  const double startEnergy = r.mMatchingEnergy;
  const std::vector<AtomValues> before = Values(r.mSpecimen->mAtoms, r.mSpecimen->mNumAtoms);
  EXPECT_TRUE(r.minimizeBondingEnergy(10.0));
  EXPECT_NE(Values(r.mSpecimen->mAtoms, r.mSpecimen->mNumAtoms), before) << "the minimisation moves atoms";
  r.computeImageWithUpdatedStructure(cell.experimental.get(), nullptr, cell.calculated.get(), cell.working.get());
  const double minimised = r.mMatchingEnergy;
  EXPECT_GT(minimised, startEnergy + 1e-3);
  EXPECT_EQ(r.mAcceptedMatchingEnergy, minimised);
  EXPECT_EQ(r.mRelaxationParams.acceptedEnergy, float(minimised));
  // A trial that changes nothing, on the potential kept after the
  // minimisation, measures the same.
  r.mRelaxationParams.currentTemperature = 1e9f;
  ASSERT_TRUE(cell.trial(0, 0, 0, 0, 0));
  EXPECT_NEAR(r.mMatchingEnergy, minimised, 1e-6 * minimised);
}

// The exit wave put into an image is the engine's exit wave at the image
// thickness (in the row order of the shown simulated images: row y of the
// image is row (H - y) mod H), as
// complex values, amplitudes and phases.
TEST(RefinementTrials, ExitWaveImagesAreTheEnginesExitWave) {
  CapturingMessageSink sink;
  TrialCell cell;
  TSimulation& engine = *cell.document->mSimulation;
  bool handled = false;
  engine.DoCommand(MessageId("calc"), &handled);
  std::unique_ptr<TArray> wave(engine.ImageLoadExitWaveFunction(0, kExitWaveComplex, kRealSpace));
  ASSERT_TRUE(wave) << sink.messages().join("\n").toStdString();
  TImage complex(1, 1, nullptr, 90.0f, FloatData), amplitude(complex), phase(complex);
  ASSERT_TRUE(cell.simulation->CalculateNewExitWaveFunction(&complex, ExitWaveMode::ComplexExitWave));
  ASSERT_TRUE(cell.simulation->CalculateNewExitWaveFunction(&amplitude, ExitWaveMode::Amplitude));
  ASSERT_TRUE(cell.simulation->CalculateNewExitWaveFunction(&phase, ExitWaveMode::Phase));
  const int W = wave->width, H = wave->height;
  ASSERT_EQ(complex.Width(), W);
  ASSERT_EQ(complex.Height(), H);
  ASSERT_TRUE(complex.IsComplex());
  EXPECT_NEAR(complex.mPhysicalWidth, 5.0, 1e-5);
  double worst = 0.0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t e = size_t(((H - y) % H) * W + x), i = size_t(y * W + x);
      const float re = wave->data[2 * e], im = wave->data[2 * e + 1];
      worst = std::max({worst, std::fabs(double(complex.GetArray()->data[2 * i]) - re),
                        std::fabs(double(complex.GetArray()->data[2 * i + 1]) - im),
                        std::fabs(double(amplitude.GetArray()->data[i]) - std::hypot(re, im))});
      EXPECT_NEAR(phase.GetArray()->data[i], std::atan2(im, re), 1e-4);
    }
  EXPECT_LT(worst, 1e-5);
}

// With electron-dose images the trial is judged on a sparse image of it;
// an accepted one becomes the current sparse image, and a local one keeps
// the current sparse image outside the group's rectangle.
TEST(RefinementTrials, SparseTrialImages) {
  CapturingMessageSink sink;
  TrialCell cell;
  TStructureRefinement& r = cell.r;
  r.mSparseImage = true;
  r.electronCount = 20000.0;
  Random::seedThisThread(9);
  cell.start();
  r.mRelaxationParams.currentTemperature = 1e9f;
  ASSERT_TRUE(cell.trial(0.02f, 0, 0, 0, 0));
  ASSERT_TRUE(r.mCurrentSparseImage);
  const std::vector<float> current = Pixels(*r.mCurrentSparseImage);
  double total = 0.0;
  for (float v : current) total += v;
  EXPECT_NEAR(total, 20000.0, 0.5) << "every electron counted once";
  EXPECT_EQ(Pixels(*cell.working), current) << "unsmoothed, the sparse image is the one judged";

  TRect local = r.GroupRectangle(0, cell.experimental.get());
  ASSERT_GT(local.Width(), 0);
  std::unique_ptr<TImage> patched(r.createLocalSparseImage(cell.working.get(), r.electronCount, &local));
  const int W = patched->Width();
  const std::vector<float> p = Pixels(*patched);
  for (size_t i = 0; i < p.size(); ++i) {
    const int x = int(i) % W, y = int(i) / W;
    if (x < local.left || x >= local.right || y < local.top || y >= local.bottom)
      ASSERT_EQ(p[i], current[i]) << x << ", " << y;
  }
}

}  // namespace
