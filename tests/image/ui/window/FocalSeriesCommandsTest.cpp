// The three Reconstruction commands from start to end: a numbered series of
// float TIFF images, formed from a phase-object exit wave by the image
// formation of the reconstructions, is chosen in each set-up dialog the way
// a user does (Gerchberg-Saxton also with a custom area and a focus file),
// and each run shows its result windows. With QUORIN_SERIES_DIR set, the
// series and its focus file are also written there (to try the dialogs by
// hand).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <memory>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "analysis/ui/TCustomizeExitWaveReconstructionDialog.h"
#include "analysis/ui/TGerchbergSaxtonRunWindows.h"
#include "analysis/ui/TPropagatedImagesWindow.h"
#include "analysis/ui/TReconstructionLogWindow.h"
#include "analysis/ui/TRunReconstructionDialogs.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/formats/ImageImport.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace focal_series_commands_test {

constexpr int kSide = 64;
constexpr int kImages = 5;
constexpr float kFirstFocus = -200.0f, kFocusStep = -40.0f, kSampling = 0.2f;

// Linear images (partially coherent) of two Gaussian phase columns at
// 300 kV, Cs 0.6 mm, focus −200 − 40 i Å, written as fs_01.tif … fs_05.tif,
// with a focus file of the true focus values.
void WriteSeries(const QString& folder) {
  TArray wave(kSide, kSide, ComplexArraySpace);
  FillTwoColumnPhaseObject(wave);
  TIERecord record;
  TMicroscope m = RecordMicroscopeInImagingUnits(record.microscope);
  QFile focusFile(folder + QStringLiteral("/fs_focus.txt"));
  ASSERT_TRUE(focusFile.open(QIODevice::WriteOnly));
  for (int i = 0; i < kImages; ++i) {
    m.focus = kFirstFocus + float(i) * kFocusStep;
    TArray image(kSide, kSide, RealArraySpace);
    ASSERT_TRUE(CalculateImageFromWaveFunction(&wave, &m, kSampling, &image, true));
    TImage tiff(kSide, kSide, image.data, 90.0f, FloatData);
    QString path = folder + QStringLiteral("/fs_%1.tif").arg(i + 1, 2, 10, QLatin1Char('0'));
    ASSERT_TRUE(tiff.Save(path, FloatData, false, kFloatTiffFile)) << path.toStdString();
    focusFile.write(QByteArray::number(double(m.focus), 'f', 2) + '\n');
  }
}

void Type(QDialog& d, const char* name, const QString& text) {
  QLineEdit* field = d.findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(field, nullptr) << name;
  field->setText(text);
}

QString gFolder;
int gCustomised = 0;

// What a user does in the dialogs: the first file, the focus and count, the
// options of a quick run, OK.
bool FillAndAccept(QDialog& d) {
  if (auto* customize = qobject_cast<TCustomizeExitWaveReconstructionDialog*>(&d)) {
    ++gCustomised;
    customize->view()->setSelectionWidth("48");
    customize->view()->setSelectionHeight("48");
    customize->readFociiFrom(gFolder + QStringLiteral("/fs_focus.txt"));
    customize->accept();
    return true;
  }
  auto* setup = qobject_cast<TRunSeriesDialogBase*>(&d);
  if (!setup) return false;
  setup->setup().takeChosenFile(gFolder + QStringLiteral("/fs_01.tif"));
  const bool gs = qobject_cast<TRunGSReconstructionDialog*>(&d) != nullptr;
  const bool tie = qobject_cast<TRunTIESeriesDialog*>(&d) != nullptr;
  Type(d, "numImages", QString::number(tie ? 3 : kImages));
  if (!tie) Type(d, "startingFocus", QString::number(double(kFirstFocus))); // the TIE form has only a step
  Type(d, "focusStep", QString::number(double(kFocusStep)));
  Type(d, "sampling", QString::number(double(kSampling)));
  if (auto* simulated = d.findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))) simulated->setChecked(true);
  if (auto* align = d.findChild<QGroupBox*>(QStringLiteral("alignImages"))) align->setChecked(false);
  if (gs) {
    Type(d, "iterationsPerCycle", "6");
    Type(d, "numCycles", "1");
    d.findChild<QCheckBox*>(QStringLiteral("searchForOptimumFocii"))->setChecked(false);
    d.findChild<QCheckBox*>(QStringLiteral("fadeToMean"))->setChecked(false);
    d.findChild<QCheckBox*>(QStringLiteral("showImagePlaneWaveFunctions"))->setChecked(true);
    setup->customizeReconstruction();
  }
  d.accept();
  return d.result() == QDialog::Accepted;
}

