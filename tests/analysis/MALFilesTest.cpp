// The MAL focal-series file written for a simulated series (its 29 fixed
// lines, the values over the template, the line endings and the suffix) and
// read back as the input of a reconstruction. The options dialog of such an
// export is tested in ui/dialogs/.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

#include "analysis/SeriesFiles.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/MALFiles.h"
#include "core/numeric/TextLines.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FileBytes.h"

namespace {

}  // namespace

TEST(MALParameterFile, WritesTheValuesOverTheTemplateLines) {
  QTemporaryDir dir;
  MALParameterRecord record;
  record.pcLineEndings = 1;
  record.imageSize = 1024;
  record.sampling = 0.0125f;
  record.energy = 80.0f;
  record.cs = 1.2f;
  record.convergence = 0.3f;
  record.defocusSpread = 4.0f;
  record.aperture = 9.0f;
  record.vibration = 0.01f;
  record.numberOfImages = 3;
  record.firstDefocus = -50.0f;
  record.focalIncrement = -1.5f;
  QString path = dir.filePath("Si_focus.txt");
  ASSERT_TRUE(WriteMALParameterFile(path, &record));
  EXPECT_EQ(path, dir.filePath("Si_focus.txt.mal"));
  const QList<QByteArray> lines = ReadAll(path).split('\n');
  ASSERT_EQ(lines.size(), 30);  // 29 lines and the empty rest after the last terminator
  EXPECT_TRUE(lines[29].isEmpty());
  for (int i = 0; i < 29; ++i) {
    EXPECT_TRUE(lines[i].endsWith('\r')) << i;
    EXPECT_EQ(lines[i].size(), 68) << i;
  }
  const auto line = [&](int n) { return QString::fromLatin1(lines[n - 1].chopped(1)); };
  // A name of 12 characters and its blank cover the first column's rule.
  EXPECT_EQ(line(1), "Si_focus.txt  Focal series name without '_00x.dat'   | char.   | 1|");
  EXPECT_EQ(line(2), "00          | 2-character suffix for output filename | char.   | 2|");
  EXPECT_EQ(line(4), "0,1024,1    | Header length, file size, swap attr.   | 3 x int.| 4|");
  EXPECT_EQ(line(5), "0.01250     | Sampling rate              [nm/pixel]  | real    | 5|");
  EXPECT_EQ(line(8), "0.0100      | Vibration Amplitude        [nm]        | real    | 8|");
  // 80 keV covers only "300" of the template's "300.".
  EXPECT_EQ(line(10), "80 .        | Electron energy             [keV]      | real    |10|");
  EXPECT_EQ(line(11), "1.20        | Spherical aberr. constant   [mm]       | real    |11|");
  EXPECT_EQ(line(12), "0.30        | Semi-convergence angle      [mrad]     | real    |12|");
  EXPECT_EQ(line(13), "4.0         | Defocus spread              [nm]       | real    |13|");
  EXPECT_EQ(line(14), "9.0         | Objective aperture radius   [nm-1]     | real    |14|");
  EXPECT_EQ(line(16), "3           | Total number of images to be used      | integer |16|");
  EXPECT_EQ(line(17), "-50         | Defocus of image file \"_001.dat\" [nm]  | real    |17|");
  EXPECT_EQ(line(18), "-1.5        | Focal increment (underfoc. = - ) [nm]  | real    |18|");
  EXPECT_EQ(line(19), "1           | Number of first image file to be used  | integer |19|");
  EXPECT_EQ(line(29), QString(67, '-'));
}

TEST(MALParameterFile, SuffixesLineEndsAndLongNames) {
  QTemporaryDir dir;
  MALParameterRecord record;
  record.pcLineEndings = 0;
  QString kept = dir.filePath("series.MAL");
  ASSERT_TRUE(WriteMALParameterFile(kept, &record));
  EXPECT_EQ(kept, dir.filePath("series.MAL"));
  const QByteArray text = ReadAll(kept);
  EXPECT_FALSE(text.contains('\r'));
  EXPECT_EQ(text.count('\n'), 29);
  EXPECT_TRUE(text.startsWith("series      |"));
  EXPECT_TRUE(text.contains("\n0,512,0     |"));

  // A name of 70 characters is the whole first line, with its blank.
  const QString name(70, 'n');
  QString longPath = dir.filePath(name + ".mal");
  ASSERT_TRUE(WriteMALParameterFile(longPath, &record));
  EXPECT_TRUE(ReadAll(longPath).startsWith((name + " \n00 ").toLatin1()));

  // A folder that does not exist: nothing written, no file left.
  QString missing = dir.filePath("no/such/folder/x");
  EXPECT_FALSE(WriteMALParameterFile(missing, &record));
  EXPECT_FALSE(QFile::exists(missing));
}

namespace {

// A MAL file as the export writes it for "S.mal" (8-pixel images, four of
// them, -230 nm and -2.6 nm steps, 80 keV), with line n replaced where asked.
struct MALFolder {
  QTemporaryDir dir;
  QString path = dir.filePath("S.mal");

