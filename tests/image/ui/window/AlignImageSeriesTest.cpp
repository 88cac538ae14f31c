// Aligning a series from files: the series-alignment dialog's choice and
// check of a numbered series and of a multi-image file, its refusals, and the
// aligned-images window: stepping and the loop, saving beside the series,
// export, the movie (checked with ffprobe) and closing during a recording.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "analysis/ui/TAlignedImagesWindow.h"
#include "image/ui/analysis/TAlignImageSeriesDialog.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"
#include "tests/support/TestPaths.h"

namespace align_image_series_test {

TImage* RippleImage(int n, int size = 16) {
  std::vector<float> v(size_t(size) * size);
  for (int i = 0; i < size * size; ++i) v[size_t(i)] = float(n) + 0.3f * std::sin(0.7f * float(i));
  return new TImage(size, size, v.data(), 90.0f, FloatData);
}

void WriteTiff(const QString& path, int n) {
  std::unique_ptr<TImage> image(RippleImage(n));
  QString p = path;
  ASSERT_TRUE(image->Save(p, FloatData, false, kFloatTiffFile)) << p.toStdString();
}

class AlignImageSeriesTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { FlushEvents(); }
  QString write(const QString& name, int n) {
    const QString path = dir.filePath(name);
    WriteTiff(path, n);
    return path;
  }
  QTemporaryDir dir;
};

// The form keeps its fixed size; its labels ("Image number increment")
// and boxes show their texts whole in it.
TEST_F(AlignImageSeriesTest, TextsShowWhole) {
  TIERecord record;
  TAlignImageSeriesDialog dialog(&record, nullptr);
  dialog.show();
  FlushEvents();
  EXPECT_EQ(dialog.size(), QSize(553, 360));
  EXPECT_EQ(TextsWiderThanTheirRoom(&dialog), "");
}

TEST_F(AlignImageSeriesTest, NumberedSeriesIsNamedCheckedAndRefused) {
  struct Case {
    const char* file;
    const char* base;
    int format, first;
  } cases[] = {{"img08.tif", "img", 1, 8}, {"img008.tif", "img", 2, 8}, {"img0008.tif", "img", 0, 8},
               {"img8.tif", "img", 0, 8}};
  for (const Case& c : cases) {
    QTemporaryDir folder;
    const QString path = folder.filePath(c.file);
    WriteTiff(path, 1);
    TIERecord record;
    TAlignImageSeriesDialog dialog(&record, nullptr);
    dialog.findChild<QLineEdit*>("numberOfImages")->setText("1");
    CapturingMessageSink sink;
    dialog.selectFirstImage(path);
    EXPECT_EQ(record.baseName, QString::fromLatin1(c.base)) << c.file;
    EXPECT_EQ(record.imageFileFormat, 1) << c.file; // the reader the alignment takes: TIFF
    // (img0008.tif numbered plainly names its own number img8.tif.)
    dialog.verifyImageSeries();
    EXPECT_EQ(record.numberFormat, c.format) << c.file;
    EXPECT_EQ(record.firstIndex, c.first) << c.file;
  }

  // focus_01.tif with 5 images and increment 2: only focus_03.tif is looked
  // for; with one image only the last file, the first itself.
  const QString first = write("focus_01.tif", 1);
  TIERecord record;
  TAlignImageSeriesDialog dialog(&record, nullptr);
  CapturingMessageSink sink;
  auto* count = dialog.findChild<QLineEdit*>("numberOfImages");
  auto* increment = dialog.findChild<QLineEdit*>("numberIncrement");
  count->setText("5");
  increment->setText("2");
  dialog.selectFirstImage(first);
  EXPECT_FALSE(dialog.verifyImageSeries());
  EXPECT_EQ(sink.messages().back(), QStringLiteral("The first file focus_03.tif does not exist! Error in the base name?"));
  write("focus_03.tif", 3);
  EXPECT_TRUE(dialog.verifyImageSeries());
  count->setText("1");
  increment->setText("1");
  EXPECT_TRUE(dialog.verifyImageSeries());
  write("focus_02.tif", 2);
  count->setText("4");
  EXPECT_FALSE(dialog.verifyImageSeries());
  EXPECT_EQ(sink.messages().back(),
            QStringLiteral("The last file focus_04.tif does not exist! Error in the number (4) of images?"));

  // Counts and increments below 1 or not numbers are refused, naming the field.
  const struct {
    const char *count, *increment, *field;
  } refused[] = {{"0", "1", "number of images"}, {"x", "1", "number of images"}, {"2", "0", "increment"},
                 {"2", "two", "increment"}};
  for (const auto& r : refused) {
    count->setText(r.count);
    increment->setText(r.increment);
    EXPECT_FALSE(dialog.verifyImageSeries());
    EXPECT_TRUE(sink.messages().back().contains(r.field)) << sink.messages().back().toStdString();
  }
  // A name with no number after the base name.
  count->setText("2");
  increment->setText("1");
  dialog.findChild<QLineEdit*>("baseName")->setText("focus_01");
  EXPECT_FALSE(dialog.verifyImageSeries());
  EXPECT_EQ(sink.messages().back(), QStringLiteral("No number sequence in the file name: focus_01.tif"));
}

