#pragma once
// What a Gerchberg-Saxton run shows its user: the running chi-square window
// (its stop button sets gAbort, which the run polls), the questions as
// dialogs, the live amplitude and phase of the exit wave, the result images
// in image windows (the exit wave with the reconstruction rectangle as its
// selection), and the aligned-images, propagated-images and log windows.

#include <QPointer>

#include "analysis/reconstruction/GerchbergSaxton.h"

class QWidget;
#include "analysis/ui/TRunningChiSquareWindow.h"

class TGerchbergSaxtonRunWindows : public GSRunView {
public:
  // Opens the chi-square window at (400, 400), 450 × 300 pixels.
  TGerchbergSaxtonRunWindows();
  ~TGerchbergSaxtonRunWindows() override;

  void setMessage(const QString& text) override;
  void postChiSquare(int iteration, float chiSquare) override;
  bool continueAfterRisingChiSquare() override;
  bool continueBelowThreshold() override;
  bool acceptLargeShifts() override;
  void showLiveWave(const TImage& amplitude, const TImage& phase, int iteration) override;
  void showImage(std::unique_ptr<TImage> image) override;
  void showGraph(const QString& title, std::vector<float> x, std::vector<float> y, const QString& xUnit) override;
  void showExitWave(std::unique_ptr<TImage> wave, const TRect& selection) override;
  void showAlignedImages(const TIERecord& record, std::vector<std::unique_ptr<TImage>> images) override;
  void showPropagatedImages(const TIERecord& record, std::vector<std::unique_ptr<TImage>> calculated,
                            std::vector<std::unique_ptr<TImage>> measured, std::unique_ptr<TImage> exitWave,
                            bool nonLinear) override;
  void finished() override;
  void showParameters(const QString& name, const TIERecord& record, std::span<const TIEImageShift> shifts) override;

  TRunningChiSquareWindow* ChiSquareWindow() const;

  // The questions, each with its text (UTF-8): ContinueStopDialog (true is
  // Continue) and OkCancelDialog (true is OK). Tests replace them.
  using Question = bool (*)(const char* text);
  static Question sContinueOrStop;
  static Question sOkOrCancel;

private:
  // The live image of one kind: its window (gone when the user closed it,
  // which also deleted the image) and the image the window shows.
  struct LiveImage {
    QPointer<QWidget> window;
    TImage* image = nullptr;
  };
  // A new window shows the image at the magnification, its corner at (x, y).
  void updateLive(LiveImage& live, const TImage& source, const char* kind, int iteration, int x, int y,
                  float magnification);

  QPointer<TRunningChiSquareWindow> mChiSquare;
  LiveImage mAmplitude, mPhase;
};

// The reconstruction of the record's series with these windows.
void GerchbergSaxtonReconstructExitWaveWithWindows(TIERecord* record);
