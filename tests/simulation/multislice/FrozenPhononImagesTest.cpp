// Frozen-phonon images: the output schedule, one configuration against the
// exit waves and images of the same displaced slices run through the
// ordinary chain, the images of an undisplaced polar cell shown as the
// ordinary chain's, equal results at one, two and eight threads for a fixed
// seed, the optional potentials and exit-wave stacks, refusals, a stop and
// allocation failures.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/FrozenPhononImages.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/ResultFileImages.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/RecordingProgressIndicator.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/ChildProcess.h"

namespace {

// Two atoms in a 6 x 6 x 3 Å cell along [001] (or the basis given, with
// the g-max given), 200 kV; images, stacks and options through the hooks.
struct FrozenPhononFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;
  FrozenPhononOptions options;
  bool accept = true;
  std::vector<std::unique_ptr<TImage>> images;
  std::vector<std::unique_ptr<TImageStack>> stacks;
  CalculationOptionDialogs previousDialogs;

  explicit FrozenPhononFixture(const std::vector<BasisSite>& basis = {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}},
                               float gMax = 2.6f, double debyeWaller = 1.2) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(6.0, 6.0, 3.0, 90, 90, 90, 1, false, basis));
    for (int i = 0; i < crystal->mNumBasisAtoms; ++i) crystal->mBasisAtoms[i].debyeWaller = debyeWaller;
    crystal->Update();
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->mGMax = gMax;
    microscope.SetVoltage(200.0f);
    microscope.cs = 1.0e7f;
    microscope.delta = 20.0f;
    microscope.divergence = 0.0003f;
    microscope.outerAperture = 100.0f;
    microscope.minIntensityExponent = 30.0f;
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    specimen->mSimulation = &simulation;
    simulation.fZoneAxis = zone;
    simulation.fKinematicalImaging = true;
    simulation.SetFilePath(dir.filePath("fp.at"));
    simulation.fSliceThickness = 3.0f;
    simulation.fThicknessStart = 6.0f;
    simulation.fThicknessEnd = 15.0f;
    simulation.fThicknessStep = 6.0f;
    simulation.fNumThickness = 2;
    simulation.fTotalSlices = 5;
    simulation.fFocusStart = -200.0f;
    simulation.fFocusStep = -100.0f;
    simulation.fFocusEnd = -300.0f;
    simulation.fNumFocus = 2;

    // Each image and stack in a window of its own: a stack comes as its
    // first image.
    SetImageDisplayHook([this](TImage* image) {
      if (image->mImageStack)
        stacks.emplace_back(image->mImageStack);
      else
        images.emplace_back(image);
    });
    CalculationOptionDialogs dialogs;
    dialogs.frozenPhonons = [this](FrozenPhononOptions& o, const QString&) {
      o = options;
      return accept;
    };
    previousDialogs = SetCalculationOptionDialogs(dialogs);
  }
  ~FrozenPhononFixture() {
    SetImageDisplayHook({});
    SetCalculationOptionDialogs(previousDialogs);
    TSimulation::useConcurrentCalculation = true;
    specimen->mSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }

  std::vector<const TImage*> finalImages() const {
    std::vector<const TImage*> out;
    for (const auto& image : images)
      if (image->GetName().startsWith("Image ")) out.push_back(image.get());
    return out;
  }
};

std::vector<float> pixels(const TImage& image) {
  const TArray& a = *image.GetArray();
  return std::vector<float>(a.data, a.data + a.Count());
}

// The values of a shown image in the engine's row order, as its result
// files and the stored references hold them.
std::vector<float> engineRowPixels(const TImage& shown) {
  TImage engine(shown);
  FlipCellRows(engine);
  return pixels(engine);
}

// The seed the run draws from the calling thread after seedThisThread(seed, 0).
uint64_t RunSeedAfter(uint64_t seed) {
  PCG32 engine = Random::engineFor(seed, 0);
  const uint64_t high = engine();
  const uint64_t low = engine();
  return (high << 32) | low;
}

} // namespace

