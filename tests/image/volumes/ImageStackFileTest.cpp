// Image stacks read from MRC files, in memory and file-backed, and saved as
// MRC files that read back with their calibration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/GatanTagFile.h"
#include "image/formats/MRCFile.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

float RealPixel(TImage* image, int x, int y) { return image->GetArray()->data[y * image->mWidth + x]; }

TEST(ImageStackFile, InMemoryAndFileBackedStacksGiveTheSameImages) {
  const QString path = FixturePath("mrc_stack_labels_be.mrc");
  TImageStack memory(path, false);
  TImageStack file(path, true);
  EXPECT_FALSE(memory.mFileBacked);
  EXPECT_TRUE(file.mFileBacked);
  EXPECT_TRUE(file.mSwapBytes);
  ASSERT_EQ(memory.NumberOfImages(), 2);
  ASSERT_EQ(file.NumberOfImages(), 2);
  EXPECT_EQ(file.mImageOffsets[1] - file.mImageOffsets[0], kFixtureWidth * kFixtureHeight * 4);
  EXPECT_EQ(memory.mName, QStringLiteral("mrc_stack_labels_be.mrc"));
  for (short k = 0; k < 2; ++k) {
    TImage* a = memory.GetImage(k);
    TImage* b = file.GetImage(k);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RealPixel(a, 4, 3), FixturePattern("f32", 4, 3, k));
    EXPECT_EQ(RealPixel(b, 4, 3), FixturePattern("f32", 4, 3, k));
    EXPECT_FLOAT_EQ(b->mCalibrationX, 0.1f);
    EXPECT_STREQ(b->mUnitStringX, "nm");
  }
  // The file-backed stack reuses its one cached image.
  EXPECT_EQ(file.GetImage(0), file.GetImage(1));
  EXPECT_EQ(memory.GetImage(-1), nullptr);
  EXPECT_EQ(memory.GetImage(2), nullptr);
  EXPECT_EQ(file.GetImage(2), nullptr);

  EXPECT_FALSE(MRCStackIsFileBacked(1000, 4000));
  EXPECT_TRUE(MRCStackIsFileBacked(1001, 4000));
}

TEST(ImageStackFile, FileBackedStackOfATagFileReadsEachImageOnDemand) {
  GatanReadOptions o;
  o.fileBackedStackBytes = 200;
  const FileBytes bytes(FixtureBytes("dm4_stack_nm.dm4"));
  const GatanDecodedFile f = DecodeGatanFile(bytes, 4, "dm4_stack_nm.dm4", o);
  ASSERT_TRUE(f.fileBacked.active);
  const auto& fb = f.fileBacked;
  std::unique_ptr<TImageStack> stack(
      TImageStack::FileBacked(FixturePath("dm4_stack_nm.dm4"), fb.width, fb.height, fb.type, fb.swap, fb.offsets, f.images[0]));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->NumberOfImages(), 3);
  for (short k = 0; k < 3; ++k) {
    TImage* image = stack->GetImage(k);
    EXPECT_EQ(RealPixel(image, 5, 4), FixturePattern("i32", 5, 4, k));
    EXPECT_FLOAT_EQ(image->mCalibrationX, 0.5f);
    EXPECT_STREQ(image->mUnitStringX, "nm");
  }
}

