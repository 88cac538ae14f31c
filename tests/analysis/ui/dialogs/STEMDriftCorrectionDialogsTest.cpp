// The drift correction's advanced settings and about dialogs: what they show
// of the record, what OK stores, what is refused and what Cancel keeps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "image/ui/analysis/STEMDriftCorrectionDialogs.h"
#include "core/numeric/Messages.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void DriftEnsureApplication() {
  static int argc = 1;
  static char name[] = "test_analysis_dialogs";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

template <class W>
W* DriftChild(QDialog& dialog, const char* name) {
  W* w = dialog.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}


}  // namespace

TEST(DriftOptionsDialog, ShowsTheRecordAndStoresOnOk) {
  DriftEnsureApplication();
  STEMdriftCorrectionRecord record;
  record.KDEsigma = 0.1234;
  record.sigmaDensity = 12345;
  STEMDriftCorrectionOptionsDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.size(), QSize(779, 460));
  EXPECT_EQ(dialog.windowTitle(), "Advanced Settings");
  const std::pair<const char*, const char*> shown[] = {{"KDEsigma", "0.123"},       {"sigmaDensity", "1.23e+04"},
                                                       {"minGlobalShift", "4"},      {"originWindowAverage", "0"},
                                                       {"paddingScale", "1.25"},     {"upsamplefactor", "2"}};
  for (const auto& [name, text] : shown) EXPECT_EQ(DriftChild<QLineEdit>(dialog, name)->text(), text) << name;
  for (const char* on : {"flagGlobalShift", "flagPointOrder", "flagFourierWeighting", "flagDownsampleOutput"})
    EXPECT_TRUE(DriftChild<QCheckBox>(dialog, on)->isChecked()) << on;
  EXPECT_FALSE(DriftChild<QCheckBox>(dialog, "flagGlobalShiftIncrease")->isChecked());
  EXPECT_TRUE(dialog.findChildren<QLabel*>().size() >= 16);

  DriftChild<QLineEdit>(dialog, "sigmaDensity")->setText("6");
  DriftChild<QLineEdit>(dialog, "upsamplefactor")->setText("3");
  DriftChild<QCheckBox>(dialog, "flagGlobalShiftIncrease")->setChecked(true);
  DriftChild<QCheckBox>(dialog, "flagFourierWeighting")->setChecked(false);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(record.KDEsigma, 0.123);  // as shown
  EXPECT_EQ(record.sigmaDensity, 6.0);
  EXPECT_EQ(record.upsamplefactor, 3);
  EXPECT_TRUE(record.flagGlobalShiftIncrease);
  EXPECT_FALSE(record.flagFourierWeighting);
}

// Text that is no number, a fraction for the factor and values the engine
// cannot use are refused with a message naming the field; the dialog stays
// open and the record keeps every value.
TEST(DriftOptionsDialog, RefusesAndKeepsTheRecord) {
  DriftEnsureApplication();
  struct Case {
    const char* field;
    const char* text;
    const char* named;
  };
  for (const Case& c : {Case{"densityCutoff", "abc", "densityCutoff"}, Case{"upsamplefactor", "2.5", "upsamplefactor"},
                        Case{"KDEsigma", "0", "KDEsigma"}, Case{"densityCutoff", "1.5", "densityCutoff"},
                        Case{"upsamplefactor", "0", "upsamplefactor"}}) {
    STEMdriftCorrectionRecord record;
    STEMDriftCorrectionOptionsDialog dialog(&record, nullptr);
    dialog.show();
    DriftChild<QLineEdit>(dialog, "minGlobalShift")->setText("7");
    DriftChild<QLineEdit>(dialog, c.field)->setText(c.text);
    CapturingMessageSink sink;
    dialog.accept();
    ASSERT_EQ(sink.messages().size(), 1) << c.field << " " << c.text;
    EXPECT_TRUE(sink.messages()[0].contains(c.named)) << sink.messages()[0].toStdString();
    EXPECT_TRUE(dialog.isVisible()) << c.field;
    EXPECT_EQ(record.minGlobalShift, 4.0) << c.field;
    EXPECT_EQ(record.densityCutoff, 0.8);
    EXPECT_EQ(record.KDEsigma, 0.5);
    EXPECT_EQ(record.upsamplefactor, 2);
  }
  STEMdriftCorrectionRecord record;
  STEMDriftCorrectionOptionsDialog dialog(&record, nullptr);
  DriftChild<QLineEdit>(dialog, "KDEsigma")->setText("0.9");
  DriftChild<QCheckBox>(dialog, "flagPointOrder")->setChecked(false);
  dialog.reject();
  EXPECT_EQ(record.KDEsigma, 0.5);
  EXPECT_TRUE(record.flagPointOrder);
}

TEST(DriftAboutDialog, ShowsItsTextsAndCloses) {
  DriftEnsureApplication();
  STEMDriftCorrectionAboutDialog dialog(nullptr);
  EXPECT_EQ(dialog.size(), QSize(454, 300));
  EXPECT_EQ(dialog.windowTitle(), "About");
  EXPECT_EQ(DriftChild<QLabel>(dialog, "label")->text(), "About the STEM Drift Correction Module");
  EXPECT_EQ(DriftChild<QLabel>(dialog, "label_2")->text(), "Drift and scan-distortion correction for STEM images");
  EXPECT_EQ(DriftChild<QLabel>(dialog, "label_3")->text(),
            "The scan lines of two or more images of the same area, recorded with different scan directions, are "
            "aligned to one another and merged into one corrected image.");
  EXPECT_EQ(DriftChild<QLabel>(dialog, "label_4")->text(), "");
  dialog.show();
  QPushButton* close = DriftChild<QPushButton>(dialog, "closeButton");
  EXPECT_EQ(close->text(), "Close");
  close->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
