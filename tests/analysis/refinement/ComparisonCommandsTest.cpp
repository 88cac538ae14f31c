// The comparison commands on a small simulation of 3 foci × 2 thicknesses:
// the dialog, the question about the experimental image's size against the
// specimen (calibrated, nm taken ×10, or by aspect ratio), the copies
// brought to the simulation's grid, the tables' layout, the exit-wave
// resolution settings kept, the residual map of the exit waves, and the
// two-image comparison.

#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/refinement/SimulationComparison.h"
#include "tests/analysis/refinement/SeriesSimulation.h"

#include <QStringList>

namespace comparison_commands_test {

using comparison_test_support::SeriesSimulation;
using comparison_test_support::Settings;

// What the commands showed and asked.
struct Recorder {
  int dialogs = 0;
  bool accept = true;
  bool answer = true;
  QStringList questions;
  std::vector<MatchingTableLayout> layouts;
  std::vector<std::unique_ptr<TImage>> results;
  ComparisonCommandHooks previous;
  std::unique_ptr<TImage> first, second;  // what the two-image dialog hands over

  Recorder() {
    ComparisonCommandHooks hooks;
    hooks.imageComparisonDialog = [this](ExitWaveMode) {
      ++dialogs;
      return accept;
    };
    hooks.twoImagesDialog = [this](std::unique_ptr<TImage>& a, std::unique_ptr<TImage>& b) {
      ++dialogs;
      if (!accept || !first || !second) return false;
      a = std::make_unique<TImage>(*first);
      b = std::make_unique<TImage>(*second);
      return true;
    };
    hooks.showTable = [this](TImage* result, const MatchingTableLayout& layout) {
      results.emplace_back(result);
      layouts.push_back(layout);
      return reinterpret_cast<TResultTable*>(result);  // any pointer that names the table
    };
    hooks.question = [this](const QString& q) {
      questions << q;
      return answer;
    };
    previous = SetComparisonCommandHooks(hooks);
  }
  ~Recorder() { SetComparisonCommandHooks(previous); }
  float cell(int column, int row) const {
    const TImage& r = *results.back();
    return r.GetArray()->data[row * r.Width() + column];
  }
};

// The simulation as the current one and one of its images or exit waves as
// the experimental image.
struct Scene {
  SeriesSimulation sim;
  std::unique_ptr<TImage> experiment, sigma;
  TSimulation* previousSimulation = gCurrentSimulation;

  Scene() { gCurrentSimulation = &sim.s; }
  ~Scene() {
    gCurrentSimulation = previousSimulation;
    gExperimentalImage = nullptr;
    gStandardDeviationImage = nullptr;
  }
  void use(TArray* loaded) {
    experiment = sim.experiment(loaded);
    experiment->mSimulationSampling = false;
    gExperimentalImage = experiment.get();
  }
  void calibrate(int unit, float width, float height) {
    experiment->mCalibrationUnit = unit;
    experiment->mPhysicalWidth = width;
    experiment->mPhysicalHeight = height;
  }
};

TEST(ComparisonCommands, TheSeriesTableFindsTheExperimentalImageAndIsLabelled) {
  Scene scene;
  scene.use(scene.sim.s.ImageLoadImage(4, kRealSpace));
  scene.calibrate(kNanometer, 0.8f, 0.8f);  // the 8 Å cell
  const Settings settings(XcfRealSpace);
  Recorder r;
  CapturingMessageSink sink;
  ASSERT_TRUE(CompareWithSimulation()) << sink.messages().join("\n").toStdString();
  EXPECT_EQ(r.dialogs, 1);
  EXPECT_TRUE(r.questions.isEmpty()) << r.questions.join("\n").toStdString();
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(r.results[0]->GetName(), QString("XCF"));
  EXPECT_NEAR(r.cell(1, 1), 1.0, 1e-4);
  const MatchingTableLayout& layout = r.layouts[0];
  EXPECT_TRUE(layout.successValues);
  EXPECT_EQ(layout.ideal, 1.0f);
  EXPECT_EQ(layout.threshold, 0.9f);
  EXPECT_EQ(layout.defocusLabels, (std::vector<float>{-300, -200, -100}));
  EXPECT_EQ(layout.thicknessLabels, (std::vector<float>{4, 8}));
  EXPECT_TRUE(layout.columnTexts.empty());
  // The experimental image itself is not changed.
  EXPECT_EQ(scene.experiment->mSimulationSampling, false);
  EXPECT_FLOAT_EQ(scene.experiment->mPhysicalWidth, 0.8f);
}

TEST(ComparisonCommands, AnImageThatDoesNotFitTheSpecimenIsQuestioned) {
  struct Case {
    const char* name;
    int unit;
    float width, height;
    const char* question;  // null: none
  };
  const Case cases[] = {
      {"Å, the cell", kAngstrom, 8.0f, 8.0f, nullptr},
      {"nm, the cell", kNanometer, 0.8f, 0.82f, nullptr},
      {"nm read as Å", kNanometer, 8.0f, 8.0f,
       "Dimensions of image [80.0,80.0] differ by more than 5 percent from specimen dimensions [8.0,8.0]. Continue?"},
      {"Å, too high", kAngstrom, 8.0f, 8.5f,
       "Dimensions of image [8.0,8.5] differ by more than 5 percent from specimen dimensions [8.0,8.0]. Continue?"},
      {"pixels, square", kPixels, 32.0f, 32.0f, nullptr},
      {"pixels, twice as high", kPixels, 32.0f, 64.0f,
       "Ratio of Dimensions of image [32.0,64.0] differ by more than 5 percent from ratio of specimen dimensions "
       "[8.0,8.0]. Continue?"},
  };
  Scene scene;
  scene.use(scene.sim.s.ImageLoadImage(0, kRealSpace));
  const Settings settings(ChiSquare);
  for (const Case& c : cases)
    for (bool ok : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ok ? " OK" : " Cancel"));
      scene.calibrate(c.unit, c.width, c.height);
      Recorder r;
      r.answer = ok;
      CapturingMessageSink sink;
      const bool compared = CompareWithSimulation();
      EXPECT_EQ(r.questions, c.question ? QStringList{c.question} : QStringList{});
      EXPECT_EQ(compared, c.question == nullptr || ok);
      EXPECT_EQ(r.results.size(), compared ? 1u : 0u);
    }
  // The exit-wave command asks the same.
  scene.calibrate(kNanometer, 8.0f, 8.0f);
  Recorder r;
  r.answer = false;
  EXPECT_FALSE(CompareExitWaveWithSimulation(ExitWaveMode::Amplitude));
  EXPECT_EQ(r.questions.size(), 1);
}

