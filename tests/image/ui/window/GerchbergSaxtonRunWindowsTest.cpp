// What a Gerchberg-Saxton run shows: the chi-square window filling and
// finishing, the live amplitude and phase windows, the exit wave with its
// selection, the aligned-images, propagated-images and log windows, the stop
// button and the questions.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <cmath>
#include <complex>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/GerchbergSaxton.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "analysis/ui/TAlignedImagesWindow.h"
#include "analysis/ui/TGerchbergSaxtonRunWindows.h"
#include "analysis/ui/TPropagatedImagesWindow.h"
#include "analysis/ui/TReconstructionLogWindow.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace gerchberg_saxton_run_windows_test {

constexpr int kSide = 64;
constexpr int kImages = 3;

TIERecord SmallSeriesRecord() {
  TIERecord record;
  record.imageWidth = record.imageHeight = kSide;
  record.sampling = 0.2f;
  record.microscope.voltage = 300.0f;
  record.microscope.cs = 0.6f;
  record.microscope.delta = 30.0f;
  record.microscope.divergence = 0.2f;
  record.microscope.outerAperture = 1.5f;
  record.microscope.focus = -200.0f;
  record.microscope.focusStep = -40.0f;
  record.numImages = record.numImagesToUse = kImages;
  record.lastIndex = kImages - 1;
  record.allocateArrays(kImages);
  record.imagesAreSimulated = true;
  record.searchForFocus = false;
  record.fadeToMean = false;
  record.iterationsPerCycle = 6;
  record.numCycles = 1;
  record.baseName = QStringLiteral("small");
  return record;
}

// Linear images of two phase columns at the record's focus values.
std::vector<std::vector<float>> SmallSeries(const TIERecord& record) {
  TArray wave(kSide, kSide, ComplexArraySpace);
  FillTwoColumnPhaseObject(wave);
  TMicroscope m(record.microscope);
  m.cs = record.microscope.cs * 1.0e7f;
  m.divergence = record.microscope.divergence * 0.001f;
  std::vector<std::vector<float>> series;
  for (int i = 0; i < kImages; ++i) {
    m.focus = record.focus[i];
    TArray image(kSide, kSide, RealArraySpace);
    EXPECT_TRUE(CalculateImageFromWaveFunction(&wave, &m, record.sampling, &image, true));
    series.emplace_back(image.data, image.data + image.Count());
  }
  return series;
}

QMessageBox::StandardButton Discard(TReconstructionLogWindow*) { return QMessageBox::Discard; }

QStringList gQuestions;
bool gAnswer = false;
bool RecordQuestion(const char* text) {
  gQuestions.push_back(QString::fromUtf8(text));
  return gAnswer;
}

class GerchbergSaxtonRunWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    gAbort = false;
    gQuestions.clear();
    savedContinue = TGerchbergSaxtonRunWindows::sContinueOrStop;
    TGerchbergSaxtonRunWindows::sContinueOrStop = &RecordQuestion;
    savedLogQuestion = TReconstructionLogWindow::sLogSaveQuestion;
    TReconstructionLogWindow::sLogSaveQuestion = &Discard;
  }
  void TearDown() override {
    gAbort = false;
    CloseAllImageWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    FlushEvents();
    TGerchbergSaxtonRunWindows::sContinueOrStop = savedContinue;
    TReconstructionLogWindow::sLogSaveQuestion = savedLogQuestion;
  }
  TGerchbergSaxtonRunWindows::Question savedContinue = nullptr;
  TReconstructionLogWindow::LogSaveQuestion savedLogQuestion = nullptr;
};

