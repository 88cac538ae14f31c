// Files made to break the readers (tests/image/fixtures/hostile_*, written by
// make_hostile_fixtures.py): headers declaring far more than the file holds,
// strips and elements sharing one block of data, negative offsets, images of
// exactly 2^31 pixels, and honest files larger than memory. Each is read in
// a child limited to 2 GB of address space and 5 s: the read must give no
// image and one message naming the file, and nothing may escape or hang.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/MRCFile.h"
#include "image/formats/RawReaders.h"
#include "tests/image/formats/BoundedChild.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Reader = std::function<TImage*(const QString&)>;

// True when reading gives no image and exactly one message that names the
// file and holds the expected words.
bool RefusedWithMessage(const Reader& read, const QString& path, const QString& words) {
  CapturingMessageSink sink;
  TImage* image = read(path);
  const QStringList m = sink.messages();
  const QString name = QFileInfo(path).fileName();
  const QString base = QFileInfo(path).completeBaseName();
  bool ok = image == nullptr && m.size() == 1 && (m[0].contains(name) || m[0].contains(base)) &&
            m[0].contains(words, Qt::CaseInsensitive);
  if (!ok) {
    std::fprintf(stderr, "%s: image %p, messages:\n%s\n", qPrintable(name), static_cast<void*>(image),
                 qPrintable(m.join(QLatin1Char('\n'))));
  }
  if (image) {
    if (image->mImageStack)
      delete image->mImageStack;
    else
      delete image;
  }
  return ok;
}

struct HostileCase {
  const char* fixture;
  const char* words; // what the message must say
};

class HostileFixture : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFixture, IsRefusedCleanlyWithinBounds) {
  const HostileCase c = GetParam();
  const QString path = FixturePath(c.fixture);
  ASSERT_TRUE(QFile::exists(path)) << c.fixture;
  EXPECT_IN_BOUNDED_CHILD([&] { return RefusedWithMessage(ReadImageFromFile, path, QLatin1String(c.words)); });
}

// A million one-pixel sections in 1 MB are an honest file: a stack holds as
// many images as 32 bits count, and one of objects this many stays in its
// file, holding one image and the table of their places.
TEST(HostileFiles, MillionSectionsOpenAsAStackLeftInItsFile) {
  const QString path = FixturePath("hostile_mrc_million_sections.mrc");
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_IN_BOUNDED_CHILD([&] {
    CapturingMessageSink sink;
    TImage* image = ReadImageFromFile(path);
    const bool ok = image && image->mImageStack && image->mImageStack->mFileBacked &&
                    image->mImageStack->NumberOfImages() == 1000000 && image->mImageStack->GetImage(999999) == image;
    if (image) delete image->mImageStack;
    return ok;
  });
}