TEST(ComparisonCommands, CopiesOfOtherSizesAreBroughtToTheSimulationsGrid) {
  Scene scene;
  // A 64 × 64 experimental image (image 2 enlarged) and an 8 × 8
  // standard-deviation image.
  const std::unique_ptr<TArray> image(scene.sim.s.ImageLoadImage(2, kRealSpace));
  ASSERT_NE(image, nullptr);
  scene.experiment = std::make_unique<TImage>(32, 32, FloatData, image->data, 90.0f);
  ASSERT_TRUE(scene.experiment->ReSize(64, 64));
  FlipCellRows(*scene.experiment);
  gExperimentalImage = scene.experiment.get();
  const std::vector<float> ones(64, 0.5f);
  scene.sigma = std::make_unique<TImage>(8, 8, FloatData, ones.data(), 90.0f);
  gStandardDeviationImage = scene.sigma.get();
  const Settings settings(ChiSquare);
  Recorder r;
  CapturingMessageSink sink;
  ASSERT_TRUE(CompareWithSimulation()) << sink.messages().join("\n").toStdString();
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(r.results[0]->Width(), 3);
  const TImage& result = *r.results[0];
  int best = 0;
  for (int k = 1; k < 6; ++k)
    if (result.GetArray()->data[k] < result.GetArray()->data[best]) best = k;
  // Resampled, the focus of image 2 still fits best (its thicknesses look
  // alike); a standard-deviation copy of another size would give NaN.
  EXPECT_EQ(best % 3, 2);
  for (int k = 0; k < 6; ++k) EXPECT_FALSE(std::isnan(result.GetArray()->data[k])) << k;
  EXPECT_EQ(scene.experiment->Width(), 64);
  EXPECT_EQ(scene.sigma->Width(), 8);
}

TEST(ComparisonCommands, RefusalsAndCancelsCompareNothing) {
  Scene scene;
  Recorder r;
  {
    CapturingMessageSink sink;
    EXPECT_FALSE(CompareWithSimulation());
    EXPECT_FALSE(CompareExitWaveWithSimulation(ExitWaveMode::Phase));
    EXPECT_EQ(sink.messages(), (QStringList{"You haven't loaded an experimental image",
                                            "You haven't loaded an experimental image"}));
    EXPECT_EQ(r.dialogs, 0);
  }
  scene.use(scene.sim.s.ImageLoadImage(0, kRealSpace));
  r.accept = false;
  EXPECT_FALSE(CompareWithSimulation());
  EXPECT_FALSE(CompareExitWaveWithSimulation(ExitWaveMode::Phase));
  EXPECT_FALSE(CompareTwoImages());
  EXPECT_EQ(r.dialogs, 3);
  EXPECT_TRUE(r.results.empty());
  // Without the dialogs nothing is reachable.
  const ComparisonCommandHooks installed = SetComparisonCommandHooks({});
  EXPECT_FALSE(SimulationComparisonAvailable());
  EXPECT_FALSE(TwoImageComparisonAvailable());
  EXPECT_FALSE(CompareWithSimulation());
  SetComparisonCommandHooks(installed);
  EXPECT_TRUE(SimulationComparisonAvailable());
  EXPECT_TRUE(TwoImageComparisonAvailable());
}