TEST(FrozenPhononImages, OutputsAreTheScheduleAndTheLastSlice) {
  struct Case {
    float start, end, step, dz;
    int slices;
    std::vector<int> outputs;
  };
  const std::vector<Case> cases = {
      {10.0f, 25.0f, 10.0f, 2.5f, 10, {3, 7, 9}},   // 10, 20 and the final 25 Å
      {10.0f, 30.0f, 10.0f, 2.0f, 15, {4, 9, 14}},  // the final slice is an output once
      {12.0f, 12.0f, 0.0f, 3.0f, 4, {3}},
      {5.0f, 9.0f, 2.0f, 1.0f, 9, {4, 6, 8}},
  };
  FrozenPhononFixture f;
  for (const Case& c : cases) {
    f.simulation.fThicknessStart = c.start, f.simulation.fThicknessEnd = c.end, f.simulation.fThicknessStep = c.step;
    f.simulation.fSliceThickness = c.dz;
    f.simulation.fTotalSlices = c.slices;
    f.simulation.fLastOutputThickness = 7.5f;
    EXPECT_EQ(FrozenPhononOutputSlices(f.simulation), c.outputs) << c.start << " " << c.end;
    EXPECT_EQ(f.simulation.fLastOutputThickness, 7.5f);
  }
}

TEST(FrozenPhononImages, OneConfigurationGivesTheImagesOfThatDisplacedStructure) {
  FrozenPhononFixture f;
  f.options.numConfigurations = 1;
  const uint64_t seed = 424242;
  Random::seedThisThread(seed, 0);
  ASSERT_TRUE(f.simulation.CalculateFrozenPhononImages());
  const std::vector<const TImage*> images = f.finalImages();
  // Outputs at 6 Å, 12 Å and the final 15 Å, two focus values each.
  ASSERT_EQ(images.size(), 6u);
  EXPECT_EQ(images[5]->GetName(), "Image 6");

  // The same configuration drawn here, its slices written to ".pout" and run
  // through the exit waves and images of the ordinary chain.
  TSpecimen copy(f.specimen.get());
  copy.mSimulation = &f.simulation;
  Random::seedThisThread(RunSeedAfter(seed), 0);
  const int nx = f.simulation.fNx, ny = f.simulation.fNy;
  f.simulation.fOutputComplex = true;
  {
    std::unique_ptr<QFile> file(f.simulation.OpenOutputFile(f.simulation.ResultFilePath(".pout")));
    ASSERT_TRUE(file);
    for (int s = 0; s < 5; ++s) {
      TArray v(nx, ny, ComplexArraySpace);
      ASSERT_TRUE(copy.CalculateFrozenPhonon2DPotential(&v, 0));
      v.MakeComplex();
      file->write(reinterpret_cast<const char*>(v.data), v.CountedBytes());
    }
  }
  f.simulation.fSlicesPerCell = 5;
  f.simulation.fNumThickness = 3;
  f.simulation.fLastOutputThickness = -1.0f;
  ASSERT_TRUE(f.simulation.CalculateExitWaveFunctions(false));
  ASSERT_TRUE(f.simulation.CalculateImages(false));
  QFile iout(f.simulation.ResultFilePath(".iout"));
  ASSERT_TRUE(iout.open(QIODevice::ReadOnly));
  iout.seek(80);
  const QByteArray bytes = iout.readAll();
  ASSERT_EQ(bytes.size(), qsizetype(6) * nx * ny * 4);
  const auto* records = reinterpret_cast<const float*>(bytes.constData());
  for (int j = 0; j < 6; ++j) {
    const std::vector<float> image = engineRowPixels(*images[size_t(j)]);
    double worst = 0.0, spread = 0.0;
    for (int i = 0; i < nx * ny; ++i) {
      worst = std::max(worst, double(std::abs(image[size_t(i)] - records[j * nx * ny + i])));
      spread = std::max(spread, double(std::abs(image[size_t(i)] - image[0])));
    }
    EXPECT_LT(worst, 2e-5) << j;
    EXPECT_GT(spread, 1e-3) << j;
  }
}