  MALFolder() {
    MALParameterRecord values;
    values.imageSize = 8;
    values.energy = 80.0f;
    values.numberOfImages = 4;
    QString written = path;
    EXPECT_TRUE(WriteMALParameterFile(written, &values));
  }
  QList<QByteArray> lines() const { return ReadAll(path).split('\n'); }
  void write(const QList<QByteArray>& lines) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
  }
  // Line n (from 1) begins with value instead of its value column.
  void setValue(int n, const QByteArray& value) const {
    QList<QByteArray> all = lines();
    all[n - 1] = value.leftJustified(12, ' ') + all[n - 1].mid(12);
    write(all);
  }
  void writeImage(const QString& name) const {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::vector<uint16_t> pixels(64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(1000 + 7 * i);
    file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 2));
  }
};

}  // namespace

TEST(MALSeriesReader, FillsTheReconstructionInItsOwnUnits) {
  MALFolder mal;
  // F = 3, blank lines and leading blanks between the lines.
  mal.setValue(19, "3");
  QList<QByteArray> spaced = mal.lines();
  for (QByteArray& line : spaced) line = "\r\n   " + line;
  mal.write(spaced);
  mal.writeImage("S_003.dat");

  TIERecord record;
  record.nonLinearImaging = true;
  record.customFocus = true;
  TIERecord* address = &record;
  CapturingMessageSink sink;
  TImage* image = ReadImageSeriesFromMALFile(mal.path, &address);
  ASSERT_NE(image, nullptr) << sink.messages().join("|").toStdString();
  EXPECT_EQ(image->mWidth, 8);
  EXPECT_EQ(image->mArray->data[9], 1063.0f);  // swap attribute 1: host order
  delete image;
  EXPECT_EQ(record.imagePath, mal.dir.filePath("S_003.dat"));
  EXPECT_EQ(record.directory, QFileInfo(mal.path).absolutePath());
  EXPECT_EQ(record.baseName, "S_");
  EXPECT_EQ(record.extension, ".dat");
  EXPECT_EQ(record.firstIndex, 3);
  EXPECT_EQ(record.imageWidth, 8);
  EXPECT_FALSE(record.byteSwap);
  // "80 " over "300." reads 80; nm become Å and 1/nm 1/Å.
  EXPECT_FLOAT_EQ(record.microscope.voltage, 80.0f);
  EXPECT_FLOAT_EQ(record.sampling, 0.061f);
  EXPECT_FLOAT_EQ(record.microscope.outerAperture, 1.25f);
  EXPECT_FLOAT_EQ(record.microscope.delta, 30.0f);
  EXPECT_FLOAT_EQ(record.microscope.cs, 0.6f);
  EXPECT_FLOAT_EQ(record.microscope.divergence, 0.2f);
  // -230 nm for file 1, two steps of -2.6 nm on to file 3.
  EXPECT_FLOAT_EQ(record.microscope.focus, -2352.0f);
  EXPECT_FLOAT_EQ(record.microscope.focusStep, -26.0f);
  ASSERT_EQ(record.numImages, 4);
  EXPECT_FLOAT_EQ(record.focus[3], -2352.0f - 78.0f);
  EXPECT_FALSE(record.customFocus);
  // "WEAK" and "OFF": linear imaging of simulated images, no alignment.
  EXPECT_FALSE(record.nonLinearImaging);
  EXPECT_TRUE(record.imagesAreSimulated);
  EXPECT_FALSE(record.alignImages);
  EXPECT_FALSE(record.searchForFocus);

  // "STRONG" keeps the choice; "ON" means recorded images, aligned.
  MALFolder strong;
  strong.setValue(25, "STRONG");
  strong.setValue(26, "ON");
  strong.writeImage("S_001.dat");
  record.nonLinearImaging = true;
  TImage* first = ReadImageSeriesFromMALFile(strong.path, &address);
  EXPECT_NE(first, nullptr);
  delete first;
  EXPECT_TRUE(record.nonLinearImaging);
  EXPECT_FALSE(record.imagesAreSimulated);
  EXPECT_TRUE(record.alignImages);
  EXPECT_TRUE(record.searchForFocus);
}

