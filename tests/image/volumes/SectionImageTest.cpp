// The section image of a volume: its pixels are the voxels of the current
// section (no copy), the arrow keys step through the sections, and the
// section and its volume own each other.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>

#include "core/messaging/FourCharCode.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/image/ImageTestSupport.h"

namespace {

bool PressKey(TImage* image, int key) {
  // Without an application a key event makes Qt a keyboard device that
  // nothing owns (a leak at exit).
  EnsureGuiApplication();
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  return image->keyPressEvent(&event);
}

TEST(SectionImage, PixelsAreTheVoxelsOfTheCurrentSection) {
  // Section 1 of a 4 x 3 x 2 volume starts at float 12 (real) or 24 (complex).
  for (ArraySpace space : {RealArraySpace, ComplexArraySpace}) {
    SCOPED_TRACE(space == RealArraySpace ? "real" : "complex");
    TImage3D volume(4, 3, 2, space, 90.0f);
    for (int64_t i = 0; i < volume.array->FloatCount(); ++i) volume.array->data[i] = float(i);
    TSectionImage* section = volume.currentImage;
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetType(), FourCharCode("sect"));
    EXPECT_EQ(section->mImage3D, &volume);
    EXPECT_EQ(section->IsComplex(), space == ComplexArraySpace);
    EXPECT_EQ(section->GetArray()->data, volume.array->data);

    volume.SetCurrentPosition(1);
    EXPECT_EQ(volume.currentImage, section);  // stepping keeps the image
    const int start = space == RealArraySpace ? 12 : 24;
    EXPECT_EQ(section->GetArray()->data, volume.array->data + start);
    EXPECT_EQ(section->GetArray()->data[0], float(start));
    // Writing a pixel of the section writes the volume.
    section->GetArray()->data[1] = -5.0f;
    EXPECT_EQ(volume.array->data[start + 1], -5.0f);
    // Positions outside the volume change nothing.
    volume.SetCurrentPosition(2);
    volume.SetCurrentPosition(-1);
    EXPECT_EQ(volume.currentPosition, 1);
  }
}

TEST(SectionImage, VolumeFromAStackNamesAndCalibratesItsSection) {
  TImageStack stack;
  for (int i = 0; i < 3; ++i) {
    auto* image = new TImage(5, 4, FloatData, nullptr, 90.0f);
    image->GetArray()->data[0] = float(10 * i);
    image->mCalibrationX = image->mCalibrationY = 0.25f;
    image->mCalibrationUnit = kAngstrom;
    stack.AddImage(image);
  }
  TImage3D volume(&stack);
  volume.SetName("Defined Potentials");
  TSectionImage* section = volume.currentImage;
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetName(), "Defined Potentials");
  EXPECT_EQ(section->Width(), 5);
  EXPECT_EQ(section->Height(), 4);
  EXPECT_FLOAT_EQ(section->mCalibrationX, 0.25f);
  EXPECT_EQ(section->mCalibrationUnit, kAngstrom);
  EXPECT_STREQ(section->mUnitStringX, "A");
  for (int z = 0; z < 3; ++z) {
    volume.SetCurrentPosition(z);
    EXPECT_EQ(section->GetArray()->data[0], float(10 * z));
  }
}

// Every image of a stack carries its overhead: a volume of millions of
// one-pixel sections (what a 1 MB MRC file of 1x1 sections holds) is not
// turned into millions of images; the stack stays empty and says why. A
// volume of ordinary sections still gives one image per section.
TEST(SectionImage, StackOfAVolumeOfTooManySectionsIsRefusedBeforeAnyImage) {
  CapturingMessageSink sink;
  TImage3D many(1, 1, 3000000, RealArraySpace, 90.0f);
  many.name = "many";
  const int64_t imagesBefore = TImage::sizeOfAllocatedImages;
  TImageStack refused(&many);
  EXPECT_EQ(refused.NumberOfImages(), 0);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, imagesBefore);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "The volume many has too many sections (3000000) to be shown as an image stack");

  TImage3D few(8, 8, 5, RealArraySpace, 90.0f);
  TImageStack stack(&few);
  EXPECT_EQ(stack.NumberOfImages(), 5);
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(SectionImage, ArrowKeysStepThroughTheSectionsAndWrapAround) {
  TImage3D volume(2, 2, 5, RealArraySpace, 90.0f);
  TSectionImage* section = volume.currentImage;
  struct Step {
    int from;
    int key;
    int to;
  };
  const Step steps[] = {
      {4, Qt::Key_Up, 0},   {4, Qt::Key_Right, 0}, {0, Qt::Key_Left, 4},
      {0, Qt::Key_Down, 4}, {2, Qt::Key_Up, 3},    {2, Qt::Key_Down, 1},
  };
  for (const Step& s : steps) {
    volume.SetCurrentPosition(s.from);
    EXPECT_TRUE(PressKey(section, s.key));
    EXPECT_EQ(volume.currentPosition, s.to) << s.from << " key " << s.key;
    EXPECT_EQ(section->GetArray()->data, volume.array->data + 4 * s.to);
  }
  // Other keys are left to the window.
  EXPECT_FALSE(PressKey(section, Qt::Key_A));
}

