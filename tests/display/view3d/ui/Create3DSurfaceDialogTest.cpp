// The particle-surface dialog and its colour button: the record shown, OK
// writing it, Cancel leaving it, refused fields, and the button's painting.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>

#include "display/view3d/ui/TCreate3DSurfaceDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

TEST(Create3DSurfaceDialog, ShowsTheRecordAndWritesItOnlyOnOk) {
  TestApplication();
  SurfaceCreateParameters record{2.0f, 0.6f, QColor(10, 200, 30)};
  {
    TCreate3DSurfaceDialog dialog(&record);
    EXPECT_EQ(dialog.windowTitle(), "Create Particle Surface");
    EXPECT_EQ(dialog.size(), QSize(264, 160));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("sampling")->text(), "2");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("opacity")->text(), "60");
    EXPECT_EQ(dialog.findChild<TColorPushButton*>("color")->color(), QColor(10, 200, 30));
    dialog.findChild<QLineEdit*>("opacity")->setText("25");
    dialog.findChild<QLineEdit*>("sampling")->setText("1.5");
    dialog.reject();
  }
  EXPECT_FLOAT_EQ(record.opacity, 0.6f);  // Cancel changes nothing
  TCreate3DSurfaceDialog dialog(&record);
  dialog.findChild<QLineEdit*>("opacity")->setText("25");
  dialog.findChild<QLineEdit*>("sampling")->setText("1.5");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(record.opacity, 0.25f);
  EXPECT_FLOAT_EQ(record.samplingStep, 1.5f);
}

TEST(Create3DSurfaceDialog, RefusesFieldsThatAreNotUsableNumbers) {
  TestApplication();
  struct Case {
    const char* sampling;
    const char* opacity;
  };
  for (const Case& c : {Case{"abc", "60"}, Case{"0", "60"}, Case{"-2", "60"}, Case{"2", "abc"}, Case{"2", "101"}}) {
    SurfaceCreateParameters record;
    TCreate3DSurfaceDialog dialog(&record);
    dialog.findChild<QLineEdit*>("sampling")->setText(c.sampling);
    dialog.findChild<QLineEdit*>("opacity")->setText(c.opacity);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.sampling << " " << c.opacity;
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_FLOAT_EQ(record.samplingStep, 2.0f);
    EXPECT_FLOAT_EQ(record.opacity, 0.6f);
  }
}

TEST(Create3DSurfaceDialog, TheColourButtonIsPaintedInItsColour) {
  TestApplication();
  TColorPushButton button;
  button.resize(81, 20);
  button.setColor(Qt::red);
  const QImage picture = button.grab().toImage();
  EXPECT_EQ(QColor(picture.pixel(40, 10)), QColor(Qt::red));
  EXPECT_EQ(QColor(picture.pixel(0, 10)), QColor(Qt::black));  // the outline
}
