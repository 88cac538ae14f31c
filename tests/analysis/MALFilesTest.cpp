// The MAL focal-series file written for a simulated series (its 29 fixed
// lines, the values over the template, the line endings and the suffix). The
// options dialog of such an export is tested in ui/dialogs/.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "analysis/reconstruction/MALFiles.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
