// The correlation and convolution commands of the image window
// (autocorrelation, cross and phase correlation with the shift and rotation
// between the two images written to the log, convolution and deconvolution
// by a second image), and the change of the symmetry origin and the
// calibration from a ruler.
//
// The results open in new windows; the source images never change. The
// correlation images have zero shift at (w/2, h/2) and their axes as the
// images' run; the shift written to the log is that of the first image
// against the second: for the maximum at (x, y) of a w x h correlation
// image, (w/2 − x, h/2 − y).
//
// When the (first) image belongs to a stack, every image of the stack is
// processed under the progress window and the results form a new stack held
// in memory, named after the source stack; a failure on any image discards
// the new stack. The autocorrelation does so for stacks held in memory only
// (the shown image of a file-backed stack is taken as a single image); the
// cross and phase correlations, the convolution and the deconvolution read a
// file-backed stack image by image.

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <new>

#include "analysis/PhaseCorrelation.h"
#include "gui/ImageCalibrationDialogs.h"
#include "gui/ImageCommandDialogs.h"
#include "gui/TImageControlWindow.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/ChangeOrigin.h"
#include "gui/DialogFieldText.h"
#include "gui/ImageChoiceDialogs.h"
#include "image/ui/window/ImageCommandPattern.h"
#include "image/ui/window/ImageWindowBusy.h"
#include "image/ui/window/ImageWindowCommandSet.h"
#include "image/ui/window/TImageWindow.h"
#include "gui/ProgressWindow.h"

