// The raw-import dialog: its size proposals, the multi-image fields, what
// it writes back, fields that would divide by zero, and a raw file read
// through it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>

#include <memory>

#include "app/RawImportDialog.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/DialogFields.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

class RawImportDialogTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
};

RawImageFileRecord Record(int64_t length, ImageDataType type, int64_t offset = 0) {
  RawImageFileRecord r;
  r.fileName = "scan";
  r.fileLength = length;
  r.dataType = type;
  r.byteOffset = offset;
  return r;
}

QCheckBox* Check(QDialog& d, const char* name) { return d.findChild<QCheckBox*>(name); }

// Types into a field as the user does: the edit notifications run.
void EraseAndType(QDialog& d, const char* name, const QString& text) {
  QLineEdit* field = Field(d, name);
  field->selectAll();
  field->del();
  if (!text.isEmpty()) field->insert(text);
}

// Clicks the "Multi Image File" group's check box as the user does.
void ClickMultiImage(QDialog& d) {
  auto* group = d.findChild<QGroupBox*>("multiImageFile");
  group->setChecked(!group->isChecked());
  Q_EMIT group->clicked(group->isChecked());
}

} // namespace

TEST_F(RawImportDialogTest, ProposesTheSquareThatFitsTheBytesAfterTheOffset) {
  struct Case {
    const char* what;
    int64_t length;
    ImageDataType type;
    int64_t offset;
    const char* width;
    const char* height;
  };
  const Case cases[] = {
      {"200 one-byte pixels", 200, UInt8Data, 0, "14", "14"},
      {"offset leaves 100 bytes", 1000, Int8Data, 900, "10", "10"},
      {"1000 two-byte pixels", 2000, UInt16Data, 0, "31", "32"},
      {"complex doubles", 16 * 64 * 64 + 7, ComplexDoubleData, 7, "64", "64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawImageFileRecord rec = Record(c.length, c.type, c.offset);
    TImportRawImageDialog dialog(&rec);
    EXPECT_EQ(Text(dialog, "imageWidth"), c.width);
    EXPECT_EQ(Text(dialog, "imageHeight"), c.height);
    EXPECT_EQ(dialog.findChild<QComboBox*>("dataType")->currentIndex(), int(c.type) - 1);
    EXPECT_EQ(Text(dialog, "byteOffset"), QString::number(c.offset));
  }

  // Changing from a one-byte to a two-byte type halves the pixels.
  RawImageFileRecord rec = Record(200, UInt8Data);
  TImportRawImageDialog dialog(&rec);
  dialog.findChild<QComboBox*>("dataType")->setCurrentIndex(2);
  EXPECT_EQ(Text(dialog, "imageWidth"), "10");
  EXPECT_EQ(Text(dialog, "imageHeight"), "10");
  // A typed offset proposes again: 200 - 128 bytes are 36 two-byte pixels.
  EraseAndType(dialog, "byteOffset", "128");
  EXPECT_EQ(Text(dialog, "imageWidth"), "6");
  EXPECT_EQ(Text(dialog, "imageHeight"), "6");
  // A typed width corrects itself against the pixel count (1000 pixels:
  // width 300 gives height 3, which gives width 333).
  RawImageFileRecord thousand = Record(1000, UInt8Data);
  TImportRawImageDialog chain(&thousand);
  EraseAndType(chain, "imageWidth", "300");
  EXPECT_EQ(Text(chain, "imageHeight"), "3");
  EXPECT_EQ(Text(chain, "imageWidth"), "333");
  SaveScreenshot(&chain, "raw_import_dialog");
}

TEST_F(RawImportDialogTest, MultiImageFieldsCountTheImagesAndTheRange) {
  RawImageFileRecord rec = Record(1000, UInt8Data);
  TImportRawImageDialog dialog(&rec);
  ClickMultiImage(dialog);
  EraseAndType(dialog, "imageWidth", "10");
  EraseAndType(dialog, "imageHeight", "10");
  EXPECT_EQ(Text(dialog, "imageDepth"), "10");
  EXPECT_EQ(Text(dialog, "readTo"), "10");

  // The range: 0 or beyond the count changes nothing; 2 unchecks All.
  EraseAndType(dialog, "readFrom", "0");
  EXPECT_TRUE(Check(dialog, "readAll")->isChecked());
  EraseAndType(dialog, "readFrom", "11");
  EXPECT_TRUE(Check(dialog, "readAll")->isChecked());
  EraseAndType(dialog, "readFrom", "2");
  EXPECT_FALSE(Check(dialog, "readAll")->isChecked());
  EraseAndType(dialog, "readTo", "5");
  dialog.accept();
  EXPECT_EQ(rec.imageDepth, 10);
  EXPECT_EQ(rec.readFrom, 2);
  EXPECT_EQ(rec.readTo, 5);
  EXPECT_EQ(rec.imageWidth, 10);

  // Unchecking resets the count and the range and proposes one image again.
  RawImageFileRecord again = Record(1000, UInt8Data);
  TImportRawImageDialog single(&again);
  ClickMultiImage(single);
  EraseAndType(single, "imageWidth", "10");
  EraseAndType(single, "imageHeight", "10");
  EraseAndType(single, "readFrom", "3");
  ClickMultiImage(single);
  EXPECT_EQ(Text(single, "imageDepth"), "1");
  EXPECT_EQ(Text(single, "readFrom"), "1");
  EXPECT_EQ(Text(single, "readTo"), "1");
  EXPECT_TRUE(Check(single, "readAll")->isChecked());
  EXPECT_EQ(Text(single, "imageWidth"), "31");
  EXPECT_EQ(Text(single, "imageHeight"), "32");
}

TEST_F(RawImportDialogTest, WritesTheFieldsBackOnlyOnOk) {
  RawImageFileRecord rec = Record(4096, FloatData, 64);
  rec.swapBytes = true;
  rec.rowOrder = false;
  rec.imageAngle = 60.0f;
  {
    TImportRawImageDialog dialog(&rec);
    EXPECT_TRUE(Check(dialog, "swapBytes")->isChecked());
    EXPECT_TRUE(Check(dialog, "rowOrder")->isChecked());
    EXPECT_EQ(Text(dialog, "imageAngle"), "60");
    EraseAndType(dialog, "imageWidth", "999");
    dialog.reject();
  }
  EXPECT_EQ(rec.imageWidth, RawImageFileRecord().imageWidth);
  EXPECT_EQ(rec.rowOrder, false);

  TImportRawImageDialog dialog(&rec);
  Check(dialog, "rowOrder")->setChecked(false);
  Check(dialog, "swapBytes")->setChecked(false);
  dialog.findChild<QComboBox*>("dataType")->setCurrentIndex(4);
  EraseAndType(dialog, "imageAngle", "75.5");
  // An offset beyond 2 GiB is kept, not read as 0.
  Check(dialog, "adjustSize")->setChecked(false);
  EraseAndType(dialog, "byteOffset", "5000000000");
  dialog.accept();
  EXPECT_TRUE(rec.rowOrder);
  EXPECT_FALSE(rec.swapBytes);
  EXPECT_EQ(rec.dataType, Int32Data);
  EXPECT_FLOAT_EQ(rec.imageAngle, 75.5f);
  EXPECT_EQ(rec.byteOffset, 5000000000ll);
  EXPECT_EQ(rec.imageDepth, 1);
  EXPECT_EQ(rec.fileName, "scan");
}

// OK refuses a field that holds no number (no whole number for sizes and
// counts) by its label and writes nothing; the fields of the multi-image
// group count only while it is checked.
TEST_F(RawImportDialogTest, TextThatIsNoNumberIsRefusedByItsLabel) {
  struct Case {
    const char* field;
    const char* text;
    bool multi;
    const char* message;  // empty: accepted
  } cases[] = {
      {"imageAngle", "9O", false, "Angle needs a number: \"9O\" is not one."},
      {"imageWidth", "64px", false, "Width needs a whole number: \"64px\" is not one."},
      {"imageHeight", "", false, "Height needs a whole number: the field is empty."},
      {"readTo", "2.5", true, "Read Image, to needs a whole number: \"2.5\" is not one."},
      {"readTo", "x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    RawImageFileRecord rec = Record(4096, UInt8Data);
    const RawImageFileRecord before = rec;
    TImportRawImageDialog dialog(&rec);
    dialog.show();
    Check(dialog, "adjustSize")->setChecked(false);
    if (c.multi) ClickMultiImage(dialog);
    EraseAndType(dialog, c.field, c.text);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    if (!*c.message) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      continue;
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(rec.imageWidth, before.imageWidth);
    EXPECT_EQ(rec.imageHeight, before.imageHeight);
    EXPECT_EQ(rec.imageAngle, before.imageAngle);
    EXPECT_EQ(rec.readTo, before.readTo);
  }
}

TEST_F(RawImportDialogTest, ZeroAndEmptyFieldsLeaveTheProposals) {
  // Typed by hand, with "Automatically Estimate Sizes" off nothing follows.
  {
    RawImageFileRecord rec = Record(200, UInt8Data);
    TImportRawImageDialog dialog(&rec);
    Check(dialog, "adjustSize")->setChecked(false);
    EraseAndType(dialog, "imageWidth", "7");
    EraseAndType(dialog, "byteOffset", "100");
    EXPECT_EQ(Text(dialog, "imageHeight"), "14");
    EraseAndType(dialog, "imageHeight", "3");
    EXPECT_EQ(Text(dialog, "imageWidth"), "7");
  }
  struct Case {
    const char* what;
    int64_t length;
    const char* field;
    const char* text;
    bool multi;
  };
  const Case cases[] = {
      {"offset at the end", 200, "byteOffset", "200", false},
      {"offset beyond the end", 200, "byteOffset", "5000", false},
      {"offset leaves less than a pixel", 201, "byteOffset", "200", false},
      {"width 0", 200, "imageWidth", "0", false},
      {"empty width", 200, "imageWidth", "", false},
      {"height text", 200, "imageHeight", "tall", false},
      {"zero images", 200, "imageDepth", "0", true},
      {"width 0 in a series", 200, "imageWidth", "0", true},
      {"height 0 in a series", 200, "imageHeight", "0", true},
      {"empty file", 0, "byteOffset", "0", false},
      {"width typed in an empty file", 0, "imageWidth", "5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawImageFileRecord rec = Record(c.length, UInt16Data);
    TImportRawImageDialog dialog(&rec);
    if (c.multi) ClickMultiImage(dialog);
    const QString width = Text(dialog, "imageWidth"), height = Text(dialog, "imageHeight"),
                  depth = Text(dialog, "imageDepth");
    EraseAndType(dialog, c.field, c.text);
    if (QString(c.field) != "imageWidth") {
      EXPECT_EQ(Text(dialog, "imageWidth"), width);
    }
    if (QString(c.field) != "imageHeight") {
      EXPECT_EQ(Text(dialog, "imageHeight"), height);
    }
    if (QString(c.field) != "imageDepth") {
      EXPECT_EQ(Text(dialog, "imageDepth"), depth);
    }
  }
  // Sizes far beyond the file in a series: no image fits (no overflow).
  RawImageFileRecord rec = Record(200, ComplexDoubleData);
  TImportRawImageDialog dialog(&rec);
  ClickMultiImage(dialog);
  EraseAndType(dialog, "imageHeight", "2000000000");
  EraseAndType(dialog, "imageWidth", "2000000000");
  EXPECT_EQ(Text(dialog, "imageDepth"), "0");
}

TEST_F(RawImportDialogTest, BigEndianColumnOrderedFileReadsAsItsArray) {
  // Written by numpy: 6 x 5 signed 16-bit values (x + 10 y) * 130 - 16000,
  // big-endian, column by column, behind a 12-byte header.
  const QString path = SourceTreePath("tests/image/fixtures/columns_i16_be_offset12.raw");
  const ImageImportHooks saved = GetImageImportHooks();
  // The dialog is filled and accepted as the user would (not run modally:
  // the shared application object may have left its event loop already).
  ImageImportHooks hooks = saved;
  hooks.rawImportDialog = [](RawImageFileRecord& record) {
    TImportRawImageDialog d(&record);
    EXPECT_EQ(d.findChild<QLabel*>("fileName")->text(), "columns_i16_be_offset12");
    EXPECT_EQ(d.findChild<QLabel*>("fileLength")->text(), "72");
    d.findChild<QComboBox*>("dataType")->setCurrentIndex(2);
    EraseAndType(d, "byteOffset", "12");
    EraseAndType(d, "imageWidth", "6");
    EXPECT_EQ(Text(d, "imageHeight"), "5");
    Check(d, "swapBytes")->setChecked(true);
    Check(d, "rowOrder")->setChecked(true);
    d.accept();
    return d.result() == QDialog::Accepted;
  };
  // Negative 16-bit values look like a wrong byte order: the user is asked.
  QStringList questions;
  hooks.okCancel = [&](const QString& question) {
    questions << question;
    return true;
  };
  SetImageImportHooks(hooks);
  CapturingMessageSink sink;
  std::unique_ptr<TImage> image(ImportRawFile(path));
  SetImageImportHooks(saved);
  EXPECT_EQ(questions.size(), 1);
  ASSERT_NE(image, nullptr) << sink.messages().join("\n").toStdString();
  ASSERT_EQ(image->mWidth, 6);
  ASSERT_EQ(image->mHeight, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(image->GetArray()->data[y * 6 + x], float((x + 10 * y) * 130 - 16000)) << x << "," << y;
  // The choices are the defaults of the next import.
  EXPECT_EQ(RawImportDefaults().byteOffset, 12);
  EXPECT_TRUE(RawImportDefaults().swapBytes);
  EXPECT_FALSE(RawImportDefaults().rowOrder);
  RawImportDefaults() = RawImageFileRecord();
  RawImportDefaults().dataType = UInt16Data;
}
