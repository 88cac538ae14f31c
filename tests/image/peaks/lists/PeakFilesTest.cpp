// The peak files: the text, structure and binary writers of 2-D peaks
// against reference bytes (make_peak_file_references.py), the path
// completion, the 2-D and 3-D readers on good, odd, truncated and garbage
// files, the 3-D writers, and failed writes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

#include "core/numeric/TArray.h"
#include "image/PeakFiles.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TPeak3D.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"
#include "tests/image/peaks/lists/PeakTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UnprivilegedUser.h"

namespace peakFilesTest {

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray Fixture(const char* name) { return Bytes(SourceTreePath(QString("tests/image/peaks/lists/") + name)); }

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The 12 peaks of the reference files.
std::unique_ptr<TPeakArray> TwelvePeaks() {
  auto a = std::make_unique<TPeakArray>(12);
  for (int i = 0; i < 12; ++i) {
    a->x[size_t(i)] = float(10.5 + 20 * i);
    a->y[size_t(i)] = float(30.25 + 15 * (i % 4));
    a->value[size_t(i)] = float(100 + i);
  }
  return a;
}

// Rows of the reader's image.
std::vector<std::array<float, 3>> Rows(const TImage& image) {
  std::vector<std::array<float, 3>> rows;
  const TArray& a = *image.GetArray();
  for (int r = 0; r < a.height; ++r) rows.push_back({a.data[r * 3], a.data[r * 3 + 1], a.data[r * 3 + 2]});
  return rows;
}

struct HookScope {
  PeakListHooks before;
  explicit HookScope(PeakListHooks hooks) : before(SetPeakListHooks(std::move(hooks))) {}
  ~HookScope() { SetPeakListHooks(std::move(before)); }
};

TEST(PeakFiles, SuffixCompletion) {
  QTemporaryDir dir;
  auto peaks = TwelvePeaks();
  const struct {
    const char* given;
    const char* written;
  } cases[] = {{"p", "p.txt"}, {"p.TXT", "p.TXT.txt"}, {"p.txt", "p.txt"}, {"p.dat", "p.dat.txt"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(peaks->Save(dir.filePath(c.given), PeakTextFile)) << c.given;
    EXPECT_TRUE(QFile::exists(dir.filePath(c.written))) << c.given;
  }
  EXPECT_EQ(CompletePeakFilePath("/tmp/q.at", "at"), "/tmp/q.at");
  EXPECT_EQ(CompletePeakFilePath("/tmp/q", "smp"), "/tmp/q.smp");
}

TEST(PeakFiles, TextAndBinaryBytesAndTheTextRoundTrip) {
  EnsurePeakTestApplication();
  QTemporaryDir dir;
  auto peaks = TwelvePeaks();
  ASSERT_TRUE(peaks->Save(dir.filePath("t.txt"), PeakTextFile));
  EXPECT_EQ(Bytes(dir.filePath("t.txt")), Fixture("peaks_program.txt"));

  // The binary form relative to a 300 x 250 image: x - W/2, H/2 - y, value.
  auto image = PeakTestImage(300, 250, [](int, int) { return 0.0; });
  PeakTestWindow window(image.get());
  window.Add(peaks.release());
  auto* onWindow = static_cast<TPeakArray*>(window.GetDisplayList()->GetObjectOfType(FourCharCode("pkar"), 0));
  ASSERT_TRUE(onWindow);
  ASSERT_TRUE(onWindow->Save(dir.filePath("b"), PeakBinaryFile));
  const QByteArray smp = Bytes(dir.filePath("b.smp"));
  EXPECT_EQ(smp.size(), 12 * 12);
  EXPECT_EQ(smp, Fixture("peaks_frame.smp"));
  TPeakArray none(0);
  ASSERT_TRUE(none.Save(dir.filePath("empty.smp"), PeakBinaryFile));
  EXPECT_EQ(Bytes(dir.filePath("empty.smp")).size(), 0);

  // Read back: rows in file order.
  std::unique_ptr<TImage> read(ReadPeakListFromFile(dir.filePath("t.txt")));
  ASSERT_TRUE(read);
  const auto rows = Rows(*read);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_FLOAT_EQ(rows[11][0], 230.5f);
  EXPECT_FLOAT_EQ(rows[0][0], 10.5f);
  EXPECT_FLOAT_EQ(rows[0][2], 100.0f);
  // numpy's own file: a heading line and 12 peaks.
  read.reset(ReadPeakListFromFile(SourceTreePath("tests/image/peaks/lists/peaks_numpy.txt")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetArray()->height, 12);
}

TEST(PeakFiles, StructureFileFrameCellAndTail) {
  EnsurePeakTestApplication();
  QTemporaryDir dir;
  // Without an image: the 512 frame.
  TPeakArray bare(1);
  ASSERT_TRUE(bare.Save(dir.filePath("bare"), PeakStructureFile));
  const QByteArray b = Bytes(dir.filePath("bare.at"));
  EXPECT_TRUE(b.contains("\n512.000000 512.000000 1.0 90.0 90.0 90.0\n"));
  EXPECT_TRUE(b.contains("\n1 Cu 0.000000 1.000000 0.0 0.5 1.0\n"));

  // A selection (100, 50)-(228, 178) on an image of calibration 0.2 Å.
  auto image = PeakTestImage(300, 250, [](int, int) { return 0.0; });
  image->mCalibrationX = image->mCalibrationY = 0.2f;
  image->mCalibrationUnit = 1;
  PeakTestWindow window(image.get());
  FRect r;
  r.left = 100, r.top = 50, r.right = 228, r.bottom = 178;
  TSelection selection(r);
  PeakListHooks hooks;
  hooks.selection = [&](TObjectWindow* w, TObjectSurface*) { return w == &window ? &selection : nullptr; };
  HookScope scope(hooks);
  auto* list = new TPeakList;
  TPeak corner(100.0, 178.0, 3.0f);  // the bottom-left corner of the frame
  list->AddPeak(corner);
  TPeak p(164.0, 114.0, 7.0f);
  list->AddPeak(p);
  window.Add(list);
  ASSERT_TRUE(list->Save(dir.filePath("framed.at"), PeakStructureFile));
  const QByteArray f = Bytes(dir.filePath("framed.at"));
  EXPECT_EQ(f, Fixture("peaks_frame.at"));
  EXPECT_TRUE(f.startsWith("peaks.at\n1\n25.600000 25.600000 1.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n2 1\n"));
  EXPECT_TRUE(f.contains("\n1 Cu 0.500000 0.500000 0.0 0.5 1.0\n"));
  const QByteArray tail = "CM300 0.6 30.0 0.2\n800.0\n0.0 0.0\n10.0\nNO\n-400.0\n1.25\n 0.0 0.0 0.0 0.0\nx,y,z\n1\n0.0";
  EXPECT_EQ(tail.size(), 81);
  EXPECT_TRUE(f.endsWith(tail));
}

TEST(PeakFiles, ReaderLinesHeadingsAndRefusals) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  const QString path = dir.filePath("r.txt");
  auto read = [&](const QByteArray& text) {
    Write(path, text);
    return std::unique_ptr<TImage>(ReadPeakListFromFile(path));
  };
  // A first line of three numbers is a peak, not a heading.
  auto img = read("1 2 3\n4 5 6\n");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->GetArray()->height, 2);
  // Blank lines, CR line ends, two-number lines and trailing words.
  img = read("X Y V\r\n\r\n\n1 2 3 peak\r7 8\r\n  9 10 11\n");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->GetArray()->height, 2);
  EXPECT_FLOAT_EQ(Rows(*img)[0][0], 1.0f);
  EXPECT_FLOAT_EQ(Rows(*img)[1][0], 9.0f);
  // A 600-character line gives one peak, not a second one of its tail.
  QByteArray longLine = "1 2 3";
  longLine += QByteArray(590, ' ');
  longLine += "7 8 9\n";
  img = read("X Y V\n" + longLine);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->GetArray()->height, 1);
  // Heading only: null, no message. A short heading: the message.
  EXPECT_FALSE(read("X Y V\n"));
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_FALSE(read("X\n1 2 3\n"));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().value(0).startsWith("Error Reading the file"));
  EXPECT_FALSE(read(""));
  EXPECT_FALSE(ReadPeakListFromFile(dir.filePath("missing.txt")));
  EXPECT_TRUE(sink.messages().last().startsWith("Unable to open file"));
}

