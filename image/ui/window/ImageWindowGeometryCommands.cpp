// The geometric commands of the image window: scale, rotate by any angle,
// oversample, repeat, pad, bin by 2, 3, 4 or N, the two flips and the two
// quarter turns. Each asks for its parameters and then follows the image
// command pattern; Scale and the binning commands always take the whole
// image, the others the selection's rectangle when there is one.
//
// Factors and counts below 1, or typed as something that is not a whole
// number, are refused by their prompts, which stay open with the typed
// values, as are scale percentages that are not positive: the operations
// need them.

#include <QDialog>

#include <algorithm>
#include <cmath>


#include "gui/ImageCommandDialogs.h"
#include "gui/PromptDialogs.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageCommandPattern.h"
#include "image/ui/window/TImageWindow.h"

namespace {

ImageCommand geometryCommand(const QString& prefix, std::function<void(TImage&)> operation) {
  ImageCommand command;
  command.prefix = prefix;
  command.changeCopy = std::move(operation);
  return command;
}

ImageCommand binCommand(int n) {
  ImageCommand command;
  command.prefix = QStringLiteral("Binned %1x%1 ").arg(n);
  command.region = ImageCommand::Region::Whole;
  command.makeFromCopy = [n](TImage& copy) { return copy.bin(n); };
  // A stack is binned into a new stack of its own (a file-backed one into a
  // derived file); the window's stack stays as it is.
  command.stack = [n](TImageWindow& window, const QString&) {
    if (TImage* image = window.GetImage())
      if (image->mImageStack) image->mImageStack->binImage(n);
  };
  return command;
}

} // namespace

void TImageWindow::doScale() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  double xPercent = 0.0, yPercent = 0.0;
  {
    TScaleImageDialog dialog(mImage, this);
    if (dialog.exec() != QDialog::Accepted) return;
    xPercent = dialog.widthOfImageInPercent();
    yPercent = dialog.heightOfImageInPercent();
  }
  if (!(xPercent > 0.0) || !(yPercent > 0.0) || !std::isfinite(xPercent) || !std::isfinite(yPercent)) {
    PutMessage("The scale percentages must be positive numbers");
    return;
  }
  // A percentage so small that a side would vanish cannot be resampled.
  if (std::lround(mImage->Width() * xPercent / 100.0) < 1 || std::lround(mImage->Height() * yPercent / 100.0) < 1) {
    PutMessage("The scaled image would have no pixels");
    return;
  }
  ImageCommand command = geometryCommand(QStringLiteral("Scaled "), [xPercent, yPercent](TImage& copy) {
    copy.Scale(float(xPercent), float(yPercent));
  });
  command.region = ImageCommand::Region::Whole;
  RunImageCommand(*this, command);
}

void TImageWindow::doRotate() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  double angle = 0.0;
  int direction = -1;
  {
    TRotateImageDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    angle = dialog.angle();
    direction = dialog.direction();
  }
  if (!std::isfinite(angle) || std::fabs(angle) < 0.001) return;
  const float clockwise = float(angle * direction);
  RunImageCommand(*this, geometryCommand(QStringLiteral("Rotated "),
                                         [clockwise](TImage& copy) { copy.RotateClockWise(clockwise); }));
}

void TImageWindow::doOversample() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  // Cancel ends the command; the prompt refuses text that is no whole
  // number of at least 1, or a factor whose image the memory cannot hold,
  // and stays open.
  int n = 2;
  const FieldRange factors{1.0, double(MostOversampling(mImage->mWidth, mImage->mHeight))};
  if (!GetIntegerNumber(nullptr, "Enter oversampling factor (2,3,4..):", n, this, factors)) return;
  RunImageCommand(*this, geometryCommand(QStringLiteral("Oversampled (x%1) ").arg(n),
                                         [n](TImage& copy) { copy.Oversample(n); }));
}

