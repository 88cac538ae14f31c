// The parameter text of a reconstruction: written, read back and written
// again to the same text, for numbered files and for one multi-image file;
// the optional rows, and the texts that are refused.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <span>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/ReconstructionParameterFile.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void FillParameterSeries(TIERecord& r, int images) {
  r.numImages = images;
  r.allocateArrays(images);
  for (int i = 0; i < images; ++i) {
    r.startFocus[i] = -500.0f - 30.0f * float(i);
    r.focus[i] = r.startFocus[i] + 1.5f;
    r.focusLocked[i] = i == 1;
  }
  r.microscope.voltage = 200.0f;
  r.microscope.cs = 1.2f;
  r.microscope.coma = 120.0f;
  r.microscope.comaAngle = 35.0f;
  r.sampling = 0.1234f;
  r.reconstructionRect = FRect{};
  r.reconstructionRect.left = 0.25;
  r.reconstructionRect.right = 0.75;
}

QString WrittenParameters(const TIERecord& r) {
  return ReconstructionParameterText(r, std::span<const TIEImageShift>(r.imageShifts, r.imageShifts ? size_t(r.numImages) : 0));
}

struct ParameterFile {
  QTemporaryDir dir;
  QString path = dir.filePath("Si_Reconstruction.txt");
  void write(const QString& text) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
  bool read(TIERecord& record) const {
    TIERecord* address = &record;
    return ReadReconstructionParameterFile(path, &address);
  }
};

}  // namespace

TEST(ReconstructionParameterText, NumberedFilesRoundTripWithTheirShiftsAndBlanks) {
  TIERecord r;
  r.directory = "/data/run 1/";
  r.baseName = "Si film_";
  r.extension = ".tif";
  r.imageFileFormat = 1;
  r.numberFormat = 2;
  r.firstIndex = 3;
  r.increment = 2;
  r.lastIndex = 9;
  FillParameterSeries(r, 4);
  r.alignImages = true;
  r.alignmentMethod = 1;
  const TIEImageShift shifts[] = {{0.5, -1.25}, {2.0, 3.0}};
  const QString text = ReconstructionParameterText(r, shifts);
  EXPECT_TRUE(text.startsWith("Filepath:\t\t\"/data/run 1\"\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Maximum Alignment Frequency:\t\t0.67\n"));
  EXPECT_TRUE(text.contains(":\t\"Si film_003.tif\"\t-500.0\t-498.5\tNO  0.50  -1.25\n"));
  EXPECT_TRUE(text.contains(":\t\"Si film_005.tif\"\t-530.0\t-528.5\tYES  2.00  3.00\n"));
  EXPECT_TRUE(text.contains(":\t\"Si film_009.tif\"\t-590.0\t-588.5\tNO  0.00  0.00\n"));  // no shift given

  ParameterFile file;
  file.write(text);
  TIERecord back;
  CapturingMessageSink sink;
  ASSERT_TRUE(file.read(back)) << sink.messages().join("|").toStdString();
  EXPECT_EQ(back.imagePath, "/data/run 1/Si film_003.tif");
  EXPECT_EQ(back.imageFileFormat, 1);
  EXPECT_EQ(back.firstIndex, 3);
  EXPECT_EQ(back.increment, 2);
  EXPECT_EQ(back.lastIndex, 9);
  EXPECT_FALSE(back.isMultiImageFile);
  EXPECT_EQ(back.imageShifts[0].y, -1.25);
  EXPECT_EQ(WrittenParameters(back).toStdString(), text.toStdString());
}

TEST(ReconstructionParameterText, AMultiImageFileCountsFromOne) {
  TIERecord r;
  r.directory = "/d";
  r.imagePath = "/d/series.mrc";
  r.imageFileFormat = 5;
  r.isMultiImageFile = true;
  r.firstIndex = 0;
  r.increment = 1;
  r.lastIndex = 4;
  FillParameterSeries(r, 5);
  r.alignImages = true;
  r.alignmentMethod = 0;
  const QString text = WrittenParameters(r);
  EXPECT_TRUE(text.contains("Number of Files to use:\t\t1\n"));
  EXPECT_TRUE(text.contains("increment:\t\t5  5  1  1\n"));
  EXPECT_TRUE(text.contains("Image Name (# 5), "));
  EXPECT_TRUE(text.contains("Alignment Method:\t\tCrossCorrelation\n"));
  EXPECT_FALSE(text.contains("Maximum Alignment Frequency"));

  ParameterFile file;
  file.write(text);
  TIERecord back;
  CapturingMessageSink sink;
  ASSERT_TRUE(file.read(back)) << sink.messages().join("|").toStdString();
  EXPECT_TRUE(back.isMultiImageFile);
  EXPECT_EQ(back.firstIndex, 0);
  EXPECT_EQ(back.lastIndex, 4);
  EXPECT_EQ(back.numImagesToUse, 5);
  EXPECT_EQ(back.imageFileFormat, 5);
  EXPECT_EQ(back.alignmentMethod, 0);
  EXPECT_EQ(WrittenParameters(back).toStdString(), text.toStdString());
}

