// DM3 and DM4 files from the fixture generator read back with values, units
// and the tag dump.

#include <gtest/gtest.h>

#include "image/formats/CalibrationUnits.h"
#include "image/formats/GatanTagFile.h"
#include "tests/image/formats/ImageFixtures.h"

namespace {

GatanDecodedFile Read(const std::string& name, bool dump = false) {
  GatanReadOptions o;
  o.makeTagDump = dump;
  const int version = name.substr(name.size() - 1) == "3" ? 3 : 4;
  return version == 3 ? DecodeGatanDM3File(FixturePath(name.c_str()), o) : DecodeGatanDM4File(FixturePath(name.c_str()), o);
}

TEST(GatanTagFile, ImagesWithUnitsInBothVersions) {
  const struct {
    const char* stem;
    const char* kind;
    int unit;
    float sampling;
    float reconstruction;
  } cases[] = {
      {"float_nm", "f32", 2, 0.25f, 2.5f},
      {"int16_angstrom", "i16", 1, 1.5f, 1.5f},
      {"uint16_micron", "u16", 2, 2.0f, 20.0f}, // micrometres become nanometres
  };
  for (const auto& c : cases) {
    for (const char* ext : {"dm3", "dm4"}) {
      const std::string name = std::string(ext) + "_" + c.stem + "." + ext;
      SCOPED_TRACE(name);
      const GatanDecodedFile f = Read(name);
      ASSERT_TRUE(f.ok) << f.error.toStdString();
      // The thumbnail (RGB) record is passed over.
      ASSERT_EQ(f.images.size(), 1u);
      EXPECT_FALSE(f.stack);
      const DecodedImage& im = f.images[0];
      ASSERT_EQ(im.width, kFixtureWidth);
      ASSERT_EQ(im.height, kFixtureHeight);
      EXPECT_EQ(im.unitCode, c.unit);
      EXPECT_FLOAT_EQ(im.samplingX, c.sampling);
      EXPECT_FLOAT_EQ(f.suggestedReconstructionSampling, c.reconstruction);
      EXPECT_EQ(im.info, QStringLiteral("Image: %1\nWidth=6\nHeight=5").arg(QString::fromStdString(name)));
      for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) ASSERT_EQ(im.Real(x, y), FixturePattern(c.kind, x, y));
    }
  }
}

TEST(GatanTagFile, SpectraAndStacks) {
  for (const char* name : {"dm3_spectrum_ev.dm3", "dm4_spectrum_ev.dm4"}) {
    SCOPED_TRACE(name);
    const GatanDecodedFile f = Read(name);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    const DecodedImage& im = f.images[0];
    EXPECT_TRUE(im.spectrum);
    ASSERT_EQ(im.width, 16);
    ASSERT_EQ(im.height, 1);
    EXPECT_EQ(im.unitCode, 6);
    EXPECT_FLOAT_EQ(im.samplingX, 0.5f);
    EXPECT_FLOAT_EQ(im.originX, 40.0f);
    EXPECT_EQ(im.info, QStringLiteral("Spectrum: %1").arg(QLatin1String(name)));
    EXPECT_EQ(im.Real(15, 0), 41.0f);
    EXPECT_FLOAT_EQ(f.suggestedReconstructionSampling, 0.0f);
  }
  for (const char* name : {"dm3_stack_nm.dm3", "dm4_stack_nm.dm4"}) {
    SCOPED_TRACE(name);
    const GatanDecodedFile f = Read(name);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    ASSERT_EQ(f.images.size(), 3u);
    EXPECT_TRUE(f.stack);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(f.images[size_t(k)].Real(5, 4), FixturePattern("i32", 5, 4, k));
      EXPECT_EQ(f.images[size_t(k)].unitCode, 2);
      EXPECT_FLOAT_EQ(f.images[size_t(k)].samplingX, 0.5f);
    }
  }
}