void TImageWindow::doRepeat() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  int nx = 1, ny = 1;
  {
    TGetTwoNumbersDialog dialog(QStringLiteral("Repeat in X Direction"), QStringLiteral("Repeat in Y Direction"), 1, 1,
                                this);
    // Counts the 16-bit repeat takes; another stays in the dialog.
    dialog.setRange({1, 32767});
    if (dialog.exec() != QDialog::Accepted) return;
    nx = dialog.firstInteger();
    ny = dialog.secondInteger();
  }
  RunImageCommand(*this, geometryCommand(QStringLiteral("Repeated "), [nx, ny](TImage& copy) { copy.Repeat(nx, ny); }));
}

void TImageWindow::doPad() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  TRect rect;
  const bool region = ImageCommandRegion(*this, ImageCommand::Region::SelectionOrWhole, rect);
  const int oldWidth = region ? rect.right - rect.left : mImage->Width();
  const int oldHeight = region ? rect.bottom - rect.top : mImage->Height();
  TNewPaddedImageDialogRecord record;
  record.width = 2 * oldWidth;
  record.height = 2 * oldHeight;
  {
    TNewPaddedImageDialog dialog(&record, this);
    dialog.setWindowTitle(QStringLiteral("Pad Image"));
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (record.width < oldWidth || record.height < oldHeight) {
    PutMessage("New Dimensions must be greater than the original image dimension");
    return;
  }
  const int width = record.width, height = record.height;
  const bool withMean = record.padWithMean;
  const float value = record.value;
  RunImageCommand(*this, geometryCommand(QStringLiteral("Padded "), [=](TImage& copy) {
    // The mean of the region that is padded: the copy holds exactly it.
    const float fill = withMean ? float(copy.GetArray()->Mean()) : value;
    copy.PadWithConstant(width, height, TImage::kPadCenter, fill, 0.0f);
  }));
}

void TImageWindow::doBinImageBy2() { RunImageCommand(*this, binCommand(2)); }
void TImageWindow::doBinImageBy3() { RunImageCommand(*this, binCommand(3)); }
void TImageWindow::doBinImageBy4() { RunImageCommand(*this, binCommand(4)); }

void TImageWindow::doBinImageByN() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  int n = 2;
  // N from 1 to the smaller side; another stays in the prompt.
  const int most = std::max(1, std::min(mImage->Width(), mImage->Height()));
  // An N that does not divide both sides is refused in the prompt.
  const int width = mImage->Width(), height = mImage->Height();
  const auto commensurate = [width, height](int value) {
    return width % value == 0 && height % value == 0
               ? QString()
               : QStringLiteral("The dimensions of the image are not commensurate with the value of 'N'");
  };
  if (!GetIntegerNumber(nullptr, "Enter Integer Value", n, this, {1, double(most)}, commensurate)) return;
  if (const QString refusal = commensurate(n); !refusal.isEmpty()) {
    PutMessage(refusal);  // a prompt answered without its dialog
    return;
  }
  RunImageCommand(*this, binCommand(n));
}

void TImageWindow::doFlipAboutVerticalAxis() {
  RunImageCommand(*this, geometryCommand(QStringLiteral("Mirrored about vertical axis "),
                                         [](TImage& copy) { copy.FlipHorizontal(); }));
}
void TImageWindow::doFlipAboutHorizontalAxis() {
  RunImageCommand(*this, geometryCommand(QStringLiteral("Mirrored about horizontal axis "),
                                         [](TImage& copy) { copy.FlipVertical(); }));
}
void TImageWindow::doRotateRight() {
  RunImageCommand(*this, geometryCommand(QStringLiteral("Rotated Right "), [](TImage& copy) { copy.RotateRight(); }));
}
void TImageWindow::doRotateLeft() {
  RunImageCommand(*this, geometryCommand(QStringLiteral("Rotated Left "), [](TImage& copy) { copy.RotateLeft(); }));
}
