#include "analysis/focus/FocusImageSeriesRecord.h"
#include "tests/support/CapturingMessageSink.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "analysis/SeriesFiles.h"
#include "image/TImage.h"
#include "image/formats/RawReaders.h"

namespace {

TEST(SeriesNumbering, NumberDetectionTable) {
  struct Case {
    const char* file;
    const char* base;
    int increment;
    bool ok;
    int format, first;
    const char* suffix;
    const char* next; // name of image 1
  } cases[] = {
      {"img_012.tif", "img_", 1, true, 2, 12, ".tif", "img_013.tif"},
      {"focus5.tif", "focus", 2, true, 0, 5, ".tif", "focus7.tif"},
      {"a0001.tif", "a", 1, true, 0, 1, ".tif", "a2.tif"}, // four digits keep no zeros
      {"img_07.tif", "img_", 1, true, 1, 7, ".tif", "img_08.tif"},
      {"img_7.tif", "img_", 1, true, 0, 7, ".tif", "img_8.tif"},
      {"img_7.tif", "img", 1, true, 0, 7, ".tif", "img8.tif"}, // the "_" after the base is skipped
      {"series.tif", "series", 1, false, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    TFocusImageSeriesRecord record;
    SetSeriesBaseName(record, c.base);
    record.numberIncrement = c.increment;
    record.numberFormat = 9;
    EXPECT_EQ(DetectSeriesNumbering(c.file, record), c.ok) << c.file;
    if (!c.ok) {
      EXPECT_EQ(record.numberFormat, 9) << c.file;
      continue;
    }
    EXPECT_EQ(record.numberFormat, c.format) << c.file;
    EXPECT_EQ(record.firstImageNumber, c.first) << c.file;
    EXPECT_STREQ(record.nameSuffix, c.suffix) << c.file;
    EXPECT_EQ(SeriesImageName(record, 1), c.next) << c.file;
  }
}

TEST(SeriesNumbering, LongTextsAreCut) {
  TFocusImageSeriesRecord record;
  SetSeriesBaseName(record, QString(400, 'b'));
  SetSeriesNameSuffix(record, QString(40, 's'));
  EXPECT_EQ(strlen(record.baseName), 255u);
  EXPECT_EQ(strlen(record.nameSuffix), 15u);
  EXPECT_EQ(SeriesImageName(record, 0).size(), 255); // names are cut to 255 characters
}

TEST(SeriesFileLines, ReadLineSkipsEmptyLinesAndLeadingBlanks) {
  QByteArray text("first word\r\n\n   \t second\n\n\rthird line that is long\nlast");
  QBuffer buffer(&text);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  char line[12];
  std::vector<std::string> lines;
  while (ReadLine(line, sizeof line, buffer)) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first word", "second", "third line ", "last"}));
}

// A MAL file of the reconstruction's layout with the lines the focus
// series reads (other lines hold placeholders).
QString WriteMAL(const QString& folder, const QString& name, const QString& series, const QString& suffix,
                 int firstNumber, int size = 8) {
  QStringList lines;
  lines << series << suffix << "x" << QStringLiteral("16, %1, 1").arg(size) << "0.05" << "x" << "x" << "x" << "x"
        << "300" << "1.2" << "0.3" << "4" << "x" << "x" << "7" << "-120.0" << "-2.6" << QString::number(firstNumber);
  for (int i = 20; i <= 29; ++i) lines << "x";
  QFile file(folder + "/" + name);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(("\n" + lines.join("\n\n") + "\n").toLatin1()); // empty lines do not count
  return file.fileName();
}

void WriteRawImage(const QString& path, int size) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(16, '\0'));
  std::vector<uint16_t> pixels(size_t(size) * size);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(100 + i);
  file.write(reinterpret_cast<const char*>(pixels.data()), qint64(pixels.size() * 2));
}