// Bytes that can neither start nor make a number for the readers' sscanf:
// no digits and none of the letters of "inf" and "nan".
bool CanMakeANumber(char c) { return (c >= '0' && c <= '9') || c == 'i' || c == 'I' || c == 'n' || c == 'N'; }

// The peaks of a 2-D reading (its rows, in file order); none for null.
std::vector<std::array<float, 3>> PeaksInFileOrder(const TImage* image) {
  if (!image) return {};
  return Rows(*image);
}

std::vector<std::array<double, 4>> PeaksOf(TListArray<TPeak3D>* list) {
  std::vector<std::array<double, 4>> peaks;
  for (int i = 0; list && i < list->count; ++i) {
    const TPeak3D* p = list->GetObject(i);
    peaks.push_back({p->x, p->y, p->z, double(p->value)});
  }
  return peaks;
}

struct BothReadings {
  std::vector<std::array<float, 3>> flat;
  std::vector<std::array<double, 4>> spatial;
};

BothReadings ReadBoth(const QString& path, const QByteArray& bytes) {
  Write(path, bytes);
  const std::unique_ptr<TImage> flat(ReadPeakListFromFile(path));
  const std::unique_ptr<TListArray<TPeak3D>> spatial(Read3DPeakListFromFile(path));
  return {PeaksInFileOrder(flat.get()), PeaksOf(spatial.get())};
}

