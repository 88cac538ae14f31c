// The look through a numbered series before a stack is built from it: the
// file names in the three number formats, Previous and Next, the Fourier
// view, missing and unreadable files, a record holding a stack, and the
// Check Image Series button that opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "image/ui/analysis/StackSeriesDialogs.h"
#include "image/ui/analysis/TImageSeriesInspectionDialog.h"
#include "core/numeric/TArray.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void EnsureInspectionApplication() {
  static int argc = 1;
  static char name[] = "test_analysis_dialogs";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// An 8 x 8 image whose pixels tell its number n (n + a ripple, so that its
// transform is not a single spike).
std::unique_ptr<TImage> NumberedImage(int n) {
  std::vector<float> data(64);
  for (int i = 0; i < 64; ++i) data[size_t(i)] = float(n) + 0.25f * std::sin(0.9f * float(i));
  return std::make_unique<TImage>(8, 8, data.data(), 90.0f, FloatData);
}

void WriteNumberedImage(const QString& path, int n) {
  QString p = path;
  ASSERT_TRUE(NumberedImage(n)->Save(p, FloatData, false, kFloatTiffFile)) << p.toStdString();
}

QString LabelText(QDialog& dialog) { return dialog.findChild<QLabel*>(QStringLiteral("imageName"))->text(); }
QPushButton* Button(QDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}
float FirstPixel(TImage* image) { return image ? image->GetArray()->data[0] : NAN; }

// A series img<n>.tif in the format, numbers first, first + increment, ...
// over count images, described by the record as the stack dialog leaves it.
class InspectionSeries {
public:
  InspectionSeries(int format, int first, int increment, int count) {
    EnsureInspectionApplication();
    for (int k = 0; k < count; ++k) {
      const int n = first + k * increment;
      WriteNumberedImage(dir.filePath(name(format, n)), n);
    }
    record.directory = dir.path();
    record.baseName = QStringLiteral("img");
    record.extension = QStringLiteral(".tif");
    record.numberFormat = format;
    record.firstIndex = first;
    record.increment = increment;
    record.numImages = (count - 1) * increment + 1;
    record.imagePath = dir.filePath(name(format, first));
    TImage* probe = ReadImageFromFile(record.imagePath);
    EXPECT_NE(probe, nullptr);
    if (probe) {
      record.imageFileFormat = probe->mFileType;
      DeleteImageWithOwner(probe);
    }
  }
  static QString name(int format, int n) {
    const int digits = format == 1 ? 2 : format == 2 ? 3 : 1;
    return QStringLiteral("img%1.tif").arg(n, digits, 10, QLatin1Char('0'));
  }
  QTemporaryDir dir;
  TIERecord record;
};

} // namespace

