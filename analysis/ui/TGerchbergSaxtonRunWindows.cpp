#include "analysis/ui/TGerchbergSaxtonRunWindows.h"

#include <QCoreApplication>

#include <algorithm>

#include "analysis/ui/TAlignedImagesWindow.h"
#include "analysis/ui/TPropagatedImagesWindow.h"
#include "analysis/ui/TReconstructionLogWindow.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWindow.h"
#include "gui/PromptDialogs.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "gui/QuestionBoxes.h"

namespace {

bool AskContinueOrStop(const char* text) { return ContinueStopDialog(text, nullptr); }
bool AskOkOrCancel(const char* text) { return OkCancelDialog(text); }

// Shows the image in a window that owns it; without one (no window maker)
// the image is released here. Returns the window or null.
TObjectWindow* Show(TImage* image) {
  image->Display();
  TObjectWindow* window = image->mWindow;
  if (!window) delete image;
  return window;
}

} // namespace

TGerchbergSaxtonRunWindows::Question TGerchbergSaxtonRunWindows::sContinueOrStop = &AskContinueOrStop;
TGerchbergSaxtonRunWindows::Question TGerchbergSaxtonRunWindows::sOkOrCancel = &AskOkOrCancel;

TRunningChiSquareWindow* TGerchbergSaxtonRunWindows::ChiSquareWindow() const { return mChiSquare; }

TGerchbergSaxtonRunWindows::TGerchbergSaxtonRunWindows() {
  mChiSquare = new TRunningChiSquareWindow(nullptr);
  mChiSquare->setGeometry(400, 400, 450, 300);
  mChiSquare->show();
}

TGerchbergSaxtonRunWindows::~TGerchbergSaxtonRunWindows() = default;

void TGerchbergSaxtonRunWindows::setMessage(const QString& text) {
  if (mChiSquare) mChiSquare->setMessage(text);
}

void TGerchbergSaxtonRunWindows::postChiSquare(int iteration, float chiSquare) {
  PostChiSquare(mChiSquare, iteration, chiSquare);
}


bool TGerchbergSaxtonRunWindows::continueAfterRisingChiSquare() {
  return sContinueOrStop("Chi-Square has increased twice in succession. Do you want to Cancel or Continue?");
}

bool TGerchbergSaxtonRunWindows::continueBelowThreshold() {
  return sContinueOrStop("Specified Chi-Square Fit Threshold not yet reached. Do you want to continue?");
}

bool TGerchbergSaxtonRunWindows::acceptLargeShifts() {
  // Cancel stops the warnings: the large shifts are applied from now on.
  return !sOkOrCancel(
      "Image SHift is larger than expected. Cancel these warnings or Continue treating these shifts as 'errors'");
}

void TGerchbergSaxtonRunWindows::updateLive(LiveImage& live, const TImage& source, const char* kind, int iteration,
                                            int x, int y, float magnification) {
  const QString text = QString::asprintf("%s Iteration #%d", kind, iteration);
  if (live.window && live.image) {
    live.image->SetData(source.GetArray()->data, FloatData, false);
    auto* window = qobject_cast<TImageWindow*>(live.window.data());
    const QString tag = QString::fromLatin1(window ? window->GetWindowTag() : "").left(15);
    live.window->setWindowTitle(QStringLiteral("%1 : %2").arg(tag, text));
    if (window) window->UpdateImage(true);
    live.window->update();
    return;
  }
  auto* image = new TImage(source);
  image->SetName(text);
  live.window = dynamic_cast<QWidget*>(Show(image));
  live.image = live.window ? image : nullptr;
  if (!live.window) return;
  if (auto* window = qobject_cast<TImageWindow*>(live.window.data())) window->SetMagnificationInBounds(magnification);
  live.window->move(x, y);
}

void TGerchbergSaxtonRunWindows::showLiveWave(const TImage& amplitude, const TImage& phase, int iteration) {
  const int width = amplitude.GetArray()->Width(), height = amplitude.GetArray()->Height();
  const bool existed = mAmplitude.window && mAmplitude.image;
  const float z = existed ? 1.0f : std::min(512.0f / float(width), 512.0f / float(height));
  updateLive(mAmplitude, amplitude, "Amplitude", iteration, 130, 90, z);
  updateLive(mPhase, phase, "Phase", iteration, int(float(width) * z + 140.0f), 90, z);
}

void TGerchbergSaxtonRunWindows::showImage(std::unique_ptr<TImage> image) { Show(image.release()); }

void TGerchbergSaxtonRunWindows::showGraph(const QString& title, std::vector<float> x, std::vector<float> y,
                                           const QString& xUnit) {
  const TArray xs(int(x.size()), RealArraySpace, x.data()), ys(int(y.size()), RealArraySpace, y.data());
  const QByteArray unit = xUnit.toUtf8();
  (new TGraphWindow(title, &xs, &ys, unit.constData(), "", nullptr))->show();
}

void TGerchbergSaxtonRunWindows::showExitWave(std::unique_ptr<TImage> wave, const TRect& selection) {
  auto* window = dynamic_cast<TImageWindow*>(Show(wave.release()));
  if (window && selection.right > selection.left && selection.bottom > selection.top) {
    TRect rect = selection;
    window->SetSelectionRect(rect);
    window->UpdateImage(true);
  }
}

void TGerchbergSaxtonRunWindows::showAlignedImages(const TIERecord& record,
                                                   std::vector<std::unique_ptr<TImage>> images) {
  std::vector<TImage*> taken;
  for (std::unique_ptr<TImage>& image : images) taken.push_back(image.release());
  (new TAlignedImagesWindow(record, std::move(taken), nullptr))->show();
}

void TGerchbergSaxtonRunWindows::showPropagatedImages(const TIERecord& record,
                                                      std::vector<std::unique_ptr<TImage>> calculated,
                                                      std::vector<std::unique_ptr<TImage>> measured,
                                                      std::unique_ptr<TImage> exitWave, bool nonLinear) {
  std::vector<TImage*> waves, amplitudes;
  for (const std::unique_ptr<TImage>& image : calculated) waves.push_back(image.get());
  for (const std::unique_ptr<TImage>& image : measured) amplitudes.push_back(image.get());
  // The window reads one image of each kind per image of the record.
  TIERecord used(record);
  used.numImages = std::min(used.numImages, int(amplitudes.size()));
  // It copies the images it is given and takes the exit wave.
  OpenPropagatedImagesWindow(used, waves.data(), amplitudes.data(), exitWave.release(), nonLinear);
}

void TGerchbergSaxtonRunWindows::finished() {
  if (mChiSquare) mChiSquare->setFinished();
}

void TGerchbergSaxtonRunWindows::showParameters(const QString& name, const TIERecord& record,
                                                std::span<const TIEImageShift> shifts) {
  WriteReconstructionParametersToTextWindow(name, record, shifts);
}

void GerchbergSaxtonReconstructExitWaveWithWindows(TIERecord* record) {
  TGerchbergSaxtonRunWindows windows;
  GerchbergSaxtonReconstructExitWave(record, windows);
}
