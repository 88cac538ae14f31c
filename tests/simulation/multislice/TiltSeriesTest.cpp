// Tilt series of a mono layer: the tilt schedule and the rotation it
// applies, every output kind to every destination (MRC files and raw files
// read back independently by mrcfile and numpy), focus series order, serial
// against parallel runs, the empty range, the 'tilt' command, and the grid a
// run and the mono-layer switch leave the simulation on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/MRCFile.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/TiltSeries.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/SpecimenSimulationHooks.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/MachineMemoryLeft.h"
#include "tests/support/PageCacheCgroup.h"
#include "tests/support/RecordingProgressIndicator.h"
#include "tests/support/TestPaths.h"

namespace {

bool HavePython(const char* modules) {
  QProcess probe;
  probe.start("/usr/bin/python3", {"-c", QString("import ") + modules});
  return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The images of a stack shown at the end of a run, as float values (image
// after image, interleaved pairs when complex).
struct Section {
  int width = 0, height = 0;
  bool complex = false;
  std::vector<float> values;
  float calibrationX = 0.0f, calibrationY = 0.0f;
};

class TiltSeries : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    gAbort = false;
    ASSERT_TRUE(dir.isValid());
    SetImageDisplayHook([this](TImage* image) { shown.push_back(image); });
    MakeLayer({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}}, 2.0f);
    TSimulation::useConcurrentCalculation = true;
  }
  void TearDown() override {
    SetImageDisplayHook({});
    for (TImage* image : shown) DeleteImageWithOwner(image);
    TSimulation::useConcurrentCalculation = true;
    gAbort = false;
  }

  // A simulation of the mono layer of a cubic cell (edge in A) with the
  // basis given, in an 8 x 8 x 8 A box; its tilt-series record is named
  // "series_".
  void MakeLayer(const std::vector<BasisSite>& basis, float gMax, double edge = 4.0) {
    sim.reset();
    crystal.reset(MakeCrystal(edge, edge, edge, 90, 90, 90, 1, false, basis));
    auto* specimen = new TSpecimen(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->mMonoLayer = true;
    specimen->mMonoLayerBoundsSet = true;
    specimen->mMonoLayerSize[0] = specimen->mMonoLayerSize[1] = specimen->mMonoLayerSize[2] = 8.0f;
    specimen->DefineMonoLayer();
    specimen->mGMax = gMax;
    sim = std::make_unique<TSimulation>();
    sim->fSpecimen = specimen;
    specimen->mSimulation = sim.get();
    sim->fMicroscope = new TMicroscope;
    sim->fMicroscope->SetVoltage(200.0f);
    sim->fMicroscope->outerAperture = 1.0f;
    sim->SetFilePath(dir.filePath("layer.at"));
    sim->fTiltSeriesRecord = new TTiltSeriesRecord;
    sim->fTiltSeriesRecord->Initialize(sim.get());
    std::strcpy(sim->fTiltSeriesRecord->baseName, "series_");
  }

  TTiltSeriesRecord& Record() { return *sim->fTiltSeriesRecord; }

  void Range(float start, float end, float step) {
    Record().startAngle = start, Record().endAngle = end, Record().incrementAngle = step;
  }

  // Runs the series to an image stack and returns its images.
  std::vector<Section> RunToStack() {
    Record().outputKind = kTiltSeriesImageStack;
    const size_t before = shown.size();
    EXPECT_TRUE(sim->CalculateTiltSeries());
    std::vector<Section> sections;
    if (shown.size() != before + 1) return sections;
    TImageStack* stack = shown.back()->mImageStack;
    if (!stack) return sections;
    for (int i = 0; i < stack->NumberOfImages(); ++i) {
      const TImage* image = stack->GetImage(short(i));
      const TArray& a = *image->GetArray();
      sections.push_back({image->mWidth, image->mHeight, a.isComplex, std::vector<float>(a.data, a.data + a.FloatCount()),
                          image->mCalibrationX, image->mCalibrationY});
    }
    return sections;
  }

  QString WriteExpected(const std::vector<Section>& sections, const QString& name = "expected") {
    const QString path = dir.filePath(name + ".bin");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const Section& s : sections) file.write(reinterpret_cast<const char*>(s.values.data()), qint64(s.values.size() * 4));
    return path;
  }

  static float MaxDifference(const std::vector<Section>& a, const std::vector<Section>& b) {
    float worst = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i].values.size() != b[i].values.size()) return INFINITY;
      for (size_t e = 0; e < a[i].values.size(); ++e) worst = std::max(worst, std::fabs(a[i].values[e] - b[i].values[e]));
    }
    return worst;
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
  std::vector<TImage*> shown;
};

