// The correlation and convolution commands of the image window
// (autocorrelation, cross and phase correlation with the shift and rotation
// between the two images written to the log, convolution and deconvolution
// by a second image), and the change of the symmetry origin and the
// calibration from a ruler.
//
// The results open in new windows; the source images never change. The
// shift between two images is read off the correlation image before any
// flip: for its maximum at (x, y) in a w x h image the shift is
// (w/2 − x, y − h/2). The loops over every image of a stack belong to the
// stack code; until it brings them, the image a stack window shows is
// processed as a single image.

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>

#include <memory>

#include "analysis/PhaseCorrelation.h"
#include "gui/ImageCalibrationDialogs.h"
#include "gui/ImageCommandDialogs.h"
#include "gui/TImageControlWindow.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/ChangeOrigin.h"
#include "image/ui/dialogs/DialogFieldText.h"
#include "image/ui/dialogs/ImageChoiceDialogs.h"
#include "image/ui/window/ImageCommandPattern.h"
#include "image/ui/window/TImageWindow.h"

namespace {

QString nameOrUntitled(const TImage* image) {
  return image->GetName().isEmpty() ? QStringLiteral("untitled") : image->GetName();
}

// Writes the shift read off the correlation image and the rotation between the images.
void reportShift(TImage* correlation, TImage* first, TImage* second) {
  int x = 0, y = 0;
  correlation->GetArray()->Max(&x, &y);
  const int dx = correlation->Width() / 2 - x;
  const int dy = y - correlation->Height() / 2;
  const float rotation = angleOfRotation(first, second);
  Report(QString::asprintf("Shift between images: %d, %d , Rotation: %.2f\n", dx, dy, double(rotation)));
}

// The selection's rectangle of the window showing the image, if any.
bool selectionArea(TImage* image, FRect& area) {
  auto* window = image ? dynamic_cast<TImageWindow*>(image->GetWindow()) : nullptr;
  auto* selection = window ? dynamic_cast<TSelection*>(window->GetSelection()) : nullptr;
  if (!selection) return false;
  area = selection->selectionRect;
  return true;
}

void showResult(TImage* result, const QString& name) {
  result->SetName(ImageResultName(QString(), name));
  result->Display(nullptr, nullptr);
}

} // namespace

void TImageWindow::doAutoCorrelate() {
  ImageCommand command;
  command.prefix = QStringLiteral("AutoCorrelation Function of ");
  command.changeCopy = [](TImage& copy) {
    TArray& array = *copy.GetArray();
    const bool wasComplex = array.isComplex;
    array.AutoCorrelation();
    // The array's autocorrelation ends with a flip of its rows, which would
    // put zero shift one row below the centre once the storage is converted;
    // undone here so that zero shift lies at (w/2, h/2) as in the other
    // correlation images.
    array.FlipVertical();
    array.ConvertStorage(ReciprocalSpaceStorage);
    array.InvalidateStatistics();
    if (wasComplex && !array.isComplex) copy.ConvertingToReal();
    copy.mData = array.data;
    copy.mIsComplex = array.isComplex;
  };
  RunImageCommand(*this, command);
}

void TImageWindow::doCrossCorrelate() {
  TImage* first = nullptr;
  TImage* second = nullptr;
  {
    TImageCrossCorrelateDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    first = dialog.firstImage();
    second = dialog.secondImage();
  }
  if (!first || !second) return;
  std::unique_ptr<TImage> result(Correlate(first, second));
  if (!result) return;
  reportShift(result.get(), first, second);
  result->FlipVertical();
  showResult(result.release(),
             QStringLiteral("Correlation of ") + nameOrUntitled(first) + QStringLiteral(" with ") + nameOrUntitled(second));
}

void TImageWindow::doPhaseCorrelate() {
  TImage* first = nullptr;
  TImage* second = nullptr;
  float cutoff = 0.0f, focus = 0.0f, wavelength = 0.0f;
  {
    TPhaseCorrelateDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    first = dialog.firstImage();
    second = dialog.secondImage();
    cutoff = dialog.frequencyCutoff();
    focus = dialog.focus();
    wavelength = dialog.wavelength();
  }
  if (!first || !second) return;
  FRect area1, area2;
  const bool has1 = selectionArea(first, area1), has2 = selectionArea(second, area2);
  TImage* result = PhaseCorrelate(*first, *second, has1 ? &area1 : nullptr, has2 ? &area2 : nullptr, cutoff, focus,
                                  wavelength, false);
  if (!result) return;
  showResult(result, QStringLiteral("Phase Correlation of ") + nameOrUntitled(first) + QStringLiteral(" with ") +
                         nameOrUntitled(second));
  reportShift(result, first, second);
}

namespace {

// The convolution dialog's answers; false when cancelled or nothing could be listed.
struct ConvolutionChoice {
  TImage* image = nullptr;
  TImage* psf = nullptr;
  bool shiftCentre = false;
  float lambda = 0.01f;
};

bool askConvolution(QWidget* parent, bool deconvolution, ConvolutionChoice& choice) {
  TImageConvolutionDialog dialog(parent);
  auto* noise = dialog.findChild<QGroupBox*>(QStringLiteral("noise"));
  auto* lambda = dialog.findChild<QLineEdit*>(QStringLiteral("lambda"));
  if (deconvolution) {
    dialog.setConvolutionText("Choose Image to be deconvoluted");
    if (lambda) lambda->setText(QString::number(0.01, 'g', 6));
  } else {
    dialog.setConvolutionText("Choose Image to be convoluted");
    if (noise) noise->hide();
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  if (deconvolution) choice.lambda = lambda ? float(NumberOfText(lambda->text()).value_or(0.01)) : 0.01f;
  choice.image = dialog.firstImage();
  choice.psf = dialog.secondImage();
  choice.shiftCentre = dialog.shiftCenter();
  if (!choice.image || !choice.psf) {
    PutMessage("There is no image to choose");
    return false;
  }
  return true;
}

} // namespace

void TImageWindow::doConvolution() {
  ConvolutionChoice choice;
  if (!askConvolution(this, false, choice)) return;
  TImage* result = Convolve(choice.image, choice.psf, choice.shiftCentre);
  if (!result) return;
  showResult(result, QStringLiteral("Convoluted ") + choice.image->GetName());
}

void TImageWindow::doDeConvolution() {
  ConvolutionChoice choice;
  if (!askConvolution(this, true, choice)) return;
  TImage* result = DeConvolve(choice.image, choice.psf, choice.shiftCentre, choice.lambda);
  if (!result) return;
  showResult(result, QStringLiteral("De-Convoluted ") + choice.image->GetName());
}

// ---- origin and calibration ------------------------------------------------------------------

void TImageWindow::doCommandChangeOrigin() {
  if (!mImage) return;
  SetMotifOrigin(mImage);
  // Refreshed and marked modified also after a cancel.
  mImage->Update(true);
  setModified(true);
  DrawImageDisplaySettings(mImage, true);
  DoUpdate();
}

void TImageWindow::doCalibrate() {
  TObject* current = GetCurrentObject();
  auto* ruler = current && current->GetType() == FourCharCode("rulr") ? dynamic_cast<TRuler*>(current) : nullptr;
  if (!ruler || !mImage) return;
  {
    TCalibrateImageDialog dialog(mImage, ruler->GetLength(), this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  ruler->mCalibrationFactor = mImage->mCalibrationX;
  ruler->mCalibrationUnit = mImage->mCalibrationUnit;
  UpdateWindow();
}