TEST(ImageSeriesInspection, StepsThroughTheFilesInEachNumberFormat) {
  struct Case {
    int format;
    const char* names[3];
  };
  const Case cases[] = {{0, {"img5.tif", "img7.tif", "img9.tif"}},
                        {1, {"img05.tif", "img07.tif", "img09.tif"}},
                        {2, {"img005.tif", "img007.tif", "img009.tif"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    InspectionSeries series(c.format, 5, 2, 3);
    CapturingMessageSink sink;
    TImageSeriesInspectionDialog dialog(&series.record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Series Inspection Window"));
    EXPECT_EQ(dialog.imageCount(), 3);
    EXPECT_EQ(LabelText(dialog), QString::fromLatin1(c.names[0]));
    EXPECT_FLOAT_EQ(FirstPixel(dialog.currentImage()), 5.0f);
    EXPECT_FALSE(Button(dialog, "previousImage")->isEnabled());
    EXPECT_TRUE(Button(dialog, "nextImage")->isEnabled());

    Button(dialog, "nextImage")->click();
    EXPECT_EQ(LabelText(dialog), QString::fromLatin1(c.names[1]));
    EXPECT_FLOAT_EQ(FirstPixel(dialog.currentImage()), 7.0f);
    EXPECT_TRUE(Button(dialog, "previousImage")->isEnabled());
    Button(dialog, "nextImage")->click();
    EXPECT_EQ(LabelText(dialog), QString::fromLatin1(c.names[2]));
    EXPECT_FLOAT_EQ(FirstPixel(dialog.currentImage()), 9.0f);
    EXPECT_EQ(dialog.imageIndex(), 2);
    EXPECT_FALSE(Button(dialog, "nextImage")->isEnabled());

    Button(dialog, "previousImage")->click();
    Button(dialog, "previousImage")->click();
    EXPECT_EQ(dialog.imageIndex(), 0);
    EXPECT_EQ(LabelText(dialog), QString::fromLatin1(c.names[0]));
    EXPECT_FLOAT_EQ(FirstPixel(dialog.currentImage()), 5.0f);
    EXPECT_FALSE(Button(dialog, "previousImage")->isEnabled());
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  }
}

// The Fourier view shows the transform of each image stepped to, and the
// image view the image as read; a one-image series has nothing to step to.
TEST(ImageSeriesInspection, FourierViewFollowsTheSteps) {
  InspectionSeries series(2, 1, 1, 2);
  TImageSeriesInspectionDialog dialog(&series.record, nullptr);
  ASSERT_NE(dialog.currentImage(), nullptr);
  EXPECT_EQ(dialog.shownImage(), dialog.currentImage());
  dialog.findChild<QRadioButton*>(QStringLiteral("viewFourierTransform"))->click();
  EXPECT_FALSE(dialog.showingImage());
  auto expectTransformOf = [&](int n) {
    TImage* shown = dialog.shownImage();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->GetArray()->isComplex);
    std::unique_ptr<TImage> expected(NumberedImage(n)->FourierTransform());
    ASSERT_EQ(shown->GetArray()->FloatCount(), expected->GetArray()->FloatCount());
    for (int64_t i = 0; i < expected->GetArray()->FloatCount(); ++i)
      ASSERT_NEAR(shown->GetArray()->data[i], expected->GetArray()->data[i], 1e-4) << n << " at " << i;
    // Zero frequency: the sum of the pixels.
    EXPECT_NEAR(shown->GetArray()->data[0], 64.0 * n, 2.0);
  };
  expectTransformOf(1);
  Button(dialog, "nextImage")->click();
  expectTransformOf(2);
  dialog.findChild<QRadioButton*>(QStringLiteral("viewImage"))->click();
  EXPECT_TRUE(dialog.showingImage());
  EXPECT_EQ(dialog.shownImage(), dialog.currentImage());
  EXPECT_FALSE(dialog.currentImage()->GetArray()->isComplex);
  EXPECT_FLOAT_EQ(FirstPixel(dialog.currentImage()), 2.0f);

  InspectionSeries one(0, 3, 1, 1);
  TImageSeriesInspectionDialog single(&one.record, nullptr);
  EXPECT_FALSE(Button(single, "nextImage")->isEnabled());
  EXPECT_FALSE(Button(single, "previousImage")->isEnabled());
}

// A missing file and one that is no image are named in a message; the index,
// the label and the shown image stay.
TEST(ImageSeriesInspection, MissingOrUnreadableFileShowsAMessage) {
  InspectionSeries series(1, 1, 1, 3);
  ASSERT_TRUE(QFile::remove(series.dir.filePath(QStringLiteral("img02.tif"))));
  CapturingMessageSink sink;
  TImageSeriesInspectionDialog dialog(&series.record, nullptr);
  TImage* before = dialog.currentImage();
  Button(dialog, "nextImage")->click();
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().back(), QStringLiteral("The file img02.tif does not exist!"));
  EXPECT_EQ(dialog.imageIndex(), 0);
  EXPECT_EQ(LabelText(dialog), QStringLiteral("img01.tif"));
  EXPECT_EQ(dialog.currentImage(), before);
  EXPECT_TRUE(Button(dialog, "nextImage")->isEnabled());

  QFile junk(series.dir.filePath(QStringLiteral("img02.tif")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not an image at all");
  junk.close();
  Button(dialog, "nextImage")->click();
  EXPECT_EQ(sink.messages().back(), QStringLiteral("Failed to load img02.tif"));
  EXPECT_EQ(dialog.imageIndex(), 0);
  EXPECT_EQ(dialog.currentImage(), before);
}

// A record that holds a stack shows copies of its images, labelled by the
// base name, the extension and the image's number.
TEST(ImageSeriesInspection, RecordWithAStackShowsItsImages) {
  EnsureInspectionApplication();
  TIERecord record;
  record.imageStack = new TImageStack();
  for (int n = 0; n < 4; ++n) record.imageStack->AddImage(NumberedImage(10 + n).release());
  record.baseName = QStringLiteral("seriesname");
  record.extension = QStringLiteral(".mrc");
  record.firstIndex = 0;
  record.increment = 1;
  TImageSeriesInspectionDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.imageCount(), 4);
  EXPECT_EQ(LabelText(dialog), QStringLiteral("seriesname.mrc #0"));
  for (int k = 0; k < 3; ++k) Button(dialog, "nextImage")->click();
  EXPECT_EQ(LabelText(dialog), QStringLiteral("seriesname.mrc #3"));
  EXPECT_FLOAT_EQ(FirstPixel(dialog.currentImage()), 13.0f);
  EXPECT_NE(dialog.currentImage(), record.imageStack->GetImage(3));
  EXPECT_EQ(record.imageStack->NumberOfImages(), 4);
}

// Check Image Series... opens the inspection over the series as the fields
// give it, and checks the series once it is dismissed.
TEST(ImageSeriesInspection, CheckImageSeriesButtonOpensIt) {
  InspectionSeries series(2, 1, 1, 4);
  TIERecord record;
  TRunCreateImageStackDialog dialog(&record, nullptr);
  ASSERT_TRUE(dialog.chooseFirstImage(series.dir.filePath(QStringLiteral("img001.tif"))));
  dialog.findChild<QLineEdit*>(QStringLiteral("numberOfImages"))->setText(QStringLiteral("4"));
  dialog.okButton()->setEnabled(false);
  QString shownName;
  int count = 0;
  QTimer::singleShot(0, [&] {
    auto* inspection = qobject_cast<TImageSeriesInspectionDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(inspection, nullptr);
    Button(*inspection, "nextImage")->click();
    shownName = LabelText(*inspection);
    count = inspection->imageCount();
    if (const QByteArray dir = qgetenv("QUORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(dir));
      inspection->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("image_series_inspection.png")));
    }
    Button(*inspection, "dismiss")->click();
  });
  dialog.findChild<QPushButton*>(QStringLiteral("checkImageSeries"))->click();
  EXPECT_EQ(shownName, QStringLiteral("img002.tif"));
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(dialog.okButton()->isEnabled());
}
