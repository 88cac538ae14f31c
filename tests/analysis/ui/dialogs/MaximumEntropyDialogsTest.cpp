// The settings dialogs of the maximum-entropy deconvolutions: what they show
// of the record and the microscopes, how typing picks the matching source,
// what OK stores and what it refuses.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "analysis/reconstruction/MaximumEntropy.h"
#include "image/ui/analysis/MaximumEntropyDialogs.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TUserMicroscope.h"
#include "tests/support/CapturingMessageSink.h"

namespace maximum_entropy_dialogs_test {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_analysis_dialogs";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

template <class W>
W* Field(QDialog& dialog, const char* name) {
  W* w = dialog.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Two windows; the pointers are only handed back, never used.
QList<ListedImageWindow> Windows() {
  QList<ListedImageWindow> list;
  for (int i = 0; i < 2; ++i) {
    ListedImageWindow w;
    w.window = reinterpret_cast<TImageWindow*>(uintptr_t(0x1000 * (i + 1)));
    w.title = i == 0 ? QStringLiteral("Au [110] 1.5 Å") : QStringLiteral("Probe");
    list.append(w);
  }
  return list;
}

void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  Q_EMIT edit->textEdited(text);
}

TEST(MaximumEntropyDialogs, GeneralDialogShowsTheDefaultsAndTheWindowTitles) {
  EnsureApplication();
  MEMRecord record;
  TMaximumEntropyDeconvolutionDialog dialog(&record, Windows(), nullptr);
  EXPECT_EQ(dialog.windowTitle(), QString("Maximum Entropy Deconvolution"));
  EXPECT_EQ(Field<QLineEdit>(dialog, "percentage")->text(), QString("10.0"));
  EXPECT_EQ(Field<QLineEdit>(dialog, "changeLambda")->text(), QString("0.000010"));
  // The step that suits a 64 x 64 image can make the chi-square of a large one rise again: the field says so.
  EXPECT_TRUE(Field<QLineEdit>(dialog, "changeLambda")->toolTip().contains("smaller size change"));
  EXPECT_EQ(Field<QLineEdit>(dialog, "numIterations")->text(), QString("10"));
  EXPECT_EQ(Field<QLineEdit>(dialog, "numConjugateSteps")->text(), QString("10"));
  EXPECT_EQ(Field<QLineEdit>(dialog, "sigmaBlur")->text(), QString("8"));
  EXPECT_TRUE(Field<QRadioButton>(dialog, "noiseWienerFilter")->isChecked());
  EXPECT_TRUE(Field<QRadioButton>(dialog, "useBlurImage")->isChecked());
  QComboBox* blur = Field<QComboBox>(dialog, "blurImage");
  ASSERT_EQ(blur->count(), 2);
  EXPECT_EQ(blur->itemText(0), QString("Au [110] 1.5 Å"));
  EXPECT_EQ(blur->currentIndex(), 0);
  EXPECT_EQ(Field<QComboBox>(dialog, "noiseImage")->count(), 2);
}

TEST(MaximumEntropyDialogs, TypingSwitchesTheRadioButtonsAndOkStores) {
  EnsureApplication();
  MEMRecord record;
  TMaximumEntropyDeconvolutionDialog dialog(&record, Windows(), nullptr);
  Type(Field<QLineEdit>(dialog, "sigmaBlur"), "3");
  EXPECT_TRUE(Field<QRadioButton>(dialog, "useGaussianBlur")->isChecked());
  Type(Field<QLineEdit>(dialog, "percentage"), "2.5");
  EXPECT_TRUE(Field<QRadioButton>(dialog, "noisePercentage")->isChecked());
  Field<QLineEdit>(dialog, "numIterations")->setText("25");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.blurSource, 1);
  EXPECT_EQ(record.sigmaBlur, 3);
  EXPECT_EQ(record.noiseSource, 1);
  EXPECT_FLOAT_EQ(record.noisePercentage, 2.5f);
  EXPECT_EQ(record.numIterations, 25);
  // A blurring image and a noise image are taken from the chosen windows.
  TMaximumEntropyDeconvolutionDialog again(&record, Windows(), nullptr);
  Field<QRadioButton>(again, "useBlurImage")->setChecked(true);
  Field<QComboBox>(again, "blurImage")->setCurrentIndex(1);
  Field<QRadioButton>(again, "specifiedNoiseImage")->setChecked(true);
  again.accept();
  EXPECT_EQ(record.blurSource, 0);
  EXPECT_EQ(record.blurWindow, Windows()[1].window);
  EXPECT_EQ(record.noiseWindow, Windows()[0].window);
}

