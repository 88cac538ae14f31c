// MRC files written by mrcfile (and by hand for mode 3) read back exactly;
// the header record reads and writes MRC2014 machine stamps.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "image/formats/MRCFile.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TEST(MRCReader, ModesInBothByteOrdersGiveTheSamePixels) {
  const struct {
    int mode;
    const char* kind;
  } modes[] = {{0, "i8"}, {1, "i16"}, {2, "f32"}, {4, "c64"}, {6, "u16"}, {3, "i16"}};
  for (const auto& m : modes) {
    for (const char* order : {"le", "be"}) {
      const std::string name = "mrc_mode" + std::to_string(m.mode) + "_" + order + ".mrc";
      SCOPED_TRACE(name);
      TMRCFileHeader header;
      const DecodedImageFile f = DecodeMRCFile(FixturePath(name.c_str()), &header);
      ASSERT_TRUE(f.ok) << f.error.toStdString();
      EXPECT_EQ(header.mSwapBytes, std::string(order) == "be");
      ASSERT_EQ(f.images.size(), 1u);
      EXPECT_FALSE(f.stack);
      const DecodedImage& im = f.images[0];
      ASSERT_EQ(im.width, kFixtureWidth);
      ASSERT_EQ(im.height, kFixtureHeight);
      EXPECT_EQ(im.complex, m.mode == 3 || m.mode == 4);
      EXPECT_FLOAT_EQ(im.samplingX, 1.25f);
      EXPECT_EQ(im.unitCode, 1);
      for (int y = 0; y < kFixtureHeight; ++y) {
        for (int x = 0; x < kFixtureWidth; ++x) {
          if (m.mode == 4) {
            ASSERT_EQ(im.Real(x, y), FixturePattern("c64re", x, y));
            ASSERT_EQ(im.Imag(x, y), FixturePattern("c64im", x, y));
          } else {
            ASSERT_EQ(im.Real(x, y), FixturePattern(m.kind, x, y));
            if (m.mode == 3) {
              ASSERT_EQ(im.Imag(x, y), -FixturePattern("u8", x, y));
            }
          }
        }
      }
    }
  }
}

TEST(MRCReader, ExtendedHeaderIsSkippedAndCellGivesCalibration) {
  TMRCFileHeader header;
  const DecodedImageFile f = DecodeMRCFile(FixturePath("mrc_exthdr_f32.mrc"), &header);
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  EXPECT_EQ(header.nsymbt(), 100);
  const DecodedImage& im = f.images[0];
  EXPECT_EQ(im.Real(0, 0), FixturePattern("f32", 0, 0));
  EXPECT_EQ(im.Real(5, 4), FixturePattern("f32", 5, 4));
  EXPECT_FLOAT_EQ(im.samplingX, 1.25f);
  EXPECT_FLOAT_EQ(im.samplingY, 2.5f);
}

TEST(MRCReader, SeriesIsDecidedByNzAndLabelsCalibrateIt) {
  const DecodedImageFile f = DecodeMRCFile(FixturePath("mrc_stack_f32.mrc"));
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.images.size(), 3u);
  EXPECT_TRUE(f.stack);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.images[size_t(k)].Real(3, 2), FixturePattern("f32", 3, 2, k));
  EXPECT_FLOAT_EQ(f.images[0].samplingX, 0.5f);
  EXPECT_FLOAT_EQ(f.zSampling, 2.0f);

  // A big-endian stack written the way this system writes stacks: the labels
  // give 0.1 nm per pixel although the cell says 1 Angstrom.
  const DecodedImageFile s = DecodeMRCFile(FixturePath("mrc_stack_labels_be.mrc"));
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.images.size(), 2u);
  EXPECT_FLOAT_EQ(s.images[1].samplingX, 0.1f);
  EXPECT_EQ(s.images[1].unitCode, 2);
  EXPECT_EQ(s.images[1].Real(4, 1), FixturePattern("f32", 4, 1, 1));
}