INSTANTIATE_TEST_SUITE_P(
    HostileFiles, HostileFixture,
    ::testing::Values(
        // 65536 x 32768 pixels whose 16384 strips share one 128 KiB block.
        HostileCase{"hostile_tiff_2g_pixels.tif", "size"},
        // A valid size, but every strip is the same block.
        HostileCase{"hostile_tiff_shared_block.tif", "overlap"},
        // 1000 pages of 32 MiB sharing one strip.
        HostileCase{"hostile_tiff_1000_pages.tif", "overlap"},
        HostileCase{"hostile_mrc_2g_pixels.mrc", "size"},
        // 30000 elements of 512 x 512 at one data offset.
        HostileCase{"hostile_ser_shared_offset.ser", "data offset"},
        HostileCase{"hostile_ser_2g_pixels.ser", "size"},
        HostileCase{"hostile_ebn_2g_pixels.ebn", "size"},
        // "Data.Offset" of -8.
        HostileCase{"hostile_dm4_negative_offset.dm4", "negative offset"},
        HostileCase{"hostile_dm4_2g_pixels.dm4", "size"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
      std::string name = info.param.fixture;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(HostileFiles, RawImagesOfExactly2To31PixelsAreRefusedBeforeAnyRead) {
  const QString path = FixturePath("raw_f32_columns.raw");
  RawImageFileRecord r;
  r.fileName = QStringLiteral("raw_f32_columns");
  r.imageWidth = 65536;
  r.imageHeight = 32768;
  r.dataType = UInt8Data;
  EXPECT_IN_BOUNDED_CHILD([&] {
    return RefusedWithMessage([&](const QString& p) { return ImportRawFile(p, r); }, path, QStringLiteral("size"));
  });
  // One pixel less is a size the readers take; this small file then lacks the data.
  r.imageWidth = 65535;
  CapturingMessageSink sink;
  EXPECT_EQ(ImportRawFile(path, r), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_FALSE(sink.messages()[0].contains(QLatin1String("size"))) << sink.messages()[0].toStdString();
}

// A sparse file of the given size whose first bytes are head.
QString SparseFile(const QTemporaryDir& dir, const QString& name, const QByteArray& head, int64_t size) {
  const QString path = dir.filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size() || !f.resize(size)) return {};
  return path;
}

QByteArray MRCHeaderBytes(int32_t nx, int32_t ny, int32_t nz, int32_t mode) {
  TMRCFileHeader h;
  h.SetInt(TMRCFileHeader::NX, nx);
  h.SetInt(TMRCFileHeader::NY, ny);
  h.SetInt(TMRCFileHeader::NZ, nz);
  h.SetInt(TMRCFileHeader::MODE, mode);
  return QByteArray(reinterpret_cast<const char*>(h.bytes), 1024);
}

TEST(HostileFiles, HonestFilesLargerThanMemoryAreRefusedBeforeAllocation) {
  if (kAddressSanitizerBuild) GTEST_SKIP() << "the address-space limit does not work under AddressSanitizer";
  QTemporaryDir dir;
  // 40000 x 40000 bytes: 1.6 GB of file (sparse), 12.8 GB once read.
  const QString mrc = SparseFile(dir, QStringLiteral("big.mrc"), MRCHeaderBytes(40000, 40000, 1, 0), 1024 + 1600000000LL);
  ASSERT_FALSE(mrc.isEmpty());
  EXPECT_IN_BOUNDED_CHILD([&] { return RefusedWithMessage(ReadImageFromFile, mrc, QStringLiteral("Out of Memory while reading ")); });
  RawImageFileRecord r;
  r.fileName = QStringLiteral("big");
  r.imageWidth = r.imageHeight = 40000;
  r.dataType = UInt8Data;
  EXPECT_IN_BOUNDED_CHILD([&] {
    return RefusedWithMessage([&](const QString& p) { return ImportRawFile(p, r); }, mrc, QStringLiteral("Out of Memory while reading "));
  });
}

TEST(HostileFiles, SeriesTooLargeForMemoryByTheirDecodedSizeStayInTheFile) {
  if (kAddressSanitizerBuild) GTEST_SKIP() << "the address-space limit does not work under AddressSanitizer";
  QTemporaryDir dir;
  // 600 sections of 1000 x 1000 bytes: 600 MB of file, 4.8 GB once read as floats.
  const QString mrc = SparseFile(dir, QStringLiteral("series.mrc"), MRCHeaderBytes(1000, 1000, 600, 0), 1024 + 600000000LL);
  ASSERT_FALSE(mrc.isEmpty());
  EXPECT_IN_BOUNDED_CHILD([&] {
    CapturingMessageSink sink;
    TImage* image = ImportMRCFile(mrc);
    TImageStack* stack = image ? image->mImageStack : nullptr;
    const bool ok = stack && stack->mFileBacked && stack->NumberOfImages() == 600 && image->mWidth == 1000;
    if (!ok) std::fprintf(stderr, "messages: %s\n", qPrintable(sink.messages().join(QLatin1Char('\n'))));
    delete stack;
    return ok;
  });
}

TEST(HostileFiles, RawComplex16BitDataAreReadAsComplexPairs) {
  // MRC's complex type of two 16-bit integers, 3 x 2 pixels.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("c16.raw"));
  const int16_t values[12] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6};
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(values), sizeof values);
  }
  RawImageFileRecord r;
  r.fileName = QStringLiteral("c16");
  r.imageWidth = 3;
  r.imageHeight = 2;
  r.dataType = ComplexInt16Data;
  CapturingMessageSink sink;
  std::unique_ptr<TImage> image(ImportRawFile(path, r));
  ASSERT_NE(image, nullptr) << sink.messages().join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(image->IsComplex());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(image->GetArray()->data[2 * i], float(i + 1));
    EXPECT_EQ(image->GetArray()->data[2 * i + 1], -float(i + 1));
  }
  // The raw image constructor takes the same path.
  TImage direct(path, 3, 2, ComplexInt16Data, 0, false, true);
  ASSERT_TRUE(direct.IsComplex());
  EXPECT_EQ(direct.GetArray()->data[11], -6.0f);
  // A type the raw reader does not know is refused.
  r.dataType = static_cast<ImageDataType>(12);
  EXPECT_EQ(ImportRawFile(path, r), nullptr);
  EXPECT_TRUE(sink.messages().last().contains(QLatin1String("cannot be read"))) << sink.messages().last().toStdString();
}

} // namespace
