// Setting up the focal-series reconstructions: the choice and verification
// of the series in the transport-of-intensity, Schiske and Gerchberg-Saxton
// dialogs (numbered files, multi-image files, MAL and parameter files,
// displayed stacks), their refusals, what each dialog's acceptance writes
// into the record and the default microscope, and the three menu commands.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/MALFiles.h"
#include "analysis/ui/TRunReconstructionDialogs.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/OpenFileChooser.h"
#include "core/numeric/TArray.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"
#include "tests/support/TestPaths.h"

namespace focal_series_setup_test {

constexpr int kSide = 16;

TImage* SeriesImage(int n) {
  std::vector<float> v(size_t(kSide) * kSide);
  for (int i = 0; i < kSide * kSide; ++i) v[size_t(i)] = 1.0f + 0.1f * float(n) + 0.3f * std::sin(0.7f * float(i));
  return new TImage(kSide, kSide, v.data(), 90.0f, FloatData);
}

void WriteTiff(const QString& path, int n) {
  std::unique_ptr<TImage> image(SeriesImage(n));
  QString p = path;
  ASSERT_TRUE(image->Save(p, FloatData, false, kFloatTiffFile)) << p.toStdString();
}

// Headerless floats, read back through the raw-import question below.
void WriteRaw(const QString& path, int n) {
  std::unique_ptr<TImage> image(SeriesImage(n));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  std::vector<float> v(size_t(kSide) * kSide, 1.0f + 0.1f * float(n));
  file.write(reinterpret_cast<const char*>(v.data()), qint64(v.size() * sizeof(float)));
}

// The kind of dialog a case runs in; each is made over the caller's record.
enum class Kind { TIE, Schiske, GS };
const Kind kKinds[] = {Kind::TIE, Kind::Schiske, Kind::GS};

std::unique_ptr<TRunSeriesDialogBase> MakeDialog(Kind kind, TIERecord* record) {
  switch (kind) {
  case Kind::TIE: return std::make_unique<TRunTIESeriesDialog>(record);
  case Kind::Schiske: return std::make_unique<TRunShiskeFilterDialog>(record);
  default: return std::make_unique<TRunGSReconstructionDialog>(record);
  }
}
const char* Name(Kind kind) { return kind == Kind::TIE ? "TIE" : kind == Kind::Schiske ? "Schiske" : "GS"; }

QLineEdit* Field(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }
void Type(QDialog& d, const char* name, const QString& text) {
  QLineEdit* f = Field(d, name);
  ASSERT_NE(f, nullptr) << name;
  f->setText(text);
}

class FocalSeriesSetupTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    saved = GetImageImportHooks();
    ImageImportHooks hooks = saved;
    hooks.rawImportDialog = [](RawImageFileRecord& r) { return DescribeFloatRaw(r, kSide); };
    SetImageImportHooks(hooks);
  }
  void TearDown() override {
    SetImageImportHooks(saved);
    CloseAllImageWindows();
    FlushEvents();
  }
  QString tiff(const QString& name, int n = 0) {
    WriteTiff(dir.filePath(name), n);
    return dir.filePath(name);
  }
  QString raw(const QString& name, int n = 0) {
    WriteRaw(dir.filePath(name), n);
    return dir.filePath(name);
  }
  ImageImportHooks saved;
  QTemporaryDir dir;
};