TEST(FrozenPhononImages, WithoutDisplacementsTheImagesShowAsTheNormalImagesOfTheStructure) {
  // A polar cell (O at y = 0.3 above Cu, nothing at y = 0.7), whose image
  // the engine's row order changes, with B = 1e-6 Å² (0.0001 Å of thermal
  // displacement; B = 0 takes the default): one configuration is the
  // structure itself, so its images are the normal calculation's, shown as
  // the normal calculation's result file shows them.
  FrozenPhononFixture f({{"Cu", 0, 0, 0}, {"O", 0.5, 0.3, 0.5}}, 2.6f, 1e-6);
  f.options.numConfigurations = 1;
  ASSERT_TRUE(f.simulation.CalculateFrozenPhononImages());
  const std::vector<const TImage*> images = f.finalImages();
  ASSERT_EQ(images.size(), 6u);

  f.simulation.fNumThickness = 3;
  f.simulation.fLastOutputThickness = -1.0f;
  ASSERT_TRUE(f.simulation.CalculatePotential(false));
  ASSERT_TRUE(f.simulation.CalculateExitWaveFunctions(false));
  ASSERT_TRUE(f.simulation.CalculateImages(false));
  std::unique_ptr<TImage> first(imageFromSimulationFile(f.simulation.ResultFilePath(".iout")));
  ASSERT_TRUE(first && first->mImageStack);
  std::unique_ptr<TImageStack> normal(first.release()->mImageStack);
  ASSERT_EQ(normal->NumberOfImages(), 6);
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE(j);
    const TImage& shown = *normal->GetImage(short(j));
    ASSERT_EQ(images[size_t(j)]->mWidth, shown.mWidth);
    ASSERT_EQ(images[size_t(j)]->mHeight, shown.mHeight);
    const std::vector<float> expected = pixels(shown);
    const auto [low, high] = std::minmax_element(expected.begin(), expected.end());
    const double contrast = double(*high - *low);
    EXPECT_LE(multislice_test::maxDifference(pixels(*images[size_t(j)]), expected), 1e-3 * contrast);
    EXPECT_GT(multislice_test::maxDifference(engineRowPixels(shown), expected), 0.1 * contrast);
  }
}

TEST(FrozenPhononImages, ResultsAreEqualAtOneAndEightThreadsForAFixedSeed) {
  // Two threads: the reorder ring of the configurations wraps.
  std::vector<std::vector<float>> runs[3];
  for (int threads : {1, 2, 8}) {
    FrozenPhononFixture f;
    f.options.numConfigurations = 5;
    QThreadPool::globalInstance()->setMaxThreadCount(8);
    EngineHooks hooks;
    hooks.idealThreadCount = [threads] { return threads; };
    const EngineHooks previous = SetEngineHooks(hooks);
    Random::seedThisThread(99, 0);
    ASSERT_TRUE(f.simulation.CalculateFrozenPhononImages());
    SetEngineHooks(previous);
    for (const TImage* image : f.finalImages()) runs[threads == 1 ? 0 : threads == 2 ? 1 : 2].push_back(pixels(*image));
  }
  for (const auto& run : runs) ASSERT_EQ(run.size(), 6u);
  for (size_t j = 0; j < 6; ++j) {
    EXPECT_EQ(runs[0][j], runs[1][j]) << j;
    EXPECT_EQ(runs[0][j], runs[2][j]) << j;
  }

  // Another seed gives other configurations.
  FrozenPhononFixture f;
  f.options.numConfigurations = 5;
  Random::seedThisThread(100, 0);
  ASSERT_TRUE(f.simulation.CalculateFrozenPhononImages());
  EXPECT_NE(pixels(*f.finalImages()[0]), runs[0][0]);
}