TEST(TiltSeriesRecord, DefaultsInitializeAndCopy) {
  TTiltSeriesRecord defaults;
  TSimulation sim;
  sim.fName = "Si110";
  std::strcpy(sim.fNameC, "Si110");
  sim.fZoneAxis = TVector{1, 1, 0, 0};
  sim.fFocusStart = -350.0f;
  sim.fNumSlices = 4;
  TTiltSeriesRecord initialized;
  initialized.angleIncrement = 2.5f, initialized.dataType = 7, initialized.kValue = 10, initialized.bValue = 3;
  initialized.focusSeries = true, initialized.incrementFocus = 20, initialized.startingNumber = 9;
  initialized.Initialize(&sim);
  struct Row {
    const char* field;
    double byDefault, fromSimulation;
    double (*get)(const TTiltSeriesRecord&);
  };
  const Row rows[] = {
      {"startAngle", 0, 0, [](const TTiltSeriesRecord& r) { return double(r.startAngle); }},
      {"endAngle", 180, 180, [](const TTiltSeriesRecord& r) { return double(r.endAngle); }},
      {"incrementAngle", 10, 10, [](const TTiltSeriesRecord& r) { return double(r.incrementAngle); }},
      {"angleIncrement", 5, 2.5, [](const TTiltSeriesRecord& r) { return double(r.angleIncrement); }},
      {"rotateAboutX", 1, 0, [](const TTiltSeriesRecord& r) { return double(r.rotateAboutX); }},
      {"zone.x", 0, 1, [](const TTiltSeriesRecord& r) { return r.zone.x; }},
      {"zone.z", 1, 0, [](const TTiltSeriesRecord& r) { return r.zone.z; }},
      {"startFocus", -600, -350, [](const TTiltSeriesRecord& r) { return double(r.startFocus); }},
      {"incrementFocus", 0, 0, [](const TTiltSeriesRecord& r) { return double(r.incrementFocus); }},
      {"endFocus", -600, -350, [](const TTiltSeriesRecord& r) { return double(r.endFocus); }},
      {"dataType", 4, 7, [](const TTiltSeriesRecord& r) { return double(r.dataType); }},
      {"kValue", 5000, 10, [](const TTiltSeriesRecord& r) { return double(r.kValue); }},
      {"bValue", 0, 3, [](const TTiltSeriesRecord& r) { return double(r.bValue); }},
      {"startingNumber", 1, 1, [](const TTiltSeriesRecord& r) { return double(r.startingNumber); }},
      {"numSlices", 1, 4, [](const TTiltSeriesRecord& r) { return double(r.numSlices); }},
      {"subDivide", 0, 0, [](const TTiltSeriesRecord& r) { return double(r.subDivide); }},
      {"focusSeries", 0, 0, [](const TTiltSeriesRecord& r) { return double(r.focusSeries); }},
      {"openImageStack", 1, 0, [](const TTiltSeriesRecord& r) { return double(r.openImageStack); }},
      {"outputKind", 1, 1, [](const TTiltSeriesRecord& r) { return double(r.outputKind); }},
      {"calculationKind", 4, 4, [](const TTiltSeriesRecord& r) { return double(r.calculationKind); }},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.get(defaults), row.byDefault) << row.field;
    EXPECT_EQ(row.get(initialized), row.fromSimulation) << row.field;
  }
  EXPECT_EQ(defaults.simulation, nullptr);
  EXPECT_STREQ(defaults.baseName, "tiltseries_");
  EXPECT_EQ(initialized.simulation, &sim);
  EXPECT_STREQ(initialized.baseName, "Si110_");

  // Sub-division: switched on for the simulation or the specimen, and the
  // specimen cut into more than one slice.
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  TSpecimen specimen(crystal.get());
  sim.fSpecimen = &specimen;
  struct Divide {
    bool simulation3D, specimen3D;
    int specimenSlices;
    bool expected;
  };
  for (const Divide& d : {Divide{true, false, 2, true}, Divide{false, true, 2, true}, Divide{true, true, 1, false},
                          Divide{false, false, 4, false}}) {
    sim.fUse3DPotential = d.simulation3D;
    specimen.mUse3DPotential = d.specimen3D;
    specimen.mNumSlices = d.specimenSlices;
    TTiltSeriesRecord r;
    r.Initialize(&sim);
    EXPECT_EQ(r.subDivide, d.expected) << d.simulation3D << d.specimen3D << d.specimenSlices;
    // Initialising twice gives the same record.
    TTiltSeriesRecord twice(&r, &sim);
    twice.Initialize(&sim);
    EXPECT_EQ(std::memcmp(&twice.zone, &r.zone, sizeof r.zone), 0);
    EXPECT_EQ(twice.subDivide, r.subDivide);
  }
  sim.fSpecimen = nullptr;

  // A copy for another simulation keeps every value but the owner.
  TSimulation other;
  initialized.rotateAboutX = true;
  TTiltSeriesRecord copy(&initialized, &other);
  EXPECT_EQ(copy.simulation, &other);
  EXPECT_STREQ(copy.baseName, "Si110_");
  for (const Row& row : rows) EXPECT_EQ(row.get(copy), row.get(initialized)) << row.field;
  EXPECT_TRUE(copy.rotateAboutX);
}

TEST(TiltSeriesSchedule, CountModeAndSliceCountFollowTheirRules) {
  struct Count {
    float start, end, step;
    int tilts;
  } counts[] = {{0, 180, 10, 18}, {30, -30, 10, 6}, {0, 4.9f, 10, 0}, {0, 5, 10, 1}, {0, 25, -10, 3}, {0, 90, 0, 0},
                 // A count beyond the most is no wrapped integer.
                 {99999999999.0f, 180, 10, kMostTiltSeriesTilts + 1}, {0, 360, 0.05f, 7200},
                 {0, 180, 1e-30f, kMostTiltSeriesTilts + 1}};
  for (const Count& c : counts)
    EXPECT_EQ(TiltSeriesCount(c.start, c.end, c.step), c.tilts) << c.start << " to " << c.end << " by " << c.step;

  struct Mode {
    int kind, type, mode;
  } modes[] = {{kTiltSeriesComplexExitWave, 1, 4}, {kTiltSeriesPhase, 1, 2}, {kTiltSeriesImages, 1, 0},
               {kTiltSeriesImages, 3, 1},           {kTiltSeriesAmplitude, 4, 6}, {kTiltSeriesPotential, 7, 2},
               {kTiltSeriesImages, 8, 2},           {kTiltSeriesAmplitude, 9, 2}};
  for (const Mode& m : modes) EXPECT_EQ(TiltSeriesMRCMode(m.kind, m.type), m.mode) << m.kind << " " << m.type;

  // 0.25 / (lambda gmax^2) is the largest slice; a block thinner than one
  // slice still gets one.
  const double lambda = ElectronWavelength(200.0);
  EXPECT_EQ(TiltSeriesSliceCount(100.0, lambda, 2.0), int(100.0 / (0.25 / (lambda * 4.0))));
  EXPECT_EQ(TiltSeriesSliceCount(0.5, lambda, 2.0), 1);
}

TEST_F(TiltSeries, ReversedRangeTurnsTheLayerFirstByMinusTheStartAngle) {
  Record().calculationKind = kTiltSeriesPotential;
  Record().rotateAboutX = false;
  Range(30, -30, 10);
  const std::vector<Section> sections = RunToStack();
  ASSERT_EQ(sections.size(), 6u);
  // Tilt n is at 30 - 10 n degrees: the block is turned by 10 n - 30.
  TSpecimen::useConcurrentCalculation = false;
  for (const int n : {0, 5}) {
    TSpecimen copy(sim->fSpecimen);
    copy.RotateMonoLayerAtoms(float(10 * n - 30), yAxis);
    TArray reference(sim->fNx, sim->fNy, ComplexArraySpace);
    ASSERT_TRUE(copy.Calculate2DPotential(&reference, false));
    const Section& s = sections[size_t(n)];
    ASSERT_EQ(s.width, sim->fNx);
    ASSERT_EQ(s.height, sim->fNy);
    float worst = 0.0f, peak = 0.0f;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // Sections are shown with the cell origin on row 0: row y shows
        // the potential's row (H - y) mod H.
        const float want = reference.data[2 * (((s.height - y) % s.height) * s.width + x)];
        worst = std::max(worst, std::fabs(s.values[size_t(y * s.width + x)] - want));
        peak = std::max(peak, std::fabs(want));
      }
    EXPECT_GT(peak, 1.0f);
    EXPECT_LT(worst, 1e-4f * peak) << "tilt " << n;
  }
  TSpecimen::useConcurrentCalculation = true;
  // The tilts differ: the layer really turns.
  EXPECT_GT(MaxDifference({sections[0]}, {sections[3]}), 0.1f);
}