// The first file of a numbered series in every dialog: the base name, the
// number's format and value, the files the verification looks for.
TEST_F(FocalSeriesSetupTest, NumberedSeriesIsNamedAndVerifiedAlikeInEveryDialog) {
  for (int n = 7; n <= 11; ++n) raw(QStringLiteral("img_%1.dat").arg(n, 3, 10, QLatin1Char('0')), n);
  for (int n = 7; n <= 9; n += 2) tiff(QStringLiteral("img%1.tif").arg(n), n);
  tiff("a0123.tif");
  tiff("a0124.tif");
  struct Case {
    const char* file;
    const char* editedBase; // nullptr: as the dialog found it
    const char* count;
    const char* increment;
    const char* base;
    int format, first;
    const char* suffix;
    const char* message; // nullptr: verified
  } cases[] = {
      {"img_007.dat", nullptr, "5", "1", "img_", 2, 7, ".dat", nullptr},
      {"img_007.dat", nullptr, "6", "1", "img_", 2, 7, ".dat",
       "The last file img_012.dat does not exist! Error in the number (6) of images?"},
      {"img7.tif", nullptr, "2", "2", "img", 0, 7, ".tif", nullptr}, // only img9.tif is looked for
      {"img7.tif", nullptr, "3", "1", "img", 0, 7, ".tif",
       "The first file img8.tif does not exist! Error in the base name?"},
      {"a0123.tif", nullptr, "2", "1", "a", 0, 123, ".tif",
       "The first file a124.tif does not exist! Error in the base name?"},
      {"img7.tif", "im", "2", "2", "im", 0, 7, ".tif",
       "The first file im9.tif does not exist! Error in the base name?"},
  };
  for (Kind kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + c.file + " " + c.count);
      TIERecord record;
      auto dialog = MakeDialog(kind, &record);
      CapturingMessageSink sink;
      dialog->setup().takeChosenFile(dir.filePath(c.file));
      EXPECT_TRUE(record.inputValid);
      EXPECT_TRUE(dialog->okButton()->isEnabled());
      EXPECT_EQ(dialog->findChild<QLabel*>("fileName")->text(), QString::fromLatin1(c.file));
      if (c.editedBase) Type(*dialog, "baseName", c.editedBase);
      Type(*dialog, "numImages", c.count);
      Type(*dialog, "increment", c.increment);
      const bool verified = dialog->VerifyInput();
      EXPECT_EQ(record.baseName, QString::fromLatin1(c.base));
      EXPECT_EQ(record.numberFormat, c.format);
      EXPECT_EQ(record.firstIndex, c.first);
      EXPECT_EQ(record.extension, QString::fromLatin1(c.suffix));
      EXPECT_EQ(verified, c.message == nullptr);
      if (c.message) EXPECT_EQ(sink.messages().value(0).toStdString(), c.message);
    }
  }
}

TEST_F(FocalSeriesSetupTest, CountsAndIncrementsThatDescribeNoSeriesAreRefusedByName) {
  tiff("s1.tif");
  tiff("s2.tif");
  const struct {
    const char *count, *increment, *message;
  } cases[] = {
      {"0", "1", "\"# Images in Series\" must lie between 1 and 32767"},
      {"-3", "1", "\"# Images in Series\" must lie between 1 and 32767"},
      {"40000", "1", "\"# Images in Series\" must lie between 1 and 32767"},
      {"two", "1", "\"# Images in Series\" does not hold a whole number"},
      {"2", "0", "\"Image Number Increment\" must be 1 or more"},
  };
  for (Kind kind : kKinds) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + c.count + "/" + c.increment);
      TIERecord record;
      auto dialog = MakeDialog(kind, &record);
      dialog->setup().takeChosenFile(dir.filePath("s1.tif"));
      Type(*dialog, "numImages", c.count);
      Type(*dialog, "increment", c.increment);
      CapturingMessageSink sink;
      EXPECT_FALSE(dialog->VerifyInput());
      EXPECT_EQ(sink.messages().value(0).toStdString(), c.message);
      // The arrays were never sized by the refused count.
      EXPECT_FALSE(record.arraysAllocated && record.numImages <= 0);
    }
  }
}

TEST_F(FocalSeriesSetupTest, MultiImageFilesStacksAndOneImageFiles) {
  TImageStack stack;
  for (int n = 0; n < 10; ++n) stack.AddImage(SeriesImage(n));
  const QString mrc = dir.filePath("series.mrc");
  ASSERT_TRUE(stack.Save(mrc));
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    TIERecord record;
    record.numImages = 0;
    auto dialog = MakeDialog(kind, &record);
    dialog->setup().takeChosenFile(mrc);
    EXPECT_TRUE(record.isMultiImageFile);
    ASSERT_NE(record.imageStack, nullptr);
    EXPECT_EQ(record.numImages, 10);
    EXPECT_EQ(record.firstIndex, 0);
    EXPECT_EQ(record.lastIndex, 9);
    EXPECT_EQ(record.imageFileFormat, 5);
    EXPECT_FALSE(Field(*dialog, "numImages")->isEnabled());
    EXPECT_EQ(Field(*dialog, "baseName")->text(), "----  Multi Image ---");
    EXPECT_FALSE(Field(*dialog, "baseName")->isEnabled());
    EXPECT_TRUE(dialog->VerifyInput()); // the stack is read already
    if (QLineEdit* ending = Field(*dialog, "endingNumber")) {
      EXPECT_FALSE(ending->isHidden());
      EXPECT_EQ(ending->text(), "10");
    }
  }

  // A DM3 file of one image is the first of a numbered series.
  const QString dm3 = dir.filePath("one7.dm3");
  ASSERT_TRUE(QFile::copy(SourceTreePath("tests/image/fixtures/dm3_float_nm.dm3"), dm3));
  TIERecord single;
  TRunGSReconstructionDialog gs(&single);
  gs.setup().takeChosenFile(dm3);
  EXPECT_FALSE(single.isMultiImageFile);
  EXPECT_EQ(single.imageStack, nullptr);
  EXPECT_EQ(single.baseName, "one");
  EXPECT_EQ(single.imageFileFormat, 2);
  EXPECT_TRUE(Field(gs, "numImages")->isEnabled());
  EXPECT_TRUE(single.inputValid);
}

