// The TIFF writer's layouts byte for byte, and the resolution tags derived
// from image calibrations.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <map>

#include "core/drawing/Colors.h"
#include "image/TImage.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/TiffWriter.h"

namespace {

uint16_t u16(const QByteArray& b, int at) {
  uint16_t v;
  std::memcpy(&v, b.constData() + at, 2);
  return v;
}
uint32_t u32(const QByteArray& b, int at) {
  uint32_t v;
  std::memcpy(&v, b.constData() + at, 4);
  return v;
}

struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entriesOf(const QByteArray& b) {
  std::vector<Entry> out;
  const int n = u16(b, 8);
  for (int i = 0; i < n; ++i) {
    const int at = 10 + 12 * i;
    const uint16_t type = u16(b, at + 2);
    const uint32_t count = u32(b, at + 4);
    // A SHORT of count 1 stands in the first two bytes of the value field.
    const uint32_t value = (type == 3 && count == 1) ? u16(b, at + 8) : u32(b, at + 8);
    out.push_back({u16(b, at), type, count, value});
  }
  return out;
}

const uint32_t kRes100[2] = {100, 1};

TEST(TiffWriter, Gray8LayoutIsByteExact) {
  const QByteArray b = TiffDirectoryBytes(kTiffGray8, 3, 2, 3, kRes100, kRes100);
  ASSERT_EQ(b.size(), 174);
  EXPECT_EQ(b.left(4), QByteArray("II\x2a\x00", 4));
  EXPECT_EQ(u32(b, 4), 8u);
  const std::vector<Entry> expected = {
      {254, 4, 1, 0},   {256, 4, 1, 3},   {257, 4, 1, 2},   {258, 3, 1, 8},   {259, 3, 1, 1},   {262, 3, 1, 1},
      {273, 4, 1, 174}, {278, 4, 1, 2},   {279, 4, 1, 6},   {282, 5, 1, 158}, {283, 5, 1, 166}, {296, 3, 1, 3}};
  EXPECT_EQ(entriesOf(b), expected);
  EXPECT_EQ(u32(b, 154), 0u); // no further directory
  EXPECT_EQ(u32(b, 158), 100u);
  EXPECT_EQ(u32(b, 162), 1u);
  EXPECT_EQ(u32(b, 166), 100u);
  EXPECT_EQ(u32(b, 170), 1u);
  EXPECT_EQ(TiffStripBytes(kTiffGray8, 3, 2), 6u);
}

TEST(TiffWriter, OffsetsOfEveryLayout) {
  // layout -> {entries, resolution offset, pixel offset}
  const std::map<int, std::array<uint32_t, 3>> table = {{1, {12, 158, 174}}, {2, {12, 158, 174}},
                                                        {3, {13, 170, 1722}}, {4, {13, 170, 186}},
                                                        {5, {14, 182, 198}}, {6, {14, 182, 198}}};
  for (const auto& [type, t] : table) {
    const QByteArray b = TiffDirectoryBytes(type, 4, 4, 2, kRes100, kRes100);
    SCOPED_TRACE(type);
    EXPECT_EQ(uint32_t(u16(b, 8)), t[0]);
    EXPECT_EQ(uint32_t(b.size()), t[1] + 16);
    EXPECT_EQ(TiffPixelOffset(type), t[2]);
    std::map<uint16_t, uint32_t> byTag;
    for (const Entry& e : entriesOf(b)) byTag[e.tag] = e.value;
    EXPECT_EQ(byTag[273], t[2]);
    EXPECT_EQ(byTag[282], t[1]);
    EXPECT_EQ(byTag[283], t[1] + 8);
    if (type == 3) EXPECT_EQ(byTag[320], 186u);
  }
  EXPECT_TRUE(TiffDirectoryBytes(0, 4, 4, 2, kRes100, kRes100).isEmpty());
  EXPECT_TRUE(TiffDirectoryBytes(7, 4, 4, 2, kRes100, kRes100).isEmpty());
}

TEST(TiffWriter, ComplexLayoutPutsSampleFormatBeforeSamplesPerPixel) {
  const QByteArray b = TiffDirectoryBytes(kTiffComplex64, 4, 4, 2, kRes100, kRes100);
  const std::vector<Entry> e = entriesOf(b);
  ASSERT_EQ(e.size(), 14u);
  EXPECT_EQ(e[3].tag, 258);
  EXPECT_EQ(u32(b, 10 + 3 * 12 + 8), 32u | (32u << 16)); // 32 in both halves
  EXPECT_EQ(e[6], (Entry{339, 3, 1, 3}));
  EXPECT_EQ(e[7], (Entry{277, 3, 1, 2}));
  EXPECT_EQ(e[10], (Entry{279, 4, 1, 128}));
  EXPECT_EQ(e[8], (Entry{273, 4, 1, 198}));
}

TEST(TiffWriter, ColourMapZeroPastTheCount) {
  std::vector<PaletteColor> colours(200);
  for (int i = 0; i < 200; ++i) colours[size_t(i)] = {uint16_t(i + 1), uint16_t(1001 + i), uint16_t(2001 + i), {}};
  const QByteArray map = TiffPaletteBytes(colours.data(), 200);
  ASSERT_EQ(map.size(), 1536);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(u16(map, 2 * (256 * c + 199)), uint16_t(c * 1000 + 200));
    for (int i = 200; i < 256; ++i) EXPECT_EQ(u16(map, 2 * (256 * c + i)), 0) << c << " " << i;
  }
}