TEST_F(TiltSeries, ParallelAndSerialRunsGiveTheSameExitWaves) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Record().subDivide = true;
  Record().numSlices = 2;
  Range(0, 50, 10);
  const std::vector<Section> parallel = RunToStack();
  TSimulation::useConcurrentCalculation = false;
  const std::vector<Section> serial = RunToStack();
  ASSERT_EQ(parallel.size(), 5u);
  ASSERT_TRUE(parallel[0].complex);
  EXPECT_LE(MaxDifference(parallel, serial), 1e-6f);
  // A thin layer barely absorbs: the waves keep their intensity.
  double intensity = 0.0;
  for (size_t e = 0; e < parallel[4].values.size(); ++e) intensity += double(parallel[4].values[e]) * parallel[4].values[e];
  EXPECT_NEAR(intensity / double(parallel[4].width * parallel[4].height), 1.0, 0.02);
  // The run left the simulation's own series as it was.
  EXPECT_EQ(sim->fNumFocus, 1);
  EXPECT_EQ(sim->fWaveFunction, nullptr);
  EXPECT_EQ(sim->fPropagator, nullptr);
}

// Two workers and nine tilts: the reorder ring (two entries per worker)
// wraps and holds workers back, and the images of each tilt are formed on
// the part threads while the workers go on; the sections still come in tilt
// order, equal to a serial run's.
TEST_F(TiltSeries, FewWorkersOnManyTiltsWriteImagesInTiltOrder) {
  Record().calculationKind = kTiltSeriesImages;
  Record().focusSeries = true;
  Record().startFocus = -50, Record().endFocus = 50, Record().incrementFocus = 100;
  Range(0, 90, 10);
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 2; };
  const EngineHooks previous = SetEngineHooks(hooks);
  const std::vector<Section> pipelined = RunToStack();
  SetEngineHooks(previous);
  TSimulation::useConcurrentCalculation = false;
  const std::vector<Section> serial = RunToStack();
  ASSERT_EQ(pipelined.size(), 18u);
  EXPECT_LE(MaxDifference(pipelined, serial), 1e-4f);
  EXPECT_GT(MaxDifference({pipelined[0]}, {pipelined[2]}), 1.0f);  // the tilts differ
}

// A progress display whose Stop is pressed once the bar passes a third.
class StoppingDisplay final : public TProgressIndicator {
protected:
  void displayTitle(const QString&) override {}
  void displayStatus(const QString&) override {}
  void displayPercent(int percent) override {
    if (percent >= 33) terminate();
  }
};

// A stop in the middle ends the workers and shows the sections written so
// far, each the same as in a full run.
TEST_F(TiltSeries, StopEndsThePipelineWithTheSectionsWritten) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Range(0, 90, 10);
  const std::vector<Section> full = RunToStack();
  ASSERT_EQ(full.size(), 9u);
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 3; };
  const EngineHooks previous = SetEngineHooks(hooks);
  const ProgressDisplayMaker previousMaker =
      SetProgressDisplayMaker([](const QString&, const QString&, QWidget*) { return new StoppingDisplay; });
  const size_t before = shown.size();
  CapturingMessageSink sink;
  EXPECT_FALSE(sim->CalculateTiltSeries());
  SetProgressDisplayMaker(previousMaker);
  SetEngineHooks(previous);
  EXPECT_TRUE(gAbort);
  gAbort = false;
  EXPECT_EQ(gProgressDialog, nullptr);
  if (shown.size() == before) return;  // stopped before the first section was written
  ASSERT_EQ(shown.size(), before + 1);
  TImageStack* stack = shown.back()->mImageStack;
  ASSERT_NE(stack, nullptr);
  ASSERT_LT(stack->NumberOfImages(), 9);
  // The window and the log say that the run was stopped and what it holds.
  const QString count = QString("%1 of 9").arg(stack->NumberOfImages());
  EXPECT_EQ(stack->mName, "Calculated Complex Exit Waves (stopped: " + count + ")");
  EXPECT_EQ(shown.back()->GetName(), stack->mName);
  EXPECT_TRUE(sink.log().contains(QString("Stopped: the tilt series holds the %1 completed tilt%2 of 9\n")
                                      .arg(stack->NumberOfImages())
                                      .arg(stack->NumberOfImages() == 1 ? "" : "s")))
      << sink.log().toStdString();
  for (int i = 0; i < stack->NumberOfImages(); ++i) {
    const TArray& a = *stack->GetImage(short(i))->GetArray();
    const Section section{stack->GetImage(short(i))->mWidth, stack->GetImage(short(i))->mHeight, a.isComplex,
                          std::vector<float>(a.data, a.data + a.FloatCount())};
    EXPECT_EQ(MaxDifference({section}, {full[size_t(i)]}), 0.0f) << "section " << i;
  }
}

