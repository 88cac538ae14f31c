// The Fourier filters of the image window: Wiener and background-subtraction
// filters of fixed or asked strength, and Gaussian and annular low-pass and
// high-pass filters whose width the mask dialogs ask for. All follow the
// image command pattern.
//
// Widths: the dialogs show the default width in Fourier pixels for images in
// pixels (a quarter of the width's worth, w / 8) and in 1/Angstrom for images
// in Angstrom or nanometres (a quarter of the highest frequency); the filters
// take cycles per pixel for the former, so a value in Fourier pixels is
// multiplied by the frequency step 1 / (sampling x width).

#include <QString>

#include <cmath>

#include "gui/PromptDialogs.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/FourierMaskDialogs.h"
#include "image/ui/window/ImageWindowCommandSet.h"
#include "image/ui/window/TImageWindow.h"

namespace {

ImageCommand noiseFilter(bool wiener, float strength) {
  ImageCommand c;
  if (wiener) {
    c.prefix = QStringLiteral("Wiener Filtered ");
    c.makeFromCopy = [strength](TImage& copy) { return copy.WienerFilter(strength); };
    c.stackOperation = [strength](TImageStack& stack) { stack.WienerFilter(strength); };
  } else {
    c.prefix = QStringLiteral("Background Subtracted Filtered ");
    c.makeFromCopy = [strength](TImage& copy) { return copy.BackgroundSubtractFilter(strength); };
    c.stackOperation = [strength](TImageStack& stack) { stack.BackgroundSubtractFilter(strength); };
  }
  return c;
}

ImageCommand spectrumFilter(unsigned int code, float width, int16_t edge) {
  ImageCommand c;
  switch (code) {
  case FourCharCode("GLPF"):
    c.prefix = QStringLiteral("Gaussian Low Pass Filtered ");
    c.changeCopy = [width](TImage& copy) { copy.GaussianLowPassFilter(width); };
    c.stackOperation = [width](TImageStack& stack) { stack.GaussianLowPassFilter(width); };
    break;
  case FourCharCode("GHPF"):
    c.prefix = QStringLiteral("Gaussian High Pass Filtered ");
    c.changeCopy = [width](TImage& copy) { copy.GaussianHighPassFilter(width, false); };
    c.stackOperation = [width](TImageStack& stack) { stack.GaussianHighPassFilter(width, false); };
    break;
  case FourCharCode("ALPF"):
    c.prefix = QStringLiteral("Annular Low Pass Filtered ");
    c.changeCopy = [width, edge](TImage& copy) { copy.AnnularLowPassFilter(width, edge); };
    c.stackOperation = [width, edge](TImageStack& stack) { stack.AnnularLowPassFilter(width, edge); };
    break;
  case FourCharCode("AHPF"):
    c.prefix = QStringLiteral("Annular High Pass Filtered ");
    c.changeCopy = [width, edge](TImage& copy) { copy.AnnularHighPassFilter(width, edge, false); };
    c.stackOperation = [width, edge](TImageStack& stack) { stack.AnnularHighPassFilter(width, edge, false); };
    break;
  default: break;
  }
  return c;
}

// Asks for the strength of an adjustable filter; false on Cancel. The
// dialog refuses text or a value that is not above 0, or beyond a hundred
// times the normal strength, and stays open for the user to mend it.
bool askStrength(const char* title, float& strength, QWidget* parent) {
  TGetNumberDialog dialog(QString::fromUtf8(title), QStringLiteral("Strength of filter (0.5-10) normal = 1"),
                          QStringLiteral("1"), parent);
  dialog.setTakes(TGetNumberDialog::Takes::Number);
  dialog.setRange(FieldRange{0.0, 100.0, true});
  if (dialog.exec() != QDialog::Accepted) return false;
  strength = float(*NumberOfText(dialog.valueString()));
  return true;
}

} // namespace

ImageCommand FilterCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("WfNr"):
  case FourCharCode("WfAd"): return noiseFilter(true, 1.0f);
  case FourCharCode("WfWk"): return noiseFilter(true, 0.5f);
  case FourCharCode("WfSt"): return noiseFilter(true, 4.0f);
  case FourCharCode("BGSN"):
  case FourCharCode("BGSA"): return noiseFilter(false, 1.0f);
  case FourCharCode("BGSW"): return noiseFilter(false, 0.5f);
  case FourCharCode("BGSS"): return noiseFilter(false, 4.0f);
  default: return spectrumFilter(code, 1.0f, 0);
  }
}

