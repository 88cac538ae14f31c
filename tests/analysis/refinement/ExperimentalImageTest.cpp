// Loading the experimental and the standard-deviation image: names, stored
// statistics, a failed read that keeps the image before, and a replaced
// image that goes (the AddressSanitizer build checks it is freed once).

#include "analysis/refinement/ExperimentalImage.h"

#include "analysis/ImageMatching.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <vector>

namespace experimental_image_test {

struct ImporterScope {
  explicit ImporterScope(ExperimentalImageImporter importer)
      : previous(SetExperimentalImageImporter(std::move(importer))) {}
  ~ImporterScope() {
    ClearExperimentalImage();
    SetExperimentalImageImporter(previous);
  }
  ExperimentalImageImporter previous;
};

TImage* Picture(float offset) {
  const std::vector<float> values = {1 + offset, 2 + offset, 4 + offset, 9 + offset};
  TImage* image = new TImage(2, 2, FloatData, values.data(), 90.0f);
  image->SetName("grains");
  return image;
}

TEST(ExperimentalImage, LoadNamesShowsAndStoresTheStatistics) {
  std::vector<TImage*> next = {Picture(0.0f), nullptr, Picture(10.0f)};
  size_t call = 0;
  const ImporterScope scope([&] { return next[call++]; });
  ASSERT_TRUE(LoadExperimentalImage());
  TImage* first = gExperimentalImage;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(HasExperimentalImage());
  EXPECT_EQ(first->GetName(), QString("Experiment-grains-"));
  EXPECT_FLOAT_EQ(float(gMeanOfExperiment), 4.0f);
  EXPECT_NEAR(gSigmaOfExperiment, first->GetArray()->Stdv(), 1e-6);
  EXPECT_EQ(first->mMean, 4.0);

  EXPECT_FALSE(LoadExperimentalImage()) << "nothing read";
  EXPECT_EQ(gExperimentalImage, first);
  EXPECT_FLOAT_EQ(float(gMeanOfExperiment), 4.0f);

  ASSERT_TRUE(LoadExperimentalImage());
  EXPECT_NE(gExperimentalImage, nullptr);
  EXPECT_FLOAT_EQ(float(gMeanOfExperiment), 14.0f);
  ClearExperimentalImage();
  EXPECT_FALSE(HasExperimentalImage());
  EXPECT_FLOAT_EQ(float(gMeanOfExperiment), 14.0f) << "the statistics outlast the image";
}

TEST(ExperimentalImage, AnUnreadableFileKeepsTheImageBefore) {
  QString path = SourceTreePath("tests/image/fixtures/tiff_u8_le.tif");
  const ImporterScope scope([&] { return ReadImageFromFile(path); });
  ASSERT_TRUE(LoadExperimentalImage());
  TImage* first = gExperimentalImage;
  path = SourceTreePath("tests/image/fixtures/missing.tif");
  CapturingMessageSink sink;
  EXPECT_FALSE(LoadExperimentalImage());
  EXPECT_EQ(gExperimentalImage, first);
  EXPECT_FALSE(sink.messages().isEmpty()) << "the reader says why";
}

TEST(ExperimentalImage, TheStandardDeviationImageIsNamedAndReplaced) {
  const ImporterScope scope([] { return Picture(1.0f); });
  ASSERT_TRUE(LoadStandardDeviationImage());
  ASSERT_TRUE(HasStandardDeviationImage());
  EXPECT_EQ(gStandardDeviationImage->GetName(), QString("Sigma(grains"));
  ASSERT_TRUE(LoadStandardDeviationImage());
  EXPECT_TRUE(HasStandardDeviationImage());
  EXPECT_FALSE(HasExperimentalImage());
}

}  // namespace experimental_image_test
