// The customisation of a focal-series reconstruction: the three areas of
// the image view (from the record's fractions, the width and height
// entries, picking and dragging them with the mouse, the fit into the
// reconstruction area on release), browsing the series, the focus values
// (typed, from a focus file, nominal, locks), what OK and Cancel leave in
// the record, and the customisation reached from the set-up dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/ui/TCustomizeExitWaveReconstructionDialog.h"
#include "analysis/ui/TReconstructionImageWidget.h"
#include "analysis/ui/TRunReconstructionDialogs.h"
#include "core/drawing/ObjectLists.h"
#include "core/numeric/OpenFileChooser.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/formats/ImageImport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace reconstruction_customization_test {

TImage* Image(int side, int n = 0) {
  std::vector<float> v(size_t(side) * side);
  for (int i = 0; i < side * side; ++i) v[size_t(i)] = 1.0f + 0.1f * float(n) + 0.3f * std::sin(0.37f * float(i));
  return new TImage(side, side, v.data(), 90.0f, FloatData);
}

// A record over an image stack of count images of side² pixels.
void StackRecord(TIERecord& record, int side, int count) {
  auto* stack = new TImageStack;
  for (int n = 0; n < count; ++n) stack->AddImage(Image(side, n));
  record.imageStack = stack;
  record.isMultiImageFile = true;
  record.imagePath = QStringLiteral("/data/series.mrc");
  record.baseName = QStringLiteral("series.mrc");
  record.extension.clear();
  record.firstIndex = 0;
  record.increment = 1;
  record.imageWidth = record.imageHeight = side;
  record.microscope.focus = -24000.0f;
  record.microscope.focusStep = 20.0f;
  record.allocateArrays(count);
}

FRect Rect(double left, double top, double right, double bottom) {
  FRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

void ExpectRect(const FRect& r, double left, double top, double right, double bottom) {
  EXPECT_DOUBLE_EQ(r.left, left);
  EXPECT_DOUBLE_EQ(r.top, top);
  EXPECT_DOUBLE_EQ(r.right, right);
  EXPECT_DOUBLE_EQ(r.bottom, bottom);
}

FRect Pixels(TReconstructionImageWidget* view, int type) { return view->area(type)->selectionRect; }

void Mouse(QWidget* w, QEvent::Type type, QPoint p) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void Resize(QWidget* w) {
  QResizeEvent event(w->size(), QSize(1, 1));
  QApplication::sendEvent(w, &event);
}

template <class W>
W* Child(QWidget& d, const char* name) {
  W* w = d.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void WriteText(const QString& path, const char* text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

void WriteTiff(const QString& path, int side, int n) {
  std::unique_ptr<TImage> image(Image(side, n));
  QString p = path;
  ASSERT_TRUE(image->Save(p, FloatData, false, kFloatTiffFile)) << p.toStdString();
}

class ReconstructionCustomizationTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    SetOpenFileChooser(savedChooser);
    CloseAllImageWindows();
    FlushEvents();
  }
  OpenFileChooser savedChooser = SetOpenFileChooser(nullptr);
  QTemporaryDir dir;
};

TEST_F(ReconstructionCustomizationTest, AreasComeFromTheRecordsFractions) {
  TIERecord record;
  StackRecord(record, 1024, 1);
  TCustomizeExitWaveReconstructionDialog dialog(&record);
  ASSERT_TRUE(dialog.isReady());
  TReconstructionImageWidget* view = dialog.view();
  EXPECT_EQ(view->geometry(), QRect(12, 12, 640, 640));
  EXPECT_EQ(dialog.size(), QSize(900, 665));
  ExpectRect(Pixels(view, ReconstructionArea), 0, 0, 1024, 1024);
  ExpectRect(Pixels(view, ComparisonArea), 256, 256, 768, 768);
  ExpectRect(Pixels(view, NormalizationArea), 0, 0, 1024, 1024);
  EXPECT_EQ(view->activeType(), ReconstructionArea);
  EXPECT_TRUE(view->area(ReconstructionArea)->IsSelected());
  EXPECT_FALSE(view->area(ComparisonArea)->IsSelected());
  // Front to back: reconstruction, comparison, normalisation.
  TDisplayObjectList* list = view->GetDisplayList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetLastObject(), view->area(ReconstructionArea));
  EXPECT_EQ(list->GetFirstObject(), view->area(NormalizationArea));
  EXPECT_EQ(view->area(ComparisonArea)->selectedColor.green, 1.0f);
  EXPECT_EQ(view->area(NormalizationArea)->selectedColor.blue, 1.0f);
  EXPECT_EQ(Child<QLineEdit>(dialog, "width")->text(), "1024");

  // Half of 5 pixels: rounded when the areas are made, truncated on a resize.
  TIERecord small;
  StackRecord(small, 5, 1);
  small.reconstructionRect = Rect(0.0, 0.0, 0.5, 0.5);
  TCustomizeExitWaveReconstructionDialog smallDialog(&small);
  ASSERT_TRUE(smallDialog.isReady());
  EXPECT_DOUBLE_EQ(Pixels(smallDialog.view(), ReconstructionArea).right, 3.0);
  Resize(smallDialog.view());
  EXPECT_DOUBLE_EQ(Pixels(smallDialog.view(), ReconstructionArea).right, 2.0);
  EXPECT_EQ(Child<QLineEdit>(smallDialog, "width")->text(), "2");
}