// Random bytes, alone and behind a good heading and peak, through both
// readers: the good peak always comes back first, and bytes that cannot make
// a number give no peak beside it. The sanitizer step runs this too.
TEST(PeakFiles, ReadersSurviveGarbageAndTruncation) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  const QString path = dir.filePath("g.txt");
  std::mt19937 random(83);
  const QByteArray good = "X\tY\tZ\tV\n1 2 3 4\n5 6";  // cut short in its second peak
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    const bool behindGood = trial % 2 == 1, numberless = trial % 4 >= 2;
    QByteArray bytes(int(random() % 3000), '\0');
    for (char& c : bytes) {
      do c = char(random() % 256);
      while (numberless && CanMakeANumber(c));
    }
    if (behindGood) bytes.prepend(good);
    const BothReadings read = ReadBoth(path, bytes);
    if (behindGood) {
      ASSERT_FALSE(read.flat.empty());
      EXPECT_EQ(read.flat[0], (std::array<float, 3>{1, 2, 3}));
      ASSERT_FALSE(read.spatial.empty());
      EXPECT_EQ(read.spatial[0], (std::array<double, 4>{1, 2, 3, 4}));
    }
    if (numberless) {
      EXPECT_EQ(read.flat.size(), behindGood ? 1u : 0u);
      EXPECT_EQ(read.spatial.size(), behindGood ? 1u : 0u);
    }
  }

  // Every prefix of the files the writers make reads as the peaks of its
  // whole lines, and at most one more from the line the cut runs through,
  // whose position is whole (its value may be cut short).
  const auto twelve = TwelvePeaks();
  ASSERT_TRUE(twelve->Save(dir.filePath("w.txt"), PeakTextFile));
  TListArray<TPeak3D> three;
  for (int i = 0; i < 3; ++i) {
    auto* p = new TPeak3D(10.5f + float(i), 20.25f * float(i), 3.0f + float(i));
    p->value = 100.0f + float(i);
    three.AddObject(p);
  }
  ASSERT_TRUE(Write3DPeaksTextFile(dir.filePath("w3"), &three));
  const QByteArray flatFile = Bytes(dir.filePath("w.txt")), spatialFile = Bytes(dir.filePath("w3.txt"));
  const auto allFlat = ReadBoth(path, flatFile).flat;
  ASSERT_EQ(allFlat.size(), 12u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(allFlat[size_t(i)], (std::array<float, 3>{twelve->x[size_t(i)], twelve->y[size_t(i)], twelve->value[size_t(i)]}));
  const auto allSpatial = ReadBoth(path, spatialFile).spatial;
  ASSERT_EQ(allSpatial.size(), 3u);
  EXPECT_EQ(allSpatial[2], (std::array<double, 4>{12.5, 40.5, 5.0, 102.0}));
  for (qsizetype cut = 0; cut < flatFile.size(); ++cut) {
    SCOPED_TRACE(cut);
    const QByteArray part = flatFile.left(cut);
    const size_t whole = size_t(std::max<qsizetype>(part.count('\n') - 1, 0));
    const auto read = ReadBoth(path, part).flat;
    ASSERT_GE(read.size(), whole);
    ASSERT_LE(read.size(), whole + 1);
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i][0], allFlat[i][0]);
      EXPECT_EQ(read[i][1], allFlat[i][1]);
      if (i < whole) EXPECT_EQ(read[i][2], allFlat[i][2]);
    }
  }
  for (qsizetype cut = 0; cut < spatialFile.size(); ++cut) {
    SCOPED_TRACE(cut);
    const QByteArray part = spatialFile.left(cut);
    const size_t whole = size_t(std::max<qsizetype>(part.count('\n') - 1, 0));
    const auto read = ReadBoth(path, part).spatial;
    ASSERT_GE(read.size(), whole);
    ASSERT_LE(read.size(), whole + 1);
    for (size_t i = 0; i < read.size(); ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(read[i][size_t(c)], allSpatial[i][size_t(c)]);
      if (i < whole) EXPECT_EQ(read[i][3], allSpatial[i][3]);
    }
  }
}