// A fixed seed gives the images it gave when the reference was stored
// (tests/simulation/fixtures/frozen_phonon_images_seed99.f32, in the
// engine's row order): 150 atoms of
// three elements, two slices per cell, three configurations on two workers,
// three output thicknesses. A change of the displacements, potentials,
// gratings, multislice or imaging shows far above float rounding.
TEST(FrozenPhononImages, AFixedSeedGivesTheStoredImages) {
  std::vector<BasisSite> basis;
  const char* const elements[] = {"Sr", "Ti", "O"};
  for (int i = 0; i < 150; ++i)
    basis.push_back({elements[i % 3], std::fmod(0.6180339887 * i, 1.0), std::fmod(0.7548776662 * i + 0.1, 1.0),
                     std::fmod(0.5698402910 * i, 1.0)});
  FrozenPhononFixture f(basis, 1.3f);
  f.specimen->mNumSlices = 2;
  f.simulation.fNumFocus = 1;
  f.options.numConfigurations = 3;
  EngineHooks hooks;
  hooks.idealThreadCount = [] { return 2; };
  const EngineHooks previous = SetEngineHooks(hooks);
  Random::seedThisThread(99, 0);
  const bool calculated = f.simulation.CalculateFrozenPhononImages();
  SetEngineHooks(previous);
  ASSERT_TRUE(calculated);
  ASSERT_EQ(f.simulation.fNx, 32);
  ASSERT_EQ(f.simulation.fNy, 32);
  const std::vector<const TImage*> images = f.finalImages();
  ASSERT_EQ(images.size(), 3u);
  QByteArray produced;
  for (const TImage* image : images) {
    const std::vector<float> values = engineRowPixels(*image);
    produced.append(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float)));
  }
  const std::vector<float> stored =
      multislice_test::floatsOf(multislice_test::storedReference("frozen_phonon_images_seed99.f32", produced));
  const std::vector<float> got = multislice_test::floatsOf(produced);
  ASSERT_EQ(stored.size(), got.size());
  double peak = 0.0;
  for (float v : stored) peak = std::max(peak, double(std::fabs(v)));
  EXPECT_GT(peak, 0.5);
  EXPECT_LE(multislice_test::maxDifference(got, stored), 1e-5 * peak);
}

TEST(FrozenPhononImages, TheOptionsShowPotentialsAndExitWavesOfEveryConfiguration) {
  FrozenPhononFixture f;
  f.options.numConfigurations = 3;
  f.options.showAveragePotential = true;
  f.options.showIndividualPotentials = true;
  f.options.showExitWaves = true;
  ASSERT_TRUE(f.simulation.CalculateFrozenPhononImages());
  std::vector<QString> names;
  for (const auto& image : f.images) names.push_back(image->GetName());
  const std::vector<QString> expectedNames = {
      "Average Potential for onfiguration 1", "Average Potential for onfiguration 2",
      "Average Potential for onfiguration 3", "Image 1", "Image 2", "Image 3", "Image 4", "Image 5", "Image 6"};
  EXPECT_EQ(names, expectedNames);
  std::vector<QString> stackNames;
  for (const auto& stack : f.stacks) stackNames.push_back(stack->mName);
  const std::vector<QString> expectedStacks = {"Config #1 Slice Potentials", "Config #2 Slice Potentials",
                                               "Config #3 Slice Potentials", "Exit Waves Thickness 1",
                                               "Exit Waves Thickness 2", "Exit Waves Thickness 3"};
  EXPECT_EQ(stackNames, expectedStacks);
  for (size_t s = 0; s < 3; ++s) EXPECT_EQ(f.stacks[s]->NumberOfImages(), 5) << s;
  for (size_t s = 3; s < 6; ++s) EXPECT_EQ(f.stacks[s]->NumberOfImages(), 3) << s;
  // The average potential is real and positive at the copper column.
  const TImage& average = *f.images[0];
  EXPECT_FALSE(average.IsComplex());
  EXPECT_GT(average.GetArray()->data[0] + average.GetArray()->data[(f.simulation.fNy - 1) * f.simulation.fNx], 0.0f);
}