TEST_F(ReconstructionCustomizationTest, WidthAndHeightEntries) {
  struct Case {
    const char* text;
    double left, right;
  } cases[] = {
      {"31", 0, 1024},     // too small: ignored
      {"abc", 0, 1024},    // no number: ignored
      {"32", 496, 528},    // about the old centre
      {"5000", 0, 1024},   // cut to the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TIERecord record;
    StackRecord(record, 1024, 1);
    TCustomizeExitWaveReconstructionDialog dialog(&record);
    dialog.view()->setSelectionWidth(c.text);
    ExpectRect(Pixels(dialog.view(), ReconstructionArea), c.left, 0, c.right, 1024);
  }
  // Near the edges an area is shifted back onto the image.
  TIERecord record;
  StackRecord(record, 1024, 1);
  TCustomizeExitWaveReconstructionDialog dialog(&record);
  TReconstructionImageWidget* view = dialog.view();
  dialog.findChild<QComboBox*>("areaBox")->setCurrentIndex(ComparisonArea);
  EXPECT_EQ(view->activeType(), ComparisonArea);
  EXPECT_EQ(Child<QLineEdit>(dialog, "width")->text(), "512");
  view->setSelectionWidth("40");
  view->setSelectionHeight("40");
  ExpectRect(Pixels(view, ComparisonArea), 492, 492, 532, 532);
  dialog.findChild<QComboBox*>("areaBox")->setCurrentIndex(ReconstructionArea);
  view->setSelectionWidth("100"); // 100: the others are not clipped
  ExpectRect(Pixels(view, ReconstructionArea), 462, 0, 562, 1024);
  ExpectRect(Pixels(view, NormalizationArea), 0, 0, 1024, 1024);
  view->setSelectionWidth("101"); // 101: clipped horizontally
  ExpectRect(Pixels(view, ReconstructionArea), 462, 0, 563, 1024);
  ExpectRect(Pixels(view, NormalizationArea), 462, 0, 563, 1024);
  ExpectRect(Pixels(view, ComparisonArea), 492, 492, 532, 532);

  TIERecord edge;
  StackRecord(edge, 1024, 1);
  edge.reconstructionRect = Rect(0.0, 0.0, 0.125, 1.0); // 0 … 128
  TCustomizeExitWaveReconstructionDialog left(&edge);
  left.view()->setSelectionWidth("200");
  ExpectRect(Pixels(left.view(), ReconstructionArea), 0, 0, 200, 1024);
  edge.reconstructionRect = Rect(0.875, 0.0, 1.0, 1.0); // 896 … 1024
  TCustomizeExitWaveReconstructionDialog right(&edge);
  right.view()->setSelectionWidth("200");
  ExpectRect(Pixels(right.view(), ReconstructionArea), 824, 0, 1024, 1024);

  // The whole image, and the check box that tells it.
  dialog.findChild<QComboBox*>("areaBox")->setCurrentIndex(ComparisonArea);
  auto* whole = Child<QCheckBox>(dialog, "useEntireImage");
  EXPECT_FALSE(whole->isChecked());
  whole->click();
  ExpectRect(Pixels(view, ComparisonArea), 0, 0, 1024, 1024);
  EXPECT_EQ(Child<QLineEdit>(dialog, "width")->text(), "1024");
  EXPECT_TRUE(whole->isChecked());
  // Typing "102" (one key less) narrows it, and then is clipped to the
  // reconstruction area like every entry of 101 or more.
  QTest::keyClick(Child<QLineEdit>(dialog, "width"), Qt::Key_Backspace);
  ExpectRect(Pixels(view, ComparisonArea), 462, 0, 563, 1024);
  EXPECT_FALSE(whole->isChecked());
}