TEST(MALSeriesReader, AnIndependentReaderParsesTheWrittenFileAndItsSeries) {
  MALFolder mal;
  mal.writeImage("S_001.dat");
  // Fixed columns: "|" at 12, 53, 63 and 66 of every value line.
  const char* script =
      "import sys, numpy\n"
      "lines = open(sys.argv[1], 'rb').read().decode('latin-1').split('\\r\\n')\n"
      "for n in (2, 4, 5, 10, 16, 17, 18, 19, 25, 26):\n"
      "    l = lines[n - 1]\n"
      "    assert [l[i] for i in (12, 53, 63, 66)] == ['|'] * 4, l\n"
      "    assert int(l[64:66]) == n\n"
      "values = [lines[n - 1][:12].split()[0] for n in (4, 5, 10, 17, 18, 25, 26)]\n"
      "head, size, swap = (int(v) for v in values[0].split(','))\n"
      "name = lines[0].split()[0] + '_' + lines[1][:12].split()[0] + '1.dat'\n"
      "pixels = numpy.fromfile(sys.argv[2] + '/' + name, dtype='<u2', offset=head).reshape(size, size)\n"
      "print(size, swap, float(values[1]), float(values[2]), float(values[3]), float(values[4]), values[5], values[6],\n"
      "      pixels[1, 1], name)\n";
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script, mal.path, mal.dir.path()});
  if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit) GTEST_SKIP() << "no python3";
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
            "8 1 0.0061 80.0 -230.0 -2.6 WEAK OFF 1063 S_001.dat");
}

TEST(MALSeriesReader, DamagedFilesAreRefusedAndChangeNothing) {
  const struct {
    const char* what;
    int line;          // replaced line, or the last line kept
    const char* value; // nullptr: the file ends after `line`
    const char* reason;
  } cases[] = {
      {"bad spread", 13, "abc", "line 13 does not hold a number"},
      {"bad vibration", 8, "x", "line 8 does not hold a number"},
      {"bad first number", 19, "-", "line 19 does not hold a number"},
      {"no images", 16, "0", "line 16 holds 0 images"},
      {"bad layout", 4, "0,512", "line 4 does not hold the header length, image size and byte order"},
      {"ends at line 10", 10, nullptr, "it ends before line 11"},
      {"ends at line 18", 18, nullptr, "it ends before line 19"},
      {"series in a folder", 1, "../x", "its series name or suffix is not a plain file name"},
      {"suffix in a folder", 2, "a/b", "its series name or suffix is not a plain file name"},
  };
  for (const auto& c : cases) {
    MALFolder mal;
    if (c.value) {
      mal.setValue(c.line, c.value);
    } else {
      mal.write(mal.lines().mid(0, c.line));
    }
    mal.writeImage("S_001.dat");
    TIERecord record;
    record.numImages = 99;
    record.microscope.delta = 55.0f;
    record.directory = "kept";
    TIERecord* address = &record;
    CapturingMessageSink sink;
    EXPECT_EQ(ReadImageSeriesFromMALFile(mal.path, &address), nullptr) << c.what;
    EXPECT_EQ(sink.messages().join("|").toStdString(), "Error reading the MAL file S.mal: " + std::string(c.reason))
        << c.what;
    EXPECT_EQ(record.numImages, 99) << c.what;
    EXPECT_EQ(record.microscope.delta, 55.0f) << c.what;
    EXPECT_EQ(record.directory, "kept") << c.what;
    EXPECT_FALSE(record.arraysAllocated) << c.what;
  }
  // A file that is not there: nothing said, nothing changed; a missing image
  // is named.
  TIERecord record;
  TIERecord* address = &record;
  CapturingMessageSink sink;
  EXPECT_EQ(ReadImageSeriesFromMALFile("/no/such/file.mal", &address), nullptr);
  EXPECT_TRUE(sink.messages().isEmpty());
  MALFolder mal;
  EXPECT_EQ(ReadImageSeriesFromMALFile(mal.path, &address), nullptr);
  EXPECT_EQ(sink.messages().join("|").toStdString(), "The file S_001.dat can not be found at this location");
}

TEST(MALSeriesReader, EveryCutAndDamagedByteIsReadSafely) {
  MALFolder mal;
  mal.writeImage("S_001.dat");
  const QByteArray whole = ReadAll(mal.path);
  CapturingMessageSink sink;
  for (qsizetype cut = 0; cut < whole.size(); cut += 7) {
    for (const char damage : {'\0', '\xff', '|', '9'}) {
      QByteArray text = whole.left(cut);
      if (cut > 0) text[cut / 2] = damage;
      QFile file(mal.path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(text);
      file.close();
      TIERecord record;
      TIERecord* address = &record;
      delete ReadImageSeriesFromMALFile(mal.path, &address);
      if (record.arraysAllocated) EXPECT_GE(record.numImages, 1);
    }
  }
}

// Over-long lines are cut at the buffer and their rest dropped, so the lines
// after them keep their numbers; 0xFF is a character like any other.
TEST(MALSeriesReader, LongLinesAreCutWithoutMovingTheNextLine) {
  QByteArray text("abcdefg\nxyz\n\xff\xfe");
  QBuffer device(&text);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  char line[4];
  std::vector<std::string> fromDevice;
  while (ReadLine(line, sizeof line, device)) fromDevice.emplace_back(line);
  EXPECT_EQ(fromDevice, (std::vector<std::string>{"abc", "xyz", "\xff\xfe"}));
  char* cursor = text.data();
  std::vector<std::string> fromBuffer;
  while (ReadLine(line, sizeof line, &cursor)) fromBuffer.emplace_back(line);
  EXPECT_EQ(fromBuffer, fromDevice);
}
