// TIFF files written by tifffile read back with exact pixels and calibration.

#include <gtest/gtest.h>

#include "image/formats/TiffReader.h"
#include "tests/image/formats/ImageFixtures.h"

namespace {

void ExpectPattern(const DecodedImage& im, const std::string& kind, int k = 0) {
  ASSERT_EQ(im.width, kFixtureWidth);
  ASSERT_EQ(im.height, kFixtureHeight);
  ASSERT_EQ(im.pixels.size(), size_t(kFixtureWidth * kFixtureHeight) * (im.complex ? 2 : 1));
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) ASSERT_EQ(im.Real(x, y), FixturePattern(kind, x, y, k)) << kind << " at " << x << "," << y;
}

TEST(TiffReader, IntegerAndFloatPagesInBothByteOrders) {
  for (const char* kind : {"u8", "i8", "u16", "i16", "i32", "u32", "f32"}) {
    for (const char* order : {"le", "be"}) {
      const std::string name = std::string("tiff_") + kind + "_" + order + ".tif";
      SCOPED_TRACE(name);
      const DecodedImageFile f = DecodeTiffFile(FixturePath(name.c_str()));
      ASSERT_TRUE(f.ok) << f.error.toStdString();
      ASSERT_EQ(f.images.size(), 1u);
      EXPECT_FALSE(f.stack);
      EXPECT_FALSE(f.images[0].complex);
      ExpectPattern(f.images[0], kind);
      EXPECT_EQ(f.images[0].info, QStringLiteral("Image: %1\nWidth=6\nHeight=5").arg(QString::fromStdString(name)));
    }
  }
}

TEST(TiffReader, MultiPageFileIsAStackInFileOrder) {
  const DecodedImageFile f = DecodeTiffFile(FixturePath("tiff_multipage_u16.tif"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  ASSERT_EQ(f.images.size(), 3u);
  EXPECT_TRUE(f.stack);
  for (int k = 0; k < 3; ++k) ExpectPattern(f.images[size_t(k)], "u16", k);
  EXPECT_TRUE(f.images[1].info.isEmpty());
}

TEST(TiffReader, LargeSeriesOfGreyPagesIsLeftInTheFile) {
  TiffReadOptions o;
  o.fileBackedBytes = 100; // three pages of 60 bytes
  for (const char* name : {"tiff_multipage_u16.tif"}) {
    const DecodedImageFile f = DecodeTiffFile(FixturePath(name), o);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    ASSERT_TRUE(f.fileBacked.active);
    ASSERT_EQ(f.images.size(), 1u);
    ExpectPattern(f.images[0], "u16", 0);
    EXPECT_EQ(f.fileBacked.type, UInt16Data);
    ASSERT_EQ(f.fileBacked.offsets.size(), 3u);
    const std::vector<uint8_t> bytes = FixtureBytes(name);
    uint16_t v;
    std::memcpy(&v, bytes.data() + f.fileBacked.offsets[2] + 2 * (5 + 6 * 4), 2);
    EXPECT_EQ(float(v), FixturePattern("u16", 5, 4, 2));
  }
  // A limit the series stays under (counted in decoded bytes) reads every page.
  o.fileBackedBytes = DecodedPagesBytes(kFixtureWidth, kFixtureHeight, 3, false);
  EXPECT_EQ(DecodeTiffFile(FixturePath("tiff_multipage_u16.tif"), o).images.size(), 3u);
}

TEST(TiffReader, WhiteIsZeroIsInverted) {
  const DecodedImageFile f16 = DecodeTiffFile(FixturePath("tiff_miniswhite_u16.tif"));
  ASSERT_TRUE(f16.ok);
  const DecodedImageFile f8 = DecodeTiffFile(FixturePath("tiff_miniswhite_u8_be.tif"));
  ASSERT_TRUE(f8.ok);
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) {
      EXPECT_EQ(f16.images[0].Real(x, y), 65535.0f - FixturePattern("u16", x, y));
      EXPECT_EQ(f8.images[0].Real(x, y), 255.0f - FixturePattern("u8", x, y));
    }
}

TEST(TiffReader, PaletteFileKeepsIndicesAndTakesEveryOtherColourReversed) {
  for (const char* name : {"tiff_palette_u8.tif", "tiff_palette_u8_be.tif"}) {
  SCOPED_TRACE(name);
  const DecodedImageFile f = DecodeTiffFile(FixturePath(name));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  ExpectPattern(f.images[0], "u8");
  // 256 map entries: 128 colours, the first is map entry 255, the last entry 1.
  ASSERT_EQ(f.palette.size(), 128u);
  EXPECT_EQ(f.palette.front().red, 255 * 257);
  EXPECT_EQ(f.palette.front().green, 0);
  EXPECT_EQ(f.palette.front().blue, 4660);
  EXPECT_EQ(f.palette.back().red, 1 * 257);
  EXPECT_EQ(f.palette.back().green, 254 * 257);
  }
}

TEST(TiffReader, UnsupportedColourNamesTheRealSamplesPerPixel) {
  // 16-bit RGBA whose SampleFormat tag has a single value.
  const DecodedImageFile f = DecodeTiffFile(FixturePath("refused_tiff_rgba_u16.tif"));
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.error.contains(QLatin1String("RGB with 16 bits and 4 samples"))) << f.error.toStdString();
  // A file that is refused is not announced as converted first.
  EXPECT_FALSE(f.log.contains(QStringLiteral("converted to Grayscale"))) << f.log.toStdString();
}

