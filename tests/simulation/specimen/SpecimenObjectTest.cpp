#include "core/messaging/FourCharCode.h"
#include "core/progress/ParallelParts.h"
#include "crystal/CoordinationShape.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/specimen/SpecimenTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using specimen_test::kDeg;

std::unique_ptr<TCrystal> Cubic(std::vector<BasisSite> atoms = {{"Cu", 0, 0, 0}}) {
  return std::unique_ptr<TCrystal>(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, atoms));
}

// A specimen of the crystal along the zone, as the document builds it.
std::unique_ptr<TSpecimen> Along(TCrystal* crystal, TVector zone) {
  auto s = std::make_unique<TSpecimen>(crystal);
  s->CreateSpecimenUnitCell(zone);
  s->CreateAtomSites();
  return s;
}

// Restores the hooks a test installs.
struct HookScope {
  HookScope() : saved(GetSpecimenHooks()) {}
  ~HookScope() { SetSpecimenHooks(saved); }
  SpecimenHooks saved;
};

TEST(SpecimenObject, ZoneConstructorGivesTheTrue3DCellWithZone001) {
  auto crystal = Cubic();
  TVector zone{1, 1, 0, 0};
  TSpecimen s(crystal.get(), zone, false);
  EXPECT_EQ(s.mType, FourCharCode("spec"));
  EXPECT_NEAR(s.mA, 4.0, 1e-9);
  EXPECT_NEAR(s.mB, 4 * M_SQRT2, 1e-6);  // a lattice vector, not its half
  EXPECT_NEAR(s.mC, 4 * M_SQRT2, 1e-6);
  EXPECT_EQ(s.mZoneAxis, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(s.mNumSlices, 1);
  EXPECT_FALSE(s.mUse3DPotential);
  EXPECT_EQ(s.mNumAtoms, 2);
  EXPECT_EQ(s.NumAtomSites(), 2);
  // The crystal stays as it was.
  EXPECT_EQ(crystal->mZoneAxis, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(crystal->mNumAtoms, 1);
}

// Every road that copies a specimen as a crystal (the crystal window's Copy,
// the diffraction window, the reciprocal-space tables, a crystal's Copy)
// gives an object that says it is a crystal, and copies of it stay crystals;
// a specimen's own copy stays a specimen.
TEST(SpecimenObject, ACrystalCopiedFromASpecimenSaysItIsACrystal) {
  auto crystal = Cubic({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}});
  auto s = Along(crystal.get(), TVector{1, 1, 0, 0});
  ASSERT_EQ(s->GetType(), FourCharCode("spec"));
  std::unique_ptr<TCrystal> asCrystal(new TCrystal(static_cast<TCrystal*>(s.get())));
  std::unique_ptr<TObject> viaCopy(asCrystal->Copy());
  std::unique_ptr<TCrystal> withoutAtoms(new TCrystal(static_cast<TCrystal*>(s.get()), TCrystal::WithoutAtoms::kTag));
  std::unique_ptr<TObject> specimenCopy(s->Copy());
  const struct {
    const char* road;
    TObject* object;
    uint32_t tag;
    bool isSpecimen;
  } cases[] = {{"new TCrystal(specimen)", asCrystal.get(), FourCharCode("crys"), false},
               {"Copy of that crystal", viaCopy.get(), FourCharCode("crys"), false},
               {"crystal without atoms", withoutAtoms.get(), FourCharCode("crys"), false},
               {"the specimen's Copy", specimenCopy.get(), FourCharCode("spec"), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    EXPECT_EQ(c.object->GetType(), c.tag);
    EXPECT_EQ(dynamic_cast<TSpecimen*>(c.object) != nullptr, c.isSpecimen);
  }
  EXPECT_EQ(asCrystal->mNumAtoms, s->mNumAtoms);
}

TEST(SpecimenObject, CopyOwnsItsSitesAndStoresNoBeams) {
  auto crystal = Cubic({{"Cu", 0, 0, 0, 0.5}, {"Au", 0, 0, 0, 0.5}, {"O", 0.5, 0.5, 0.5}});
  auto s = Along(crystal.get(), TVector{1, 1, 0, 0});
  s->mThickness = TVector{10, 50, 5, 0};
  s->mMonoLayerSize[0] = 7.0f;
  s->mAbsorption.model = kPercentageAbsorption;
  s->mAbsorption.percentage = 8.0f;
  s->mStoreAmplitudes = true;
  s->mNumStoredBeams = 1;
  s->mStoredBeamH = new int16_t[1]{1};
  s->mStoredBeamK = new int16_t[1]{0};
  s->mStoredBeamL = new int16_t[1]{0};
  s->mAtoms[0].neighbors[0] = 2;

  std::unique_ptr<TSpecimen> copy(static_cast<TSpecimen*>(s->Copy()));
  EXPECT_EQ(copy->mCrystal, crystal.get());
  EXPECT_EQ(copy->mCellVectors, s->mCellVectors);
  EXPECT_EQ(copy->mThickness, s->mThickness);
  EXPECT_EQ(copy->mMonoLayerSize[0], 7.0f);
  EXPECT_EQ(copy->mAbsorption.percentage, 8.0f);
  EXPECT_EQ(copy->mAtoms[0].neighbors[0], 2);
  EXPECT_FALSE(copy->mStoreAmplitudes);
  EXPECT_EQ(copy->mStoredBeamH, nullptr);
  ASSERT_EQ(copy->NumAtomSites(), s->NumAtomSites());
  EXPECT_NE(copy->AtomSites(), s->AtomSites());
  // One shared site of the two half-occupied atoms and one of O.
  EXPECT_EQ(copy->NumAtomSites(), 2);
  copy->mAtoms[0].x = 0.25;
  EXPECT_NE(s->mAtoms[0].x, 0.25);
}

TEST(SpecimenObject, RebuildsFollowTheCrystalTheZoneAndTheSlicing) {
  auto crystal = Cubic();
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  ASSERT_EQ(s->mNumAtoms, 1);
  {
    SCOPED_TRACE("Update after an atom was added to the crystal");
    SetBasis(*crystal, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}});
    crystal->Update();
    s->Update(crystal.get());
    EXPECT_EQ(s->mNumAtoms, 2);
    EXPECT_EQ(s->NumAtomSites(), 2);
    EXPECT_EQ(s->mNumAtomTypes, 2);
  }
  {
    SCOPED_TRACE("SetZoneAxis [110]");
    TVector zone{1, 1, 0, 0};
    s->SetZoneAxis(zone);
    EXPECT_NEAR(s->mB, 2 * M_SQRT2, 1e-6);
    EXPECT_NEAR(s->mC, 4 * M_SQRT2, 1e-6);
    EXPECT_EQ(s->mNumAtoms, 2);
    EXPECT_EQ(s->NumAtomSites(), 2);
  }
  {
    SCOPED_TRACE("Update keeps the zone while the view looks along the beam");
    s->Update(crystal.get());
    s->Update(crystal.get());
    EXPECT_EQ(s->mZoneAxis, (TVector{1, 1, 0, 0}));
    EXPECT_NEAR(s->mB, 2 * M_SQRT2, 1e-6);
  }
  {
    SCOPED_TRACE("full 3-D cell along [110]");
    s->MakeFull3DUnitCell(true);
    EXPECT_EQ(s->mNumSlices, 2);
    EXPECT_NEAR(s->mB, 4 * M_SQRT2, 1e-6);
    EXPECT_EQ(s->mNumAtoms, 4);
    EXPECT_EQ(s->NumAtomSites(), 4);
  }
  {
    SCOPED_TRACE("UpdateLatticeParameters after a lattice change");
    crystal->mC = 5.0;
    crystal->UpdateUnitCellParameters();
    s->MakeFull3DUnitCell(false);
    TVector zone{0, 0, 1, 0};
    s->SetZoneAxis(zone);
    s->UpdateLatticeParameters(crystal.get());
    EXPECT_NEAR(s->mC, 5.0, 1e-12);
    EXPECT_EQ(s->NumAtomSites(), s->mNumAtoms);
  }
  {
    SCOPED_TRACE("a mono layer is rebuilt as a mono layer");
    s->mMonoLayer = true;
    s->Update(crystal.get());
    EXPECT_TRUE(s->mMonoLayerBoundsSet);
    EXPECT_EQ(s->mA, 8.0);
    EXPECT_EQ(s->NumAtomSites(), s->mNumAtoms);
  }
  {
    SCOPED_TRACE("an edited crystal reaches the mono layer");
    SetBasis(*crystal, {{"Cu", 0, 0, 0}, {"N", 0.5, 0.5, 0.5}});
    crystal->Update();
    s->Update(crystal.get());
    int nitrogen = 0, oxygen = 0;
    for (int i = 0; i < s->mNumAtoms; ++i) {
      nitrogen += s->mAtoms[i].atomicNumber == 7;
      oxygen += s->mAtoms[i].atomicNumber == 8;
    }
    EXPECT_EQ(nitrogen, 1);
    EXPECT_EQ(oxygen, 0);
    EXPECT_EQ(s->mA, 8.0);
    EXPECT_EQ(s->NumAtomSites(), s->mNumAtoms);
  }
  {
    SCOPED_TRACE("a new zone reaches the mono layer");
    TVector zone{1, 1, 0, 0};
    s->SetZoneAxis(zone);
    EXPECT_EQ(s->mMonoLayerSize[0], 8.0f);  // the set box stays
    // The [110] cell of the 4 x 4 x 5 Å crystal (5 x 2.83 x 5.66 Å) centred
    // in the box: Cu on its eight corners and N at (0.5, 0, 0.5) with its
    // image at y = 1, where the [001] cell gave eight Cu and one N.
    EXPECT_EQ(s->mNumAtoms, 10);
    double lowY = 1.0, highY = 0.0;
    for (int i = 0; i < s->mNumAtoms; ++i) {
      lowY = std::min(lowY, s->mAtoms[i].y);
      highY = std::max(highY, s->mAtoms[i].y);
    }
    EXPECT_NEAR(highY - lowY, 2 * M_SQRT2 / 8.0, 1e-6);
  }
}