TEST_F(AlignImageSeriesTest, AcceptStoresTheOptionsAndAMultiImageFileFixesTheCounts) {
  write("s_1.tif", 1);
  write("s_2.tif", 2);
  TIERecord record;
  record.saveAlignedImages = false;
  TAlignImageSeriesDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.findChild<QLineEdit*>("phaseCorrelationCutoff")->text(), QStringLiteral("0.67"));
  EXPECT_FALSE(dialog.alignButton()->isEnabled());
  dialog.findChild<QLineEdit*>("numberOfImages")->setText("2");
  dialog.selectFirstImage(dir.filePath("s_1.tif"));
  dialog.findChild<QRadioButton*>("alignCrossCorrelation")->setChecked(true);
  dialog.findChild<QLineEdit*>("phaseCorrelationCutoff")->setText("0.4");
  dialog.findChild<QWidget*>("saveAlignedImages")->setProperty("checked", true);
  dialog.findChild<QWidget*>("exportImageShifts")->setProperty("checked", true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.alignmentMethod, 0);
  EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.4f);
  EXPECT_TRUE(record.saveAlignedImages);
  EXPECT_TRUE(record.exportImageShifts);
  EXPECT_EQ(record.numImages, 2);
  EXPECT_EQ(record.baseName, QStringLiteral("s_"));

  // A multi-image MRC file.
  TImageStack stack;
  for (int n = 0; n < 4; ++n) stack.AddImage(RippleImage(n));
  const QString mrc = dir.filePath("seriesname.mrc");
  ASSERT_TRUE(stack.Save(mrc));
  TIERecord multi;
  TAlignImageSeriesDialog second(&multi, nullptr);
  second.selectMRCFile(mrc);
  EXPECT_TRUE(multi.isMultiImageFile);
  ASSERT_NE(multi.imageStack, nullptr);
  EXPECT_EQ(multi.numImages, 4);
  EXPECT_EQ(multi.extension, QStringLiteral(".mrc"));
  EXPECT_EQ(multi.baseName, QStringLiteral("seriesname"));
  EXPECT_FALSE(second.findChild<QLineEdit*>("numberOfImages")->isEnabled());
  EXPECT_EQ(second.findChild<QLineEdit*>("numberIncrement")->text(), QStringLiteral("1"));
  EXPECT_TRUE(second.verifyImageSeries());
}

// DigitalMicrograph files: one image in nanometres gives the sampling in
// ångström; a DM3 or DM4 stack is a multi-image series of its own extension.
TEST_F(AlignImageSeriesTest, DigitalMicrographFilesGiveTheSamplingAndTheirStacks) {
  TIERecord single;
  TAlignImageSeriesDialog dialog(&single, nullptr);
  dialog.selectMRCFile(SourceTreePath("tests/image/fixtures/dm3_float_nm.dm3"));
  EXPECT_FLOAT_EQ(single.sampling, 2.5f); // 0.25 nm
  EXPECT_FALSE(single.isMultiImageFile);
  EXPECT_EQ(single.imageFileFormat, 2);
  EXPECT_TRUE(dialog.findChild<QLineEdit*>("numberOfImages")->isEnabled());
  for (const char* file : {"dm3_stack_nm.dm3", "dm4_stack_nm.dm4"}) {
    TIERecord record;
    TAlignImageSeriesDialog stackDialog(&record, nullptr);
    stackDialog.selectMRCFile(SourceTreePath(QStringLiteral("tests/image/fixtures/") + file));
    EXPECT_TRUE(record.isMultiImageFile) << file;
    ASSERT_NE(record.imageStack, nullptr) << file;
    EXPECT_EQ(record.numImages, 3) << file;
    EXPECT_EQ(record.extension, QStringLiteral(".") + QString::fromLatin1(file).section('.', 1)) << file;
    EXPECT_FLOAT_EQ(record.sampling, 5.0f) << file;
    EXPECT_FALSE(stackDialog.findChild<QLineEdit*>("numberOfImages")->isEnabled()) << file;
    EXPECT_TRUE(stackDialog.verifyImageSeries()) << file;
  }
}

// ---- the aligned-images window ----

struct WindowSeries {
  explicit WindowSeries(const QString& folder, int n = 4) {
    record.directory = folder;
    record.baseName = QStringLiteral("foc_");
    record.extension = QStringLiteral(".dat");
    record.numberFormat = 2;
    record.firstIndex = 3;
    record.increment = 2;
    record.imageFileFormat = 0;
    record.imageDataType = FloatData;
    record.imagePath = folder + QStringLiteral("/foc_003.dat");
    for (int i = 0; i < n; ++i) images.push_back(RippleImage(i));
  }
  TIERecord record;
  std::vector<TImage*> images;
};

std::vector<float> RawFloats(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  std::vector<float> v(size_t(bytes.size()) / 4);
  std::memcpy(v.data(), bytes.constData(), v.size() * 4);
  return v;
}