// A file-backed stack whose first image cannot be read is no stack: null,
// with "Error reading ..." and the reason, for each way the read fails.
TEST(ImageStackFile, FileBackedStackWithoutItsFirstImageIsRefusedWithTheReason) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("frames.bin"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4 * 4 * 2 * 2, '\1'));  // two 4 x 4 16-bit images
  f.close();
  DecodedImage calibration;
  struct Case {
    const char* what;
    QString path;
    std::vector<int64_t> offsets;
    QString reason;
  } cases[] = {
      {"beyond the end", path, {64, 0}, QStringLiteral("the file ends before the end of image 1")},
      {"cut short", path, {40, 8}, QStringLiteral("the file ends before the end of image 1")},
      {"missing file", dir.filePath(QStringLiteral("gone.bin")), {0, 32}, QStringLiteral("the file cannot be opened")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingMessageSink sink;
    std::unique_ptr<TImageStack> stack(TImageStack::FileBacked(c.path, 4, 4, Int16Data, false, c.offsets, calibration));
    EXPECT_EQ(stack, nullptr);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(QStringLiteral("Error reading %1: the first image of its stack cannot be read: %2")
                                                  .arg(QFileInfo(c.path).fileName(), c.reason)))
        << sink.messages()[0].toStdString();
  }
  // Readable, the same file gives its stack.
  std::unique_ptr<TImageStack> stack(TImageStack::FileBacked(path, 4, 4, Int16Data, false, {0, 32}, calibration));
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->NumberOfImages(), 2);
  EXPECT_EQ(RealPixel(stack->GetImage(1), 3, 3), float(0x0101));
}

TEST(ImageStackFile, UnreadableFilesThrowAndSubVolumesCopy) {
  QTemporaryDir dir;
  EXPECT_THROW(TImageStack(dir.filePath(QStringLiteral("none.mrc"))), const char*);
  const QString tiny = dir.filePath(QStringLiteral("tiny.mrc"));
  QFile f(tiny);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(100, '\0'));
  f.close();
  EXPECT_THROW(TImageStack{tiny}, const char*);

  TImageStack source(FixturePath("mrc_stack_f32.mrc"));
  Volume box;
  SetVolume(&box, 2, 1, 1, 5, 4, 3);
  TImageStack sub(&source, &box);
  ASSERT_EQ(sub.NumberOfImages(), 2);
  EXPECT_EQ(sub.GetImage(0)->mWidth, 3);
  EXPECT_EQ(RealPixel(sub.GetImage(1), 0, 0), FixturePattern("f32", 2, 1, 2));
  EXPECT_TRUE(sub.mName.isEmpty());
}

TEST(ImageStackFile, AssignmentAndNestedVectors) {
  TImageStack file(FixturePath("mrc_stack_labels_be.mrc"), true);
  TImageStack copy;
  copy = file;
  EXPECT_TRUE(copy.mFileBacked);
  EXPECT_EQ(copy.mImageOffsets, file.mImageOffsets);
  EXPECT_EQ(copy.NumberOfImages(), 2);
  EXPECT_EQ(RealPixel(copy.GetImage(1), 4, 1), FixturePattern("f32", 4, 1, 1));

  TImageStack memory(FixturePath("mrc_stack_f32.mrc"));
  TImageStack deep;
  deep = memory;
  ASSERT_EQ(deep.NumberOfImages(), 3);
  EXPECT_NE(deep.GetImage(2), memory.GetImage(2));
  EXPECT_EQ(RealPixel(deep.GetImage(2), 1, 1), FixturePattern("f32", 1, 1, 2));
  EXPECT_EQ(deep.GetImage(2)->mImageStack, &deep);

  std::vector<std::vector<std::vector<double>>> values = {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}, {10, 11, 12}}};
  TImageStack nested(values);
  ASSERT_EQ(nested.NumberOfImages(), 2);
  EXPECT_EQ(nested.GetImage(1)->mWidth, 3);
  EXPECT_EQ(RealPixel(nested.GetImage(1), 2, 1), 12.0f);
}

