// Every fixture, cut short at a range of lengths or with damaged numbers, is
// either refused with a message or read in full: a reader never reports a
// partly read image as success, and never reads outside the file (the ASan
// build runs these).

#include <gtest/gtest.h>

#include <QDir>

#include <thread>

#include "image/formats/GatanTagFile.h"
#include "image/formats/MRCFile.h"
#include "image/formats/RawReaders.h"
#include "image/formats/SERReader.h"
#include "image/formats/TiffReader.h"
#include "tests/image/formats/ImageFixtures.h"

namespace {

// With leaveInFile, series of more than 100 bytes are left in the file.
DecodedImageFile Decode(const QString& name, const FileBytes& bytes, bool leaveInFile = false) {
  const int64_t limit = leaveInFile ? 100 : 0;
  if (name.endsWith(QLatin1String(".tif"))) return DecodeTiffFile(bytes, name, TiffReadOptions{limit});
  if (name.endsWith(QLatin1String(".mrc"))) return DecodeMRCFile(bytes, name);
  if (name.endsWith(QLatin1String(".ser"))) return DecodeSERFile(bytes, name, SerReadOptions{limit});
  if (name.endsWith(QLatin1String(".ebn"))) return DecodeEBNFile(bytes, name);
  GatanReadOptions gatan;
  gatan.fileBackedStackBytes = limit;
  if (name.endsWith(QLatin1String(".dm3"))) return DecodeGatanFile(bytes, 3, name, gatan);
  if (name.endsWith(QLatin1String(".dm4"))) return DecodeGatanFile(bytes, 4, name, gatan);
  RawImageFileRecord r;
  r.imageWidth = kFixtureWidth;
  r.imageHeight = kFixtureHeight;
  r.dataType = FloatData;
  return DecodeRawFile(bytes, r);
}

// The reader fixtures of make_fixtures.py (the folder holds others' files too).
// Files named "refused_..." are meant to be refused and are left out.
QStringList Fixtures() {
  return QDir(FixturePath("")).entryList({"tiff_*.tif", "mrc_*.mrc", "ser_*.ser", "ebn_*.ebn", "dm3_*.dm3", "dm4_*.dm4", "raw_*.raw"},
                                         QDir::Files);
}

// A result is either a refusal with a message and no pixels, or complete
// images whose pixels equal those of the undamaged file where it has them.
void ExpectCleanOutcome(const DecodedImageFile& f, const DecodedImageFile* reference, const std::string& what,
                        int64_t fileSize = -1) {
  if (!f.ok) {
    EXPECT_TRUE(f.images.empty()) << what;
    EXPECT_TRUE(!f.error.isEmpty() || f.compressed) << what;
    return;
  }
  // A series left in the file names positions that all lie inside it.
  const int64_t pageBytes = int64_t(f.fileBacked.width) * f.fileBacked.height * BytesPerPixel(f.fileBacked.type);
  for (int64_t offset : f.fileBacked.offsets) {
    ASSERT_GE(offset, 0) << what;
    if (fileSize >= 0) ASSERT_LE(offset + pageBytes, fileSize) << what;
  }
  ASSERT_FALSE(f.images.empty()) << what;
  for (const DecodedImage& im : f.images) {
    ASSERT_GE(im.width, 1) << what;
    ASSERT_GE(im.height, 1) << what;
    ASSERT_EQ(im.pixels.size(), size_t(im.width) * size_t(im.height) * (im.complex ? 2 : 1)) << what;
  }
  if (reference) {
    ASSERT_EQ(f.images.size(), reference->images.size()) << what;
    for (size_t k = 0; k < f.images.size(); ++k) ASSERT_EQ(f.images[k].pixels, reference->images[k].pixels) << what;
  }
}

TEST(DamagedFiles, TruncatedFixturesAreRefusedOrReadInFull) {
  const QStringList names = Fixtures();
  ASSERT_GT(names.size(), 40);
  for (const QString& name : names) {
    const std::vector<uint8_t> whole = FixtureBytes(name.toLatin1().constData());
    const FileBytes full(whole);
    const DecodedImageFile reference = Decode(name, full);
    if (reference.compressed) continue; // the toolkit's reader takes these
    ASSERT_TRUE(reference.ok) << name.toStdString() << ": " << reference.error.toStdString();
    // Every length through the headers, then every 7th byte to the end.
    for (size_t n = 0; n < whole.size(); n += (n < 300 ? 1 : 7)) {
      const FileBytes cut(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n)));
      const DecodedImageFile f = Decode(name, cut);
      ExpectCleanOutcome(f, &reference, name.toStdString() + " cut at " + std::to_string(n));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(DamagedFiles, CorruptedNumbersNeverCrashOrYieldPartialImages) {
  // Deterministic damage: each 4-byte word of the first 512 bytes in turn is
  // set to a large, a negative and a zero count.
  const uint32_t values[] = {0x7FFFFFFFu, 0xFFFFFFF0u, 0u, 0x00010000u};
  for (const QString& name : Fixtures()) {
    const std::vector<uint8_t> whole = FixtureBytes(name.toLatin1().constData());
    for (size_t at = 0; at + 4 <= std::min<size_t>(whole.size(), 512); at += 2) {
      for (uint32_t v : values) {
        std::vector<uint8_t> b = whole;
        std::memcpy(b.data() + at, &v, 4);
        const FileBytes damaged(std::move(b));
        ExpectCleanOutcome(Decode(name, damaged), nullptr, name.toStdString() + " damaged at " + std::to_string(at));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(DamagedFiles, RandomlyDamagedBytesAnywhereAreHandled) {
  // A fixed sequence of damage: a few bytes set to random values anywhere in
  // the file, 200 times per fixture.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (const QString& name : Fixtures()) {
    const std::vector<uint8_t> whole = FixtureBytes(name.toLatin1().constData());
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<uint8_t> b = whole;
      const int changes = 1 + int(next() % 4);
      for (int c = 0; c < changes; ++c) b[size_t(next() % b.size())] = uint8_t(next());
      const FileBytes damaged(std::move(b));
      ExpectCleanOutcome(Decode(name, damaged, trial % 2 == 1), nullptr, name.toStdString() + " trial " + std::to_string(trial),
                         damaged.Size());
      if (HasFatalFailure()) return;
    }
  }
}

} // namespace

namespace {

// Readers keep their state per read: the fixtures decoded on many threads at
// once give what they give one after the other.
TEST(DamagedFiles, ReadsOnSeveralThreadsAtOnceAgreeWithSerialReads) {
  const QStringList names = Fixtures();
  std::vector<std::vector<uint8_t>> files;
  std::vector<DecodedImageFile> serial;
  for (const QString& name : names) {
    files.push_back(FixtureBytes(name.toLatin1().constData()));
    const FileBytes bytes(files.back());
    serial.push_back(Decode(name, bytes));
  }
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (int i = 0; i < names.size(); ++i) {
          const int k = (i + 7 * t) % int(names.size());
          const FileBytes bytes(files[size_t(k)]);
          const DecodedImageFile f = Decode(names[k], bytes);
          bool same = f.ok == serial[size_t(k)].ok && f.images.size() == serial[size_t(k)].images.size();
          for (size_t j = 0; same && j < f.images.size(); ++j) same = f.images[j].pixels == serial[size_t(k)].images[j].pixels;
          if (!same) ++mismatches[size_t(t)];
        }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

} // namespace