TEST(FrozenPhononImages, RefusalsCancelAndStopShowNoImages) {
  {
    FrozenPhononFixture f;
    f.options.numConfigurations = 0;
    CapturingMessageSink sink;
    EXPECT_FALSE(f.simulation.CalculateFrozenPhononImages());
    EXPECT_EQ(sink.messages(), QStringList{"Number of configurations cannot be 0"});
    EXPECT_TRUE(f.images.empty());
  }
  {
    FrozenPhononFixture f;
    f.accept = false;
    EXPECT_FALSE(f.simulation.CalculateFrozenPhononImages());
    EXPECT_TRUE(f.images.empty());
  }
  {
    FrozenPhononFixture f;
    f.options.numConfigurations = 4;
    TSimulation::useConcurrentCalculation = false;
    int events = 0;
    EngineHooks hooks;
    hooks.handleEvents = [&events] {
      if (++events == 3) gAbort = true;
    };
    const EngineHooks previous = SetEngineHooks(hooks);
    CapturingMessageSink sink;
    EXPECT_FALSE(f.simulation.CalculateFrozenPhononImages());
    SetEngineHooks(previous);
    gAbort = false;
    // The log says that the run was stopped, how far it got and that
    // nothing new is shown.
    const QRegularExpressionMatch said =
        QRegularExpression("Stopped: the frozen-phonon run had finished (\\d) of 4 configurations; its partial sum is "
                           "dropped and no image was made\n")
            .match(sink.log());
    ASSERT_TRUE(said.hasMatch()) << sink.log().toStdString();
    EXPECT_LT(said.captured(1).toInt(), 4);
    EXPECT_TRUE(f.finalImages().empty());
    EXPECT_EQ(f.simulation.fImage, nullptr);
    EXPECT_EQ(f.simulation.fWaveFunction, nullptr);
  }
}

namespace {

bool SaysOutOfMemory(const CapturingMessageSink& sink) {
  const QString said = sink.messages().join('\n') + '\n' + sink.log();
  return said.contains("Out of Memory while") || said.contains("Unable to allocate sufficient memory") ||
         said.contains("Out of memory:");
}

} // namespace

// Each allocation of a three-configuration run that shows its potentials
// and exit waves made to fail in turn (a sample of them), serially and on
// two workers (whose consumer, this thread, meets the failures): the run
// either ends with a memory message, never a "Stopped:", its progress
// display closed, or copes and gives the images of the run without one.
TEST(FrozenPhononImages, AnAllocationFailureIsReportedAsOneAndEndsTheRunCleanly) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads == 1 ? "serial" : "two workers");
    const auto run = [threads](long failing, std::vector<std::vector<float>>* images) {
      FrozenPhononFixture f;
      f.simulation.fKinematicalImaging = false;
      f.microscope.outerAperture = 1.0f;  // 1/A: some hundred beams
      f.options.numConfigurations = 3;
      f.options.showAveragePotential = f.options.showIndividualPotentials = f.options.showExitWaves = true;
      TSimulation::useConcurrentCalculation = threads > 1;
      // Room for what is shown, so that the test's own keeping of it never
      // allocates under the failures.
      f.images.reserve(32);
      f.stacks.reserve(32);
      RecordingProgressHooks progress;
      // The recording display's hooks with the run's thread count (they
      // replace every hook; its end puts back those before it).
      EngineHooks hooks = SetEngineHooks({});
      hooks.idealThreadCount = [threads] { return threads; };
      SetEngineHooks(hooks);
      CapturingMessageSink sink;
      Random::seedThisThread(7, 0);
      bool calculated = false;
      long count = 0;
      {
        const FailingAllocations failure(failing);
        calculated = f.simulation.CalculateFrozenPhononImages();
        count = failure.count();
      }
      EXPECT_EQ(gProgressDialog, nullptr) << "allocation " << failing;
      EXPECT_FALSE(sink.log().contains("Stopped:")) << "allocation " << failing << ": " << sink.log().toStdString();
      if (calculated) {
        for (const TImage* image : f.finalImages()) images->push_back(pixels(*image));
      } else {
        EXPECT_TRUE(SaysOutOfMemory(sink)) << "allocation " << failing << ": "
                                           << sink.messages().join('|').toStdString() << sink.log().toStdString();
        EXPECT_TRUE(f.finalImages().empty());
      }
      return count;
    };
    std::vector<std::vector<float>> reference;
    const long allocations = run(0, &reference);
    ASSERT_EQ(reference.size(), 6u);
    ASSERT_GT(allocations, 100);
    const long step = std::max(1L, allocations / 90);
    for (long k = 1; k <= allocations; k += step) {
      std::vector<std::vector<float>> images;
      run(k, &images);
      if (!images.empty()) EXPECT_EQ(images, reference) << "allocation " << k;
    }
  }
}