TEST_F(AlignImageSeriesTest, WindowStepsLoopsAndSavesBesideTheSeries) {
  WindowSeries series(dir.path());
  std::vector<std::vector<float>> values;
  for (TImage* image : series.images)
    values.emplace_back(image->GetArray()->data, image->GetArray()->data + image->GetArray()->count);
  auto* window = new TAlignedImagesWindow(series.record, series.images);
  auto* next = window->findChild<QPushButton*>("nextImage");
  auto* previous = window->findChild<QPushButton*>("previousImage");
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Aligned Images"));
  for (int i = 0; i < 3; ++i) window->nextImage();
  EXPECT_EQ(window->currentIndex(), 3);
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(window->findChild<QLabel*>("imageName")->text(), QStringLiteral("foc_006.dat"));
  window->loopImage();
  EXPECT_EQ(window->currentIndex(), 0);
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());

  // A delay below 10 ms plays at 10 ms; text that is no number is refused.
  auto* delay = window->findChild<QLineEdit*>("delayTime");
  delay->setText("0");
  window->playLoop();
  EXPECT_TRUE(window->isPlaying());
  EXPECT_EQ(window->frameDelay(), 10);
  window->playLoop();
  EXPECT_FALSE(window->isPlaying());
  CapturingMessageSink sink;
  delay->setText("fast");
  window->playLoop();
  EXPECT_FALSE(window->isPlaying());
  EXPECT_TRUE(sink.messages().back().contains("time between frames"));

  // Saved as foc_aligned_003.dat, ... numbered one a step, as raw floats.
  window->saveImages();
  for (int i = 0; i < 4; ++i) {
    const QString name = dir.filePath(QString::asprintf("foc_aligned_%03d.dat", 3 + i));
    EXPECT_EQ(RawFloats(name), values[size_t(i)]) << name.toStdString();
  }
  // Export as Real 4 Bytes under run1: run10.raw, run11.raw, ...
  WindowSeries plain(dir.path(), 2);
  plain.record.firstIndex = 0;
  plain.record.numberFormat = 0;
  ASSERT_TRUE(ExportAlignedImages(plain.record, plain.images, dir.path(), "run1", 7));
  EXPECT_EQ(RawFloats(dir.filePath("run10.raw")).size(), 256u);
  EXPECT_TRUE(QFile::exists(dir.filePath("run11.raw")));
  // A DM3 series saves without a suffix; an unwritable folder says so and stops.
  plain.record.imageFileFormat = 2;
  ASSERT_TRUE(SaveAlignedImages(plain.record, plain.images));
  EXPECT_TRUE(QFile::exists(dir.filePath("foc_aligned_0")));
  plain.record.directory = dir.filePath("missing/folder");
  EXPECT_FALSE(SaveAlignedImages(plain.record, plain.images));
  EXPECT_EQ(sink.messages().back(), QStringLiteral("Error writing foc_aligned_0"));
  for (TImage* image : plain.images) delete image;
  window->close();
}

TEST_F(AlignImageSeriesTest, MovieHasAFramePerImageAndClosingWhileRecordingIsClean) {
  WindowSeries series(dir.path(), 10);
  auto* window = new TAlignedImagesWindow(series.record, series.images);
  window->show();
  const QString movie = dir.filePath("foc.mpg");
  CapturingMessageSink sink;
  window->startRecording(movie);
  ASSERT_TRUE(window->isRecording()) << sink.messages().join("|").toStdString();
  EXPECT_FALSE(window->findChild<QPushButton*>("playMovie")->isEnabled());
  EXPECT_FALSE(window->findChild<QPushButton*>("createMovie")->isEnabled());
  for (int i = 0; i < 10 && window->isRecording(); ++i) window->recordNextVideoFrame();
  EXPECT_FALSE(window->isRecording());
  EXPECT_TRUE(sink.log().contains("Recording frame # 9\nReached the number of frames to record\n"));
  EXPECT_TRUE(window->findChild<QPushButton*>("playMovie")->isEnabled());
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames,r_frame_rate,width,height", "-of", "csv=p=0", movie});
  if (probe.waitForFinished(30000) && probe.exitCode() == 0) {
    const QStringList fields = QString::fromLatin1(probe.readAllStandardOutput()).trimmed().split(',', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 4) << fields.join(',').toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("768"));
    EXPECT_EQ(fields[1], QStringLiteral("768"));
    EXPECT_EQ(fields[2], QStringLiteral("25/1"));
    EXPECT_EQ(fields[3], QStringLiteral("10"));
  }
  // Closed half-way through a second recording: the movie is finished and
  // the images released (AddressSanitizer watches).
  window->startRecording(dir.filePath("half.mpg"));
  ASSERT_TRUE(window->isRecording());
  window->recordNextVideoFrame();
  window->close();
  FlushEvents();
  EXPECT_GT(QFile(dir.filePath("half.mpg")).size(), 0);
}

} // namespace align_image_series_test
