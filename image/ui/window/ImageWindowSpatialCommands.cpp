// The spatial filters of the image window (kernel convolution, sharpen,
// unsharp mask, smooth, Laplacian, Sobel, removal of CCD defects, invert),
// the extraction of the parts of complex images, and the command-table rows
// and menu states of these, the geometric, the correlation and the origin
// and calibration commands.
//
// The filters and parts follow the image command pattern: the selection's
// rectangle (or the whole image) is copied, filtered and shown in a new
// window named with the command's prefix. The removal of CCD defects is the
// exception: it corrects the window's own image. The parts of a complex
// section are taken of its whole volume.

#include <QDialog>

#include <memory>
#include <new>

#include "gui/PromptDialogs.h"
#include "gui/TImageControlWindow.h"
#include "image/ui/dialogs/TUnsharpMaskDialog.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/ui/dialogs/TKernelConvolutionDialog.h"
#include "image/ui/window/ImageCommandPattern.h"
#include "image/ui/window/ImageWindowCommandSet.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

namespace {

ImageCommand filterCommand(const char* prefix, std::function<void(TImage&)> operation,
                           std::function<void(TImageStack&)> stackOperation = {}) {
  ImageCommand command;
  command.prefix = QString::fromUtf8(prefix);
  command.changeCopy = std::move(operation);
  command.stackOperation = std::move(stackOperation);
  return command;
}

} // namespace

// ---- spatial filters -------------------------------------------------------------------------

void TImageWindow::doKernelConvolution() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  std::unique_ptr<TKernel> kernel;
  {
    TKernelConvolutionDialog dialog(2, this);
    if (dialog.exec() != QDialog::Accepted) return;
    kernel.reset(dialog.GetKernel());
  }
  if (!kernel) return;
  RunImageCommand(*this, filterCommand("Convoluted ", [&kernel](TImage& copy) { copy *= *kernel; }));
}

void TImageWindow::doSharpen() {
  RunImageCommand(*this, filterCommand("Sharpened ", [](TImage& c) { c.Sharpen(); }, [](TImageStack& s) { s.Sharpen(); }));
}
void TImageWindow::doSmooth() {
  RunImageCommand(*this, filterCommand("Smoothed ", [](TImage& c) { c.Smooth(); }, [](TImageStack& s) { s.Smooth(); }));
}
void TImageWindow::doLaplacian() {
  RunImageCommand(*this,
                  filterCommand("Laplacian of ", [](TImage& c) { c.Laplacian(); }, [](TImageStack& s) { s.Laplacian(); }));
}
void TImageWindow::doSobel() {
  RunImageCommand(*this, filterCommand("Sobel of ", [](TImage& c) { c.Sobel(); }, [](TImageStack& s) { s.Sobel(); }));
}
void TImageWindow::doInvert() {
  RunImageCommand(*this, filterCommand("Inverse of ", [](TImage& c) { c.Invert(); }, [](TImageStack& s) { s.Invert(); }));
}

void TImageWindow::doCommandUnsharpMask() {
  if (!mImage || !mImage->GetArray()) return;
  TRect rect;
  const bool region = ImageCommandRegion(*this, ImageCommand::Region::SelectionOrWhole, rect);
  // The dialog owns the copy and previews on it.
  TUnsharpMaskDialog dialog(new TImage(mImage, region ? &rect : nullptr), nullptr);
  if (dialog.exec() != QDialog::Accepted) return;
  auto* result = new TImage(*dialog.resultImage());
  result->SetBlackAndWhiteLimits(mImage->mBlackLimit, mImage->mWhiteLimit);
  result->SetName(ImageResultName(QStringLiteral("Unsharp Mask Filtered "), mImage->GetName()));
  result->Display(nullptr, nullptr);
}

void TImageWindow::imageChangedInPlace() {
  if (!mImage) return;
  mImage->mContrast = 1.0f;
  mImage->mBrightness = 0.5f;
  mImage->mLimitsFixed = false;
  mImage->Update(true);
  setModified(true);
  DrawImageDisplaySettings(mImage, true);
  DoUpdate();
}

void TImageWindow::stackChangedInPlace() {
  if (!mImage || !mImage->mImageStack) return;
  mImage->mImageStack->MarkChangedInPlace();
  mImage->mModified = true;
  mImage->Update(true);
  setModified(true);
  DrawImageDisplaySettings(mImage, true);
  DoUpdate();
}

