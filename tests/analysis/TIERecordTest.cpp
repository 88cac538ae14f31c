// The focal-series record: its defaults, the per-image arrays, copies that
// never take the exit wave or the stack, and the reset of the input.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "analysis/TIERecord.h"
#include "image/TImage.h"
#include "image/TImageStack.h"

namespace tie_record_test {

std::unique_ptr<TIERecord> SeriesRecord() {
  auto r = std::make_unique<TIERecord>();
  r->microscope.focus = -100.0f;
  r->microscope.focusStep = 20.0f;
  r->increment = 2;
  r->allocateArrays(3);
  return r;
}

TImage* SmallComplexImage() {
  const float values[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  return new TImage(2, 2, values, 90.0f, ComplexFloatData);
}

TEST(TIERecord, DefaultsDescribeTenImagesOfTwoHundredFiftySixPixels) {
  const TIERecord r;
  EXPECT_EQ(r.numImages, 10);
  EXPECT_EQ(r.firstIndex, 0);
  EXPECT_EQ(r.lastIndex, 9);
  EXPECT_EQ(r.imagesInRange(), 10);
  EXPECT_EQ(r.imageWidth, 256);
  EXPECT_EQ(r.imageHeight, 256);
  EXPECT_FLOAT_EQ(r.sampling, 0.2f);
  EXPECT_FLOAT_EQ(r.microscope.focusStep, 20.0f);
  EXPECT_FLOAT_EQ(r.microscope.focus, 0.0f);
  EXPECT_FLOAT_EQ(r.microscope.voltage, 300.0f);
  EXPECT_FLOAT_EQ(r.microscope.cs, 0.6f);  // mm
  EXPECT_FLOAT_EQ(r.microscope.delta, 30.0f);
  EXPECT_FLOAT_EQ(r.microscope.divergence, 0.2f);  // mrad
  EXPECT_FLOAT_EQ(r.microscope.outerAperture, 1.5f);
  EXPECT_EQ(r.microscope.phasePlate, nullptr);
  EXPECT_EQ(r.alignmentMethod, 1);
  EXPECT_FLOAT_EQ(r.phaseCorrelationCutoff, 2.0f / 3.0f);
  EXPECT_DOUBLE_EQ(r.alignmentRect.left, 0.25);
  EXPECT_DOUBLE_EQ(r.alignmentRect.bottom, 0.75);
  EXPECT_DOUBLE_EQ(r.reconstructionRect.right, 1.0);
  EXPECT_DOUBLE_EQ(r.normalizationRect.bottom, 1.0);
  EXPECT_TRUE(r.searchForFocus);
  EXPECT_TRUE(r.alignImages);
  EXPECT_EQ(r.baseName, QStringLiteral(" -"));
  EXPECT_FALSE(r.arraysAllocated);
  EXPECT_EQ(r.focus, nullptr);
  EXPECT_EQ(r.fadeWidth, 16);
}

TEST(TIERecord, AllocatedFocusValuesStepByIncrementTimesInterval) {
  auto r = SeriesRecord();
  r->imageShifts = new TIEImageShift[3]();
  r->allocateArrays(3);
  ASSERT_TRUE(r->arraysAllocated);
  EXPECT_EQ(r->numImages, 3);
  const float expected[3] = {-100.0f, -60.0f, -20.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(r->startFocus[i], expected[i]);
    EXPECT_FLOAT_EQ(r->focus[i], expected[i]);
    EXPECT_FALSE(r->focusLocked[i]);
  }
  EXPECT_EQ(r->imageShifts, nullptr);

  // A negative count allocates nothing.
  r->allocateArrays(-2);
  EXPECT_FALSE(r->arraysAllocated);
  EXPECT_EQ(r->focus, nullptr);
}

TEST(TIERecord, ImagesInRangeCountsNothingForAReversedRangeOrAZeroIncrement) {
  struct Case {
    int first, last, increment, images;
  } cases[] = {{0, 9, 1, 10}, {0, 9, 2, 5}, {3, 3, 1, 1}, {5, 4, 1, 0}, {0, 9, 0, 0}, {0, 9, -1, 0}};
  for (const Case& c : cases) {
    TIERecord r;
    r.firstIndex = c.first;
    r.lastIndex = c.last;
    r.increment = c.increment;
    EXPECT_EQ(r.imagesInRange(), c.images) << c.first << " " << c.last << " " << c.increment;
  }
}

TEST(TIERecord, CopiesTakeArraysButNeverTheExitWaveOrTheStack) {
  struct Case {
    const char* name;
    int images;
    bool arrays, shifts;
  } cases[] = {{"no images", 0, false, false},
               {"arrays without shifts", 3, true, false},
               {"arrays with shifts", 3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = SeriesRecord();
    source->numImages = c.images;
    if (!c.arrays) source->clearArrays();
    if (c.arrays) {
      source->focus[1] = -55.0f;
      source->focusLocked[2] = true;
    }
    if (c.shifts) {
      source->imageShifts = new TIEImageShift[3]();
      source->imageShifts[1] = {1.5, -2.5};
    }
    source->startingExitWave = SmallComplexImage();
    source->imageStack = new TImageStack();
    source->inputValid = true;
    source->directory = QStringLiteral("/data/series");

    const std::function<std::unique_ptr<TIERecord>()> makers[] = {
        [&] { return std::make_unique<TIERecord>(*source); },
        [&] {
          auto target = std::make_unique<TIERecord>();
          target->startingExitWave = SmallComplexImage();
          *target = *source;
          return target;
        }};
    for (int way = 0; way < 2; ++way) {
      auto copy = makers[way]();
      EXPECT_EQ(copy->startingExitWave, nullptr);
      EXPECT_EQ(copy->imageStack, nullptr);
      EXPECT_EQ(copy->directory, source->directory);
      EXPECT_EQ(copy->inputValid, way == 1);  // assignment takes the flag, construction does not
      EXPECT_EQ(copy->arraysAllocated, c.arrays);
      if (c.arrays) {
        EXPECT_NE(copy->focus, source->focus);
        EXPECT_FLOAT_EQ(copy->focus[1], -55.0f);
        EXPECT_FLOAT_EQ(copy->startFocus[2], -20.0f);
        EXPECT_TRUE(copy->focusLocked[2]);
      }
      EXPECT_EQ(copy->imageShifts != nullptr, c.shifts);
      if (c.shifts) EXPECT_DOUBLE_EQ(copy->imageShifts[1].y, -2.5);
      copy.reset();
      // The source keeps what it owns.
      ASSERT_NE(source->startingExitWave, nullptr);
      EXPECT_EQ(source->startingExitWave->GetArray()->Width(), 2);
      EXPECT_NE(source->imageStack, nullptr);
      if (c.arrays) EXPECT_FLOAT_EQ(source->focus[0], -100.0f);
    }
  }
}

TEST(TIERecord, ResetStartingDataForgetsTheInputAndKeepsTheChoices) {
  auto r = SeriesRecord();
  r->directory = QStringLiteral("/data/series");
  r->imagePath = QStringLiteral("/data/series/img_001.tif");
  r->exitWavePath = QStringLiteral("/data/wave.dm3");
  r->startingExitWave = SmallComplexImage();
  r->imageStack = new TImageStack();
  r->baseName = QStringLiteral("img_");
  r->extension = QStringLiteral(".tif");
  r->alignmentRect.left = 0.1;
  r->useExistingExitWave = r->exitWaveSelected = r->isMultiImageFile = r->inputValid = true;
  r->microscope.voltage = 200.0f;
  r->wienerFilter = true;
  r->fadeWidth = 8;

  r->resetStartingData();
  EXPECT_TRUE(r->imagePath.isEmpty());
  EXPECT_TRUE(r->exitWavePath.isEmpty());
  EXPECT_EQ(r->startingExitWave, nullptr);
  EXPECT_EQ(r->imageStack, nullptr);
  EXPECT_EQ(r->baseName, QStringLiteral(" -"));
  EXPECT_TRUE(r->extension.isEmpty());
  EXPECT_DOUBLE_EQ(r->alignmentRect.left, 0.25);
  EXPECT_FALSE(r->arraysAllocated);
  EXPECT_FALSE(r->useExistingExitWave || r->exitWaveSelected || r->isMultiImageFile || r->inputValid);
  // Kept: the folder, the counts, the microscope and the processing choices.
  EXPECT_EQ(r->directory, QStringLiteral("/data/series"));
  EXPECT_EQ(r->numImages, 3);
  EXPECT_EQ(r->increment, 2);
  EXPECT_FLOAT_EQ(r->microscope.voltage, 200.0f);
  EXPECT_TRUE(r->wienerFilter);
  EXPECT_EQ(r->fadeWidth, 8);
}

} // namespace tie_record_test