TEST(SectionImage, InfoTextNamesSectionAndDepth) {
  TImage3D volume(64, 32, 10, RealArraySpace, 90.0f);
  volume.SetName("v");
  volume.SetCurrentPosition(3);
  char text[256];
  volume.currentImage->GetObjectInfoText(text);
  EXPECT_STREQ(text, "Image3D Section 4\nv\nWidth=64, Height=32\nDepth=10");
}

TEST(SectionImage, SectionAndVolumeDeleteEachOther) {
  const int imagesBefore = TImage::numberOfAllocatedImages;
  const int64_t imageBytesBefore = TImage::sizeOfAllocatedImages;
  const int64_t arrayBytesBefore = TArray::sizeOfAllocatedArrays;
  // The volume's voxels are counted once: the section holds none of its own.
  {
    auto* volume = new TImage3D(16, 8, 3, ComplexArraySpace, 90.0f);
    EXPECT_EQ(TImage::sizeOfAllocatedImages - imageBytesBefore, 16 * 8 * 3 * 8);
    // Deleting the section (a window closing) takes the volume.
    volume->SetCurrentPosition(2);
    delete volume->currentImage;
  }
  EXPECT_EQ(TImage::numberOfAllocatedImages, imagesBefore);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, imageBytesBefore);
  EXPECT_EQ(TArray::sizeOfAllocatedArrays, arrayBytesBefore);

  // Deleting the volume takes the section; through the owner helper too.
  delete new TImage3D(4, 4, 2, RealArraySpace, 90.0f);
  auto* volume = new TImage3D(4, 4, 2, RealArraySpace, 90.0f);
  EXPECT_TRUE(ImageHasOwner(volume->currentImage));
  DeleteImageWithOwner(volume->currentImage);
  EXPECT_EQ(TImage::numberOfAllocatedImages, imagesBefore);
  EXPECT_EQ(TArray::sizeOfAllocatedArrays, arrayBytesBefore);

  // A copy of a section is a plain image that outlives the volume.
  auto* source = new TImage3D(3, 2, 2, RealArraySpace, 90.0f);
  source->array->data[6] = 7.0f;
  source->SetCurrentPosition(1);
  std::unique_ptr<TImage> copy(static_cast<TImage*>(source->currentImage->Copy()));
  delete source;
  EXPECT_EQ(copy->GetType(), FourCharCode("imag"));
  EXPECT_EQ(copy->mImage3D, nullptr);
  EXPECT_EQ(copy->GetArray()->data[0], 7.0f);
}

TEST(SectionImage, SavingAsMRCWritesTheWholeVolume) {
  TImage3D volume(4, 3, 5, RealArraySpace, 90.0f);
  for (int64_t i = 0; i < volume.array->FloatCount(); ++i) volume.array->data[i] = float(i);
  QTemporaryDir dir;
  QString mrc = dir.filePath("vol.mrc");
  ASSERT_TRUE(volume.currentImage->DoSaveAs(mrc, kMRCFile, false));
  TImage3D read(mrc);
  EXPECT_EQ(read.depth, 5);
  EXPECT_EQ(read.array->data[59], 59.0f);
  // Any other kind writes the section alone.
  QString raw = dir.filePath("section.raw");
  volume.SetCurrentPosition(2);
  ASSERT_TRUE(volume.currentImage->DoSaveAs(raw, kBinaryFloatFile, false));
  EXPECT_EQ(QFileInfo(raw).size(), 4 * 3 * 4);
}

}  // namespace