TEST(GatanTagFile, LargeStacksAreLeftInTheFile) {
  for (const char* name : {"dm3_stack_nm.dm3", "dm4_stack_nm.dm4"}) {
    SCOPED_TRACE(name);
    GatanReadOptions o;
    o.fileBackedStackBytes = 200; // the fixture's 3 images take 360 bytes
    const int version = name[2] - '0';
    const GatanDecodedFile f = DecodeGatanFile(FileBytes(FixtureBytes(name)), version, name, o);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    ASSERT_TRUE(f.fileBacked.active);
    ASSERT_EQ(f.images.size(), 1u);
    EXPECT_EQ(f.images[0].Real(5, 4), FixturePattern("i32", 5, 4, 0));
    ASSERT_EQ(f.fileBacked.offsets.size(), 3u);
    EXPECT_EQ(f.fileBacked.offsets[2] - f.fileBacked.offsets[0], 2 * 120);
    EXPECT_EQ(f.fileBacked.type, Int32Data);
    // The images the stack will read from the file hold the pattern.
    const std::vector<uint8_t> bytes = FixtureBytes(name);
    int32_t v;
    std::memcpy(&v, bytes.data() + f.fileBacked.offsets[2] + 4 * (5 + 6 * 4), 4);
    EXPECT_EQ(float(v), FixturePattern("i32", 5, 4, 2));
  }
}

TEST(GatanTagFile, EveryRecordIsAResultWithItsOwnCalibration) {
  // An image and a line profile: two results, in file order, each with its
  // own unit (micrometres become nanometres).
  for (const char* name : {"dm3_image_and_profile.dm3", "dm4_image_and_profile.dm4"}) {
    SCOPED_TRACE(name);
    const GatanDecodedFile f = Read(name);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    ASSERT_EQ(f.images.size(), 2u);
    EXPECT_FALSE(f.stack);
    const DecodedImage& image = f.images[0];
    EXPECT_EQ(image.record, 0);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    EXPECT_FALSE(image.spectrum);
    EXPECT_EQ(image.unitCode, 1);
    EXPECT_FLOAT_EQ(image.samplingX, 1.5f);
    EXPECT_FLOAT_EQ(image.samplingY, 1.5f);
    EXPECT_EQ(image.Real(63, 0), 31.5f);
    EXPECT_EQ(image.Real(5, 63), 3152.5f);
    const DecodedImage& profile = f.images[1];
    EXPECT_EQ(profile.record, 1);
    ASSERT_EQ(profile.width, 64);
    ASSERT_EQ(profile.height, 1);
    EXPECT_TRUE(profile.spectrum);
    EXPECT_EQ(profile.unitCode, 2);
    EXPECT_FLOAT_EQ(profile.samplingX, 2.0f);
    EXPECT_EQ(profile.Real(0, 0), -3.0f);
    EXPECT_EQ(profile.Real(63, 0), 123.0f);
    // The image's Angstrom give the reconstruction sampling.
    EXPECT_FLOAT_EQ(f.suggestedReconstructionSampling, 1.5f);
  }

  // A record without a unit stays uncalibrated after a calibrated one.
  const GatanDecodedFile two = Read("dm4_two_records.dm4");
  ASSERT_TRUE(two.ok) << two.error.toStdString();
  ASSERT_EQ(two.images.size(), 2u);
  EXPECT_TRUE(two.images[0].calibrated);
  EXPECT_EQ(two.images[0].unitCode, 2);
  EXPECT_FLOAT_EQ(two.images[0].samplingX, 0.05f);
  EXPECT_EQ(two.images[0].Real(5, 4), FixturePattern("f32", 5, 4, 0));
  EXPECT_FALSE(two.images[1].calibrated);
  EXPECT_EQ(two.images[1].unitCode, 0);
  EXPECT_FLOAT_EQ(two.images[1].samplingX, 1.0f);
  EXPECT_EQ(two.images[1].Real(5, 4), FixturePattern("f32", 5, 4, 1));

  const GatanDecodedFile bits = Read("dm4_bit1.dm4");
  ASSERT_TRUE(bits.ok) << bits.error.toStdString();
  for (int y = 0; y < kFixtureHeight; ++y)
    for (int x = 0; x < kFixtureWidth; ++x) EXPECT_EQ(bits.images[0].Real(x, y), float(int(FixturePattern("u8", x, y)) % 2));
  EXPECT_EQ(bits.images[0].fileType, UInt8Data);
}