TEST_F(FocalSeriesSetupTest, DisplayedStackInNanometresIsTakenInAngstrom) {
  auto* stack = new TImageStack;
  for (int n = 0; n < 4; ++n) stack->AddImage(SeriesImage(n));
  stack->mName = "shown.mrc";
  TImage* first = stack->GetImage(0);
  first->mCalibrationUnit = 2;
  first->mCalibrationX = first->mCalibrationY = 0.05f;
  stack->Display();
  ASSERT_NE(stack->mWindow, nullptr);
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    TIERecord record;
    auto dialog = MakeDialog(kind, &record);
    auto* selector = dialog->findChild<QComboBox*>("selectDisplayedImageStack");
    ASSERT_EQ(selector->count(), 2);
    EXPECT_TRUE(selector->isEnabled());
    TImage* shown = qobject_cast<TImageWindow*>(dialog->setup().stackWindows.value(0))->GetImage();
    shown->mCalibrationUnit = 2;
    shown->mCalibrationX = shown->mCalibrationY = 0.05f;
    selector->setCurrentIndex(1);
    EXPECT_NEAR(record.sampling, 0.5f, 1e-6);
    EXPECT_EQ(shown->mCalibrationUnit, 1);
    EXPECT_NEAR(shown->mCalibrationY, 0.5f, 1e-6);
    EXPECT_EQ(Field(*dialog, "sampling")->text(), "0.5");
    EXPECT_EQ(record.numImages, 4);
    EXPECT_EQ(Field(*dialog, "baseName")->text(), "----  Image Stack ---");
    EXPECT_EQ(dialog->okButton()->text(), "Reconstruct");
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    ASSERT_NE(record.imageStack, nullptr);
    EXPECT_NE(record.imageStack, shown->mImageStack); // a copy of its own
    // Back to the first entry: no series named, OK disabled and renamed.
    selector->setCurrentIndex(0);
    EXPECT_EQ(dialog->okButton()->text(), kind == Kind::Schiske ? "OK" : "Reconstruct");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_TRUE(Field(*dialog, "baseName")->text().isEmpty());
  }
}

// Answers the next modal question with OK or Cancel.
void AnswerNextQuestion(bool ok) {
  QTimer::singleShot(0, [ok] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) ok ? d->accept() : d->reject();
  });
}

TEST_F(FocalSeriesSetupTest, MALFileBesideADatSeriesIsOfferedAndCancelKeepsTheFields) {
  for (int n = 1; n <= 4; ++n) raw(QStringLiteral("S_%1.dat").arg(n, 3, 10, QLatin1Char('0')), n);
  MALParameterRecord values;
  values.imageSize = kSide;
  values.numberOfImages = 4;
  values.energy = 200.0f;
  QString malPath = dir.filePath("S.mal");
  ASSERT_TRUE(WriteMALParameterFile(malPath, &values));
  {
    QFile file(malPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    lines[25] = QByteArray("OFF").leftJustified(12, ' ') + lines[25].mid(12);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
  }
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    TIERecord record;
    TRunShiskeFilterDialog dialog(&record);
    Type(dialog, "increment", "2");
    AnswerNextQuestion(ok);
    dialog.setup().takeChosenFile(dir.filePath("S_001.dat"));
    EXPECT_EQ(record.baseName, "S_");
    EXPECT_EQ(record.imagesAreSimulated, ok);
    EXPECT_EQ(Field(dialog, "voltage")->text(), ok ? "200" : "300");
    if (ok) {
      // -230 nm then -2.6 nm per image; image i at start + i × increment × step.
      EXPECT_EQ(Field(dialog, "startingFocus")->text(), "-2300");
      ASSERT_EQ(record.numImages, 4);
      EXPECT_FLOAT_EQ(record.focus[1], -2300.0f - 2.0f * 26.0f);
    }
  }
  // "img007.dat" (no underscore) looks for "im.mal": none here, no question.
  raw("img007.dat");
  TIERecord record;
  TRunGSReconstructionDialog dialog(&record);
  dialog.setup().takeChosenFile(dir.filePath("img007.dat"));
  EXPECT_EQ(record.baseName, "img");
  EXPECT_FLOAT_EQ(record.microscope.voltage, 300.0f);
  // With "im.mal" beside it, it is offered.
  ASSERT_TRUE(QFile::copy(malPath, dir.filePath("im.mal")));
  AnswerNextQuestion(true);
  dialog.setup().takeChosenFile(dir.filePath("img007.dat"));
  EXPECT_FLOAT_EQ(record.microscope.voltage, 200.0f);
}