namespace {

QString nameOrUntitled(const TImage* image) {
  return image->GetName().isEmpty() ? QStringLiteral("untitled") : image->GetName();
}

// Writes the shift read off the correlation image and the rotation between
// the images; stack image i (from 0) is named in the line when given. The
// shift is that of the first image relative to the second (the second
// moved right by 7 pixels gives dx = -7), and the line says so. The second
// image is named by the caller: a stack loop correlates with a copy of it.
void reportShift(TImage* correlation, TImage* first, TImage* second, const QString& secondName, int stackIndex = -1) {
  int x = 0, y = 0;
  correlation->GetArray()->Max(&x, &y);
  const int dx = correlation->Width() / 2 - x;
  const int dy = correlation->Height() / 2 - y;
  const QString rotation = QString::number(double(angleOfRotation(first, second)), 'f', 2);
  const QString firstName = stackIndex < 0 ? nameOrUntitled(first) : QStringLiteral("image #%1").arg(stackIndex);
  const QString shift = QStringLiteral("%1, %2 (%3 relative to %4)").arg(dx).arg(dy).arg(firstName, secondName);
  if (stackIndex < 0)
    Report(QStringLiteral("Shift between images: %1 , Rotation: %2\n").arg(shift, rotation));
  else
    Report(QStringLiteral("Shift between image #%1 in stack and image: %2 , Rotation: %3\n").arg(stackIndex).arg(shift, rotation));
}

TImageStack* stackOfImage(TImage* image) {
  return image && image->GetType() == FourCharCode("stkI") ? image->mImageStack : nullptr;
}

// The result for image i of a stack (which it leaves unchanged), or null
// when the operation refused it.
using StackStep = std::function<TImage*(TImage& image, int index)>;

// Steps through every image of the source under the progress window into
// the results (named `name` in a memory refusal); false when a step fails or
// memory runs out. The progress
// window hands out events: the source's window is busy meanwhile, so that
// the images the loop goes through keep their size.
bool stepThroughStack(TImageStack& source, const char* progressTitle, const QString& name, const StackStep& step,
                      TImageStack& results) {
  // The loop's command: its progress title without " in Progress".
  const QString command = QString::fromLatin1(progressTitle).remove(QStringLiteral(" in Progress"));
  if (RefuseSecondWork(command)) return false;
  const ImageWindowBusy busy(dynamic_cast<TImageWindow*>(source.mWindow), ImageWindowBusy::kTakesNoStop, command);
  bool complete = true;
  OpenProgressWindow(progressTitle);
  try {
    for (int i = 0; i < source.NumberOfImages(); ++i) {
      TImage* image = source.GetImage(i);
      std::unique_ptr<TImage> result(image ? step(*image, i) : nullptr);
      if (!result) {
        complete = false;
        break;
      }
      // Taken over as an image of the new stack.
      results.AddImage(result.release());
      SetProgress(100 * (i + 1) / source.NumberOfImages());
    }
  } catch (const std::bad_alloc&) {
    complete = false;
    PutOutOfMemory(QStringLiteral("making ") + name);
  }
  CloseProgressWindow();
  return complete;
}

// Runs the step over every image of the source and shows the results as a
// new stack in memory under the name; shows nothing when a step fails or
// memory runs out.
void runStackLoop(TImageStack& source, const char* progressTitle, const QString& name, const StackStep& step) {
  auto results = std::make_unique<TImageStack>();
  const int position = source.mCurrentPosition;
  const bool complete = stepThroughStack(source, progressTitle, name, step, *results);
  // The cached image of a file-backed stack shows its own image again.
  if (source.mFileBacked) source.GetImage(position);
  if (!complete) return;
  results->mSurveyMode = source.mSurveyMode;
  results->SetName(name);
  TImageStack* shown = results.release();
  shown->Display();
  if (shown->mWindow == nullptr) delete shown;
}

// The second image of a stack loop, copied when it is an image of a stack:
// the loop may page a file-backed stack's one cached image under it.
std::unique_ptr<TImage> stableSecond(TImage* second) {
  if (!stackOfImage(second)) return nullptr;
  return std::make_unique<TImage>(second, nullptr);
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

void autoCorrelate(TImage& copy) {
  TArray& array = *copy.GetArray();
  const bool wasComplex = array.isComplex;
  // Zero shift at (w/2, h/2), a shift d at (w/2 + d_x, h/2 + d_y), as in
  // the other correlation images.
  array.CentredAutoCorrelation();
  array.InvalidateStatistics();
  if (wasComplex && !array.isComplex) copy.ConvertingToReal();
  copy.mData = array.data;
  copy.mIsComplex = array.isComplex;
}

ImageCommand AutoCorrelationCommand() {
  ImageCommand command;
  command.prefix = QStringLiteral("AutoCorrelation Function of ");
  command.changeCopy = autoCorrelate;
  // A stack in memory: the selection's rectangle (or the whole) of every
  // image; the shown image of a file-backed stack alone.
  command.stack = [command](TImageWindow& window, const QString&) {
    TImageStack* stack = stackOfImage(window.GetImage());
    if (!stack) return;
    if (stack->mFileBacked) {
      ImageCommand single = command;
      single.everyKindAsSingleImage = true;
      RunImageCommand(window, single);
      return;
    }
    TRect rect;
    const bool region = ImageCommandRegion(window, ImageCommand::Region::SelectionOrWhole, rect);
    runStackLoop(*stack, "Auto-Correlation in Progress", ImageResultName(command.prefix, stack->mName),
                 [&](TImage& image, int) {
                   auto copy = std::make_unique<TImage>(&image, region ? &rect : nullptr);
                   autoCorrelate(*copy);
                   return copy.release();
                 });
  };
  return command;
}

} // namespace

void TImageWindow::doAutoCorrelate() { RunImageCommand(*this, AutoCorrelationCommand()); }

ImageCommand CorrelationCommand(unsigned int code) {
  if (code == FourCharCode("acrl")) return AutoCorrelationCommand();
  ImageCommand command;
  command.stack = [](TImageWindow&, const QString&) {};
  return command;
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
  const QString secondName = nameOrUntitled(second);
  const QString names = QStringLiteral(" with ") + secondName;
  if (TImageStack* stack = stackOfImage(first)) {
    std::unique_ptr<TImage> copy = stableSecond(second);
    TImage* other = copy ? copy.get() : second;
    runStackLoop(*stack, "Cross-Correlation in Progress",
                 ImageResultName(QStringLiteral("Correlation of "), stack->mName + names), [&](TImage& image, int i) {
                   TImage* result = Correlate(&image, other);
                   if (!result) return result;
                   reportShift(result, &image, other, secondName, i);
                   return result;
                 });
    return;
  }
  std::unique_ptr<TImage> result(Correlate(first, second));
  if (!result) return;
  reportShift(result.get(), first, second, secondName);
  showResult(result.release(), QStringLiteral("Correlation of ") + nameOrUntitled(first) + names);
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
  const QString secondName = nameOrUntitled(second);
  if (TImageStack* stack = stackOfImage(first)) {
    std::unique_ptr<TImage> copy = stableSecond(second);
    TImage* other = copy ? copy.get() : second;
    runStackLoop(*stack, "Phase-Correlation in Progress",
                 ImageResultName(QStringLiteral("Phase Correlation of "),
                                 stack->mName + QStringLiteral(" with ") + secondName),
                 [&](TImage& image, int i) {
                   // The first image's area for every image of the stack.
                   FRect a1 = area1, a2 = area2;
                   TImage* result = PhaseCorrelate(image, *other, has1 ? &a1 : nullptr, has2 ? &a2 : nullptr, cutoff,
                                                   focus, wavelength, false);
                   if (result) reportShift(result, &image, other, secondName, i);
                   return result;
                 });
    return;
  }
  TImage* result = PhaseCorrelate(*first, *second, has1 ? &area1 : nullptr, has2 ? &area2 : nullptr, cutoff, focus,
                                  wavelength, false);
  if (!result) return;
  showResult(result, QStringLiteral("Phase Correlation of ") + nameOrUntitled(first) + QStringLiteral(" with ") + secondName);
  reportShift(result, first, second, secondName);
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
  const QString prefix = QStringLiteral("Convoluted ");
  if (TImageStack* stack = stackOfImage(choice.image)) {
    std::unique_ptr<TImage> copy = stableSecond(choice.psf);
    TImage* psf = copy ? copy.get() : choice.psf;
    runStackLoop(*stack, "Convolution in Progress", ImageResultName(prefix, stack->mName),
                 [&](TImage& image, int) { return Convolve(&image, psf, choice.shiftCentre); });
    return;
  }
  TImage* result = Convolve(choice.image, choice.psf, choice.shiftCentre);
  if (!result) return;
  showResult(result, prefix + choice.image->GetName());
}

void TImageWindow::doDeConvolution() {
  ConvolutionChoice choice;
  if (!askConvolution(this, true, choice)) return;
  const QString prefix = QStringLiteral("De-Convoluted ");
  if (TImageStack* stack = stackOfImage(choice.image)) {
    std::unique_ptr<TImage> copy = stableSecond(choice.psf);
    TImage* psf = copy ? copy.get() : choice.psf;
    runStackLoop(*stack, "Deconvolution in Progress", ImageResultName(prefix, stack->mName),
                 [&](TImage& image, int) { return DeConvolve(&image, psf, choice.shiftCentre, choice.lambda); });
    return;
  }
  TImage* result = DeConvolve(choice.image, choice.psf, choice.shiftCentre, choice.lambda);
  if (!result) return;
  showResult(result, prefix + choice.image->GetName());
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