// A stopped series to an MRC file never replaces the complete file of an
// earlier run: its sections go to the partial file, which the log names,
// and the complete file keeps every byte.
TEST_F(TiltSeries, StoppedSeriesKeepsTheCompleteMRCFileAndWritesThePartialOne) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Record().outputKind = kTiltSeriesMRCFile;
  Record().openImageStack = false;
  Range(0, 90, 10);
  ASSERT_TRUE(sim->CalculateTiltSeries());
  const QString complete = dir.filePath("series_.mrc"), partial = dir.filePath("series_partial.mrc");
  const QByteArray first = ReadBytes(complete);
  ASSERT_GT(first.size(), 1024);
  // One tilt at a time, so that the stop comes after the third section.
  TSimulation::useConcurrentCalculation = false;
  const ProgressDisplayMaker previousMaker =
      SetProgressDisplayMaker([](const QString&, const QString&, QWidget*) { return new StoppingDisplay; });
  CapturingMessageSink sink;
  EXPECT_FALSE(sim->CalculateTiltSeries());
  SetProgressDisplayMaker(previousMaker);
  gAbort = false;
  EXPECT_EQ(ReadBytes(complete), first);
  EXPECT_EQ(QDir(dir.path()).entryList({".series_*"}, QDir::Files | QDir::Hidden), QStringList());
  ASSERT_TRUE(QFile::exists(partial));
  const QByteArray stopped = ReadBytes(partial);
  int32_t sections = 0;
  std::memcpy(&sections, stopped.constData() + 8, 4);
  ASSERT_GT(sections, 0);
  ASSERT_LT(sections, 9);
  const qsizetype section = (first.size() - 1024) / 9;
  ASSERT_EQ(stopped.size(), 1024 + sections * section);
  EXPECT_EQ(stopped.mid(1024), first.mid(1024, sections * section));
  EXPECT_TRUE(sink.log().contains(QString("The %1 sections written are in %2; %3 is left as it was\n")
                                      .arg(sections)
                                      .arg(partial, complete)))
      << sink.log().toStdString();
}

// A progress display whose document is closed (or the program quit) a third
// of the way: the stop every running calculation gets then.
class ClosingDisplay final : public TProgressIndicator {
protected:
  void displayTitle(const QString&) override {}
  void displayStatus(const QString&) override {}
  void displayPercent(int percent) override {
    if (percent >= 33 && !WorkStoppedForCloseOrQuit()) StopCalculationsThen(qApp, [] {});
  }
};

// A series to an MRC file that asks to be opened: after a plain stop the
// partial file is offered as it is; a run stopped because its document
// closes or the program quits opens nothing (its file is kept all the same).
TEST_F(TiltSeries, AStoppedSeriesOpensItsPartialFileButOneEndedByAQuitOpensNothing) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Record().outputKind = kTiltSeriesMRCFile;
  Record().openImageStack = true;
  Range(0, 90, 10);
  TSimulation::useConcurrentCalculation = false;
  const QString partial = dir.filePath("series_partial.mrc");
  for (const bool quitting : {false, true}) {
    QFile::remove(partial);
    const size_t before = shown.size();
    const ProgressDisplayMaker previousMaker =
        SetProgressDisplayMaker([quitting](const QString&, const QString&, QWidget*) -> TProgressIndicator* {
          if (quitting) return new ClosingDisplay;
          return new StoppingDisplay;
        });
    {
      CalculationScope running(sim.get());
      EXPECT_FALSE(sim->CalculateTiltSeries()) << quitting;
      EXPECT_EQ(WorkStoppedForCloseOrQuit(), quitting);
    }
    QCoreApplication::processEvents();
    SetProgressDisplayMaker(previousMaker);
    gAbort = false;
    EXPECT_TRUE(QFile::exists(partial)) << quitting;
    EXPECT_EQ(shown.size(), before + (quitting ? 0 : 1)) << quitting;
  }
}

// A series to an image stack that runs out of memory keeps the tilts made
// and says why it ended where a stop says that it was stopped.
TEST_F(TiltSeries, AStackThatRanOutOfMemoryIsTitledSo) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Record().outputKind = kTiltSeriesImageStack;
  Range(0, 90, 10);
  TSimulation::useConcurrentCalculation = false;
  long allocations = 0;
  {
    const FailingAllocations counting(0);
    ASSERT_TRUE(sim->CalculateTiltSeries());
    allocations = counting.count();
  }
  int partialStacks = 0;
  for (long k = allocations / 3; k <= allocations; k += std::max(1L, allocations / 40)) {
    const size_t before = shown.size();
    CapturingMessageSink sink;
    bool calculated = false;
    {
      const FailingAllocations failure(k);
      calculated = sim->CalculateTiltSeries();
    }
    if (calculated || shown.size() != before + 1) continue;
    TImageStack* stack = shown.back()->mImageStack;
    ASSERT_NE(stack, nullptr);
    const QString count = QString("%1 of 9").arg(stack->NumberOfImages());
    EXPECT_EQ(stack->mName, "Calculated Complex Exit Waves (out of memory: " + count + ")") << "allocation " << k;
    EXPECT_EQ(shown.back()->GetName(), stack->mName);
    ++partialStacks;
  }
  EXPECT_GT(partialStacks, 0);
}

// A series to an image stack in a memory cgroup whose usage is mostly
// clean page cache. The cache counts as room, so the run its up-front
// count fits beside the memory kept is made whole,
// on one worker and on several. The same usage held by the program's own
// pages leaves no room: the series is refused with its size and what can be
// had before anything is computed.
TEST_F(TiltSeries, AStackIsMadeOrRefusedAsWhatCanBeHadSays) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Range(0, 180, 0.125f);
  // What the count says, read from the refusal on a machine of nothing.
  double needs = 0.0;
  {
    CapturingMessageSink sink;
    const MachineMemoryLeft machine(1);
    EXPECT_FALSE(sim->CalculateTiltSeries());
    const QRegularExpression refusal(
        "^Unable to allocate sufficient memory: the image stack of the 1440 tilts needs ([0-9.]+) MB, 0.0 KB can be had$");
    const QRegularExpressionMatch match = refusal.match(sink.messages().join('|'));
    ASSERT_TRUE(match.hasMatch()) << sink.messages().join('|').toStdString();
    needs = (match.captured(1).toDouble() + 0.05) * double(1 << 20);
  }
  const std::vector<Section> full = RunToStack();
  ASSERT_EQ(full.size(), 1440u);
  constexpr int64_t kGroup = int64_t(2) << 30;
  const int64_t room = int64_t(needs) + kMachineMemoryKeptBytes + (int64_t(8) << 20);
  for (const bool concurrent : {false, true}) {
    SCOPED_TRACE(concurrent ? "parallel" : "serial");
    TSimulation::useConcurrentCalculation = concurrent;
    CapturingMessageSink sink;
    {
      // 8 MB free, the rest of the room clean cache.
      const PageCacheCgroup group(kGroup, kGroup - (int64_t(8) << 20), room - (int64_t(8) << 20));
      const std::vector<Section> made = RunToStack();
      EXPECT_EQ(MaxDifference(made, full), 0.0f);
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
    }
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
  }
  const std::vector<TImage*> shownBefore = shown;
  CapturingMessageSink sink;
  {
    const PageCacheCgroup group(kGroup, kGroup - (int64_t(8) << 20), 0);
    EXPECT_FALSE(sim->CalculateTiltSeries());
  }
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Unable to allocate sufficient memory: the image stack of the 1440 tilts needs "))
      << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.messages()[0].endsWith(", 0.0 KB can be had"))
      << sink.messages()[0].toStdString();
  EXPECT_EQ(shown, shownBefore);
}