TEST(ReconstructionParameterText, TheLastRowsAreOptional) {
  TIERecord r;
  r.directory = "/d";
  r.baseName = "a";
  r.extension = ".dat";
  r.firstIndex = 0;
  r.lastIndex = 1;
  FillParameterSeries(r, 2);
  r.alignImages = false;
  QStringList lines = WrittenParameters(r).split('\n');
  const qsizetype ctf = lines.indexOf(QRegularExpression("^Post-processing 'Apply Average CTF.*"));
  ASSERT_GT(ctf, 0);
  ParameterFile file;
  file.write(lines.mid(0, ctf + 1).join('\n'));
  TIERecord back;
  back.fadeToMean = true;
  back.fadeWidth = 40;
  back.microscope.coma = 7.0f;
  back.normalizationRect.left = 0.125;
  ASSERT_TRUE(file.read(back));
  EXPECT_FALSE(back.fadeToMean);
  EXPECT_EQ(back.fadeWidth, 16);
  EXPECT_EQ(back.microscope.coma, 7.0f);
  EXPECT_EQ(back.normalizationRect.left, 0.125);
  EXPECT_FLOAT_EQ(back.sampling, 0.1234f);
  // A required row missing: false, and the caller says so.
  file.write(lines.mid(0, ctf).join('\n'));
  CapturingMessageSink sink;
  EXPECT_FALSE(file.read(back));
  EXPECT_TRUE(sink.messages().isEmpty());
}

TEST(ReconstructionParameterText, DamagedTextsAreRefused) {
  TIERecord multi;
  multi.directory = "/d";
  multi.imagePath = "/d/series.mrc";
  multi.isMultiImageFile = true;
  multi.lastIndex = 4;
  FillParameterSeries(multi, 5);
  const QString good = WrittenParameters(multi);
  const struct {
    const char* what;
    QString from, to;
    const char* message;
  } cases[] = {
      {"no files", "use:\t\t1\n", "use:\t\t0\n", "Error reading Si_Reconstruction.txt: line 6 does not hold a number of images of at least 1"},
      {"increment 0", "5  5  1  1", "5  5  1  0", "Error reading Si_Reconstruction.txt: line 16 holds a count or increment below 1"},
      {"more to use", "5  5  1  1", "5  6  1  1", "Error reading Si_Reconstruction.txt: line 16 uses more images than the file holds"},
      {"past the end", "5  5  1  1", "5  3  2  2", "Error reading Si_Reconstruction.txt: line 16 uses more images than the file holds"},
      {"folder in a name", "\"series.mrc\"", "\"../series.mrc\"", "Error reading Si_Reconstruction.txt: line 17 names an image with a folder or no name"},
      {"no colon", "Sampling [Angstrom]:", "Sampling [Angstrom]", "Missing : at the end of descriptive text"},
  };
  ParameterFile file;
  for (const auto& c : cases) {
    QString text = good;
    ASSERT_TRUE(text.contains(c.from)) << c.what;
    text.replace(text.indexOf(c.from), c.from.size(), c.to);
    file.write(text);
    TIERecord back;
    CapturingMessageSink sink;
    EXPECT_FALSE(file.read(back)) << c.what;
    EXPECT_EQ(sink.messages().join("|").toStdString(), c.message) << c.what;
  }
  // Every cut of the text reads safely.
  const QByteArray bytes = good.toUtf8();
  CapturingMessageSink sink;
  for (qsizetype cut = 0; cut < bytes.size(); cut += 13) {
    file.write(QString::fromUtf8(bytes.left(cut)));
    TIERecord back;
    file.read(back);
  }
  // A file that is not there, a folder that cannot be written.
  TIERecord back;
  TIERecord* address = &back;
  EXPECT_FALSE(ReadReconstructionParameterFile(file.dir.filePath("none.txt"), &address));
  EXPECT_TRUE(sink.messages().last().startsWith("Unable to open file"));
  EXPECT_FALSE(WriteReconstructionParameterFile(file.dir.filePath("no/such/result.txt"), multi, {}));
  EXPECT_EQ(sink.messages().last(), "Error writing " + file.dir.filePath("no/such/result.txt"));
}
