#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "image/TImage.h"
#include "image/TPeak.h"

TEST(ImageModel, CountersFollowPixelBytes) {
  const int64_t bytes = TImage::sizeOfAllocatedImages;
  const int32_t images = TImage::numberOfAllocatedImages;
  auto* real = new TImage(100, 50, nullptr, 90.0f, FloatData);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - bytes, 20000);
  EXPECT_EQ(TImage::numberOfAllocatedImages - images, 1);
  delete real;
  EXPECT_EQ(TImage::sizeOfAllocatedImages, bytes);
  EXPECT_EQ(TImage::numberOfAllocatedImages, images);

  TImage complex(100, 50, nullptr, 90.0f, ComplexFloatData);
  EXPECT_EQ(TImage::sizeOfAllocatedImages - bytes, 40000);
  complex.ConvertingToComplex();  // already complex: no change
  EXPECT_EQ(TImage::sizeOfAllocatedImages - bytes, 40000);
  complex.ConvertingToReal();
  complex.mArray->MakeReal();
  EXPECT_EQ(TImage::sizeOfAllocatedImages - bytes, 20000);
}

TEST(ImageModel, CalibrationUnitTexts) {
  struct Case {
    int unit;
    const char* x;
    const char* y;
  };
  const Case cases[] = {{0, "Pixels", "Pixels"}, {1, "A", "A"},         {2, "nm", "nm"},  {3, "1/Pixels", "1/Pixels"},
                        {4, "1/A", "1/A"},       {5, "1/nm", "1/nm"}, {6, "eV", "Counts"}};
  TImage image(4, 4, nullptr, 90.0f, FloatData);
  for (const Case& c : cases) {
    image.mCalibrationUnit = c.unit;
    image.UpdateCalibrationUnitString();
    EXPECT_STREQ(image.mUnitStringX, c.x) << c.unit;
    EXPECT_STREQ(image.mUnitStringY, c.y) << c.unit;
  }
  image.mCalibrationUnit = 7;
  image.UpdateCalibrationUnitString();
  EXPECT_STREQ(image.mUnitStringX, "eV");
  EXPECT_STREQ(image.mUnitStringY, "Counts");
}

TEST(ImageModel, ObjectRectangleFollowsAxisAngle) {
  struct Case {
    int w, h;
    float gamma;
    int right, bottom;
  };
  const Case cases[] = {{100, 100, 60.0f, 150, 87}, {100, 100, 120.0f, 150, 87}, {100, 100, 89.995f, 100, 100},
                        {6, 4, 60.0f, 8, 3},        {4, 3, 90.0f, 4, 3}};
  for (const Case& c : cases) {
    TImage image(c.w, c.h, nullptr, c.gamma, FloatData);
    EXPECT_EQ(image.mRect, QRect(QPoint(0, 0), QPoint(c.right, c.bottom))) << c.gamma;
    const TRect display = image.imageRect();
    EXPECT_EQ(display.right, c.right);
    EXPECT_EQ(display.bottom, c.bottom);
  }
}

TEST(ImageModel, PeakListsAreCopiedNotShared) {
  TImage image(8, 8, nullptr, 90.0f, FloatData);
  EXPECT_EQ(image.peakList(), nullptr);
  auto* peaks = new TListArray<TPeak>();
  for (int i = 0; i < 3; ++i) peaks->AddObject(new TPeak(i, 2 * i, 10.0f * i));
  image.SetPeakList(peaks);
  TPeakList* copy = image.peakList();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->NumberOfPeaks(), 3);
  copy->GetPeak(0)->value = -1.0f;
  delete copy;
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(image.GetPeakArray()->GetObject(i)->value, 10.0f * i);
}

TEST(ImageModel, PeakListFromTableImageTakesFirstThreeValuesOfEachRow) {
  auto table = RealImage(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  TImage image(8, 8, nullptr, 90.0f, FloatData);
  image.SetPeakList(table.get());
  ASSERT_EQ(image.GetPeakArray()->count, 4);
  for (int row = 0; row < 4; ++row) {
    TPeak* p = image.GetPeakArray()->GetObject(row);
    EXPECT_DOUBLE_EQ(p->x, 3 * row + 1);
    EXPECT_DOUBLE_EQ(p->y, 3 * row + 2);
    EXPECT_FLOAT_EQ(p->value, 3 * row + 3);
  }
}

TEST(ImageModel, DestructorClearsRefinementImages) {
  auto* image = new TImage(4, 4, nullptr, 90.0f, FloatData);
  gExperimentalImage = image;
  gExperimentalImageName = QStringLiteral("Experiment-x");
  gStandardDeviationImage = image;
  delete image;
  EXPECT_EQ(gExperimentalImage, nullptr);
  EXPECT_TRUE(gExperimentalImageName.isEmpty());
  EXPECT_EQ(gStandardDeviationImage, nullptr);
}

TEST(ImageModel, InfoTextNamesTheImage) {
  TImage image(7, 5, nullptr, 90.0f, FloatData);
  image.SetName(QStringLiteral("probe"));
  char buffer[256];
  image.GetObjectInfoText(buffer);
  EXPECT_STREQ(buffer, "Image: \nprobe\nWidth = 7\nHeight = 5");
  EXPECT_TRUE(image.IsImage());
  EXPECT_STREQ(image.GetInfo()->text, "Image");
}

TEST(ImageModel, FailedAllocationLeavesCountersAsTheyWere) {
  const int64_t bytes = TImage::sizeOfAllocatedImages;
  const int32_t images = TImage::numberOfAllocatedImages;
  EXPECT_THROW(TImage(70000, 70000, nullptr, 90.0f, FloatData), std::bad_alloc);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, bytes);
  EXPECT_EQ(TImage::numberOfAllocatedImages, images);
}