// 256² pixels in the 640-pixel view: 2.5 screen pixels a pixel.
TEST_F(ReconstructionCustomizationTest, MousePicksDragsAndFitsAreas) {
  TIERecord record;
  StackRecord(record, 256, 1);
  TCustomizeExitWaveReconstructionDialog dialog(&record);
  TReconstructionImageWidget* view = dialog.view();
  auto* chooser = dialog.findChild<QComboBox*>("areaBox");
  ASSERT_FLOAT_EQ(view->GetMagnification(), 2.5f);

  // Inside the active reconstruction area, on the comparison's outline.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(160, 250));
  EXPECT_EQ(chooser->currentIndex(), ComparisonArea);
  EXPECT_EQ(view->activeType(), ComparisonArea);
  EXPECT_TRUE(view->area(ComparisonArea)->IsSelected());
  EXPECT_FALSE(view->area(ReconstructionArea)->IsSelected());

  // Empty image outside every outline deselects; a drag then moves nothing.
  Mouse(view, QEvent::MouseButtonPress, QPoint(60, 600));
  EXPECT_FALSE(view->area(ComparisonArea)->IsSelected());
  Mouse(view, QEvent::MouseMove, QPoint(100, 620));
  Mouse(view, QEvent::MouseButtonRelease, QPoint(100, 620));
  ExpectRect(Pixels(view, ComparisonArea), 64, 64, 192, 192);

  // A dragged comparison area stays inside the reconstruction area.
  // (Pressed on its outline: a deselected area is not grabbed inside.)
  view->setSelectionWidth("40"); // 108 … 148, on the screen 270 … 370
  Mouse(view, QEvent::MouseButtonPress, QPoint(320, 320));
  EXPECT_FALSE(view->area(ComparisonArea)->IsSelected());
  Mouse(view, QEvent::MouseButtonPress, QPoint(270, 250));
  EXPECT_TRUE(view->area(ComparisonArea)->IsSelected());
  Mouse(view, QEvent::MouseMove, QPoint(270 + 1000, 250));
  Mouse(view, QEvent::MouseButtonRelease, QPoint(270 + 1000, 250));
  EXPECT_DOUBLE_EQ(Pixels(view, ComparisonArea).right, 256.0);
  EXPECT_EQ(Child<QLineEdit>(dialog, "width")->text(), "40");
  view->useEntireImage(true);

  // The reconstruction area 60 wide, then moved right by its top band past
  // the comparison area, which then spans its full width.
  chooser->setCurrentIndex(ComparisonArea);
  view->setSelectionWidth("40");
  view->setSelectionHeight("128");
  ExpectRect(Pixels(view, ComparisonArea), 108, 64, 148, 192);
  chooser->setCurrentIndex(ReconstructionArea);
  view->setSelectionWidth("60");
  ExpectRect(Pixels(view, ReconstructionArea), 98, 0, 158, 256);
  Mouse(view, QEvent::MouseButtonPress, QPoint(260, 2));
  Mouse(view, QEvent::MouseMove, QPoint(660, 2));
  Mouse(view, QEvent::MouseButtonRelease, QPoint(660, 2));
  ExpectRect(Pixels(view, ReconstructionArea), 196, 0, 256, 256);
  ExpectRect(Pixels(view, ComparisonArea), 196, 64, 256, 192);
  ExpectRect(view->selectionFraction, float(196.0 / 256.0), 0, 1, 1);
  ExpectRect(view->comparisonFraction, 196.0 / 256.0, 0.25, 1, 0.75);

  // OK stores the areas as fractions of the image.
  dialog.accept();
  ExpectRect(record.reconstructionRect, 196.0 / 256.0, 0, 1, 1);
  ExpectRect(record.alignmentRect, 196.0 / 256.0, 0.25, 1, 0.75);
}