// Each allocation of a series to an MRC file made to fail in turn (a
// sample of them; one tilt at a time, on this thread): a series that fails
// says it ran out of memory, closes its progress display and, as a stop
// does, keeps the sections already written under the partial name, each as
// the full run wrote it, the complete file of the earlier run untouched.
TEST_F(TiltSeries, RunningOutOfMemoryKeepsTheTiltsWrittenAsAStopDoes) {
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Record().outputKind = kTiltSeriesMRCFile;
  Record().openImageStack = false;
  Range(0, 90, 10);
  TSimulation::useConcurrentCalculation = false;
  const QString complete = dir.filePath("series_.mrc"), partial = dir.filePath("series_partial.mrc");
  long allocations = 0;
  {
    const FailingAllocations counting(0);
    ASSERT_TRUE(sim->CalculateTiltSeries());
    allocations = counting.count();
  }
  const QByteArray first = ReadBytes(complete);
  ASSERT_GT(first.size(), 1024);
  const qsizetype section = (first.size() - 1024) / 9;
  ASSERT_GT(allocations, 50);
  int keptPartials = 0;
  for (long k = 1; k <= allocations; k += std::max(1L, allocations / 120)) {
    QFile::remove(partial);
    RecordingProgressHooks progress;
    CapturingMessageSink sink;
    bool calculated = false;
    {
      const FailingAllocations failure(k);
      calculated = sim->CalculateTiltSeries();
    }
    EXPECT_EQ(gProgressDialog, nullptr) << "allocation " << k;
    EXPECT_FALSE(gAbort);
    EXPECT_EQ(ReadBytes(complete), first) << "allocation " << k;
    if (calculated) continue;
    const QString said = sink.messages().join('|') + sink.log();
    EXPECT_TRUE(said.contains("Out of Memory while") || said.contains("Unable to allocate sufficient memory"))
        << "allocation " << k << ": " << said.toStdString();
    EXPECT_FALSE(said.contains("Stopped:")) << "allocation " << k;
    if (!QFile::exists(partial)) continue;
    const QByteArray kept = ReadBytes(partial);
    int32_t sections = 0;
    std::memcpy(&sections, kept.constData() + 8, 4);
    ASSERT_GT(sections, 0) << "allocation " << k;
    ASSERT_LT(sections, 9) << "allocation " << k;
    ASSERT_EQ(kept.size(), 1024 + sections * section) << "allocation " << k;
    EXPECT_EQ(kept.mid(1024), first.mid(1024, sections * section)) << "allocation " << k;
    EXPECT_TRUE(sink.log().contains(QString("Out of memory: the tilt series holds the %1 completed tilt").arg(sections)))
        << "allocation " << k << ": " << sink.log().toStdString();
    ++keptPartials;
  }
  // Failures after the first tilt are among those sampled.
  EXPECT_GT(keptPartials, 0);
}

// The complete and the partial MRC file get the permissions of any new file
// under the process's mask (not the owner-only ones of the temporary file
// they are written to); a file replaced keeps its own.
TEST_F(TiltSeries, MRCFilesGetTheModeOfNewFilesOrOfTheFileTheyReplace) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const auto mode = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Record().outputKind = kTiltSeriesMRCFile;
  Record().openImageStack = false;
  Range(0, 30, 10);
  const QString complete = dir.filePath("series_.mrc"), partial = dir.filePath("series_partial.mrc");
  ASSERT_TRUE(sim->CalculateTiltSeries());
  EXPECT_EQ(mode(complete), int(0666 & ~mask));
  ASSERT_EQ(::chmod(QFile::encodeName(complete).constData(), 0640), 0);
  ASSERT_TRUE(sim->CalculateTiltSeries());
  EXPECT_EQ(mode(complete), 0640);
  TSimulation::useConcurrentCalculation = false;
  const ProgressDisplayMaker previousMaker =
      SetProgressDisplayMaker([](const QString&, const QString&, QWidget*) { return new StoppingDisplay; });
  EXPECT_FALSE(sim->CalculateTiltSeries());
  SetProgressDisplayMaker(previousMaker);
  gAbort = false;
  ASSERT_TRUE(QFile::exists(partial));
  EXPECT_EQ(mode(partial), int(0666 & ~mask));
}

TEST_F(TiltSeries, FocusSeriesGivesTiltOuterFocusInnerSections) {
  Record().calculationKind = kTiltSeriesImages;
  Record().focusSeries = true;
  Record().startFocus = -100, Record().endFocus = 100, Record().incrementFocus = -100;  // the step's sign is mended
  Range(0, 20, 10);
  const std::vector<Section> series = RunToStack();
  ASSERT_EQ(series.size(), 6u);
  // Section 4 is tilt 1 at the middle focus: a single-focus run of that
  // tilt at that focus gives the same image.
  Record().focusSeries = false;
  Record().startFocus = Record().endFocus = 0;
  Range(10, 20, 10);
  const std::vector<Section> single = RunToStack();
  ASSERT_EQ(single.size(), 1u);
  EXPECT_LE(MaxDifference({series[4]}, single), 1e-3f);
  EXPECT_GT(MaxDifference({series[3]}, single), 1.0f);
}

