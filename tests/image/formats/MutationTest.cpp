// Thousands of damaged files of every reader kind go through the import
// layer as the program reads them (files on disk, images and stacks built):
// each either reads, giving whole images, or is refused with a message, and
// nothing crashes, escapes or reads outside its buffers. scripts/test runs
// this under AddressSanitizer and UndefinedBehaviorSanitizer.
//
// The damage is deterministic: the file cut at lengths through its headers
// and beyond, single bytes flipped anywhere, and 4- and 8-byte fields at
// positions spread over the file set to 0, -1 and huge values.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <vector>

#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/HDFImport.h"
#include "image/hdf5/HDFProbe.h"
#include "tests/image/formats/ImageFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A fixed sequence of pseudo-random numbers.
struct Sequence {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Every damaged form of a file, made one at a time.
void ForEachMutation(const std::vector<uint8_t>& whole, int positions, const std::function<void(const std::vector<uint8_t>&)>& use) {
  Sequence random;
  const size_t n = whole.size();
  // Cut short: every length through the first 64 bytes, then spread.
  for (size_t cut = 0; cut < n; cut += cut < 64 ? 4 : std::max<size_t>(n / 16, 1))
    use(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
  // Bytes flipped.
  for (int k = 0; k < 48; ++k) {
    std::vector<uint8_t> b = whole;
    b[size_t(random.next() % n)] ^= uint8_t(1u << (random.next() % 8));
    use(b);
  }
  // Fields set to 0, -1 and huge, in both byte orders by symmetry of the values.
  const uint32_t words[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
  const uint64_t longs[] = {0ull, ~0ull, 0x7FFFFFFFFFFFFFFFull};
  for (int k = 0; k < positions; ++k) {
    // The first 32 aligned words (the headers), then positions over the file.
    const size_t at = k < 32 ? size_t(4 * k) : size_t(random.next() % n);
    for (uint32_t v : words)
      if (at + 4 <= n) {
        std::vector<uint8_t> b = whole;
        std::memcpy(b.data() + at, &v, 4);
        use(b);
      }
    if (k % 4 == 0)
      for (uint64_t v : longs)
        if (at + 8 <= n) {
          std::vector<uint8_t> b = whole;
          std::memcpy(b.data() + at, &v, 8);
          use(b);
        }
  }
}

// Reads one damaged file: an image with whole pixel data, or a refusal with
// a message. Returns false (after a test failure) otherwise.
bool ReadsOrRefuses(const QString& path, const std::function<TImage*(const QString&)>& read, const std::string& what) {
  CapturingMessageSink sink;
  TImage* image = read(path);
  if (image == nullptr) {
    EXPECT_FALSE(sink.messages().isEmpty()) << what << ": refused without a message";
    return !sink.messages().isEmpty();
  }
  bool whole = image->mWidth >= 1 && image->mHeight >= 1 && image->GetArray() && image->GetArray()->data &&
               image->GetArray()->count == int64_t(image->mWidth) * image->mHeight;
  if (TImageStack* stack = image->mImageStack) {
    for (int i = 0; i < stack->NumberOfImages() && whole; ++i) whole = stack->GetImage(short(i)) != nullptr;
    delete stack;
  } else {
    delete image;
  }
  EXPECT_TRUE(whole) << what << ": an image without whole pixel data";
  return whole;
}

// The import entry point of a file by its suffix, as ReadImageFromFile
// chooses it (which also records the folder in the settings each time).
std::function<TImage*(const QString&)> ImporterOf(const QString& path) {
  if (path.endsWith(QLatin1String(".tif"))) return ImportTiffFile;
  if (path.endsWith(QLatin1String(".mrc"))) return ImportMRCFile;
  if (path.endsWith(QLatin1String(".ser"))) return ImportSERFile;
  if (path.endsWith(QLatin1String(".ebn"))) return ImportEBNFile;
  if (path.endsWith(QLatin1String(".dm3"))) return ImportGatanDM3File;
  return ImportGatanDM4File;
}

// A folder in memory where the system has one: thousands of files written
// and read back on a disk file system would spend the time in its journal.
std::unique_ptr<QTemporaryDir> ScratchFolder() {
  if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quorin-mutation-XXXXXX"));
    if (dir->isValid()) return dir;
  }
  return std::make_unique<QTemporaryDir>();
}

bool WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

TEST(Mutation, DamagedFilesOfEveryReaderKindReadWholeOrAreRefused) {
  const char* fixtures[] = {"tiff_u16_le.tif",      "tiff_f32_be.tif",        "tiff_multipage_u16.tif", "tiff_palette_u8.tif",
                            "tiff_rgb_u8.tif",      "tiff_complex64_be.tif",  "mrc_mode2_le.mrc",       "mrc_mode6_be.mrc",
                            "mrc_mode3_le.mrc",     "mrc_stack_f32.mrc",      "mrc_exthdr_f32.mrc",     "ser_v0210_2d_stack.ser",
                            "ser_v0220_2d_be.ser",  "ser_v0210_1d.ser",       "ebn_u16.ebn",            "dm3_float_nm.dm3",
                            "dm3_stack_nm.dm3",     "dm3_spectrum_ev.dm3",    "dm4_stack_nm.dm4",       "dm4_two_records.dm4",
                            "dm4_complex64.dm4",    "dm4_int64_tags.dm4"};
  const std::unique_ptr<QTemporaryDir> scratch = ScratchFolder();
  const QTemporaryDir& dir = *scratch;
  int mutations = 0;
  for (const char* fixture : fixtures) {
    const std::vector<uint8_t> whole = FixtureBytes(fixture);
    ASSERT_FALSE(whole.empty()) << fixture;
    const QString path = dir.filePath(QLatin1String(fixture));
    ForEachMutation(whole, 40, [&](const std::vector<uint8_t>& damaged) {
      if (HasFailure()) return;
      ASSERT_TRUE(WriteFile(path, damaged));
      ReadsOrRefuses(path, ImporterOf(path), std::string(fixture) + " mutation " + std::to_string(mutations));
      ++mutations;
    });
    if (HasFailure()) return;
  }
  EXPECT_GT(mutations, 3000);
  std::printf("%d damaged files read\n", mutations);
}

TEST(Mutation, RawDescriptionsWithDamagedNumbersReadWholeOrAreRefused) {
  const QString path = FixturePath("raw_u16_be_offset16.raw");
  const int64_t values[] = {0, -1, 1, 7, 65535, 0x7FFFFFFF, INT64_C(0x80000000), INT64_C(-0x80000000)};
  const ImageDataType types[] = {UInt8Data, UInt16Data, FloatData, ComplexFloatData, ComplexDoubleData,
                                 ComplexInt16Data, ColorData, static_cast<ImageDataType>(0),
                                 static_cast<ImageDataType>(12), static_cast<ImageDataType>(99)};
  int cases = 0;
  for (ImageDataType type : types)
    for (int field = 0; field < 6; ++field)
      for (int64_t v : values) {
        RawImageFileRecord r;
        r.fileName = QStringLiteral("raw");
        r.imageWidth = 6;
        r.imageHeight = 5;
        r.byteOffset = 16;
        r.dataType = type;
        r.imageDepth = 2;
        r.readFrom = 1;
        r.readTo = 2;
        switch (field) {
        case 0: r.imageWidth = int32_t(v); break;
        case 1: r.imageHeight = int32_t(v); break;
        case 2: r.byteOffset = v; break;
        case 3: r.imageDepth = int32_t(v); break;
        case 4: r.readFrom = int32_t(v); break;
        case 5: r.readTo = int32_t(v); break;
        }
        ReadsOrRefuses(path, [&](const QString& p) { return ImportRawFile(p, r); }, "raw case " + std::to_string(cases++));
        if (HasFailure()) return;
      }
}

TEST(Mutation, DamagedHDF5FilesAreExaminedInTheChildFirst) {
  // Fewer: every one starts a child process.
  const QString child = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
                        QStringLiteral("/hdf5_probe_child");
  ASSERT_TRUE(QFileInfo::exists(child));
  SetHDFProbeCommand(child);
  SetHDFInspectorOpener(nullptr);
  QTemporaryDir dir;
  const std::vector<uint8_t> whole = FixtureBytes("emd_2d.emd");
  const QString path = dir.filePath(QStringLiteral("damaged.emd"));
  Sequence random;
  for (int k = 0; k < 16; ++k) {
    std::vector<uint8_t> b = whole;
    if (k < 4)
      b.resize(whole.size() * size_t(k + 1) / 5);
    else
      for (int c = 0; c < 8; ++c) b[size_t(random.next() % b.size())] = uint8_t(random.next());
    ASSERT_TRUE(WriteFile(path, b));
    CapturingMessageSink sink;
    EXPECT_EQ(ImportHDFFile(path), nullptr);
  }
  SetHDFProbeCommand(QString());
}

} // namespace