// A run whose shown potentials and exit waves would not fit in what is left
// under the process's address-space limit is refused before it starts,
// naming both sizes; without the limit the same sizes are accepted.
TEST(FrozenPhononImages, ARunThatWouldNotFitIsRefusedBeforeItStarts) {
  FrozenPhononRunSize size;
  size.nx = size.ny = 512;
  size.configurations = 30, size.workers = 4, size.entries = 8;
  size.outputs = 3, size.focus = 2, size.slices = 40, size.atoms = 1000;
  const int64_t plain = FrozenPhononRunBytes(size);
  size.options.showIndividualPotentials = true;
  const int64_t shown = FrozenPhononRunBytes(size);
  // The slice potentials of every configuration stay on screen: 30 x 40
  // complex 512 x 512 arrays are 2.34 GB on their own.
  EXPECT_GT(shown - plain, int64_t(30) * 40 * 512 * 512 * 8);
  EXPECT_EQ(MemoryRefusalText("frozen-phonon run", shown, kRoomUnknown), QString());
  EXPECT_EQ(MemoryRefusalText("frozen-phonon run", shown, shown), QString());
  EXPECT_EQ(MemoryRefusalText("frozen-phonon run", int64_t(5) << 30, int64_t(3) << 29),
            "Unable to allocate sufficient memory: the frozen-phonon run needs 5.00 GB, 1.50 GB can be had");

#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  FrozenPhononFixture f;
  f.options.numConfigurations = 20000;
  f.options.showIndividualPotentials = true;
  RecordingProgressHooks progress;
  CapturingMessageSink sink;
  bool calculated = true;
  {
    const AddressSpaceLimit limit(int64_t(256) << 20);
    ASSERT_TRUE(limit.Set());
    calculated = f.simulation.CalculateFrozenPhononImages();
  }
  EXPECT_FALSE(calculated);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Unable to allocate sufficient memory: the frozen-phonon run needs "))
      << sink.messages()[0].toStdString();
  EXPECT_EQ(progress.opened, 0);
  EXPECT_TRUE(f.images.empty());
  EXPECT_TRUE(f.stacks.empty());
#endif
}

// The child of the next test, in a process of its own: a run that shows the
// potential of each of its many configurations, under the address-space
// limit QUORIN_TEST_ROOM_MB more than it uses. Exits 0 when the run ended
// with its images and no box, or with a memory box (refused before it
// starts, or out of memory on its way), 1 otherwise; FFTW aborting on an
// allocation of its own ends it with SIGABRT.
TEST(FrozenPhononImages, DISABLED_ChildUnderAnAddressSpaceLimit) {
  if (ChildRoomMB() <= 0) GTEST_SKIP() << "run by the next test only";
  FrozenPhononFixture f({{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}, 8.0f);
  f.options.numConfigurations = 100;  // some 0.8 GB
  f.options.showIndividualPotentials = f.options.showExitWaves = true;
  CapturingMessageSink sink;
  const bool calculated = RunUnderTheChildsRoom([&] { return f.simulation.CalculateFrozenPhononImages(); });
  EndChildOfARun(calculated, sink.messages().join('|'),
                 {"Out of Memory while calculating the frozen-phonon configurations",
                  "Unable to allocate sufficient memory: the frozen-phonon run needs "});
}

// Frozen-phonon runs under limits from 300 MB to 1.2 GB more than the
// process uses each end with their images or the memory box, and none in
// FFTW's allocator.
TEST(FrozenPhononImages, EveryRunUnderALimitEndsWithItsImagesOrTheMemoryBox) {
  ExpectEveryChildUnderARoomEndsWithZero("FrozenPhononImages.DISABLED_ChildUnderAnAddressSpaceLimit", 300, 1200, 100);
}