TEST_F(TiltSeries, EveryOutputKindInAnMRCFileMatchesTheStackImages) {
  if (!HavePython("mrcfile, numpy")) GTEST_SKIP() << "python3 with mrcfile and numpy is needed";
  struct Case {
    int kind, type;
    float k;
  } cases[] = {{kTiltSeriesPotential, 7, 1},  {kTiltSeriesComplexExitWave, 7, 1}, {kTiltSeriesAmplitude, 4, 5000},
               {kTiltSeriesPhase, 1, 1},      {kTiltSeriesImages, 3, 5000},       {kTiltSeriesImages, 1, 5000}};
  Range(0, 30, 10);
  QStringList args{SourceTreePath("tests/simulation/multislice/check_tilt_series.py")};
  int n = 0;
  for (const Case& c : cases) {
    Record().calculationKind = c.kind;
    Record().dataType = c.type;
    Record().kValue = c.k;
    const std::vector<Section> stack = RunToStack();
    ASSERT_EQ(stack.size(), 3u);
    Record().outputKind = kTiltSeriesMRCFile;
    Record().openImageStack = false;
    const QString base = QString("case%1_").arg(++n);
    std::strcpy(Record().baseName, base.toLatin1().constData());
    ASSERT_TRUE(sim->CalculateTiltSeries());
    const TSpecimen& sp = *sim->fSpecimen;
    args << "mrc" << dir.filePath(base + ".mrc") << WriteExpected(stack, base)
         << QString::number(TiltSeriesMRCMode(c.kind, c.type)) << QString::number(stack[0].width)
         << QString::number(stack[0].height) << "3" << QString::number(sp.mA * sp.mSinBeta, 'g', 9)
         << QString::number(sp.mB * sp.mSinAlpha, 'g', 9) << QString::number(3 * sp.mC, 'g', 9) << "+";
  }
  QProcess check;
  check.start("/usr/bin/python3", args);
  ASSERT_TRUE(check.waitForFinished(60000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                 << check.readAllStandardError().toStdString();
}

// On a layer whose grid samples y finer than x the sections' rows are
// resampled to x's sampling, which leaves a whole number of rows across it
// that do not span it exactly: the file's cell is those pixels at that
// sampling, so mrcfile's voxel size is the stack images' calibration and
// the labels' (check_tilt_series.py).
TEST_F(TiltSeries, AnMRCFilesVoxelIsTheSamplingOfItsSectionsOnAnOblongLayer) {
  if (!HavePython("mrcfile, numpy")) GTEST_SKIP() << "python3 with mrcfile and numpy is needed";
  sim->fSpecimen->mMonoLayerSize[1] = 7.3f;
  sim->fSpecimen->DefineMonoLayer();
  Range(0, 30, 10);
  Record().calculationKind = kTiltSeriesPotential;
  Record().dataType = 7;
  const std::vector<Section> stack = RunToStack();
  ASSERT_EQ(stack.size(), 3u);
  const TSpecimen& sp = *sim->fSpecimen;
  // The layer is not an exact number of pixels of the sampling along y.
  ASSERT_EQ(stack[0].calibrationY, stack[0].calibrationX);
  ASSERT_GT(std::fabs(float(stack[0].height) * stack[0].calibrationY - float(sp.mB * sp.mSinAlpha)), 1e-3f)
      << stack[0].height << " x " << stack[0].calibrationY;
  Record().outputKind = kTiltSeriesMRCFile;
  Record().openImageStack = false;
  ASSERT_TRUE(sim->CalculateTiltSeries());
  QProcess check;
  check.start("/usr/bin/python3",
              {SourceTreePath("tests/simulation/multislice/check_tilt_series.py"), "mrc", dir.filePath("series_.mrc"),
               WriteExpected(stack), QString::number(TiltSeriesMRCMode(kTiltSeriesPotential, 7)),
               QString::number(stack[0].width), QString::number(stack[0].height), "3",
               QString::number(double(stack[0].width) * stack[0].calibrationX, 'g', 9),
               QString::number(double(stack[0].height) * stack[0].calibrationY, 'g', 9),
               QString::number(3 * sp.mC, 'g', 9)});
  ASSERT_TRUE(check.waitForFinished(60000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                 << check.readAllStandardError().toStdString();
}

// The MRC file and the stack of an image series are what they were when the
// reference was stored (tests/simulation/fixtures/tilt_series_images.mrc):
// 90 atoms in two slabs by height, turned about x, three tilts of two focus
// values on two workers. The header words are equal but for the statistics,
// which, like the sections, agree to float rounding.
TEST_F(TiltSeries, ImageSeriesGivesTheStoredFileAndStack) {
  std::vector<BasisSite> basis;
  const char* const elements[] = {"Sr", "Ti", "O"};
  // Inside the cell, off its faces: each atom once.
  for (int i = 0; i < 90; ++i)
    basis.push_back({elements[i % 3], 0.05 + 0.9 * std::fmod(0.6180339887 * i, 1.0),
                     0.05 + 0.9 * std::fmod(0.7548776662 * i + 0.1, 1.0), 0.05 + 0.9 * std::fmod(0.5698402910 * i, 1.0)});
  MakeLayer(basis, 1.0f, 6.0);
  ASSERT_EQ(sim->fSpecimen->mNumAtoms, 90);
  Record().calculationKind = kTiltSeriesImages;
  Record().dataType = 7;  // float sections
  Record().kValue = 2.0f, Record().bValue = 0.5f;
  Record().subDivide = true;
  Record().numSlices = 2;
  Record().rotateAboutX = true;
  Record().focusSeries = true;
  Record().startFocus = -80, Record().endFocus = 40, Record().incrementFocus = 120;
  Range(-10, 20, 10);
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 2; };
  const EngineHooks previous = SetEngineHooks(hooks);
  const std::vector<Section> stack = RunToStack();
  Record().outputKind = kTiltSeriesMRCFile;
  Record().openImageStack = false;
  const bool written = sim->CalculateTiltSeries();
  SetEngineHooks(previous);
  ASSERT_TRUE(written);
  ASSERT_EQ(stack.size(), 6u);
  ASSERT_EQ(stack[0].width, 32);
  ASSERT_EQ(stack[0].height, 32);

  const QByteArray file = ReadBytes(dir.filePath("series_.mrc"));
  const QByteArray stored = multislice_test::storedReference("tilt_series_images.mrc", file);
  constexpr int kHeader = 1024;
  ASSERT_EQ(stored.size(), kHeader + 6 * 32 * 32 * 4);
  ASSERT_EQ(file.size(), stored.size());
  const std::vector<float> storedValues = multislice_test::floatsOf(stored, kHeader);
  double peak = 0.0;
  for (float v : storedValues) peak = std::max(peak, double(std::fabs(v)));
  EXPECT_GT(peak, 1.0);
  const double tolerance = 1e-5 * peak;
  const int statistics[] = {TMRCFileHeader::DMIN, TMRCFileHeader::DMAX, TMRCFileHeader::DMEAN, TMRCFileHeader::RMS};
  for (int word = 0; word < kHeader; word += 4) {
    float got, want;
    std::memcpy(&got, file.constData() + word, 4);
    std::memcpy(&want, stored.constData() + word, 4);
    if (std::find(std::begin(statistics), std::end(statistics), word) != std::end(statistics))
      EXPECT_NEAR(got, want, tolerance) << "header byte " << word;
    else
      EXPECT_EQ(std::memcmp(&got, &want, 4), 0) << "header byte " << word;
  }
  EXPECT_LE(multislice_test::maxDifference(multislice_test::floatsOf(file, kHeader), storedValues), tolerance);
  // The stack holds the same sections in the same order.
  std::vector<float> stackValues;
  for (const Section& s : stack) stackValues.insert(stackValues.end(), s.values.begin(), s.values.end());
  EXPECT_LE(multislice_test::maxDifference(stackValues, storedValues), tolerance);
}

TEST_F(TiltSeries, RawFilesHoldOneImagePerTilt) {
  if (!HavePython("numpy")) GTEST_SKIP() << "python3 with numpy is needed";
  Range(0, 20, 10);
  Record().startingNumber = 3;  // the files are numbered from it
  for (const int kind : {kTiltSeriesComplexExitWave, kTiltSeriesAmplitude}) {
    Record().calculationKind = kind;
    const std::vector<Section> stack = RunToStack();
    ASSERT_EQ(stack.size(), 2u);
    Record().outputKind = kTiltSeriesRawFiles;
    ASSERT_TRUE(sim->CalculateTiltSeries());
    QProcess check;
    check.start("/usr/bin/python3",
                {SourceTreePath("tests/simulation/multislice/check_tilt_series.py"), "raw", WriteExpected(stack),
                 kind == kTiltSeriesComplexExitWave ? "complex64" : "float32", QString::number(stack[0].width),
                 QString::number(stack[0].height), dir.filePath("series_3.raw"), dir.filePath("series_4.raw")});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
  }
}

TEST_F(TiltSeries, RangeBelowHalfAStepWritesNothingAndSaysSo) {
  CapturingMessageSink sink;
  Record().calculationKind = kTiltSeriesPhase;
  Record().outputKind = kTiltSeriesMRCFile;
  Range(0, 4, 10);
  EXPECT_FALSE(sim->CalculateTiltSeries());
  EXPECT_FALSE(QFile::exists(dir.filePath("series_.mrc")));
  EXPECT_TRUE(sink.messages().join("\n").contains("less than half a step")) << sink.messages().join("\n").toStdString();
  EXPECT_TRUE(shown.empty());
  // A step of 0 is no step, whatever the range.
  Range(0, 40, 0);
  EXPECT_FALSE(sim->CalculateTiltSeries());
  EXPECT_EQ(sink.messages().size(), 2);
  EXPECT_EQ(sink.messages().value(1), "The tilt step is 0 degrees: no tilt series is calculated");
  // A start far beyond the end plans no wrapped count of tilts.
  Range(99999999999.0f, 180, 10);
  EXPECT_FALSE(sim->CalculateTiltSeries());
  ASSERT_EQ(sink.messages().size(), 3);
  EXPECT_TRUE(sink.messages().value(2).contains("makes more than 7200 tilts (allowed: 1 to 7200)"))
      << sink.messages().value(2).toStdString();
  EXPECT_TRUE(shown.empty());
}

// The run keeps the layer's grid; results stored on another grid are out of
// date then, so Full Calculation is offered again. A run on the grid the
// results were made on leaves them.
TEST_F(TiltSeries, ARunOnAnotherGridMarksTheStoredResultsOutOfDate) {
  Range(0, 10, 10);
  const uint16_t calculated = kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages;
  sim->fNx = sim->fNy = 16;  // the cell's grid the results were made on
  sim->fStatus = calculated;
  ASSERT_FALSE(RunToStack().empty());
  EXPECT_NE(sim->fNx, 16);
  EXPECT_EQ(sim->fStatus, kStatusNothing);
  bool enabled = false;
  ASSERT_TRUE(sim->GetCommandStatus(FourCharCode("calc"), &enabled, nullptr));
  EXPECT_TRUE(enabled);

  sim->fStatus = calculated;
  ASSERT_FALSE(RunToStack().empty());
  EXPECT_EQ(sim->fStatus, calculated);
}

// Switching the layer on and off takes the grid of the specimen it leaves:
// the cell's own grid comes back with the cell, and what was calculated on
// the other specimen is out of date.
TEST(MonoLayerSwitch, TheSimulationTakesTheGridOfTheSpecimenAndItsResultsGoOutOfDate) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const SpecimenHooks previous = GetSpecimenHooks();
  InstallSpecimenSimulationHooks();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}}));
  auto* specimen = new TSpecimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen->CreateSpecimenUnitCell(zone);
  specimen->mGMax = 2.0f;
  TSimulation sim;
  sim.fSpecimen = specimen;
  specimen->mSimulation = &sim;
  sim.fMicroscope = new TMicroscope;
  sim.SetFilePath(dir.filePath("cell.at"));
  sim.Update();
  const int cellNx = sim.fNx, cellNy = sim.fNy;
  ASSERT_GT(cellNx, 0);
  const uint16_t calculated = kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages;
  CapturingMessageSink sink;
  for (const bool layer : {true, false}) {
    SCOPED_TRACE(layer ? "switched on" : "switched off");
    sim.fStatus = calculated;
    bool handled = false;
    specimen->DoCommand(FourCharCode("mono"), &handled);
    ASSERT_TRUE(handled);
    ASSERT_EQ(specimen->mMonoLayer, layer);
    EXPECT_EQ(sim.fNx == cellNx && sim.fNy == cellNy, !layer) << sim.fNx << " x " << sim.fNy;
    EXPECT_EQ(sim.fStatus, kStatusNothing);
  }
  SetSpecimenHooks(previous);
}

