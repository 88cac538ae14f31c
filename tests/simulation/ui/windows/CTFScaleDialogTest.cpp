// The transfer-function plot settings of a document and their dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "simulation/document/TCTFDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/ui/transfer/TCTFScaleDialog.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

QLineEdit* GMaxEdit(TCTFScaleDialog& d) { return d.findChild<QLineEdit*>("gMax"); }
QRadioButton* Choice(TCTFScaleDialog& d, const char* name) { return d.findChild<QRadioButton*>(name); }

TEST(CTFPlotSettings, NewRecordScalesAutomaticallyAndSnapshotsTheMicroscope) {
  const TCTFDataObject record{TMicroscope()};
  EXPECT_TRUE(record.scaleCTF);
  EXPECT_EQ(record.gMax, 1.0f);
  EXPECT_EQ(record.focus, -600.0f);
  EXPECT_FLOAT_EQ(record.cs, 0.6f);
  EXPECT_FLOAT_EQ(record.divergence, 0.15f);
  EXPECT_EQ(record.voltage, 300.0f);
  EXPECT_NEAR(record.wavelength, 0.019687, 1e-6);
  TCTFDataObject copy = record;
  TCTFScaleDialog dialog(&copy, nullptr);
  ASSERT_NE(GMaxEdit(dialog), nullptr);
  EXPECT_EQ(GMaxEdit(dialog)->text(), "1.000");
  EXPECT_TRUE(Choice(dialog, "scaleCTF")->isChecked());
  EXPECT_FALSE(Choice(dialog, "limitGMax")->isChecked());
}

TEST(CTFPlotSettings, AcceptStoresTheTextAndTheChoiceCancelNothing) {
  struct Case {
    const char* text;
    bool limit;
    float gMax;
    const char* message;  // a refusal stores nothing
  } cases[] = {{"0.75", true, 0.75f, ""},
               {" 2 ", false, 2.0f, ""},
               {"abc", true, 1.0f, "G-Max [1/\u00C5] needs a number: \"abc\" is not one."},
               {"1e400", true, 1.0f, "G-Max [1/\u00C5] is out of range: \"1e400\" (allowed: 0 to 20)"}};
  for (const Case& c : cases) {
    TCTFDataObject record{TMicroscope()};
    TCTFScaleDialog dialog(&record, nullptr);
    GMaxEdit(dialog)->setText(c.text);
    Choice(dialog, c.limit ? "limitGMax" : "scaleCTF")->setChecked(true);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), std::string(c.message));
    EXPECT_EQ(dialog.result() == QDialog::Accepted, !*c.message) << c.text;
    EXPECT_EQ(record.gMax, c.gMax) << c.text;
    EXPECT_EQ(record.scaleCTF, !c.limit || *c.message) << c.text;
  }
  TCTFDataObject record{TMicroscope()};
  TCTFScaleDialog dialog(&record, nullptr);
  GMaxEdit(dialog)->setText("0.3");
  Choice(dialog, "limitGMax")->setChecked(true);
  dialog.reject();
  EXPECT_EQ(record.gMax, 1.0f);
  EXPECT_TRUE(record.scaleCTF);
}

} // namespace