TEST_F(GerchbergSaxtonRunWindowsTest, ARunShowsItsWindows) {
  CapturingMessageSink sink;
  TIERecord record = SmallSeriesRecord();
  record.liveUpdate = true;
  record.showImagePlaneWaves = true;
  record.showAlignedImages = true;
  record.reconstructionRect.left = record.reconstructionRect.top = 0.25;
  record.reconstructionRect.right = record.reconstructionRect.bottom = 0.75;
  const auto series = SmallSeries(record);
  TGerchbergSaxtonRunWindows windows;
  TRunningChiSquareWindow* progress = windows.ChiSquareWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->geometry().topLeft(), QPoint(400, 400));
  const GSResult result = RunGerchbergSaxton(record, series, windows);
  ASSERT_TRUE(result.ok);

  SaveWindowScreenshot(*progress, "gs_chi_square");
  EXPECT_EQ(progress->GraphWidget()->PointCount(), int(record.iterationsPerCycle) - 1);
  EXPECT_TRUE(progress->GraphWidget()->IsFinished());
  EXPECT_EQ(progress->StopButton()->text(), QStringLiteral("Finished"));

  // The live windows carry the last update's number.
  TImageWindow* amplitude = ImageWindowTitled(QStringLiteral("Amplitude Iteration #6"));
  TImageWindow* phase = ImageWindowTitled(QStringLiteral("Phase Iteration #6"));
  ASSERT_NE(amplitude, nullptr);
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(amplitude->pos(), QPoint(130, 90));
  EXPECT_EQ(phase->pos(), QPoint(kSide * 8 + 140, 90));  // shown at 512/64 = 8 times

  TImageWindow* exitWave = ImageWindowTitled(QStringLiteral("small_ExitWave"));
  ASSERT_NE(exitWave, nullptr);
  auto* selection = dynamic_cast<TSelection*>(exitWave->GetSelection());
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->selectionRect.left, 16);
  EXPECT_EQ(selection->selectionRect.right, 48);

  EXPECT_EQ(VisibleTopLevel<TAlignedImagesWindow>().size(), 1u);
  ASSERT_EQ(VisibleTopLevel<TPropagatedImagesWindow>().size(), 1u);
  EXPECT_NE(VisibleTopLevel<TPropagatedImagesWindow>()[0]->PropagatedWave(0), nullptr);
  const auto logs = VisibleTopLevel<TReconstructionLogWindow>();
  ASSERT_EQ(logs.size(), 1u);
  SaveWindowScreenshot(*logs[0], "gs_log");
  SaveWindowScreenshot(*exitWave, "gs_exit_wave");
  SaveWindowScreenshot(*VisibleTopLevel<TPropagatedImagesWindow>()[0], "gs_propagated");
  EXPECT_EQ(logs[0]->windowTitle().remove(QStringLiteral("[*]")), QStringLiteral("small_Reconstruction.txt"));
  EXPECT_FALSE(logs[0]->GetText().isEmpty());
}

TEST_F(GerchbergSaxtonRunWindowsTest, StopButtonEndsTheRunWithTheCurrentWave) {
  CapturingMessageSink sink;
  // The user presses Stop once the graph has two points.
  class Stopping : public TGerchbergSaxtonRunWindows {
  public:
    void handleEvents() override {
      if (ChiSquareWindow()->GraphWidget()->PointCount() == 2 && !pressed) {
        ChiSquareWindow()->StopButton()->click();
        pressed = true;
      }
      TGerchbergSaxtonRunWindows::handleEvents();
    }
    bool pressed = false;
  };
  TIERecord record = SmallSeriesRecord();
  Stopping windows;
  const GSResult result = RunGerchbergSaxton(record, SmallSeries(record), windows);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.canceled);
  EXPECT_FALSE(gAbort);
  EXPECT_EQ(windows.ChiSquareWindow()->GraphWidget()->PointCount(), 2);
  EXPECT_TRUE(sink.log().contains(QStringLiteral("Canceled! Showing Current Exit Wave\n")));
  EXPECT_NE(ImageWindowTitled(QStringLiteral("small_ExitWave")), nullptr);
  EXPECT_TRUE(gQuestions.isEmpty());
}

TEST_F(GerchbergSaxtonRunWindowsTest, AsksWhenTheCyclesEndAboveTheThreshold) {
  CapturingMessageSink sink;
  TIERecord record = SmallSeriesRecord();
  record.iterationsPerCycle = 3;
  record.changeInFitLimit = 1.0e-9f;  // never met in three iterations
  TGerchbergSaxtonRunWindows windows;
  gAnswer = false;
  ASSERT_TRUE(RunGerchbergSaxton(record, SmallSeries(record), windows).ok);
  ASSERT_EQ(gQuestions.size(), 1);
  EXPECT_EQ(gQuestions[0], QStringLiteral("Specified Chi-Square Fit Threshold not yet reached. Do you want to continue?"));
  EXPECT_EQ(record.numCycles, 1);
}

} // namespace gerchberg_saxton_run_windows_test