std::vector<uint8_t> FloatFile(int nx, int ny, int nz, int mode, const unsigned char stamp[2], bool big) {
  TMRCFileHeader h;
  h.SetInt(TMRCFileHeader::NX, nx);
  h.SetInt(TMRCFileHeader::NY, ny);
  h.SetInt(TMRCFileHeader::NZ, nz);
  h.SetInt(TMRCFileHeader::MODE, mode);
  std::vector<uint8_t> b(h.bytes, h.bytes + 1024);
  if (big)
    for (int w = 0; w < 56; ++w) std::reverse(b.begin() + 4 * w, b.begin() + 4 * w + 4);
  b[212] = stamp[0];
  b[213] = stamp[1];
  for (int i = 0; i < std::max(0, nx * ny * nz); ++i) {
    float v = float(i);
    uint8_t p[4];
    std::memcpy(p, &v, 4);
    if (big) std::reverse(p, p + 4);
    b.insert(b.end(), p, p + 4);
  }
  return b;
}

TEST(MRCReader, ByteOrderFromStampOrHeaderAndRefusalOfBadSizes) {
  const unsigned char none[2] = {0, 0}, little[2] = {0x44, 0x44}, big[2] = {0x11, 0x11};
  // Big-endian data without a stamp are recognised from the header numbers.
  for (const unsigned char* stamp : {none, big}) {
    const FileBytes b(FloatFile(3, 2, 1, 2, stamp, true));
    TMRCFileHeader h;
    const DecodedImageFile f = DecodeMRCFile(b, "x.mrc", &h);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_TRUE(h.mSwapBytes);
    EXPECT_EQ(f.images[0].Real(2, 1), 5.0f);
  }
  {
    const FileBytes b(FloatFile(3, 2, 1, 2, little, false));
    TMRCFileHeader h;
    ASSERT_TRUE(DecodeMRCFile(b, "x.mrc", &h).ok);
    EXPECT_FALSE(h.mSwapBytes);
  }
  const struct {
    int nx, ny, nz, mode;
    const char* message;
  } bad[] = {{0, 2, 1, 2, "invalid MRC size"}, {3, 0, 1, 2, "invalid MRC size"}, {3, 2, 0, 2, "invalid MRC size"},
             {3, 2, 1, 101, "x.mrc: MRC data mode 101"}};
  for (const auto& c : bad) {
    const FileBytes b(FloatFile(c.nx, c.ny, c.nz, c.mode, little, false));
    const DecodedImageFile f = DecodeMRCFile(b, "x.mrc");
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.error.contains(QLatin1String(c.message))) << f.error.toStdString();
  }
  // A header that claims more sections than the file holds.
  std::vector<uint8_t> shortFile = FloatFile(3, 2, 4, 2, little, false);
  shortFile.resize(1024 + 3 * 2 * 4 * 3);
  const FileBytes s(shortFile);
  const DecodedImageFile f = DecodeMRCFile(s, "x.mrc");
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.error.startsWith(QLatin1String("Error reading x.mrc: 4 images"))) << f.error.toStdString();
}

TEST(MRCHeader, WrittenFileCarriesTheMRC2014StampAndReadsBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.mrc"));
  TMRCFileHeader h;
  h.SetInt(TMRCFileHeader::NLABL, 1);
  h.SetLabel(0, QLatin1String(kMRCMakerLabel));
  const std::vector<float> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(WriteMRCFile(path, h, 3, 2, 2, false, data.data()));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  ASSERT_EQ(b.size(), 1024 + 48);
  EXPECT_EQ(uint8_t(b[212]), 0x44);
  EXPECT_EQ(uint8_t(b[213]), 0x44);
  EXPECT_EQ(b.mid(208, 4), QByteArray("MAP "));
  int32_t version;
  std::memcpy(&version, b.constData() + 108, 4);
  EXPECT_EQ(version, 20140); // MRC2014, so that other programs trust the stamp
  EXPECT_EQ(numberOfImagesInMRCFile(path), 2);
  const DecodedImageFile d = DecodeMRCFile(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.images[1].Real(2, 1), 12.0f);

  CapturingMessageSink sink;
  EXPECT_EQ(numberOfImagesInMRCFile(dir.filePath(QStringLiteral("missing.mrc"))), 0);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith(QLatin1String("Unable to open")));
}

} // namespace