TEST(MaximumEntropyDialogs, OkRefusesWhatIsNoValueAndNamesTheField) {
  EnsureApplication();
  struct Case {
    const char* field;
    const char* text;
    const char* named;
  } cases[] = {
      {"sigmaBlur", "0", "Half-Width"},
      {"sigmaBlur", "-2", "Half-Width"},
      {"changeLambda", "fast", "Lagrangian"},
      {"numIterations", "70000", "# Iterations"},
      {"numConjugateSteps", "2.5", "conjugate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MEMRecord record;
    record.blurSource = 1;
    TMaximumEntropyDeconvolutionDialog dialog(&record, Windows(), nullptr);
    Field<QLineEdit>(dialog, c.field)->setText(c.text);
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(sink.messages().join("\n").contains(c.named)) << sink.messages().join("\n").toStdString();
    EXPECT_EQ(record.sigmaBlur, 8);
    EXPECT_EQ(record.numIterations, 10);
  }
}

TEST(MaximumEntropyDialogs, WPODialogShowsTheCurrentMicroscopeAndAStoredOneKeepsTheDefocus) {
  EnsureApplication();
  const TMicroscope saved(gMicroscope);
  gMicroscope.SetVoltage(200.0f);
  gMicroscope.cs = 1.2e7f;
  gMicroscope.focus = -650.0f;
  gMicroscope.delta = 35.0f;
  gMicroscope.divergence = 0.0003f;
  const QList<TUserMicroscope> stored = gUserMicroscopeList;
  gUserMicroscopeList = {TUserMicroscope("Titan", 80.0f, 0.001f, 0.0f, 12.0f, 0.1f, 2.0f)};
  WPO_MEMRecord record;
  {
    TWPOMaximumEntropyDeconvolutionDialog dialog(&record, Windows(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QString("WPO Maximum Entropy Deconvolution"));
    QComboBox* microscopes = Field<QComboBox>(dialog, "microscope");
    ASSERT_EQ(microscopes->count(), 3);
    EXPECT_EQ(microscopes->itemText(0), QString("Current"));
    EXPECT_EQ(microscopes->itemText(2), QString("Titan"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "voltage")->text(), QString("200"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "cs")->text(), QString("1.2"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "defocus")->text(), QString("-650"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "delta")->text(), QString("35"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "divergence")->text(), QString("0.3"));
    microscopes->setCurrentIndex(2);
    EXPECT_EQ(Field<QLineEdit>(dialog, "voltage")->text(), QString("80"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "cs")->text(), QString("0.001"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "delta")->text(), QString("12"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "divergence")->text(), QString("0.1"));
    EXPECT_EQ(Field<QLineEdit>(dialog, "defocus")->text(), QString("-650"));
    Type(Field<QLineEdit>(dialog, "percentage"), "4");
    EXPECT_TRUE(Field<QRadioButton>(dialog, "noisePercentage")->isChecked());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_FLOAT_EQ(record.voltage, 80.0f);
  EXPECT_FLOAT_EQ(record.defocus, -650.0f);
  EXPECT_FLOAT_EQ(record.cs, 0.001f);
  EXPECT_EQ(record.noiseSource, 1);
  {
    TWPOMaximumEntropyDeconvolutionDialog dialog(&record, Windows(), nullptr);
    Field<QLineEdit>(dialog, "defocus")->setText("-4O0");
    CapturingMessageSink sink;
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(sink.messages().join("\n").contains("Defocus"));
  }
  gUserMicroscopeList = stored;
  gMicroscope = saved;
}

}  // namespace maximum_entropy_dialogs_test