TEST(MALSeries, TheRecordFollowsTheFileAndNamesItsImages) {
  QTemporaryDir folder;
  const QString mal = WriteMAL(folder.path(), "tilt.mal", "carbon", "ab", 3);
  WriteRawImage(folder.path() + "/carbon_ab3.dat", 8);
  TFocusImageSeriesRecord record;
  TFocusImageSeriesRecord* address = &record;
  CapturingMessageSink sink;
  TImage* image = ReadImageSeriesFromMALFile(mal, &address);
  ASSERT_NE(image, nullptr) << sink.messages().join("|").toStdString();
  EXPECT_EQ(image->mWidth, 8);
  EXPECT_EQ(image->mArray->data[0], 100.0f); // header skipped, not swapped (flag 1)
  delete image;
  EXPECT_EQ(record.seriesFolder, QFileInfo(mal).absolutePath());
  EXPECT_FLOAT_EQ(record.calibration, 0.5f);
  EXPECT_FLOAT_EQ(record.voltage, 300.0f);
  EXPECT_FLOAT_EQ(record.cs, 1.2f);
  EXPECT_FLOAT_EQ(record.divergence, 0.3f);
  EXPECT_FLOAT_EQ(record.delta, 40.0f);
  EXPECT_EQ(record.numImages, 7);
  EXPECT_FLOAT_EQ(record.focusStep, -26.0f);
  // Line 19 = 3 moves the start by two steps of -26 A.
  EXPECT_FLOAT_EQ(record.focusStart, -1200.0f - 52.0f);
  EXPECT_EQ(SeriesImageName(record, 0), "carbon_ab3.dat");
  EXPECT_EQ(SeriesImageName(record, 2), "carbon_ab5.dat");
  EXPECT_EQ(record.filePath, folder.path() + "/carbon_ab3.dat");
  EXPECT_EQ(record.fileKind, kSourceRaw);
  EXPECT_EQ(record.rawDataType, UInt16Data);
  EXPECT_EQ(record.rawHeaderOffset, 16);
  EXPECT_FALSE(record.rawSwapBytes);
  EXPECT_EQ(RawImportDefaults().imageWidth, 8);
  // The series' next image is read by the same settings.
  WriteRawImage(folder.path() + "/carbon_ab4.dat", 8);
  TImage* next = ReadSeriesImage(record, SeriesImagePath(record, 1));
  ASSERT_NE(next, nullptr);
  delete next;
}

TEST(MALSeries, FailuresSayWhatIsWrong) {
  QTemporaryDir folder;
  TFocusImageSeriesRecord record;
  record.numImages = 99;
  TFocusImageSeriesRecord* address = &record;
  CapturingMessageSink sink;
  // A file that cannot be opened: nothing said, nothing changed.
  EXPECT_EQ(ReadImageSeriesFromMALFile(folder.path() + "/none.mal", &address), nullptr);
  EXPECT_TRUE(sink.messages().isEmpty());
  // Names that would leave the folder are refused before anything is read.
  for (const char* series : {"../x", "a/b", "..", "c\\d"}) {
    const QString mal = WriteMAL(folder.path(), "bad.mal", series, "ab", 1);
    EXPECT_EQ(ReadImageSeriesFromMALFile(mal, &address), nullptr) << series;
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_TRUE(sink.messages().last().startsWith("Error reading the MAL file bad.mal")) << series;
  }
  EXPECT_EQ(record.numImages, 99);
  // The image the file names is missing.
  const QString mal = WriteMAL(folder.path(), "good.mal", "carbon", "ab", 2);
  EXPECT_EQ(ReadImageSeriesFromMALFile(mal, &address), nullptr);
  EXPECT_EQ(sink.messages().last(), "The file carbon_ab2.dat can not be found at this location");
  // A file cut short.
  QFile shortFile(folder.path() + "/short.mal");
  ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
  shortFile.write("carbon\nab\nx\n16, 8, 1\n");
  shortFile.close();
  EXPECT_EQ(ReadImageSeriesFromMALFile(shortFile.fileName(), &address), nullptr);
  EXPECT_TRUE(sink.messages().last().startsWith("Error reading the MAL file short.mal")) << sink.messages().last().toStdString();
}

// A value the focus series takes that is no number, or a file that ends
// before its first-image line, refuses the file for both of its readers;
// nothing is taken as 0.
TEST(MALSeries, DamagedValuesAreRefusedNotTakenAsZero) {
  QTemporaryDir folder;
  WriteRawImage(folder.path() + "/carbon_ab1.dat", 8);
  const QString good = WriteMAL(folder.path(), "damaged.mal", "carbon", "ab", 1);
  QFile file(good);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  QList<QByteArray> badSpread = lines;
  badSpread.replace(badSpread.indexOf("4"), "four"); // line 13
  const struct {
    QByteArray text;
    const char* reason;
  } cases[] = {
      {badSpread.join('\n'), "line 13 does not hold a number"},
      {lines.mid(0, lines.indexOf("300") + 1).join('\n'), "it ends before line 11"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.text);
    file.close();
    TFocusImageSeriesRecord record;
    record.delta = 55.0f;
    record.voltage = 120.0f;
    TFocusImageSeriesRecord* address = &record;
    CapturingMessageSink sink;
    EXPECT_EQ(ReadImageSeriesFromMALFile(good, &address), nullptr);
    EXPECT_FALSE(ReadMALSeriesSettings(good, record));
    EXPECT_EQ(sink.messages(), QStringList(2, "Error reading the MAL file damaged.mal: " + QString(c.reason)));
    EXPECT_EQ(record.delta, 55.0f);
    EXPECT_EQ(record.voltage, 120.0f);
  }
}

} // namespace