// Records what the walk does with its residual map.
struct MapRecorder {
  int made = 0, exitWave = 0, shown = 0, images = 0;
  ResidualImageDisplayMaker previous;
  struct Handle final : ResidualImageDisplayHandle {
    explicit Handle(MapRecorder& r) : r(r) {}
    bool AddImageToDisplay(TImage* image) override {
      ++r.images;
      delete image;
      return true;
    }
    void Show() override { ++r.shown; }
    void MakeExitWaveDisplay() override { ++r.exitWave; }
    MapRecorder& r;
  };
  MapRecorder() {
    previous = SetResidualImageDisplayMaker([this](int, int, float, int, int) {
      ++made;
      return std::unique_ptr<ResidualImageDisplayHandle>(std::make_unique<Handle>(*this));
    });
  }
  ~MapRecorder() { SetResidualImageDisplayMaker(previous); }
};

TEST(ComparisonCommands, TheExitWaveCommandKeepsItsSettingsAndItsMap) {
  Scene scene;
  scene.use(scene.sim.s.ImageLoadExitWaveFunction(1, kExitWaveAmplitude, kRealSpace));
  gExitWFResolutionLimited = true;
  gExitWFResolution = 1.25f;
  Recorder r;
  MapRecorder maps;
  CapturingMessageSink sink;
  {
    const Settings settings(DifferenceImage);
    ASSERT_TRUE(CompareExitWaveWithSimulation(ExitWaveMode::Amplitude)) << sink.messages().join("\n").toStdString();
  }
  EXPECT_TRUE(gExitWFResolutionLimited);
  EXPECT_FLOAT_EQ(gExitWFResolution, 1.25f);
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(gMatchingResultTable, reinterpret_cast<TResultTable*>(r.results[0].get()));
  EXPECT_EQ(r.results[0]->GetName(), QString("Chi-Square"));
  EXPECT_NEAR(r.cell(0, 1), 0.0, 1e-5);
  const MatchingTableLayout& layout = r.layouts[0];
  EXPECT_EQ(layout.columnTexts, (std::vector<std::pair<int, QString>>{{1, QString()}}));
  EXPECT_EQ(layout.thicknessLabels, (std::vector<float>{4, 8}));
  EXPECT_EQ(layout.threshold, 4.0f);
  // One map per exit-wave comparison, made the exit waves' and shown.
  EXPECT_EQ(maps.made, 1);
  EXPECT_EQ(maps.exitWave, 1);
  EXPECT_EQ(maps.shown, 1);
  EXPECT_EQ(maps.images, 2);
  gMatchingResultTable = nullptr;
  gExitWFResolutionLimited = false;
}

TEST(ComparisonCommands, TwoImagesAreComparedByTheMethodAndLabelled) {
  Scene scene;
  const std::unique_ptr<TArray> a(scene.sim.s.ImageLoadImage(0, kRealSpace));
  const std::unique_ptr<TArray> b(scene.sim.s.ImageLoadImage(5, kRealSpace));
  Recorder r;
  r.first = std::make_unique<TImage>(32, 32, FloatData, a->data, 90.0f);
  r.second = std::make_unique<TImage>(32, 32, FloatData, b->data, 90.0f);
  struct Case {
    ComparisonMethod method;
    bool exact, estimate;
    const char* name;
    const char* label;
    int width;
  } cases[] = {{XcfRealSpace, true, false, "XCF", "XCF", 1},
               {ChiSquare, true, false, "Chi-Square", "ChiSqaure", 1},
               {XcfReciprocalSpace, true, false, "FTXCF", "XCF", 1},
               {XcfReciprocalSpace, false, true, "FTXCF-Amplitudes", "XCF", 3},
               {FMAD, true, false, "FMAD", "FMAD", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings settings(c.method, c.exact, c.estimate);
    ASSERT_TRUE(CompareTwoImages());
    EXPECT_EQ(r.results.back()->GetName(), QString(c.name));
    EXPECT_EQ(r.results.back()->Width(), c.width);
    EXPECT_EQ(r.layouts.back().shiftForm, c.width == 3);
    EXPECT_EQ(r.layouts.back().columnTexts, (std::vector<std::pair<int, QString>>{{1, QString(c.label)}}));
    EXPECT_EQ(r.layouts.back().rowTexts, (std::vector<std::pair<int, QString>>{{1, QString()}}));
  }
  // The dialog's own images are not changed by the comparison.
  EXPECT_EQ(std::vector<float>(r.first->GetArray()->data, r.first->GetArray()->data + 1024),
            std::vector<float>(a->data, a->data + 1024));
}

}  // namespace comparison_commands_test