void TImageWindow::doRemoveCCDDefects() {
  if (!ImageCommandApplies(*this, ImageCommand{})) return;
  float k = 10.0f;
  if (mOptionDown && !GetRealNumber("Maximum times standard deviation to allow for a pixel value", "", k)) return;
  mImage->RemoveCCDDefects(k);
  imageChangedInPlace();
}

// ---- parts of complex images -----------------------------------------------------------------

namespace {

// A part of a complex image; for the section of a volume the whole volume
// (cut to the selection's rectangle) becomes a new real volume.
ImageCommand complexPartCommand(const char* prefix, std::function<void(TImage&)> part,
                                std::function<void(TImageStack&)> stackPart,
                                std::function<void(TImage3D&)> volumePart) {
  ImageCommand command = filterCommand(prefix, std::move(part), std::move(stackPart));
  command.volume = [volumePart](TImageWindow& window, const QString& name) {
    TImage* section = window.GetImage();
    TImage3D* volume = section ? section->mImage3D : nullptr;
    if (!volume) return;
    TRect rect;
    const bool region = ImageCommandRegion(window, ImageCommand::Region::SelectionOrWhole, rect);
    std::unique_ptr<TImage3D> copy;
    try {
      copy = region ? std::make_unique<TImage3D>(volume, rect)
                    : std::make_unique<TImage3D>(volume, static_cast<Volume*>(nullptr));
    } catch (const char*) {
      return;
    } catch (const std::bad_alloc&) {
      PutOutOfMemory(QStringLiteral("making the ") + name);
      return;
    }
    volumePart(*copy);
    copy->SetName(name);
    copy.release()->Display();
  };
  return command;
}

} // namespace

void TImageWindow::extractImageRealPart() {
  RunImageCommand(*this, complexPartCommand("Real Part of ", [](TImage& c) { c.Real(false); },
                                            [](TImageStack& s) { s.Real(false); },
                                            [](TImage3D& v) { v.RealPart(false); }));
}
void TImageWindow::extractImageImaginaryPart() {
  RunImageCommand(*this, complexPartCommand("Imaginary Part of ", [](TImage& c) { c.Imaginary(false); },
                                            [](TImageStack& s) { s.Imaginary(false); },
                                            [](TImage3D& v) { v.ImaginaryPart(false); }));
}
void TImageWindow::extractImageModulus() {
  RunImageCommand(*this, complexPartCommand("Modulus of ", [](TImage& c) { c.Modulus(); },
                                            [](TImageStack& s) { s.Modulus(); }, [](TImage3D& v) { v.Modulus(); }));
}
void TImageWindow::extractImageModulusSquare() {
  RunImageCommand(*this, complexPartCommand("Modulus Square of ", [](TImage& c) { c.Intensity(); },
                                            [](TImageStack& s) { s.Intensity(); },
                                            [](TImage3D& v) { v.Intensity(); }));
}
void TImageWindow::extractImagePhase() {
  RunImageCommand(*this, complexPartCommand("Phase of ", [](TImage& c) { c.Phase(0); },
                                            [](TImageStack& s) { s.Phase(); }, [](TImage3D& v) { v.Phase(); }));
}

// ---- command table and menu states -----------------------------------------------------------