TEST(GatanTagFile, PrefixedUnitsAreConverted) {
  // 0.005 keV per channel is 5 eV; the origin (in channels) stays.
  const GatanDecodedFile f = Read("dm3_spectrum_kev.dm3");
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  const DecodedImage& im = f.images[0];
  EXPECT_TRUE(im.spectrum);
  EXPECT_EQ(im.unitCode, 6);
  EXPECT_FLOAT_EQ(im.samplingX, 5.0f);
  EXPECT_FLOAT_EQ(im.originX, 10.0f);
  EXPECT_EQ(im.Real(31, 0), 31.0f);

  const struct {
    const char16_t* text;
    int code;
    double factor;
  } units[] = {
      {u"keV", 6, 1e3}, {u"meV", 6, 1e-3}, {u"MeV", 6, 1e6}, {u"eV", 6, 1},       {u"pm", 1, 0.01},
      {u"\u00C5", 1, 1}, {u"\u212B", 1, 1}, {u"nm", 2, 1},   {u"\u03BCm", 2, 1e3}, {u"mm", 2, 1e6},
      {u"m", 2, 1e9},    {u"1/m", 5, 1e-9}, {u"1/pm", 4, 100}, {u"1/\u00B5m", 5, 1e-3}, {u"pixels", 0, 1},
  };
  for (const auto& u : units) {
    const QString text = QString::fromUtf16(u.text);
    SCOPED_TRACE(text.toStdString());
    CalibrationUnitConversion c;
    ASSERT_TRUE(ConvertCalibrationUnit(text, c));
    EXPECT_EQ(c.unitCode, u.code);
    EXPECT_DOUBLE_EQ(c.factor, u.factor);
  }
  CalibrationUnitConversion c;
  EXPECT_FALSE(ConvertCalibrationUnit(QString(), c));
  EXPECT_FALSE(ConvertCalibrationUnit(QStringLiteral("s"), c));
}

TEST(GatanTagFile, RGBImagesAreRefusedAsRGB) {
  for (const char* name : {"refused_dm3_rgb.dm3", "refused_dm4_rgb.dm4"}) {
    SCOPED_TRACE(name);
    const GatanDecodedFile f = Read(name);
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.images.empty());
    const QString version = QLatin1String(name).contains(QLatin1String("dm3")) ? QStringLiteral("DM3") : QStringLiteral("DM4");
    EXPECT_EQ(f.error, QStringLiteral("Error reading %1 file %2: it holds an RGB image (data type %3), which is not read")
                           .arg(version, QLatin1String(name))
                           .arg(version == QLatin1String("DM3") ? 8 : 23));
  }
}

TEST(GatanTagFile, Version4EightByteTagsAroundAnImage) {
  // Unsigned (type 12) and signed (type 11) 8-byte tags before and after the
  // image list, in single values and in a structure.
  const GatanDecodedFile f = Read("dm4_int64_tags.dm4", true);
  ASSERT_TRUE(f.ok) << f.error.toStdString();
  ASSERT_EQ(f.images.size(), 1u);
  const DecodedImage& im = f.images[0];
  ASSERT_EQ(im.width, 2);
  ASSERT_EQ(im.height, 2);
  EXPECT_EQ(im.fileType, Int16Data);
  EXPECT_EQ(im.Real(0, 0), -300.0f);
  EXPECT_EQ(im.Real(1, 0), 7.0f);
  EXPECT_EQ(im.Real(0, 1), 12000.0f);
  EXPECT_EQ(im.Real(1, 1), -1.0f);
  EXPECT_EQ(im.unitCode, 2);
  EXPECT_FLOAT_EQ(im.samplingX, 0.5f);
  const QStringList lines = f.tagDump.split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageSource = 9223372036854775808")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageSource = 18446744073709551614")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".Signed = -1099511627776")));
  // Version 4 writes the fields of a structure one line each.
  EXPECT_TRUE(lines.contains(QStringLiteral(".Pair = -5")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".Pair = 4611686018427387904")));
}

TEST(GatanTagFile, Version4ComplexImagesAreOneRecordOfPairs) {
  for (const char* name : {"dm4_complex64.dm4", "dm4_complex128.dm4"}) {
    SCOPED_TRACE(name);
    const GatanDecodedFile f = Read(name);
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    ASSERT_EQ(f.images.size(), 1u);
    const DecodedImage& im = f.images[0];
    ASSERT_TRUE(im.complex);
    ASSERT_EQ(im.width, kFixtureWidth);
    ASSERT_EQ(im.height, kFixtureHeight);
    EXPECT_EQ(im.fileType, name == std::string("dm4_complex64.dm4") ? ComplexFloatData : ComplexDoubleData);
    EXPECT_FALSE(im.reciprocalSpace);
    EXPECT_FLOAT_EQ(im.samplingX, 0.1f);
    for (int y = 0; y < kFixtureHeight; ++y)
      for (int x = 0; x < kFixtureWidth; ++x) {
        ASSERT_EQ(im.Real(x, y), FixturePattern("c64re", x, y));
        ASSERT_EQ(im.Imag(x, y), FixturePattern("c64im", x, y));
      }
  }
}