TEST_F(TiltSeries, TiltCommandOffersOnlyMonoLayersAndSetsTheSliceCount) {
  bool enabled = false;
  ASSERT_TRUE(sim->GetCommandStatus(FourCharCode("tilt"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  int slices = 0;
  const TiltSeriesHooks previous = SetTiltSeriesHooks({[&](TSpecimen*, TTiltSeriesRecord* r) {
                                                         slices = r->numSlices;
                                                         return false;  // cancelled
                                                       },
                                                       {}});
  bool handled = false;
  sim->DoCommand(FourCharCode("tilt"), &handled);
  SetTiltSeriesHooks(previous);
  EXPECT_TRUE(handled);
  const double lambda = ElectronWavelength(200.0);
  EXPECT_EQ(slices, std::max(1, int(sim->fSpecimen->mC / (0.25 / (lambda * 4.0)))));
  EXPECT_TRUE(shown.empty());
  sim->fSpecimen->mMonoLayer = false;
  ASSERT_TRUE(sim->GetCommandStatus(FourCharCode("tilt"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
}

} // namespace

namespace {

// A progress display that notes, with every bar value, how many tilts the
// run had written by then (the image counter of the written sections).
class TiltCountingDisplay final : public TProgressIndicator {
public:
  struct Shown {
    int percent, written;
  };
  static std::vector<Shown>& log() {
    static std::vector<Shown> values;
    return values;
  }
  static int& firstImage() {
    static int first = 0;
    return first;
  }

protected:
  void displayTitle(const QString&) override {}
  void displayStatus(const QString&) override {}
  void displayPercent(int percent) override { log().push_back({percent, gImageNumber - firstImage()}); }
};

}  // namespace

// The bar of a tilt series counts the tilts done (written), whatever the
// workers have begun, and shows no more than that share of the series; the
// image kind's image formation, split over the pool, adds nothing of its own.
TEST_F(TiltSeries, TheBarCountsTiltsDone) {
  for (const int kind : {int(kTiltSeriesComplexExitWave), int(kTiltSeriesImages)}) {
    SCOPED_TRACE(kind);
    Record().calculationKind = kind;
    Range(0, 90, 10);  // 9 tilts
    EngineHooks hooks;
    hooks.idealThreadCount = [] { return 3; };
    const EngineHooks previous = SetEngineHooks(hooks);
    const ProgressDisplayMaker previousMaker =
        SetProgressDisplayMaker([](const QString&, const QString&, QWidget*) { return new TiltCountingDisplay; });
    TiltCountingDisplay::log().clear();
    TiltCountingDisplay::firstImage() = 1;  // the run counts its sections from 1
    const std::vector<Section> sections = RunToStack();
    SetProgressDisplayMaker(previousMaker);
    SetEngineHooks(previous);
    ASSERT_EQ(sections.size(), 9u);
    const std::vector<TiltCountingDisplay::Shown>& shown = TiltCountingDisplay::log();
    ASSERT_FALSE(shown.empty());
    int last = 0;
    for (const TiltCountingDisplay::Shown& s : shown) {
      EXPECT_LE(s.percent, 100 * s.written / 9) << s.percent << " % with " << s.written << " tilts written";
      EXPECT_GE(s.percent, last);
      last = s.percent;
    }
    EXPECT_GE(last, 88);
  }
}

// The child of the next test, in a process of its own: a long series to an
// image stack under the address-space limit QUORIN_TEST_ROOM_MB more than it
// uses, as many tilts as the run's up-front count lets start (a series of
// more is refused with its size and what can be had, and taken again with
// the tilts that fit). Exits 0 when the run ended whole, or with the memory
// box and the partial stack when its address space took it past the limit
// on the way; 1 otherwise; FFTW aborting on an allocation of its own ends
// it with SIGABRT.
TEST_F(TiltSeries, DISABLED_ChildUnderAnAddressSpaceLimit) {
  if (ChildRoomMB() <= 0) GTEST_SKIP() << "run by the next test only";
  MakeLayer({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.25}}, 6.0f);
  Record().calculationKind = kTiltSeriesComplexExitWave;
  Range(0, 1, 1);
  const std::vector<Section> one = RunToStack();
  if (one.size() != 1) EndChild(false, "no section of one tilt");
  const double section = double(one[0].values.size() * sizeof(float));
  int tilts = std::clamp(int(0.9 * double(ChildRoomMB() << 20) / section), 2, kMostTiltSeriesTilts);
  Range(0, 180, 180.0f / float(tilts));
  QString said, log;
  const auto run = [&] {
    CapturingMessageSink sink;
    const bool done = RunUnderTheChildsRoom([&] { return sim->CalculateTiltSeries(); });
    said = sink.messages().join('|'), log = sink.log();
    return done;
  };
  bool calculated = run();
  const QRegularExpression refusal("^Unable to allocate sufficient memory: the image stack of the [0-9]+ tilts needs "
                                   "([0-9.]+) ([KMG])B, ([0-9.]+) ([KMG])B can be had$");
  // The workers' arrays do not shrink with the tilts: a few rounds.
  for (QRegularExpressionMatch m = refusal.match(said); m.hasMatch() && tilts > 2; m = refusal.match(said)) {
    const auto bytes = [&](int value, int unit) {
      const QString u = m.captured(unit);
      return m.captured(value).toDouble() * double(u == "K" ? 1 << 10 : u == "M" ? 1 << 20 : 1 << 30);
    };
    tilts = std::max(2, int(0.9 * tilts * bytes(3, 4) / bytes(1, 2)));
    Range(0, 180, 180.0f / float(tilts));
    calculated = run();
  }
  const QString shownName = shown.empty() || !shown.back()->mImageStack ? QString() : shown.back()->GetName();
  EndChild((calculated && said.isEmpty()) || (!calculated && said.startsWith("Out of Memory while calculating the tilt series") &&
                                             shownName.contains("(out of memory: ")),
           said + "; " + log + "; shown: " + shownName);
}

// A series that fills the address space, under limits from 300 MB to 1.2 GB
// more than the process uses: each ends whole or with the memory box and
// the tilts done as a partial stack, and none in FFTW's allocator, which
// aborts the program when an allocation of its own fails.
TEST(TiltSeriesUnderALimit, EveryRunEndsWithTheBoxAndThePartialStack) {
  ExpectEveryChildUnderARoomEndsWithZero("TiltSeries.DISABLED_ChildUnderAnAddressSpaceLimit", 300, 1200, 100);
}