TEST_F(ReconstructionCustomizationTest, TheTransformHidesTheAreasAndBrowsingKeepsIt) {
  TIERecord record;
  StackRecord(record, 64, 3);
  TCustomizeExitWaveReconstructionDialog dialog(&record);
  auto redPixels = [&] {
    const QImage picture = dialog.view()->grab().toImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) red += picture.pixel(x, y) == qRgb(255, 0, 0);
    return red;
  };
  EXPECT_GT(redPixels(), 500);
  Child<QRadioButton>(dialog, "viewFourierTransform")->click();
  EXPECT_FALSE(dialog.shownImage()->mRealSpace);
  EXPECT_EQ(redPixels(), 0);
  Child<QPushButton>(dialog, "nextImage")->click();
  EXPECT_EQ(dialog.currentIndex(), 1);
  EXPECT_FALSE(dialog.shownImage()->mRealSpace);
  EXPECT_EQ(Child<QLabel>(dialog, "currentImageName")->text(), "series.mrc #1");
  Child<QRadioButton>(dialog, "viewImage")->click();
  EXPECT_TRUE(dialog.shownImage()->mRealSpace);
  EXPECT_FALSE(dialog.shownImage()->IsComplex());
  EXPECT_GT(redPixels(), 500);
}

TEST_F(ReconstructionCustomizationTest, BrowsingNumberedFilesAndStacks) {
  for (int n : {3, 5}) WriteTiff(dir.filePath(QStringLiteral("img_%1.tif").arg(n, 2, 10, QLatin1Char('0'))), 32, n);
  TIERecord record;
  record.imagePath = dir.filePath("img_03.tif");
  record.directory = dir.path();
  record.imageFileFormat = 1;
  record.baseName = "img_";
  record.extension = ".tif";
  record.numberFormat = 1;
  record.firstIndex = 3;
  record.increment = 2;
  record.allocateArrays(3);
  TCustomizeExitWaveReconstructionDialog dialog(&record);
  ASSERT_TRUE(dialog.isReady());
  EXPECT_EQ(Child<QLabel>(dialog, "firstImageName")->text(), "img_03.tif");
  EXPECT_FALSE(Child<QPushButton>(dialog, "previousImage")->isEnabled());
  Child<QPushButton>(dialog, "nextImage")->click();
  EXPECT_EQ(Child<QLabel>(dialog, "currentImageName")->text(), "img_05.tif");
  EXPECT_TRUE(Child<QPushButton>(dialog, "previousImage")->isEnabled());
  {
    CapturingMessageSink sink;
    Child<QPushButton>(dialog, "nextImage")->click(); // img_07.tif is missing
    EXPECT_EQ(sink.messages(), QStringList{"The file img_07.tif does not exist!"});
    EXPECT_EQ(dialog.currentIndex(), 1);
  }

  // A series of one image: Next keeps the image and is disabled after.
  TIERecord one;
  StackRecord(one, 16, 1);
  TCustomizeExitWaveReconstructionDialog single(&one);
  EXPECT_TRUE(Child<QPushButton>(single, "nextImage")->isEnabled());
  Child<QPushButton>(single, "nextImage")->click();
  EXPECT_EQ(single.currentIndex(), 0);
  EXPECT_FALSE(Child<QPushButton>(single, "nextImage")->isEnabled());
  EXPECT_EQ(Child<QLabel>(single, "currentImageName")->text(), "series.mrc #0");

  // A first image that cannot be read keeps the dialog from opening.
  TIERecord missing;
  missing.imagePath = dir.filePath("gone_01.tif");
  missing.imageFileFormat = 1;
  CapturingMessageSink sink;
  TCustomizeExitWaveReconstructionDialog none(&missing);
  EXPECT_FALSE(none.isReady());
  EXPECT_TRUE(sink.messages().contains("Failed to load gone_01.tif")) << sink.messages().join("|").toStdString();
}

