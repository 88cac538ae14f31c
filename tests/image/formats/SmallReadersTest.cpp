// SER series, EBN and raw files read back with their values and calibrations.

#include <gtest/gtest.h>

#include "image/formats/RawReaders.h"
#include "image/formats/SERReader.h"
#include "tests/image/formats/ImageFixtures.h"

namespace {

TEST(SERReader, SpectraOfVersion0210FormAStackCalibratedInElectronVolts) {
  const DecodedImageFile f = DecodeSERFile(FixturePath("ser_v0210_1d.ser"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  // Five elements in the table, three valid: only those are read.
  ASSERT_EQ(f.images.size(), 3u);
  EXPECT_TRUE(f.stack);
  for (int k = 0; k < 3; ++k) {
    const DecodedImage& im = f.images[size_t(k)];
    ASSERT_EQ(im.width, 8);
    ASSERT_EQ(im.height, 1);
    EXPECT_EQ(im.unitCode, 6);
    EXPECT_FLOAT_EQ(im.samplingX, 0.25f);
    EXPECT_FLOAT_EQ(im.originX, 100.0f + k - 4 * 0.25f);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(im.Real(x, 0), x * 1.5f + k);
  }
  EXPECT_TRUE(f.log.contains(QStringLiteral("Total elements read: 3 in ser_v0210_1d")));
}

TEST(SERReader, SingleElementsOfVersion0220AreImagesInBothByteOrders) {
  const DecodedImageFile spectrum = DecodeSERFile(FixturePath("ser_v0220_1d_single.ser"));
  ASSERT_TRUE(spectrum.ok) << spectrum.error.toStdString();
  ASSERT_EQ(spectrum.images.size(), 1u);
  EXPECT_FALSE(spectrum.stack);
  EXPECT_EQ(spectrum.images[0].Real(0, 0), -8.0f);
  EXPECT_EQ(spectrum.images[0].Real(15, 0), 7.0f);
  EXPECT_FLOAT_EQ(spectrum.images[0].originX, -5.0f);

  for (const char* name : {"ser_v0220_2d.ser", "ser_v0220_2d_be.ser"}) {
    SCOPED_TRACE(name);
    const DecodedImageFile f = DecodeSERFile(FixturePath(name));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    ASSERT_EQ(f.images.size(), 1u);
    const DecodedImage& im = f.images[0];
    EXPECT_EQ(im.unitCode, 2);
    EXPECT_FLOAT_EQ(im.samplingX, 0.2f);
    EXPECT_FLOAT_EQ(im.samplingY, 0.3f);
    // The file's first row is the image's bottom row.
    for (int y = 0; y < kFixtureHeight; ++y)
      for (int x = 0; x < kFixtureWidth; ++x) ASSERT_EQ(im.Real(x, kFixtureHeight - 1 - y), FixturePattern("i16", x, y));
  }
  const DecodedImageFile s = DecodeSERFile(FixturePath("ser_v0210_2d_stack.ser"));
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.images.size(), 2u);
  EXPECT_EQ(s.images[1].Real(5, 0), FixturePattern("f32", 5, 4, 1));
  EXPECT_FLOAT_EQ(s.images[1].samplingX, 1.0f);
}

TEST(SERReader, LargeImageSeriesAreLeftInTheFile) {
  SerReadOptions o;
  o.fileBackedBytes = 100; // two images of 120 bytes
  const DecodedImageFile f = DecodeSERFile(FixturePath("ser_v0210_2d_stack.ser"), o);
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  ASSERT_TRUE(f.fileBacked.active);
  EXPECT_TRUE(f.stack);
  ASSERT_EQ(f.images.size(), 1u);
  EXPECT_EQ(f.images[0].Real(5, 0), FixturePattern("f32", 5, 4, 0));
  ASSERT_EQ(f.fileBacked.offsets.size(), 2u);
  EXPECT_EQ(f.fileBacked.type, FloatData);
  EXPECT_TRUE(f.fileBacked.rowsReversed);
  const std::vector<uint8_t> bytes = FixtureBytes("ser_v0210_2d_stack.ser");
  float v;
  std::memcpy(&v, bytes.data() + f.fileBacked.offsets[1] + 4 * (5 + 6 * 4), 4);
  EXPECT_EQ(v, FixturePattern("f32", 5, 4, 1));
}

TEST(SERReader, ImageRowsAreStoredBottomRowFirst) {
  const DecodedImageFile f = DecodeSERFile(FixturePath("ser_rows_numbered.ser"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  const DecodedImage& im = f.images[0];
  ASSERT_EQ(im.width, 3);
  ASSERT_EQ(im.height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(im.Real(x, y), float(3 - y)) << x << "," << y;
  EXPECT_FLOAT_EQ(im.samplingY, 0.5f);
}

TEST(EBNReader, ReadsThePixelsAtTheDataOffset) {
  const DecodedImageFile f = DecodeEBNFile(FixturePath("ebn_u16.ebn"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) ASSERT_EQ(f.images[0].Real(x, y), FixturePattern("u16", x, y));
  // Header fields that run past the data are refused with the file's messages.
  std::vector<uint8_t> b = FixtureBytes("ebn_u16.ebn");
  b[10] = 22; // data offset 22: the last pixel lies 2 bytes past the end
  const FileBytes moved(b);
  const DecodedImageFile g = DecodeEBNFile(moved, "x");
  EXPECT_FALSE(g.ok);
  EXPECT_EQ(g.error, QStringLiteral("Requested to read past the end of the file. Is this really a .ebn file?"));
}

TEST(RawReader, ByteSwappedSeriesFromAnOffsetAndColumnOrder) {
  RawImageFileRecord r;
  r.imageWidth = kFixtureWidth;
  r.imageHeight = kFixtureHeight;
  r.dataType = UInt16Data;
  r.byteOffset = 16;
  r.swapBytes = true;
  r.imageDepth = 4;
  r.readFrom = 2;
  r.readTo = 4;
  const RawDecodeResult f = DecodeRawFile(FixturePath("raw_u16_be_offset16.raw"), r);
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  ASSERT_EQ(f.images.size(), 3u);
  EXPECT_TRUE(f.stack);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.images[size_t(k)].Real(4, 3), FixturePattern("u16", 4, 3, k + 1));

  // Without the swap the first value fails the byte-order plausibility test.
  r.swapBytes = false;
  r.readFrom = 1;
  r.readTo = 1;
  const RawDecodeResult unswapped = DecodeRawFile(FixturePath("raw_u16_be_offset16.raw"), r);
  ASSERT_TRUE(unswapped.ok);
  EXPECT_FALSE(unswapped.images[0].Real(1, 0) == FixturePattern("u16", 1, 0));
  r.swapBytes = true;
  EXPECT_FALSE(DecodeRawFile(FixturePath("raw_u16_be_offset16.raw"), r).byteOrderDoubtful);

  RawImageFileRecord c;
  c.imageWidth = kFixtureWidth;
  c.imageHeight = kFixtureHeight;
  c.dataType = FloatData;
  c.rowOrder = false;
  const RawDecodeResult cols = DecodeRawFile(FixturePath("raw_f32_columns.raw"), c);
  ASSERT_TRUE(cols.ok);
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) ASSERT_EQ(cols.images[0].Real(x, y), FixturePattern("f32", x, y));

  c.byteOffset = 8; // the image now runs 8 bytes past the end
  const RawDecodeResult past = DecodeRawFile(FixturePath("raw_f32_columns.raw"), c);
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.error, QStringLiteral("Error Reading the requested number of bytes from the file"));
}

TEST(RawReader, FindStringInStreamStaysBeforeTheEnd) {
  char text[] = "xxDataType%%%%yy";
  char* end = text + std::strlen(text);
  EXPECT_EQ(FindStringInStream(text, "DataType", end), text + 2);
  EXPECT_EQ(FindStringInStream(text, "yy", end), end - 2);
  EXPECT_EQ(FindStringInStream(text, "yy", end - 1), nullptr);
  EXPECT_EQ(FindStringInStream(text + 3, "DataType", end), nullptr);
}

TEST(RawReader, PlausibilityOfTheFirstValue) {
  const uint16_t u16[] = {0x8000, 0x7FFF};
  EXPECT_FALSE(RawByteOrderPlausible(&u16[0], UInt16Data));
  EXPECT_TRUE(RawByteOrderPlausible(&u16[1], UInt16Data));
  const float f[] = {100001.0f, 100000.0f};
  EXPECT_FALSE(RawByteOrderPlausible(&f[0], FloatData));
  EXPECT_TRUE(RawByteOrderPlausible(&f[1], FloatData));
  char c[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  SwapBytes(c, 2, ComplexFloatData);
  const char swapped[16] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13};
  EXPECT_EQ(std::memcmp(c, swapped, 16), 0);
}

} // namespace