TEST(TiffReader, RgbBecomesGrey) {
  const DecodedImageFile f = DecodeTiffFile(FixturePath("tiff_rgb_u8.tif"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  EXPECT_TRUE(f.log.contains(QStringLiteral("RGB Tiff File will be converted to Grayscale")));
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) {
      const double r = FixturePattern("u8", x, y), g = std::floor(r / 2), b = 7;
      EXPECT_EQ(f.images[0].Real(x, y), float(0.3 * r + 0.59 * g + 0.11 * b));
    }
}

TEST(TiffReader, ResolutionPerCentimetreGivesAngstromPerPixel) {
  const DecodedImageFile f = DecodeTiffFile(FixturePath("tiff_calibrated_f32.tif"));
  ASSERT_TRUE(f.ok);
  const DecodedImage& im = f.images[0];
  EXPECT_TRUE(im.calibrated);
  EXPECT_FLOAT_EQ(im.samplingX, 2.0f);
  EXPECT_FLOAT_EQ(im.samplingY, 2.0f);
  EXPECT_EQ(im.unitCode, 1);
  // Files without a resolution unit the reader knows carry no calibration.
  const DecodedImageFile plain = DecodeTiffFile(FixturePath("tiff_f32_le.tif"));
  EXPECT_FALSE(plain.images[0].calibrated);
}

TEST(TiffReader, ComplexSamplesGiveAComplexImage) {
  const DecodedImageFile f = DecodeTiffFile(FixturePath("tiff_complex64_be.tif"));
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  const DecodedImage& im = f.images[0];
  ASSERT_TRUE(im.complex);
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) {
      EXPECT_EQ(im.Real(x, y), FixturePattern("c64re", x, y));
      EXPECT_EQ(im.Imag(x, y), FixturePattern("c64im", x, y));
    }
}

// A tiny little-endian TIFF built by hand, so that single fields can be broken.
std::vector<uint8_t> HandMadeTiff(uint32_t nextIfd, uint32_t stripBytes, uint16_t compression = 1) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag); u16(type); u32(count);
    if (type == 3) { u16(uint16_t(value)); u16(0); } else u32(value);
  };
  u16(6);
  entry(256, 3, 1, 2);
  entry(257, 3, 1, 2);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, compression);
  entry(273, 4, 1, 8 + 2 + 6 * 12 + 4);
  entry(279, 4, 1, stripBytes);
  u32(nextIfd);
  for (uint8_t v : {1, 2, 3, 4}) b.push_back(v);
  return b;
}

TEST(TiffReader, HostileStructuresAreRefusedWithAMessage) {
  {
    const FileBytes ok(HandMadeTiff(0, 4));
    const DecodedImageFile f = DecodeTiffFile(ok, "t.tif");
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_EQ(f.images[0].Real(1, 1), 4.0f);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases = {
      {"directory pointing at itself", HandMadeTiff(8, 4), "loops"},
      {"strip longer than the file", HandMadeTiff(0, 400), "past the end"},
      {"strip shorter than the image", HandMadeTiff(0, 3), "the image needs 4"},
      {"next directory outside the file", HandMadeTiff(100000, 4),
       "the file ends before the image directory after page 1 (at byte 100000 of a file of"},
      {"first directory outside the file", std::vector<uint8_t>{'I', 'I', 42, 0, 100, 0, 0, 0},
       "the file ends before its first image directory (at byte 100 of a file of 8 bytes)"},
      {"directory longer than the file", std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0, 1, 1},
       "its first image directory (at byte 8) lists 9 entries, but the file ends after 12 bytes"},
      {"not a TIFF", std::vector<uint8_t>{'X', 'X', 42, 0, 8, 0, 0, 0}, "Error Reading Tiff Header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileBytes bytes(c.bytes);
    const DecodedImageFile f = DecodeTiffFile(bytes, "t.tif");
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.images.empty());
    EXPECT_TRUE(f.error.contains(QLatin1String(c.message))) << f.error.toStdString();
  }
  // A compressed file is handed on, not refused as damaged.
  const FileBytes lzw(HandMadeTiff(0, 4, 5));
  const DecodedImageFile f = DecodeTiffFile(lzw, "t.tif");
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.compressed);
}

} // namespace