TEST(GatanTagFile, TagDumpLines) {
  const GatanDecodedFile f = Read("dm3_float_nm.dm3", true);
  ASSERT_TRUE(f.ok);
  const QStringList lines = f.tagDump.split(QLatin1Char('\n'));
  // Unnamed entries are numbered within their group; dimensions are "%d".
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageList.2.ImageData.Dimensions.1 = 6")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageList.2.ImageData.Dimensions.2 = 5")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageList.2.ImageData.Calibrations.Dimension.1.Scale = 0.250000")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageList.2.ImageData.Calibrations.Dimension.1.Units = nm")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".ImageList.2.ImageData.DataType = 2")));
  EXPECT_TRUE(lines.contains(QStringLiteral(".DocumentObjectList.1.AnnotationRect = 1.500000 -2.000000 ")));
  // An unread array gives three lines: size, offset, and its text.
  const int size = lines.indexOf(QStringLiteral(".ImageList.2.ImageData.Data.Size = 120"));
  ASSERT_GE(size, 0);
  EXPECT_TRUE(lines[size + 1].startsWith(QLatin1String(".ImageList.2.ImageData.Data.Offset = ")));
  EXPECT_EQ(lines[size + 2], QStringLiteral(".ImageList.2.ImageData.Data = Array data unread. Encoded type = 6"));

  // Version 4: an array of structures is one array of whole elements (100
  // pairs of floats) and a 64-bit value is written in full.
  const GatanDecodedFile g = Read("dm4_stack_nm.dm4", true);
  ASSERT_TRUE(g.ok);
  const QStringList l4 = g.tagDump.split(QLatin1Char('\n'));
  EXPECT_EQ(l4.count(QStringLiteral(".Drift.Size = 800")), 1);
  EXPECT_TRUE(l4.contains(QStringLiteral(".Big = 1099511627776")));
  EXPECT_TRUE(Read("dm3_float_nm.dm3").tagDump.isEmpty());
}

TEST(GatanTagFile, WrongVersionAndHostileNumbersAreRefused) {
  std::vector<uint8_t> b = FixtureBytes("dm3_float_nm.dm3");
  const FileBytes asDM4(b);
  EXPECT_EQ(DecodeGatanFile(asDM4, 4, "x.dm4").error, QStringLiteral("File not a valid DM4 format"));

  // Find the offset number of the image's Data array in the dump and point
  // it elsewhere by changing the array's element count.
  const GatanDecodedFile f = Read("dm3_float_nm.dm3", true);
  ASSERT_TRUE(f.ok);
  // The element count of the image's data array (30 floats) precedes the data.
  const QStringList lines = f.tagDump.split(QLatin1Char('\n'));
  const QString offsetLine = lines.filter(QStringLiteral(".ImageList.2.ImageData.Data.Offset")).value(0);
  const int64_t offset = offsetLine.section(QLatin1Char('='), 1).trimmed().toLongLong();
  ASSERT_GT(offset, 4);
  std::vector<uint8_t> big = b;
  big[size_t(offset - 4)] = 0x7F; // 2^31 elements: far past the end of the file
  const FileBytes hostile(big);
  const GatanDecodedFile h = DecodeGatanFile(hostile, 3, "x.dm3");
  EXPECT_FALSE(h.ok);
  EXPECT_TRUE(h.error.startsWith(QLatin1String("Error reading DM3 file x.dm3"))) << h.error.toStdString();

  std::vector<uint8_t> fewer = b;
  fewer[size_t(offset - 1)] = 20; // 20 floats: fewer than the 6 x 5 image needs
  const FileBytes small(fewer);
  const GatanDecodedFile s = DecodeGatanFile(small, 3, "x.dm3");
  EXPECT_FALSE(s.ok);
  EXPECT_TRUE(s.error.startsWith(QLatin1String("Error reading DM3 file x.dm3"))) << s.error.toStdString();
}

// A DM3 tree nested far deeper than any real file.
TEST(GatanTagFile, DeepNestingIsRefused) {
  std::vector<uint8_t> b = {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 100000; ++i) {
    const uint8_t group[] = {1, 0, 0, 0, 0, 1, 20, 0, 0};
    b.insert(b.end(), group, group + sizeof(group));
  }
  const FileBytes bytes(b);
  const GatanDecodedFile f = DecodeGatanFile(bytes, 3, "deep.dm3");
  EXPECT_FALSE(f.ok);
  EXPECT_TRUE(f.error.contains(QLatin1String("nested deeper"))) << f.error.toStdString();
}

} // namespace
