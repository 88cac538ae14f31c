// The expert settings of the diffraction spot search: what the dialog shows
// of the record, what OK stores, its refusals and Cancel.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "analysis/ui/crystallography/TPeakMotifDialog.h"
#include "image/TPeak.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace peak_motif_dialog_test {

const char* const kEdits[7] = {"peakSaturation", "displacementTolerance", "motifBaseLevel", "motifSize",
                               "maskSize",       "censorValue",           "iterations"};
const char* const kSwitches[4] = {"quadraticLattice", "cubicLattice", "zeroAtOrigin", "biWeights"};

class PeakMotifDialogTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
  static QLineEdit* Edit(TPeakMotifDialog& d, const char* name) { return d.findChild<QLineEdit*>(name); }
  static QCheckBox* Switch(TPeakMotifDialog& d, const char* name) { return d.findChild<QCheckBox*>(name); }
  static bool Same(const TPeakMotifOptions& a, const TPeakMotifOptions& b) {
    return a.peakSaturation == b.peakSaturation && a.displacementTolerance == b.displacementTolerance &&
           a.motifBaseLevel == b.motifBaseLevel && a.motifSize == b.motifSize && a.maskSize == b.maskSize &&
           a.censorValue == b.censorValue && a.iterations == b.iterations &&
           a.quadraticLattice == b.quadraticLattice && a.cubicLattice == b.cubicLattice &&
           a.zeroAtOrigin == b.zeroAtOrigin && a.biWeights == b.biWeights;
  }
};

TEST_F(PeakMotifDialogTest, ShowsTheDefaultsAndStoresWhatIsTyped) {
  TPeakMotifOptions options;
  TPeakMotifDialog d(&options, nullptr);
  EXPECT_EQ(d.windowTitle(), "Adjustable Parameters");
  const char* shown[7] = {"254.9", "20", "4", "0.75", "0.75", "4.685", "15"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Edit(d, kEdits[i])->text(), shown[i]) << kEdits[i];
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Switch(d, kSwitches[i])->isChecked(), i == 3) << kSwitches[i];

  const char* typed[7] = {"990", " 12.5", "-1", "0.5", "1", "6", "30"};
  for (int i = 0; i < 7; ++i) Edit(d, kEdits[i])->setText(typed[i]);
  for (const char* name : kSwitches) Switch(d, name)->toggle();
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(options.peakSaturation, 990.0f);
  EXPECT_FLOAT_EQ(options.displacementTolerance, 12.5f);
  EXPECT_FLOAT_EQ(options.motifBaseLevel, -1.0f);
  EXPECT_FLOAT_EQ(options.motifSize, 0.5f);
  EXPECT_FLOAT_EQ(options.maskSize, 1.0f);
  EXPECT_FLOAT_EQ(options.censorValue, 6.0f);
  EXPECT_EQ(options.iterations, 30);
  EXPECT_TRUE(options.quadraticLattice && options.cubicLattice && options.zeroAtOrigin);
  EXPECT_FALSE(options.biWeights);
}

TEST_F(PeakMotifDialogTest, RefusesValuesTheSearchCannotUseAndCancelKeepsTheRecord) {
  const struct {
    const char* field;
    const char* text;
    const char* named;
  } cases[] = {{"censorValue", "", "Bi-Weight Censor Value"},  {"censorValue", "0", "Bi-Weight Censor Value"},
               {"peakSaturation", "-5", "Peak Saturation Value"}, {"motifSize", "0", "Fractional Motif Size"},
               {"maskSize", "1.2", "Fractional Mask Size"},     {"iterations", "7.5", "Bi-Weight Iterations"},
               {"iterations", "0", "Bi-Weight Iterations"},     {"displacementTolerance", "abc", "Displacement Tolerance"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    TPeakMotifOptions options;
    const TPeakMotifOptions before;
    TPeakMotifDialog d(&options, nullptr);
    d.setResult(-1);
    Edit(d, "motifBaseLevel")->setText("9");
    Edit(d, c.field)->setText(c.text);
    CapturingMessageSink sink;
    d.accept();
    EXPECT_EQ(d.result(), -1) << "the dialog stays open";
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].startsWith(c.named)) << sink.messages()[0].toStdString();
    EXPECT_TRUE(Same(options, before)) << "nothing stored";
  }
  TPeakMotifOptions options;
  const TPeakMotifOptions before;
  TPeakMotifDialog d(&options, nullptr);
  for (const char* name : kEdits) Edit(d, name)->setText("0.5");
  for (const char* name : kSwitches) Switch(d, name)->toggle();
  d.reject();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_TRUE(Same(options, before));
}

} // namespace peak_motif_dialog_test