TEST(ImageStackFile, SavedStackReadsBackWithItsCalibration) {
  TImageStack stack(FixturePath("mrc_stack_f32.mrc"));
  for (short k = 0; k < 3; ++k) {
    TImage* image = stack.GetImage(k);
    image->mCalibrationX = image->mCalibrationY = 0.1f;
    image->mPhysicalWidth = 0.1f * kFixtureWidth;
    image->mPhysicalHeight = 0.1f * kFixtureHeight;
    image->mCalibrationUnit = 2;
  }
  QTemporaryDir dir;
  ASSERT_TRUE(stack.Save(dir.filePath(QStringLiteral("series.dat"))));
  const QString saved = dir.filePath(QStringLiteral("series.mrc"));
  ASSERT_TRUE(QFile::exists(saved));
  TMRCFileHeader header;
  ASSERT_TRUE(header.Read(saved));
  EXPECT_EQ(header.nz(), 3);
  EXPECT_EQ(header.Int(TMRCFileHeader::NLABL), 5);
  // The section step the stack was read with (2 Å, from the fixture's cell).
  const float dz = stack.mZCalibration;
  EXPECT_EQ(header.Label(3), QString::asprintf("CalibrationZ: %f", double(dz)));
  EXPECT_FLOAT_EQ(header.Float(TMRCFileHeader::XLEN), 6.0f); // the cell holds Angstrom
  // Three sections one step apart: a cell of three steps along z, so that a
  // reader that divides the cell by the sections finds the step.
  EXPECT_FLOAT_EQ(header.Float(TMRCFileHeader::ZLEN), 3.0f * dz);
  // The value statistics of all sections.
  double lo = INFINITY, hi = -INFINITY, sum = 0.0;
  int count = 0;
  for (short k = 0; k < 3; ++k)
    for (int y = 0; y < kFixtureHeight; ++y)
      for (int x = 0; x < kFixtureWidth; ++x) {
        const double v = RealPixel(stack.GetImage(k), x, y);
        lo = std::min(lo, v), hi = std::max(hi, v), sum += v, ++count;
      }
  ASSERT_LT(lo, hi);
  EXPECT_FLOAT_EQ(header.Float(TMRCFileHeader::DMIN), float(lo));
  EXPECT_FLOAT_EQ(header.Float(TMRCFileHeader::DMAX), float(hi));
  EXPECT_NEAR(header.Float(TMRCFileHeader::DMEAN), sum / count, 1e-5 * std::max(1.0, std::fabs(sum / count)));

  TImageStack back(saved);
  ASSERT_EQ(back.NumberOfImages(), 3);
  EXPECT_FLOAT_EQ(back.GetImage(2)->mCalibrationX, 0.1f);
  EXPECT_FLOAT_EQ(back.mZCalibration, dz);
  EXPECT_STREQ(back.GetImage(2)->mUnitStringX, "nm");
  EXPECT_EQ(RealPixel(back.GetImage(2), 5, 4), FixturePattern("f32", 5, 4, 2));
}

} // namespace

// A simulated series' images carry the crystal cell as their physical size
// (10.862 × 7.6806 Å for Si [110]) while their pixels are 0.12001 Å on both
// axes: the file's cell is the pixels times the calibration the window shows,
// as the single-image writer's and the HDF writer's pixel size are.
TEST(ImageStackFile, SavedStackCellIsThePixelsTimesTheCalibration) {
  TImageStack stack;
  for (int k = 0; k < 2; ++k) {
    auto* image = new TImage(91, 64, nullptr, 90.0f, FloatData);
    image->mCalibrationX = image->mCalibrationY = 0.12001f;
    image->mPhysicalWidth = 10.862f;
    image->mPhysicalHeight = 7.6806f;
    image->mCalibrationUnit = kAngstrom;
    stack.AddImage(image);
  }
  QTemporaryDir dir;
  ASSERT_TRUE(stack.Save(dir.filePath(QStringLiteral("tilt.mrc"))));
  TMRCFileHeader header;
  ASSERT_TRUE(header.Read(dir.filePath(QStringLiteral("tilt.mrc"))));
  EXPECT_FLOAT_EQ(header.Float(TMRCFileHeader::XLEN) / 91.0f, 0.12001f);
  EXPECT_FLOAT_EQ(header.Float(TMRCFileHeader::YLEN) / 64.0f, 0.12001f);
  TImageStack back(dir.filePath(QStringLiteral("tilt.mrc")));
  ASSERT_EQ(back.NumberOfImages(), 2);
  EXPECT_FLOAT_EQ(back.GetImage(1)->mCalibrationX, 0.12001f);
  EXPECT_FLOAT_EQ(back.GetImage(1)->mCalibrationY, 0.12001f);
}