bool Continue(const char*) { return false; }
QMessageBox::StandardButton Discard(TReconstructionLogWindow*) { return QMessageBox::Discard; }

class FocalSeriesCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    InstallFocalSeriesReconstructions();
    savedContinue = TGerchbergSaxtonRunWindows::sContinueOrStop;
    TGerchbergSaxtonRunWindows::sContinueOrStop = &Continue;
    savedLogQuestion = TReconstructionLogWindow::sLogSaveQuestion;
    TReconstructionLogWindow::sLogSaveQuestion = &Discard;
    savedRunner = SetSeriesDialogRunner(&FillAndAccept);
    gFolder = dir.path();
    gCustomised = 0;
    WriteSeries(gFolder);
    if (const QByteArray keep = qgetenv("QUORIN_SERIES_DIR"); !keep.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(keep));
      for (const QString& name : QDir(gFolder).entryList(QDir::Files))
        QFile::copy(dir.filePath(name), QString::fromLocal8Bit(keep) + '/' + name);
    }
  }
  void TearDown() override {
    CloseAllImageWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    FlushEvents();
    SetSeriesDialogRunner(savedRunner);
    TGerchbergSaxtonRunWindows::sContinueOrStop = savedContinue;
    TReconstructionLogWindow::sLogSaveQuestion = savedLogQuestion;
  }
  QTemporaryDir dir;
  SeriesDialogRunner savedRunner = nullptr;
  TGerchbergSaxtonRunWindows::Question savedContinue = nullptr;
  TReconstructionLogWindow::LogSaveQuestion savedLogQuestion = nullptr;
};

TEST_F(FocalSeriesCommandsTest, EachCommandRunsOnTheChosenSeries) {
  CapturingMessageSink sink;
  ReconstructionOpener(FourCharCodeOf("tieR"))();
  TImageWindow* phase = ImageWindowTitled(QStringLiteral("Phase Image"));
  ASSERT_NE(phase, nullptr) << sink.messages().join(" | ").toStdString();
  SaveWindowScreenshot(*phase, "series_tie_phase");

  ReconstructionOpener(FourCharCodeOf("shsk"))();
  TImageWindow* potential = ImageWindowTitled(QStringLiteral("Reconstructed Potential"));
  ASSERT_NE(potential, nullptr) << sink.messages().join(" | ").toStdString();
  EXPECT_EQ(potential->GetImage()->Width(), kSide);
  SaveWindowScreenshot(*potential, "series_schiske_potential");

  ReconstructionOpener(FourCharCodeOf("saxt"))();
  EXPECT_EQ(gCustomised, 1);
  // The custom focus values and area reached the run.
  EXPECT_TRUE(gTIERecord.customFocus);
  ASSERT_EQ(gTIERecord.numImages, kImages);
  EXPECT_NEAR(gTIERecord.focus[4], kFirstFocus + 4 * kFocusStep, 1e-3);
  EXPECT_DOUBLE_EQ(gTIERecord.reconstructionRect.left, 8.0 / kSide);
  TImageWindow* wave = ImageWindowTitled(QStringLiteral("fs__ExitWave"));
  if (!wave) wave = ImageWindowTitled(QStringLiteral("_ExitWave"));
  ASSERT_NE(wave, nullptr) << sink.messages().join(" | ").toStdString();
  EXPECT_TRUE(wave->GetImage()->IsComplex());
  auto* selection = dynamic_cast<TSelection*>(wave->GetSelection());
  ASSERT_NE(selection, nullptr);
  EXPECT_DOUBLE_EQ(selection->selectionRect.left, 8.0);
  EXPECT_DOUBLE_EQ(selection->selectionRect.right, 56.0);
  ASSERT_EQ(VisibleTopLevel<TPropagatedImagesWindow>().size(), 1u);
  ASSERT_EQ(VisibleTopLevel<TReconstructionLogWindow>().size(), 1u);
  SaveWindowScreenshot(*wave, "series_gs_exit_wave");
  SaveWindowScreenshot(*VisibleTopLevel<TPropagatedImagesWindow>()[0], "series_gs_propagated");
}

} // namespace focal_series_commands_test