FourierFilterWidth DefaultFilterWidth(const TImage& image) {
  FourierFilterWidth d;
  const int w = image.Width();
  const float s = image.mCalibrationX;
  d.step = image.mRealSpace ? 1.0f / (s * float(w)) : s;
  switch (image.mCalibrationUnit) {
  case kPixels:
    d.value = float(w / 8);
    d.unit = "Pixels";
    break;
  case kAngstrom:
    d.value = float(double(d.step) * (double(w) * 0.5)) * 0.25f;
    d.unit = "1/Angstrom";
    break;
  case kNanometer:
    d.value = float(double(d.step) * (double(w) * 0.5)) * 0.025f;
    d.unit = "1/Angstrom";
    break;
  default: d.value = 1.0f; break;
  }
  return d;
}

void TImageWindow::doWienerFilterNormal() { RunImageCommand(*this, FilterCommand(FourCharCode("WfNr"))); }
void TImageWindow::doWienerFilterWeak() { RunImageCommand(*this, FilterCommand(FourCharCode("WfWk"))); }
void TImageWindow::doWienerFilterStrong() { RunImageCommand(*this, FilterCommand(FourCharCode("WfSt"))); }
void TImageWindow::doBGSFilterNormal() { RunImageCommand(*this, FilterCommand(FourCharCode("BGSN"))); }
void TImageWindow::doBGSFilterWeak() { RunImageCommand(*this, FilterCommand(FourCharCode("BGSW"))); }
void TImageWindow::doBGSFilterStrong() { RunImageCommand(*this, FilterCommand(FourCharCode("BGSS"))); }

void TImageWindow::doWienerFilterAdjustable() {
  float strength = 1.0f;
  if (mImage && askStrength("Wiener Filter", strength, this)) RunImageCommand(*this, noiseFilter(true, strength));
}

void TImageWindow::doBGSFilterAdjustable() {
  float strength = 1.0f;
  if (mImage && askStrength("Background Subtraction Filter", strength, this))
    RunImageCommand(*this, noiseFilter(false, strength));
}

// The Gaussian and annular filters: the dialog, then the pattern.
void TImageWindow::runSpectrumFilter(unsigned int code) {
  if (!mImage) return;
  const FourierFilterWidth d = DefaultFilterWidth(*mImage);
  int regionWidth = mImage->Width(), regionHeight = mImage->Height();
  if (auto* selection = dynamic_cast<TSelection*>(GetSelection())) {
    const TRect r(selection->selectionRect);
    regionWidth = r.right - r.left;
    regionHeight = r.bottom - r.top;
  }
  const bool gaussian = code == FourCharCode("GLPF") || code == FourCharCode("GHPF");
  const char* title = code == FourCharCode("GLPF")   ? "Gaussian Low Pass Filter"
                      : code == FourCharCode("GHPF") ? "Gaussian High Pass Filter"
                      : code == FourCharCode("ALPF") ? "Annular Low Pass Filter"
                                                     : "Annular High Pass Filter";
  float value = 0.0f;
  int16_t edge = 0;
  if (gaussian) {
    auto* dialog = new TGaussianMaskDialog(this);
    dialog->setWindowTitle(QString::fromLatin1(title));
    dialog->setSigma(d.value);
    dialog->setHalfWidth(regionWidth / 2);
    dialog->setHalfHeight(regionHeight / 2);
    if (d.unit) dialog->setUnit(d.unit);
    const bool ok = dialog->exec() == QDialog::Accepted;
    value = dialog->sigma();
    delete dialog;
    if (!ok) return;
  } else {
    auto* dialog = new TAnnularMaskDialog(this);
    dialog->setWindowTitle(QString::fromLatin1(title));
    dialog->setCutoff(d.value);
    dialog->setHalfWidth(regionWidth / 2);
    dialog->setHalfHeight(regionHeight / 2);
    if (d.unit) dialog->setUnit(d.unit);
    const bool ok = dialog->exec() == QDialog::Accepted;
    value = dialog->cutoff();
    edge = dialog->useSoftEdge() ? int16_t(dialog->edgeWidth()) : int16_t(0);
    delete dialog;
    if (!ok) return;
  }
  const float width = mImage->mCalibrationUnit == kPixels ? d.step * value : value;
  RunImageCommand(*this, spectrumFilter(code, width, edge));
}

void TImageWindow::doGaussianLowPassFilter() { runSpectrumFilter(FourCharCode("GLPF")); }
void TImageWindow::doGaussianHighPassFilter() { runSpectrumFilter(FourCharCode("GHPF")); }
void TImageWindow::doAnnularLowPassFilter() { runSpectrumFilter(FourCharCode("ALPF")); }
void TImageWindow::doAnnularHighPassFilter() { runSpectrumFilter(FourCharCode("AHPF")); }