TEST_F(FocalSeriesSetupTest, ParameterFilesAreRecognisedByNameAndSuffix) {
  const QString parameters = dir.filePath("ReconstructionOfS.txt");
  const QString other = dir.filePath("notes.txt");
  for (const QString& p : {parameters, other}) {
    QFile file(p);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a parameter file\n");
  }
  TIERecord record;
  TRunGSReconstructionDialog dialog(&record);
  {
    CapturingMessageSink sink;
    dialog.setup().takeChosenFile(parameters);
    EXPECT_TRUE(sink.messages().contains("There was an error reading the file \"ReconstructionOfS.txt\"!"))
        << sink.messages().join(" | ").toStdString();
    EXPECT_FALSE(record.inputValid);
    EXPECT_FALSE(Field(dialog, "baseName")->isEnabled());
  }
  {
    CapturingMessageSink sink;
    dialog.setup().takeChosenFile(other);
    EXPECT_FALSE(sink.messages().join(" ").contains("There was an error reading the file"));
    EXPECT_TRUE(Field(dialog, "baseName")->isEnabled()); // taken as the first image of a series
  }
}

// The widths of a new record's texts in the three dialogs and in the
// alignment set-up: the cut-off fields hold "0.67", the Gerchberg-Saxton
// dialog's save box and the increment label their whole text.
TEST_F(FocalSeriesSetupTest, TextsShowWhole) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    TIERecord record;
    std::unique_ptr<TRunSeriesDialogBase> dialog = MakeDialog(kind, &record);
    dialog->show();
    FlushEvents();
    EXPECT_EQ(Field(*dialog, "phaseCorrelationCutoff")->text(), "0.67");
    EXPECT_EQ(TextsWiderThanTheirRoom(dialog.get()), "");
  }
}

