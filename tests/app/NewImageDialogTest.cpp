// The New Image dialog: filled from its record, written back only for the
// chosen content, refusal of sizes and grid steps below one pixel and of
// sizes the memory cannot hold, and the image the accepted record builds.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QRadioButton>

#include <cmath>
#include <cstring>
#include <string>
#include <memory>

#include "core/Platform.h"
#include "gui/NewImageDialog.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/DialogFields.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class NewImageDialogTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

QRadioButton* Button(QDialog& d, const char* name) { return d.findChild<QRadioButton*>(name); }
void Set(QDialog& d, const char* name, const QString& text) { Field(d, name)->setText(text); }

bool SameRecord(const CreateNewImageRec& a, const CreateNewImageRec& b) {
  return a.width == b.width && a.height == b.height && a.content == b.content && a.complexData == b.complexData &&
         a.realValue == b.realValue && a.imaginaryValue == b.imaginaryValue && a.heightGaussian == b.heightGaussian &&
         a.sigmaGaussian == b.sigmaGaussian && a.gridSpacingX == b.gridSpacingX && a.gridSpacingY == b.gridSpacingY;
}

} // namespace

TEST_F(NewImageDialogTest, OpensWithTheRecordAndTheImaginaryFieldFollowsTheType) {
  // The program-wide record starts at 512 x 512, a real constant 1.
  {
    CreateNewImageRec start = gCreateNewImageRec;
    TCreateNewImageDialog dialog(&start);
    EXPECT_EQ(dialog.windowTitle(), "Create New Image");
    EXPECT_EQ(dialog.size(), QSize(640, 229));
    EXPECT_EQ(Field(dialog, "imageWidth")->text(), "512");
    EXPECT_EQ(Field(dialog, "realValue")->text(), "1");
    EXPECT_EQ(Field(dialog, "sigmaGaussian")->text(), "5");
    EXPECT_EQ(Field(dialog, "gridSpacingY")->text(), "10");
    EXPECT_TRUE(Button(dialog, "realData")->isChecked());
    EXPECT_TRUE(Button(dialog, "constantValue")->isChecked());
    EXPECT_FALSE(Field(dialog, "imaginaryValue")->isEnabled());
    Button(dialog, "complexData")->click();
    EXPECT_TRUE(Field(dialog, "imaginaryValue")->isEnabled());
    SaveScreenshot(&dialog, "new_image_dialog");
  }
  CreateNewImageRec rec;
  rec.complexData = 1;
  rec.content = 3;
  rec.sigmaGaussian = 2.5f;
  TCreateNewImageDialog dialog(&rec);
  EXPECT_TRUE(Button(dialog, "complexData")->isChecked());
  EXPECT_TRUE(Button(dialog, "discreteGrid")->isChecked());
  EXPECT_TRUE(Field(dialog, "imaginaryValue")->isEnabled());
  EXPECT_EQ(Field(dialog, "sigmaGaussian")->text(), "2.5");
}

TEST_F(NewImageDialogTest, OnlyTheChosenContentIsWrittenAndCancelWritesNothing) {
  CreateNewImageRec rec;
  rec.content = 1;
  rec.realValue = 3.0f;
  rec.heightGaussian = 7.0f;
  rec.gridSpacingX = 4;
  {
    TCreateNewImageDialog dialog(&rec);
    Set(dialog, "imageWidth", "64");
    Set(dialog, "imageHeight", "32");
    Button(dialog, "randomValue")->setChecked(true);
    Set(dialog, "realValue", "9");
    Set(dialog, "heightGaussian", "9");
    Set(dialog, "gridSpacingX", "9");
    Button(dialog, "complexData")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(rec.width, 64);
  EXPECT_EQ(rec.height, 32);
  EXPECT_EQ(rec.content, 4);
  EXPECT_EQ(rec.complexData, 1);
  EXPECT_EQ(rec.realValue, 3.0f);
  EXPECT_EQ(rec.heightGaussian, 7.0f);
  EXPECT_EQ(rec.gridSpacingX, 4);

  // Cancel leaves the record; the next opening shows the last accepted values.
  const CreateNewImageRec before = rec;
  {
    TCreateNewImageDialog dialog(&rec);
    Set(dialog, "imageWidth", "1000");
    Button(dialog, "gaussian")->setChecked(true);
    dialog.reject();
  }
  EXPECT_TRUE(SameRecord(rec, before));
  TCreateNewImageDialog again(&rec);
  EXPECT_EQ(Field(again, "imageWidth")->text(), "64");
  EXPECT_TRUE(Button(again, "randomValue")->isChecked());
  EXPECT_TRUE(Button(again, "complexData")->isChecked());
}

TEST_F(NewImageDialogTest, SizesAndGridStepsBelowOnePixelAreRefusedByName) {
  struct Case {
    const char* field;
    const char* text;
    const char* content;
    const char* named;
  };
  const Case cases[] = {
      {"imageWidth", "0", "constantValue", "Width"},   {"imageWidth", "", "constantValue", "Width"},
      {"imageWidth", "wide", "randomValue", "Width"},  {"imageHeight", "-3", "gaussian", "Height"},
      {"imageHeight", "1e3", "constantValue", "Height"}, {"imageWidth", "99999999999", "constantValue", "Width"},
      {"imageHeight", "1e400", "randomValue", "Height"},  {"gridSpacingX", "0", "discreteGrid", "DeltaX"},
      {"gridSpacingY", "-1", "discreteGrid", "DeltaY"},
      // The values of the chosen content must be numbers.
      {"realValue", "abc", "constantValue", "Real"},     {"heightGaussian", "", "gaussian", "Amplitude"},
      {"sigmaGaussian", "1.5x", "gaussian", "Sigma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = '" + c.text + "'");
    CreateNewImageRec rec;
    const CreateNewImageRec before = rec;
    TCreateNewImageDialog dialog(&rec);
    dialog.show();
    Button(dialog, c.content)->setChecked(true);
    Set(dialog, c.field, c.text);
    CapturingMessageSink sink;
    dialog.accept();
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().startsWith(QString::fromLatin1(c.named) + " "));
    // A size or a step says its range, also for text past it.
    if (QString(c.field).startsWith("image") || QString(c.field).startsWith("grid"))
      EXPECT_EQ(sink.messages().first(), QString("%1 must be a whole number of 1 to 2147483647 pixels").arg(c.named));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(SameRecord(rec, before));
  }
  // A grid step of 0 is no obstacle while the grid is not chosen.
  CreateNewImageRec rec;
  TCreateNewImageDialog dialog(&rec);
  Set(dialog, "gridSpacingX", "0");
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(rec.gridSpacingX, CreateNewImageRec().gridSpacingX);
}