TEST_F(ReconstructionCustomizationTest, FocusValuesLocksAndFocusFiles) {
  TIERecord record;
  StackRecord(record, 16, 5);
  record.increment = 2;
  record.allocateArrays(5);
  TCustomizeExitWaveReconstructionDialog dialog(&record);
  auto* custom = Child<QCheckBox>(dialog, "customizeFocus");
  auto* focus = Child<QLineEdit>(dialog, "currentFocus");
  EXPECT_FALSE(focus->isEnabled());
  EXPECT_EQ(focus->text(), "-24000");

  // Custom focus off: start + i × increment × step.
  custom->click();
  custom->click();
  EXPECT_EQ(dialog.workingFocus(), (std::vector<float>{-24000, -23960, -23920, -23880, -23840}));

  // A focus file: white space between values, a word ends the list.
  WriteText(dir.filePath("three.txt"), "100 200\n300");
  WriteText(dir.filePath("word.txt"), "-50\nfocus\n70\n");
  dialog.readFociiFrom(dir.filePath("three.txt"));
  EXPECT_EQ(dialog.workingFocus(), (std::vector<float>{100, 200, 300, -23880, -23840}));
  EXPECT_TRUE(custom->isChecked());
  EXPECT_TRUE(focus->isEnabled());
  EXPECT_EQ(focus->text(), "100");
  static QString chosen;
  chosen = dir.filePath("word.txt");
  SetOpenFileChooser([](const QString&, const QString&, const QString&) { return chosen; });
  Child<QPushButton>(dialog, "readFocii")->click();
  EXPECT_EQ(dialog.workingFocus(), (std::vector<float>{-50, 200, 300, -23880, -23840}));

  // A typed focus is taken for the shown image; text is refused by name.
  focus->setText("-123.5");
  Child<QPushButton>(dialog, "nextImage")->click();
  EXPECT_FLOAT_EQ(dialog.workingFocus()[0], -123.5f);
  EXPECT_EQ(focus->text(), "200");
  {
    CapturingMessageSink sink;
    focus->setText("deep");
    Child<QPushButton>(dialog, "nextImage")->click();
    EXPECT_EQ(sink.messages(), QStringList{"\"Image Focus [A]\" does not hold a number"});
    EXPECT_EQ(dialog.currentIndex(), 1);
    EXPECT_EQ(focus->text(), "200");
  }

  // Lock All, then one image unlocked.
  Child<QCheckBox>(dialog, "lockAllFocii")->click();
  EXPECT_TRUE(Child<QCheckBox>(dialog, "lockFocus")->isChecked());
  Child<QCheckBox>(dialog, "lockFocus")->click();
  EXPECT_TRUE(Child<QCheckBox>(dialog, "lockAllFocii")->isChecked());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog.workingLock(i), i != 1) << i;

  // Cancel leaves the record as it was, areas included.
  dialog.view()->setSelectionWidth("32");
  dialog.reject();
  EXPECT_FALSE(record.customFocus);
  EXPECT_FLOAT_EQ(record.focus[0], -24000.0f);
  EXPECT_FALSE(record.focusLocked[0]);
  ExpectRect(record.reconstructionRect, 0, 0, 1, 1);

  // OK takes everything.
  TCustomizeExitWaveReconstructionDialog again(&record);
  again.readFociiFrom(dir.filePath("three.txt"));
  Child<QCheckBox>(again, "lockAllFocii")->click();
  again.accept();
  EXPECT_TRUE(record.customFocus);
  EXPECT_FLOAT_EQ(record.focus[2], 300.0f);
  EXPECT_FLOAT_EQ(record.focus[3], -23880.0f);
  EXPECT_TRUE(record.focusLocked[4]);
  // Reopened, the custom values are shown.
  TCustomizeExitWaveReconstructionDialog third(&record);
  EXPECT_TRUE(Child<QCheckBox>(third, "customizeFocus")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(third, "lockAllFocii")->isChecked());
  EXPECT_EQ(Child<QLineEdit>(third, "currentFocus")->text(), "100");
}