TEST(PeakFiles, ThreeDimensionalFiles) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  TListArray<TPeak3D> peaks;
  auto* a = new TPeak3D(1234.5678f, 0.0f, 3.0f);
  a->x = 1234.5678;
  a->value = 2.5f;
  peaks.AddObject(a);
  auto* b = new TPeak3D(10.0f, 32.0f, 4.0f);
  peaks.AddObject(b);
  ASSERT_TRUE(Write3DPeaksTextFile(dir.filePath("p3"), &peaks));
  const QByteArray text = Bytes(dir.filePath("p3.txt"));
  EXPECT_TRUE(text.startsWith("X\tY\tZ\tPeakValue\n1234.567749\t0.000000\t3.000000\t2.500000\n"));

  TImage3D volume(64, 64, 8, RealArraySpace, 90.0f);
  ASSERT_TRUE(Write3DPeaksStructureFile(dir.filePath("p3.at"), &peaks, &volume));
  const QByteArray at = Bytes(dir.filePath("p3.at"));
  EXPECT_TRUE(at.startsWith("Structure File\n1\n64.0000 64.0000 8.0000 90.0 90.0 90.0\n"));
  // y = 0 lies at 1, y = ny/2 at 0.5.
  EXPECT_TRUE(at.contains("\n1 Cu 19.2901 1.0000 0.3750 0.5 1.0\n"));
  EXPECT_TRUE(at.contains("\n1 Cu 0.1562 0.5000 0.5000 0.5 1.0\n"));

  std::unique_ptr<TListArray<TPeak3D>> back(Read3DPeakListFromFile(dir.filePath("p3.txt")));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->count, 2);
  EXPECT_FLOAT_EQ(back->GetObject(1)->y, 32.0f);
  Write(dir.filePath("h.txt"), "X Y Z V\n");
  back.reset(Read3DPeakListFromFile(dir.filePath("h.txt")));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->count, 0);
}

TEST(PeakFiles, FailedWritesSaySoAndKeepTheOldFile) {
  CapturingMessageSink sink;
  QTemporaryDir dir;
  auto peaks = TwelvePeaks();
  EXPECT_FALSE(peaks->Save(dir.filePath("no/such/folder/p.txt"), PeakTextFile));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error writing "));
  // A folder that may be read but not written, as an ordinary user (the
  // superuser switches to one: permissions do not bind it).
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  const QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  Write(locked + "/p.txt", "old");
  QFile::setPermissions(locked, QFileDevice::Permissions(0x5555));
  bool saved = true;
  const bool ran = AsUnprivilegedUser([&] { saved = peaks->Save(locked + "/p.txt", PeakTextFile); });
  QFile::setPermissions(locked, QFileDevice::Permissions(0x7755));
  ASSERT_TRUE(ran) << "running as root without the right to switch to the user nobody";
  EXPECT_FALSE(saved);
  EXPECT_EQ(Bytes(locked + "/p.txt"), "old");
  ASSERT_EQ(sink.messages().size(), 2);
  EXPECT_TRUE(sink.messages()[1].startsWith("Error writing ")) << sink.messages()[1].toStdString();
}

}  // namespace peakFilesTest