// A size is held to what the image needs: a size past an image's pixel
// count, or whose pixels and displays need more than the memory left, is
// refused in the dialog, which is kept with the keyboard in Width; a size
// that needs half the memory left passes. Nothing is allocated meanwhile.
TEST_F(NewImageDialogTest, ASizeIsRefusedByWhatTheImageNeeds) {
  const int64_t left = MemoryCanBeHadBytes();
  ASSERT_GT(left, 0);
  // NewImageBytes: a real pixel takes its float, a complex one two, and
  // each a float and a 32-bit picture pixel of display.
  EXPECT_EQ(NewImageBytes(30000, 30000, false), int64_t(30000) * 30000 * 12);
  EXPECT_EQ(NewImageBytes(1000, 10, true), int64_t(1000) * 10 * 16);
  const auto sideFor = [](double bytes, int perPixel) { return int(std::ceil(std::sqrt(bytes / perPixel))); };
  const int twiceLeft = sideFor(2.0 * double(left), 16);
  struct Case {
    int width, height;
    bool complex;
    QString box;  // empty: accepted
  };
  std::vector<Case> cases = {
      {100000, 100000, false,
       "Width and Height: an image of 100000 x 100000 pixels is more than an image holds (at most 2147483647 pixels)"},
      {INT32_MAX, 2, false,
       "Width and Height: an image of 2147483647 x 2 pixels is more than an image holds (at most 2147483647 pixels)"},
  };
  if (int64_t(twiceLeft) * twiceLeft <= INT32_MAX)
    cases.push_back({twiceLeft, twiceLeft, true,
                     QString("Unable to allocate sufficient memory: the new image of %1 x %1 pixels needs ").arg(twiceLeft)});
  const int halfLeft = std::min(sideFor(0.5 * double(left), 12), 46340);
  cases.push_back({halfLeft, halfLeft, false, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    CreateNewImageRec rec;
    const CreateNewImageRec before = rec;
    TCreateNewImageDialog dialog(&rec);
    dialog.show();
    Set(dialog, "imageWidth", QString::number(c.width));
    Set(dialog, "imageHeight", QString::number(c.height));
    Button(dialog, c.complex ? "complexData" : "realData")->setChecked(true);
    const int64_t allocated = TImage::sizeOfAllocatedImages.load();
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load(), allocated);
    if (c.box.isEmpty()) {
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      continue;
    }
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().startsWith(c.box)) << sink.messages().first().toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(SameRecord(rec, before));
  }
}

TEST_F(NewImageDialogTest, EachContentGivesWhatTheRecordBuilds) {
  struct Case {
    const char* button;
    bool complex;
  };
  const Case cases[] = {{"constantValue", true}, {"gaussian", false}, {"discreteGrid", false}, {"randomValue", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    CreateNewImageRec rec;
    WhenDialogShows([&](QDialog* d) {
      Set(*d, "imageWidth", "12");
      Set(*d, "imageHeight", "10");
      Set(*d, "realValue", "2.5");
      Set(*d, "imaginaryValue", "-1.5");
      Set(*d, "heightGaussian", "4");
      Set(*d, "sigmaGaussian", "2");
      Set(*d, "gridSpacingX", "3");
      Set(*d, "gridSpacingY", "4");
      Button(*d, c.complex ? "complexData" : "realData")->setChecked(true);
      Button(*d, c.button)->setChecked(true);
      d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    std::unique_ptr<TImage> made(RunNewImageDialog(&rec));
    ASSERT_NE(made, nullptr);
    std::unique_ptr<TImage> expected(createNewImage(&rec));
    ASSERT_EQ(made->mWidth, 12);
    ASSERT_EQ(made->mHeight, 10);
    EXPECT_EQ(made->GetName(), expected->GetName());
    const int values = 12 * 10 * (c.complex ? 2 : 1);
    ASSERT_EQ(made->GetArray()->IsComplex(), c.complex);
    if (std::strcmp(c.button, "randomValue") == 0) {
      for (int i = 0; i < values; ++i) {
        EXPECT_GE(made->GetArray()->data[i], 0.0f);
        EXPECT_LT(made->GetArray()->data[i], 1.0f);
      }
      continue;
    }
    for (int i = 0; i < values; ++i) ASSERT_EQ(made->GetArray()->data[i], expected->GetArray()->data[i]) << i;
  }
  // Cancel builds nothing.
  CreateNewImageRec rec;
  WhenDialogShows([](QDialog* d) { d->reject(); });
  EXPECT_EQ(RunNewImageDialog(&rec), nullptr);
}