TEST(SpecimenObject, TitlesWriteTheZoneInThreeOrFourIndices) {
  auto crystal = Cubic();
  auto s = Along(crystal.get(), TVector{1, 1, 0, 0});
  EXPECT_EQ(s->ZoneTitle(), "Simulation Cell: Zone[1,1,0]");
  // The four-index zone keeps W before T; the title reads U, V, T, W.
  s->mHexagonalZone = true;
  s->mZoneAxis4 = TVector{2, -1, 0, -1};
  EXPECT_EQ(s->ZoneTitle(), "Simulation Cell: Zone[2,-1,-1,0]");
}

TEST(SpecimenObject, ZoneReflectionsAreTheZoneLawSolutionsSortedByLength) {
  auto crystal = std::unique_ptr<TCrystal>(MakeCrystal(4, 5, 6, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  auto s = Along(crystal.get(), TVector{1, 1, 0, 0});
  const int n = SetZoneReflections(s.get());
  EXPECT_EQ(n, 31 * 31);
  EXPECT_EQ(gHKL[0], (TVector{0, 0, 0, 0}));
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(gHKL[i].x + gHKL[i].y, 0.0) << i;
    if (i) EXPECT_LE(gVectorsSquared[i - 1], gVectorsSquared[i]) << i;
  }
  // The shortest is (0 0 ±1), 1/c².
  EXPECT_NEAR(gVectorsSquared[1], 1.0 / 36.0, 1e-7);
}

TEST(SpecimenObject, UpdateBasisMakesTheCellAtomsAP1Basis) {
  auto crystal = std::unique_ptr<TCrystal>(MakeCrystal(4, 4, 4, 90, 90, 90, 225, false, {{"Cu", 0, 0, 0}}));
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  ASSERT_EQ(s->mNumAtoms, 4);
  ASSERT_GT(s->mNumSymops, 1);
  s->updateBasis();
  EXPECT_EQ(s->mNumSymops, 1);
  EXPECT_STREQ(s->mSymopText[0], "x,y,z");
  ASSERT_EQ(s->mNumBasisAtoms, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->mBasisAtoms[i].x, s->mAtoms[i].x);
  s->ApplySymmops();
  EXPECT_EQ(s->mNumAtoms, 4);
}

TEST(SpecimenCommands, MonoTogglesTheLayerAndReachesItsHooks) {
  HookScope scope;
  auto crystal = Cubic({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}});
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  int simulationToken = 0;
  s->mSimulation = reinterpret_cast<TSimulation*>(&simulationToken);

  std::unique_ptr<TObject> shown;
  TSimulation* invalidated = nullptr;
  int documentMarks = 0;
  SpecimenHooks hooks;
  hooks.addDisplayObject = [&](TObject* object) { shown.reset(object); };
  hooks.invalidateSimulation = [&](TSimulation* simulation) { invalidated = simulation; };
  hooks.markFrontDocumentChanged = [&] { ++documentMarks; };
  SetSpecimenHooks(hooks);

  bool enabled = false, marked = true;
  EXPECT_TRUE(s->GetCommandStatus(MessageId("mono"), &enabled, &marked));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(marked);

  bool handled = false;
  s->DoCommand(MessageId("mono"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(s->mMonoLayer);
  EXPECT_EQ(s->mA, 8.0);
  EXPECT_EQ(s->mNumAtoms, 9);
  EXPECT_EQ(invalidated, s->mSimulation);
  EXPECT_EQ(documentMarks, 1);
  ASSERT_TRUE(shown);
  auto* view = dynamic_cast<TSpecimen*>(shown.get());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view, s.get());
  EXPECT_STREQ(view->GetInfo()->text, "Specimen MonoLayer Cell [0,0,1]");
  EXPECT_EQ(view->mNumAtoms, 9);
  s->GetCommandStatus(MessageId("mono"), &enabled, &marked);
  EXPECT_TRUE(marked);

  handled = false;
  s->DoCommand(MessageId("mono"), &handled);
  EXPECT_FALSE(s->mMonoLayer);
  EXPECT_NEAR(s->mA, 4.0, 1e-12);
  EXPECT_EQ(s->mNumAtoms, 2);
}

TEST(SpecimenCommands, SCifRunsTheCrystalsWriterAndReportsNoStatus) {
  HookScope scope;
  auto crystal = Cubic();
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  bool handled = false;
  SetSpecimenHooks(SpecimenHooks{});
  s->DoCommand(MessageId("sCIF"), &handled);
  EXPECT_FALSE(handled);  // nothing to write it with

  TCrystal* written = nullptr;
  SpecimenHooks hooks;
  hooks.createCifFile = [&](TCrystal* c) {
    written = c;
    return true;
  };
  SetSpecimenHooks(hooks);
  s->DoCommand(MessageId("sCIF"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(written, crystal.get());

  bool enabled = false, marked = false;
  EXPECT_FALSE(s->GetCommandStatus(MessageId("sCIF"), &enabled, &marked));
  handled = false;
  s->DoCommand(MessageId("calc"), &handled);
  EXPECT_FALSE(handled);
}

TEST(SpecimenCommands, TrimBoundingVolumeAnswersWithTheDialogsResult) {
  HookScope scope;
  auto crystal = Cubic();
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  SetSpecimenHooks(SpecimenHooks{});
  EXPECT_FALSE(s->TrimSpecimenBoundingVolume());
  for (bool answer : {true, false}) {
    SpecimenHooks hooks;
    TSpecimen* asked = nullptr;
    hooks.changeSpecimenBounds = [&](TSpecimen* specimen) {
      asked = specimen;
      return answer;
    };
    SetSpecimenHooks(hooks);
    EXPECT_EQ(s->TrimSpecimenBoundingVolume(), answer);
    EXPECT_EQ(asked, s.get());
  }
}

TEST(MonoLayerDimensions, ExtentsOfTheCellAlongTheDirectionAndOfTheBox) {
  auto crystal = Cubic();
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  struct Case {
    TVector direction;
    double x, y, z;
  };
  const double d = 4 * M_SQRT2;
  for (const Case& c : {Case{{0, 0, 1, 0}, 4, 4, 4}, Case{{1, 1, 0, 0}, d, 4, d}}) {
    SCOPED_TRACE(testing::Message() << "[" << c.direction.x << c.direction.y << c.direction.z << "]");
    TVector direction = c.direction;
    double x, y, z;
    s->CalculateMonoLayerDimensions(direction, x, y, z, false);
    EXPECT_NEAR(x, c.x, 1e-5);
    EXPECT_NEAR(y, c.y, 1e-5);
    EXPECT_NEAR(z, c.z, 1e-5);
    // Default bounds reach one extent below and one above the centre.
    s->CalculateMonoLayerDimensions(direction, x, y, z, true);
    EXPECT_NEAR(x, 2 * c.x, 1e-5);
    EXPECT_NEAR(z, 2 * c.z, 1e-5);
  }
  // A set box is returned as it is and recorded in the bounds.
  s->mMonoLayerBoundsSet = true;
  s->mMonoLayerSize[0] = 10.0f, s->mMonoLayerSize[1] = 12.0f, s->mMonoLayerSize[2] = 6.0f;
  TVector direction{0, 0, 1, 0};
  double x, y, z;
  s->CalculateMonoLayerDimensions(direction, x, y, z, true);
  EXPECT_NEAR(x, 10.0, 1e-5);
  EXPECT_NEAR(y, 12.0, 1e-5);
  EXPECT_NEAR(z, 6.0, 1e-5);
  EXPECT_NEAR(s->mMonoLayerBounds(0, 1), 5.0 / 4.0, 1e-6);
  EXPECT_NEAR(s->mMonoLayerBounds(2, 2), 3.0 / 4.0, 1e-6);
}

TEST(MonoLayerExport, WritesTheLayerAsAStructureFile) {
  HookScope scope;
  SetSpecimenHooks(SpecimenHooks{});
  auto crystal = Cubic({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}});
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  s->mMonoLayer = true;
  s->DefineMonoLayer();
  s->mAbsorption.model = kPercentageAbsorption;
  s->mAbsorption.percentage = 10.0f;
  s->mAbsorption.flag = 1;
  QTemporaryDir dir;
  ASSERT_TRUE(s->ExportMonoLayer(dir.filePath("layer")));
  QFile file(dir.filePath("layer.at"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  ASSERT_GE(lines.size(), 27);
  EXPECT_EQ(lines[0], "Quorin Structure File");
  EXPECT_EQ(lines[1], "1");
  EXPECT_EQ(lines[2], "8.000000 8.000000 8.000000 90.000000 90.000000 90.000000");
  EXPECT_EQ(lines[4], "0 0 1");
  EXPECT_EQ(lines[5], "1 1");
  EXPECT_EQ(lines[6], "9 2");
  // Sorted by element: O (type 1) at the box centre, then the eight Cu.
  EXPECT_EQ(lines[7], "1 O 0.500000 0.500000 0.500000 0.500000 1.000000");
  EXPECT_EQ(lines[8], "2 Cu 0.250000 0.250000 0.250000 0.500000 1.000000");
  EXPECT_TRUE(lines[16].startsWith("CM300 0.600000 20.000000 0.150000 ")) << lines[16].toStdString();
  EXPECT_EQ(lines[17], "300.000000");
  EXPECT_EQ(lines[18], "0.000000 0.000000");
  EXPECT_EQ(lines[19], "8.000000");  // the layer's thickness
  EXPECT_EQ(lines[20], "NO");
  EXPECT_EQ(lines[21], "-600.000000");
  EXPECT_EQ(lines[22], "1.500000 0.000000");
  EXPECT_EQ(lines[23], " 0.000000 0.000000 0.000000 0.000000");
  EXPECT_EQ(lines[24], "x,y,z");
  EXPECT_EQ(lines[27], "2 10.000000 1");
  EXPECT_TRUE(lines[28].startsWith("1 0.500000")) << lines[28].toStdString();
  EXPECT_EQ(lines[29], "8.000000");

  CapturingMessageSink sink;
  EXPECT_FALSE(s->ExportMonoLayer("/proc/no/such/folder/layer.at"));
  EXPECT_TRUE(sink.messages().join('\n').contains("Failed to write to the file /proc/no/such/folder/layer.at"));
}

TEST(SpecimenFromRecord, TakesTheRecordsOptionsAndBuildsTheCellAlongItsZone) {
  auto crystal = Cubic();
  TQuorixDataRec record;
  record.zoneDirection = TVector{1, 1, 0, 0};
  record.zoneValues[0] = 1, record.zoneValues[1] = 1, record.zoneValues[2] = 0;
  record.thickness[0] = 10, record.thickness[1] = 200, record.thickness[2] = 10;
  record.laueCentre[0] = 0.5f, record.laueCentre[1] = -1.0f;
  record.gMax = 3.5f;
  record.numSlices = 2;
  record.full3DUnitCell = 1;  // the 3-D flag of the slicing line
  record.slicingCounts[1] = 4;
  record.absorptionMode = 3;
  record.absorptionParameters[1] = 0.25f;
  record.absorptionOn = true;
  record.AllocatePendellosung(2);
  record.pendellosung = true;
  record.pendellosungH[1] = 2;

  TSpecimen s(crystal.get(), &record);
  EXPECT_EQ(s.mType, FourCharCode("spec"));
  EXPECT_EQ(s.mThickness, (TVector{10, 200, 10, 0}));
  EXPECT_EQ(s.mCrystalTilt, (TVector{0.5, -1.0, 0, 0}));
  EXPECT_EQ(s.mGMax, 3.5f);
  EXPECT_TRUE(s.mUse3DPotential);
  EXPECT_FALSE(s.mFull3DUnitCell);
  EXPECT_EQ(s.mSliceOption, 4);
  EXPECT_EQ(s.mAbsorption.model, 3);
  EXPECT_EQ(s.mAbsorption.parameters[1], 0.25f);
  EXPECT_EQ(s.mAbsorption.flag, 1);
  ASSERT_TRUE(s.mStoreAmplitudes);
  ASSERT_EQ(s.mNumStoredBeams, 2);
  EXPECT_NE(s.mStoredBeamH, record.pendellosungH);  // its own copy
  EXPECT_EQ(s.mStoredBeamH[1], 2);
  // Two slices with 3-D potentials: the lattice cell along [110].
  EXPECT_NEAR(s.mB, 4 * M_SQRT2, 1e-6);
  EXPECT_NEAR(s.mC, 4 * M_SQRT2, 1e-6);
  EXPECT_EQ(s.NumAtomSites(), 2);
  EXPECT_STREQ(s.GetInfo()->text, "Simulation Cell: Zone[1,1,0]");
  EXPECT_STREQ(s.mName, "");
  EXPECT_EQ(s.mViewType, 2);

  std::unique_ptr<TSpecimen> copy(static_cast<TSpecimen*>(s.Copy()));
  EXPECT_FALSE(copy->mStoreAmplitudes);
  EXPECT_EQ(copy->mStoredBeamH, nullptr);
}

// The document's specimen of a large crystal along [001] of its cell: its
// basis is the crystal's unit-cell atoms in the order and with the types
// the element sort and the typing give them (its own copies: a shape of a
// crystal atom stays with it), its unit-cell atoms copies of the basis
// numbered by their place, its view's room counting their images on the
// cell's faces; the same when the crystal's atoms are not in that order,
// and with the parts on the calling thread alone.
TEST(SpecimenFromRecord, ALargeCrystalsSpecimenHoldsCopiesOfItsCellAtomsSortedAndTyped) {
  static const char* const kElements[4] = {"O", "Fe", "Si", "N"};
  const double kB[3] = {0.5, 0.25, 0.0};
  std::vector<BasisSite> sites;
  uint32_t state = 12345u;
  const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 50000; ++i) {
    // Every ninth site on a face, edge or corner of the cell.
    const auto coordinate = [&](int axis) { return (i + axis) % 9 == 0 ? 0.0 : double(next() % 99989 + 1) / 1e5; };
    sites.push_back({kElements[next() % 4], coordinate(0), coordinate(1), coordinate(2), 1.0, kB[next() % 3]});
  }
  for (bool reversed : {false, true})
    for (bool refused : {false, true}) {
      const std::string label = std::string(reversed ? "reversed" : "as made") + (refused ? ", one thread" : "");
      std::unique_ptr<TCrystal> crystal(MakeCrystal(30, 31, 32, 90, 90, 90, 1, false, sites));
      const int n = crystal->mNumAtoms;
      ASSERT_EQ(n, int(sites.size())) << label;
      if (reversed) std::reverse(crystal->mAtoms, crystal->mAtoms + n);
      for (int i = 0; i < n; ++i) crystal->mAtoms[i].siteIndex = i;
      crystal->mAtoms[3].coordinationShape = new TCoordinationShape(static_cast<TCrystalObject*>(nullptr));
      std::vector<AtomTypeKey> keys(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const TAtom& a = crystal->mAtoms[i];
        keys[size_t(i)] = {a.symbol, a.debyeWaller, a.atomicNumber, a.type};
      }
      std::vector<int32_t> types;
      int numTypes = 0;
      const std::vector<int64_t> order = ElementAndTypeOrder(keys, &types, &numTypes);

      RefusePartThreadsForTesting(refused);
      TQuorixDataRec record;
      TSpecimen s(crystal.get(), &record);
      RefusePartThreadsForTesting(false);
      ASSERT_EQ(s.mNumBasisAtoms, n) << label;
      ASSERT_EQ(s.mNumAtoms, n) << label;
      EXPECT_EQ(s.mNumCellAtoms, n) << label;
      ASSERT_EQ(s.mNumAtomTypes, numTypes) << label;
      for (int i = 0; i < n; ++i) {
        TAtom expected(crystal->mAtoms[order[size_t(i)]]);
        expected.type = types[size_t(order[size_t(i)])];
        const std::string place = label + " place " + std::to_string(i);
        ExpectSameAtomFields(s.mBasisAtoms[i], expected, place);
        ASSERT_EQ(s.mBasisAtoms[i].coordinationShape, nullptr) << place;
        expected.basisIndex = i;
        ExpectSameAtomFields(s.mAtoms[i], expected, place);
        ASSERT_EQ(s.mAtoms[i].coordinationShape, nullptr) << place;
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_NE(crystal->mAtoms[3].coordinationShape, nullptr) << label;
      EXPECT_EQ(s.mNumFaceAtoms, s.CalculateNumFaceAtoms()) << label;
      EXPECT_GT(s.mNumFaceAtoms, n / 9) << label;
      EXPECT_EQ(s.mScreenAtomCapacity, int64_t(n) + s.mNumFaceAtoms) << label;
      for (int t = 0; t < numTypes; ++t) {
        int first = 0;
        while (s.mBasisAtoms[first].type != t + 1) ++first;
        EXPECT_EQ(s.mTypeZ[t], s.mBasisAtoms[first].atomicNumber) << label << " type " << t;
        EXPECT_STREQ(s.mTypeNames[t], s.mBasisAtoms[first].symbol) << label << " type " << t;
      }
      EXPECT_EQ(s.mAtomTypes->count, 4) << label;  // one atom per element's run
    }
}

TEST(SpecimenFromRecord, FourIndexZonesAndMonoLayers) {
  {
    SCOPED_TRACE("hexagonal [2 -1 -1 0]");
    std::unique_ptr<TCrystal> crystal(MakeCrystal(3.2, 3.2, 5.2, 90, 90, 120, 1, false, {{"Zn", 0, 0, 0}}));
    TQuorixDataRec record;
    record.hexagonal = true;
    // Stored U, V, W, T; the three-index zone is [2U+V, 2V+U, W].
    record.zoneValues[0] = 2, record.zoneValues[1] = -1, record.zoneValues[2] = 0, record.zoneValues[3] = -1;
    record.zoneDirection = TVector{1, 0, 0, 0};
    TSpecimen s(crystal.get(), &record);
    EXPECT_STREQ(s.GetInfo()->text, "Simulation Cell: Zone[2,-1,-1,0]");
    TVector c{s.mCellVectors(2, 0), s.mCellVectors(2, 1), s.mCellVectors(2, 2), 0};
    EXPECT_NEAR((c * TVector{1, 0, 0, 0}).length(), 0.0, 1e-9);
  }
  {
    SCOPED_TRACE("a mono layer with its box set");
    auto crystal = Cubic({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}});
    TQuorixDataRec record;
    record.monoLayer = 1;
    record.boundsDefined = true;
    record.monoLayerDimensions[0] = record.monoLayerDimensions[1] = record.monoLayerDimensions[2] = 12.0f;
    TSpecimen s(crystal.get(), &record);
    EXPECT_TRUE(s.mMonoLayer);
    EXPECT_EQ(s.mA, 12.0);
    EXPECT_EQ(s.mNumAtoms, 9);
    // The sites are the layer's, not those of the zone cell it was cut from.
    EXPECT_EQ(s.NumAtomSites(), 9);
    EXPECT_EQ(s.mThickness, (TVector{12, 12, 0, 0}));
  }
}

TEST(MonoLayerExport, ReadsBackAsTheSameLayer) {
  HookScope scope;
  SetSpecimenHooks(SpecimenHooks{});
  auto crystal = Cubic({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5, 0.75, 1.5}});
  auto s = Along(crystal.get(), TVector{0, 0, 1, 0});
  s->mMonoLayer = true;
  s->mMonoLayerRotY = 30.0f;  // written turned; read back, not turned again
  s->DefineMonoLayer();
  QTemporaryDir dir;
  const QString path = dir.filePath("layer.at");
  ASSERT_TRUE(s->ExportMonoLayer(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();

  TQuorixDataRec record;
  CapturingMessageSink sink;
  ASSERT_TRUE(ReadStructureText(text.constData(), record, StructureTextReader::Document))
      << sink.messages().join('\n').toStdString();
  EXPECT_EQ(record.a, 8.0f);
  EXPECT_EQ(record.c, 8.0f);
  ASSERT_EQ(record.numAtoms, s->mNumAtoms);
  for (int i = 0; i < record.numAtoms; ++i) {
    SCOPED_TRACE(i);
    const TAtom& read = record.atoms[i];
    const TAtom& written = s->mAtoms[i];
    EXPECT_EQ(read.atomicNumber, written.atomicNumber);
    EXPECT_NEAR(read.x, written.x, 1e-6);
    EXPECT_NEAR(read.y, written.y, 1e-6);
    EXPECT_NEAR(read.z, written.z, 1e-6);
    EXPECT_NEAR(read.debyeWaller, written.debyeWaller, 1e-6);
    EXPECT_NEAR(read.occupancy, written.occupancy, 1e-6);
  }
  EXPECT_EQ(record.monoLayer, 1);
  EXPECT_TRUE(record.boundsDefined);
  EXPECT_EQ(record.monoLayerDimensions[0], 8.0f);
  EXPECT_EQ(record.monoLayerDimensions[4], 0.0f);

  // Opened again as a specimen, the layer keeps its box and its atoms.
  std::vector<TAtom> expected(s->mAtoms, s->mAtoms + s->mNumAtoms);
  auto reread = std::make_unique<TCrystal>(&record);
  TSpecimen again(reread.get(), &record);
  EXPECT_EQ(again.mA, 8.0);
  ASSERT_EQ(again.mNumAtoms, int(expected.size()));
  auto key = [](const TAtom& a) { return std::make_tuple(a.atomicNumber, std::round(a.x * 1e5), std::round(a.y * 1e5), std::round(a.z * 1e5)); };
  std::vector<decltype(key(expected[0]))> want, got;
  for (const TAtom& a : expected) want.push_back(key(a));
  for (int i = 0; i < again.mNumAtoms; ++i) got.push_back(key(again.mAtoms[i]));
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

}  // namespace