// The set-up dialogs open the customisation after verifying the series; the
// custom focus values reach the reconstruction's record.
TEST_F(ReconstructionCustomizationTest, SetUpDialogsOpenTheCustomisation) {
  for (int n = 1; n <= 3; ++n) WriteTiff(dir.filePath(QStringLiteral("c%1.tif").arg(n)), 64, n);
  WriteText(dir.filePath("focus.txt"), "-300\n-280\n-250\n");
  static QString focusFile;
  focusFile = dir.filePath("focus.txt");
  static int opened;
  opened = 0;
  const SeriesDialogRunner previous = SetSeriesDialogRunner([](QDialog& d) {
    auto* customize = qobject_cast<TCustomizeExitWaveReconstructionDialog*>(&d);
    if (!customize) return false;
    ++opened;
    customize->readFociiFrom(focusFile);
    customize->view()->setSelectionWidth("32");
    customize->accept();
    return true;
  });
  for (const bool gs : {false, true}) {
    SCOPED_TRACE(gs ? "GS" : "Schiske");
    opened = 0;
    TIERecord record;
    std::unique_ptr<TRunSeriesDialogBase> dialog;
    if (gs) dialog = std::make_unique<TRunGSReconstructionDialog>(&record);
    else dialog = std::make_unique<TRunShiskeFilterDialog>(&record);
    auto* button = Child<QPushButton>(*dialog, "customizeReconstruction");
    EXPECT_TRUE(button->isVisibleTo(dialog.get()));
    EXPECT_FALSE(button->isEnabled());
    dialog->setup().takeChosenFile(dir.filePath("c1.tif"));
    EXPECT_TRUE(button->isEnabled());
    Child<QLineEdit>(*dialog, "numImages")->setText("4"); // c4.tif is missing
    {
      CapturingMessageSink sink;
      button->click();
      EXPECT_EQ(opened, 0);
    }
    Child<QLineEdit>(*dialog, "numImages")->setText("3");
    button->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Child<QLineEdit>(*dialog, "focusStep")->text(), "N/A");
    EXPECT_EQ(Child<QLineEdit>(*dialog, "startingFocus")->text(), "-300");
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(record.customFocus);
    ASSERT_EQ(record.numImages, 3);
    EXPECT_FLOAT_EQ(record.focus[1], -280.0f);
    EXPECT_FLOAT_EQ(record.focus[2], -250.0f);
    EXPECT_DOUBLE_EQ(record.reconstructionRect.left, 16.0 / 64.0);
    EXPECT_DOUBLE_EQ(record.reconstructionRect.right, 48.0 / 64.0);
  }
  SetSeriesDialogRunner(previous);
}

} // namespace reconstruction_customization_test