TEST(TiffWriter, StreamFormWritesTheDeviceFormBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("é.tif"));
  FILE* f = CreateTiffFile(path);
  ASSERT_NE(f, nullptr);
  const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(WriteTiffDirectory(f, kTiffGray8, 3, 2, 3, kRes100, kRes100));
  EXPECT_TRUE(WriteTiffStrip(f, pixels, 3));
  EXPECT_TRUE(WriteTiffStrip(f, pixels + 3, 3));
  EXPECT_EQ(CloseTiffFile(f), 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes, TiffDirectoryBytes(kTiffGray8, 3, 2, 3, kRes100, kRes100) + QByteArray("\1\2\3\4\5\6", 6));

  FILE* empty = CreateTiffFile(dir.filePath(QStringLiteral("empty.tif")));
  EXPECT_TRUE(WriteTiffDirectory(empty, 7, 3, 2, 3, kRes100, kRes100));
  CloseTiffFile(empty);
  EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("empty.tif"))).size(), 0);
  EXPECT_EQ(CreateTiffFile(dir.filePath(QStringLiteral("no/such/folder.tif"))), nullptr);

  // A directory of the general form: entries as added, capacity respected.
  IFD ifd = CreateTiffIFD(2);
  EXPECT_EQ(AddTiffTag(ifd, 256, 4, 1, 640), 1);
  EXPECT_EQ(AddTiffTag(ifd, 259, 3, 1, 1), 2);
  EXPECT_EQ(AddTiffTag(ifd, 262, 3, 1, 1), 2);
  FILE* own = CreateTiffFile(dir.filePath(QStringLiteral("own.tif")));
  EXPECT_TRUE(WriteTiffHeader(own));
  EXPECT_TRUE(WriteTiffIFD(own, ifd));
  CloseTiffFile(own);
  QFile ownFile(dir.filePath(QStringLiteral("own.tif")));
  ASSERT_TRUE(ownFile.open(QIODevice::ReadOnly));
  const QByteArray o = ownFile.readAll();
  ASSERT_EQ(o.size(), 8 + 2 + 24 + 4);
  EXPECT_EQ(u16(o, 8), 2);
  EXPECT_EQ(u16(o, 10), 256);
  EXPECT_EQ(u32(o, 18), 640u);
  EXPECT_EQ(u16(o, 22), 259);
  EXPECT_EQ(u16(o, 30), 1);
  EXPECT_EQ(u32(o, 34), 0u);
}

TEST(TiffWriter, ResolutionFromCalibration) {
  struct Case {
    int unit;
    float cx, cy;
    int width, height;
    uint32_t x0, x1, y0, y1;
    int tiffUnit;
  };
  const Case cases[] = {
      {kAngstrom, 0.5f, 0.5f, 8, 8, 200000000, 1, 200000000, 1, 3},
      // Both axes rounded alike (1e8 / 6e7 = 1.67).
      {kAngstrom, 6e7f, 6e7f, 8, 8, 2, 1, 2, 1, 3},
      {kNanometer, 0.05f, 0.1f, 8, 8, 200000000, 1, 100000000, 1, 3},
      {kInverseNanometer, 0.01f, 0.01f, 512, 256, 51200, 10, 25600, 10, 5},
      {kInverseAngstrom, 0.01f, 0.02f, 100, 100, 100000, 10, 200000, 10, 5},
      {kPixels, 1.0f, 1.0f, 8, 8, 72, 1, 72, 1, 2},
      {kElectronVolt, 0.3f, 1.0f, 8, 8, 72, 1, 72, 1, 2},
      // A calibration of 0 gives no resolution: the default.
      {kAngstrom, 0.0f, 1.0f, 8, 8, 72, 1, 72, 1, 2},
  };
  for (const Case& c : cases) {
    TImage image(c.width, c.height, FloatData, nullptr, 90.0f);
    image.mCalibrationUnit = c.unit;
    image.mCalibrationX = c.cx;
    image.mCalibrationY = c.cy;
    const TiffResolution r = TiffResolutionOf(image);
    SCOPED_TRACE(testing::Message() << c.unit << " " << c.cx);
    EXPECT_EQ(r.x[0], c.x0);
    EXPECT_EQ(r.x[1], c.x1);
    EXPECT_EQ(r.y[0], c.y0);
    EXPECT_EQ(r.y[1], c.y1);
    EXPECT_EQ(r.unit, c.tiffUnit);
  }
}

} // namespace