TEST_F(FocalSeriesSetupTest, SchiskeDefaultsAndAcceptance) {
  for (int n = 1; n <= 7; n += 2) tiff(QStringLiteral("f%1.tif").arg(n), n);
  TIERecord record;
  TRunShiskeFilterDialog dialog(&record);
  EXPECT_EQ(Field(dialog, "baseName")->text(), " -");
  EXPECT_EQ(Field(dialog, "phaseCorrelationCutoff")->text(), "0.67");
  EXPECT_EQ(Field(dialog, "cs")->text(), "0.6");
  EXPECT_EQ(Field(dialog, "numImages")->text(), "10");
  EXPECT_EQ(dialog.okButton()->text(), "Reconstruct");
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  EXPECT_EQ(dialog.findChild<QComboBox*>("selectDisplayedImageStack")->count(), 1);
  EXPECT_FALSE(dialog.findChild<QComboBox*>("selectDisplayedImageStack")->isEnabled());

  dialog.setup().takeChosenFile(dir.filePath("f1.tif"));
  Type(dialog, "numImages", "4");
  Type(dialog, "increment", "2");
  Type(dialog, "startingFocus", "-100");
  Type(dialog, "focusStep", "20");
  Type(dialog, "focusSpread", "thirty");
  CapturingMessageSink sink;
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(sink.messages().value(0).toStdString(), "\"Focus Spread [\u00c5]\" does not hold a number");
  Type(dialog, "focusSpread", "30");
  record.microscope.coma = 5.0f;
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(record.phaseCorrelationCutoff, 0.67f);
  EXPECT_FLOAT_EQ(record.microscope.coma, 0.0f);
  ASSERT_EQ(record.numImages, 4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(record.focus[i], -100.0f + 2.0f * float(i) * 20.0f) << i;
  EXPECT_FLOAT_EQ(gMicroscope.cs, 6e6f);
  EXPECT_FLOAT_EQ(gMicroscope.divergence, 0.0002f);
  EXPECT_FLOAT_EQ(record.microscope.cs, 0.6f); // the record keeps mm
}

TEST_F(FocalSeriesSetupTest, GerchbergSaxtonAcceptanceStartingWaveAndReopening) {
  for (int n = 1; n <= 7; n += 2) tiff(QStringLiteral("g%1.tif").arg(n), n);
  TIERecord record;
  {
    TRunGSReconstructionDialog dialog(&record);
    EXPECT_EQ(dialog.okButton()->text(), "Run");
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_EQ(Field(dialog, "numCycles")->text(), "3");
    EXPECT_EQ(Field(dialog, "fadeWidth")->text(), "16");
    EXPECT_EQ(Field(dialog, "focusSpread")->text(), "30");
    EXPECT_EQ(Field(dialog, "changeInFitLimit")->text(), "0.001");
    EXPECT_TRUE(dialog.findChild<QWidget*>("startingNumber")->isHidden());
    EXPECT_TRUE(dialog.findChild<QComboBox*>("selectMicroscope")->itemText(0).startsWith("Default ("));

    dialog.setup().takeChosenFile(dir.filePath("g1.tif"));
    // A real image and a complex one of the wrong size are refused.
    CapturingMessageSink sink;
    dialog.takeExitWave(SeriesImage(0), "real.tif");
    dialog.takeExitWave(ComplexIndexImage(8, 8), "small.tif");
    EXPECT_EQ(sink.messages(), QStringList({"The Selected Image must be Complex to be used as starting Exit Wave",
                                            "The Selected Image does not have the correct dimension"}));
    EXPECT_FALSE(record.exitWaveSelected);
    dialog.takeExitWave(ComplexIndexImage(kSide, kSide), dir.filePath("wave.tif"));
    EXPECT_TRUE(record.exitWaveSelected);
    EXPECT_EQ(dialog.findChild<QLabel*>("exitWaveFileName")->text(), "wave.tif");

    Type(dialog, "numImages", "4");
    Type(dialog, "increment", "2");
    Type(dialog, "startingFocus", "-2400");
    Type(dialog, "focusStep", "20");
    Type(dialog, "cs", "1.2");
    Type(dialog, "divergence", "0.5");
    Type(dialog, "numCycles", "7");
    dialog.findChild<QGroupBox*>("useExistingExitWave")->setChecked(false);
    dialog.findChild<QGroupBox*>("subtractBackground")->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  ASSERT_EQ(record.numImages, 4);
  EXPECT_FLOAT_EQ(record.focus[3], -2280.0f);
  EXPECT_FALSE(record.useExistingExitWave); // the group was unchecked
  EXPECT_TRUE(record.subtractBackground);
  EXPECT_FALSE(record.preProcessing);
  EXPECT_FLOAT_EQ(record.microscope.cs, 1.2f);
  EXPECT_FLOAT_EQ(gMicroscope.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(gMicroscope.divergence, 0.0005f);

  // Reopening shows the options of the run but no series or starting wave.
  TRunGSReconstructionDialog again(&record);
  EXPECT_EQ(Field(again, "numCycles")->text(), "7");
  EXPECT_EQ(Field(again, "baseName")->text(), " -");
  EXPECT_EQ(record.startingExitWave, nullptr);
  EXPECT_FALSE(record.inputValid);
  EXPECT_FALSE(again.okButton()->isEnabled());
}

TEST_F(FocalSeriesSetupTest, MenuCommandsRunTheirDialogAndCancelStartsNothing) {
  InstallFocalSeriesReconstructions();
  for (const char* code : {"saxt", "tieR", "shsk"}) {
    bool enabled = false, marked = false;
    EXPECT_TRUE(gTheApp->GetCommandStatus(FourCharCodeOf(code), &enabled, &marked)) << code;
    EXPECT_TRUE(enabled) << code;
  }
  static QStringList titles;
  titles.clear();
  const SeriesDialogRunner previous = SetSeriesDialogRunner([](QDialog& d) {
    titles << d.windowTitle();
    return false; // Cancel
  });
  for (const char* code : {"saxt", "tieR", "shsk"}) ReconstructionOpener(FourCharCodeOf(code))();
  SetSeriesDialogRunner(previous);
  EXPECT_EQ(titles, QStringList({"Gerchberg-Saxton Through Focus Reconstruction",
                                 "Transport of Intensity ExitWave Reconstruction",
                                 "Shiske Through Focus Potential Reconstruction"}));
}

} // namespace focal_series_setup_test