bool TImageWindow::handleImageTransformCommand(unsigned int code) {
  switch (code) {
  case FourCharCode("Kern"): doKernelConvolution(); return true;
  case FourCharCode("shrp"): doSharpen(); return true;
  case FourCharCode("SHRP"): doCommandUnsharpMask(); return true;
  case FourCharCode("smth"): doSmooth(); return true;
  case FourCharCode("lapl"): doLaplacian(); return true;
  case FourCharCode("sobl"): doSobel(); return true;
  case FourCharCode("rccd"): doRemoveCCDDefects(); return true;
  case FourCharCode("InVr"): doInvert(); return true;
  case FourCharCode("scal"): doScale(); return true;
  case FourCharCode("rota"): doRotate(); return true;
  case FourCharCode("oSmp"): doOversample(); return true;
  case FourCharCode("RePt"): doRepeat(); return true;
  case FourCharCode("pad "): doPad(); return true;
  case FourCharCode("Bin2"): doBinImageBy2(); return true;
  case FourCharCode("Bin3"): doBinImageBy3(); return true;
  case FourCharCode("Bin4"): doBinImageBy4(); return true;
  case FourCharCode("BinN"): doBinImageByN(); return true;
  case FourCharCode("flvr"): doFlipAboutVerticalAxis(); return true;
  case FourCharCode("flhr"): doFlipAboutHorizontalAxis(); return true;
  case FourCharCode("rtrg"): doRotateRight(); return true;
  case FourCharCode("rtlf"): doRotateLeft(); return true;
  case FourCharCode("REAL"): extractImageRealPart(); return true;
  case FourCharCode("IMAG"): extractImageImaginaryPart(); return true;
  case FourCharCode("MODU"): extractImageModulus(); return true;
  case FourCharCode("MDSQ"): extractImageModulusSquare(); return true;
  case FourCharCode("PHAS"): extractImagePhase(); return true;
  case FourCharCode("acrl"): doAutoCorrelate(); return true;
  case FourCharCode("ccrl"): doCrossCorrelate(); return true;
  case FourCharCode("PCor"): doPhaseCorrelate(); return true;
  case FourCharCode("Conv"): doConvolution(); return true;
  case FourCharCode("DCnv"): doDeConvolution(); return true;
  case FourCharCode("sior"): doCommandChangeOrigin(); return true;
  case FourCharCode("clbr"): doCalibrate(); return true;
  default: return false;
  }
}

bool TImageWindow::imageTransformCommandStatus(unsigned int code, bool& enabled) {
  const ImageWindowState s = StateOf(*this);
  const bool R = s.realSpace, CX = s.complex, K = s.notSection;
  // The commands with only a single-image form: off for stacks and sections.
  const bool single = s.image && !s.stack && !s.section;
  // The commands with a stack form too: off for sections only.
  const bool imageOrStack = s.image && !s.section && (!s.stack || (mImage && mImage->mImageStack));
  // Binning takes the whole image whatever the selection.
  TImage* image = GetImage();
  const int w = image ? image->Width() : 0, h = image ? image->Height() : 0;
  switch (code) {
  case FourCharCode("shrp"):
  case FourCharCode("smth"): enabled = imageOrStack && R; return true;
  case FourCharCode("Kern"):
  case FourCharCode("scal"):
  case FourCharCode("rota"):
  case FourCharCode("oSmp"):
  case FourCharCode("RePt"):
  case FourCharCode("pad "):
  case FourCharCode("flvr"):
  case FourCharCode("flhr"):
  case FourCharCode("rtrg"):
  case FourCharCode("rtlf"):
  case FourCharCode("BinN"): enabled = single && R && K; return true;
  // The unsharp mask works on the image shown, whatever its kind.
  case FourCharCode("SHRP"): enabled = s.image && R && K; return true;
  case FourCharCode("lapl"):
  case FourCharCode("sobl"): enabled = imageOrStack && R; return true;
  case FourCharCode("rccd"): enabled = single && R && K && !CX; return true;
  case FourCharCode("InVr"): enabled = imageOrStack && R && !CX; return true;
  case FourCharCode("Bin2"): enabled = imageOrStack && R && w % 2 == 0 && h % 2 == 0; return true;
  case FourCharCode("Bin3"): enabled = imageOrStack && R && w % 3 == 0 && h % 3 == 0; return true;
  case FourCharCode("Bin4"): enabled = imageOrStack && R && w % 4 == 0 && h % 4 == 0; return true;
  case FourCharCode("REAL"):
  case FourCharCode("IMAG"):
  case FourCharCode("MODU"):
  case FourCharCode("MDSQ"):
  case FourCharCode("PHAS"): enabled = (imageOrStack || s.section) && CX; return true;
  // The correlations of a stack image run over the whole stack.
  case FourCharCode("acrl"):
  case FourCharCode("ccrl"):
  case FourCharCode("PCor"):
    enabled = s.image && K && !CX && (s.plain || s.stack) && ImageCommandApplies(*this, CorrelationCommand(code));
    return true;
  // The other image is chosen in the dialog; a stack window offers its shown image.
  case FourCharCode("Conv"):
  case FourCharCode("DCnv"): enabled = s.image && K && !CX && (s.plain || s.stack); return true;
  case FourCharCode("sior"): enabled = s.image && R && K; return true;
  case FourCharCode("clbr"): enabled = s.image && s.currentIsRuler; return true;
  default: return false;
  }
}
