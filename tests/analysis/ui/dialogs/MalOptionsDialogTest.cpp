// The options dialog of a MAL focal-series export: what it shows of the
// record, what OK stores and what Cancel keeps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "analysis/reconstruction/MALFiles.h"
#include "image/ui/analysis/TMalOptionsDialog.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_analysis_dialogs";
  static char* argv[] = {name, nullptr};
  // Never deleted: destroyed among the program's static objects at exit, the
  // application would outlive the Qt globals it still uses.
  if (!QApplication::instance()) new QApplication(argc, argv);
}

template <class W>
W* Child(QDialog& dialog, const char* name) {
  W* w = dialog.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace

TEST(MalOptionsDialog, ShowsTheRecordAndStoresOnOk) {
  EnsureApplication();
  MalOptionsRecord record;
  record.imageSize = 2048;
  record.sampling = 0.0125f;
  record.sequenceNumber = 7;
  record.baseName = "Si";
  {
    TMalOptionsDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "MAL File Options");
    EXPECT_TRUE(Child<QRadioButton>(dialog, "size1024")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "sampling")->text(), "0.0125");
    EXPECT_EQ(Child<QLineEdit>(dialog, "scalingK")->text(), "5000");
    EXPECT_EQ(Child<QLineEdit>(dialog, "scalingB")->text(), "0");
    EXPECT_EQ(Child<QLineEdit>(dialog, "sequenceNumber")->text(), "7");
    EXPECT_TRUE(Child<QLineEdit>(dialog, "sequenceNumber")->isEnabled());
    EXPECT_EQ(Child<QLabel>(dialog, "fileName")->text(), "Si.mal");
    EXPECT_TRUE(Child<QCheckBox>(dialog, "pcLineEndings")->isHidden());
    Child<QRadioButton>(dialog, "size256")->setChecked(true);
    Child<QLineEdit>(dialog, "sampling")->setText("abc");
    Child<QLineEdit>(dialog, "sequenceNumber")->setText("70000");
    Child<QCheckBox>(dialog, "createMalFile")->setChecked(false);
    // Text that is no number is refused by its label; nothing is stored.
    dialog.show();
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(),
              "Desired sampling of image [nm/pixel] needs a number: \"abc\" is not one.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(record.imageSize, 2048);
    EXPECT_TRUE(record.createMalFile);
    // A sampling of 0 or below and a number outside the 16-bit count are
    // refused by their field, not stored as 0 or wrapped.
    const struct {
      const char* sampling;
      const char* sequence;
      const char* message;
    } refusals[] = {
        {"0", "12", "Desired sampling of image [nm/pixel] must be above 0: \"0\""},
        {"-0.01", "12", "Desired sampling of image [nm/pixel] must be above 0: \"-0.01\""},
        {"0.04", "70000", "Sequence number is out of range: \"70000\" (allowed: 1 to 32767)"},
        {"0.04", "0", "Sequence number is out of range: \"0\" (allowed: 1 to 32767)"},
    };
    for (const auto& c : refusals) {
      Child<QLineEdit>(dialog, "sampling")->setText(c.sampling);
      Child<QLineEdit>(dialog, "sequenceNumber")->setText(c.sequence);
      CapturingMessageSink each;
      dialog.accept();
      EXPECT_EQ(each.messages().join(" | ").toStdString(), c.message);
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(record.sequenceNumber, 7);
      EXPECT_EQ(record.sampling, 0.0125f);
    }
    Child<QLineEdit>(dialog, "sampling")->setText("0.04");
    Child<QLineEdit>(dialog, "sequenceNumber")->setText("32767");
    dialog.accept();
  }
  EXPECT_EQ(record.imageSize, 256);
  EXPECT_EQ(record.sampling, 0.04f);
  EXPECT_EQ(record.sequenceNumber, 32767);
  EXPECT_FALSE(record.createMalFile);
  EXPECT_TRUE(record.pcLineEndings);

  // A series numbers its images itself: the field is off and stays unread.
  record.series = true;
  {
    TMalOptionsDialog dialog(&record, nullptr);
    EXPECT_FALSE(Child<QLineEdit>(dialog, "sequenceNumber")->isEnabled());
    Child<QLineEdit>(dialog, "sequenceNumber")->setText("9");
    dialog.accept();
  }
  EXPECT_EQ(record.sequenceNumber, 32767);

  // Cancel keeps everything.
  {
    TMalOptionsDialog dialog(&record, nullptr);
    Child<QRadioButton>(dialog, "size512")->setChecked(true);
    Child<QLineEdit>(dialog, "scalingK")->setText("1");
    dialog.reject();
  }
  EXPECT_EQ(record.imageSize, 256);
  EXPECT_EQ(record.scalingK, 5000.0f);
}
