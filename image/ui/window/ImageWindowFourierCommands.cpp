// The Fourier commands of the image window (forward and inverse transforms,
// the Hanning and soft circular masked transforms, the power spectrum), the
// linked transforms and the application of masks.
//
// Linked transforms come in two kinds. A region link (made with a
// selection): the follower shows the transform of the source's selection and
// is refreshed by selectionChanged() after every move or resize; removing
// the selection ends the link. A whole-image link (made without a
// selection): masks drawn on the transform window filter the source, which
// keeps an untouched copy of its pixels while it shows filtered ones, so
// that removing the last mask gives back the exact originals.

#include <QCoreApplication>
#include <algorithm>
#include <QPointer>

#include <memory>
#include <new>

#include "core/progress/EngineHooks.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/ImageMasks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TMask.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageCommandPattern.h"
#include "image/ui/window/ImageWindowCommandSet.h"
#include "image/ui/window/TImageWindow.h"

struct TImageWindow::FourierLink {
  // On the source of a whole-image link: its transform window.
  QPointer<TImageWindow> transformWindow;
  // The source's own pixels and modified flag while it shows filtered ones.
  std::unique_ptr<TArray> original;
  bool originalModified = false;
};

namespace {

constexpr unsigned int kLinkCode = FourCharCode("Lfft");

// Radius and edge of the soft circular window over a copy of the width: the
// disc ends 20 pixels inside the edge; a copy narrower than 40 pixels gets a
// disc of radius 0 with an edge of half its width.
void softCircularWindow(TImage& copy) {
  const int half = copy.Width() / 2;
  if (half - 20 >= 0) copy.Mask(kCircularMask, short(half - 20), 20);
  else copy.Mask(kCircularMask, 0, short(half));
}

TImageWindow* windowOf(TImage* image) { return image ? dynamic_cast<TImageWindow*>(image->GetWindow()) : nullptr; }

} // namespace

// ---- the commands as the pattern runs them ---------------------------------------------------

// The section of a volume: the operation runs on a copy of the whole
// volume, shown in a new window under the result name. A copy that cannot be
// had ends the command without a result and without a message.
std::function<void(TImageWindow&, const QString&)> WholeVolume(std::function<void(TImage3D&)> operation) {
  return [operation](TImageWindow& window, const QString& name) {
    TImage* section = window.GetImage();
    TImage3D* volume = section ? section->mImage3D : nullptr;
    if (!volume) return;
    std::unique_ptr<TImage3D> copy;
    try {
      copy = std::make_unique<TImage3D>(volume, static_cast<Volume*>(nullptr));
      operation(*copy);
    } catch (const std::bad_alloc&) {
      return;
    } catch (const char*) {
      return;
    }
    copy->SetName(name);
    copy.release()->Display();
  };
}

ImageCommand FourierCommand(unsigned int code) {
  ImageCommand c;
  switch (code) {
  case FourCharCode("fft "):
    c.prefix = QStringLiteral("Fourier Transform of ");
    c.zeroOutsideShapedSelection = true;
    c.transformCopy = [](TImage& copy) { return copy.FFT(); };
    c.makeFromWhole = [](TImage& image) { return image.FourierTransformKeepingItsLook(); };
    c.volume = WholeVolume([](TImage3D& v) { v.FFT(); });
    c.stackOperation = [](TImageStack& stack) { stack.FFT(); };
    break;
  case FourCharCode("ifft"):
    c.prefix = QStringLiteral("Inverse Fourier Transform of ");
    // A transform made from a real image comes back real.
    c.transformCopy = [](TImage& copy) { return copy.IFFT(!copy.mRealBeforeTransform); };
    c.volume = WholeVolume([](TImage3D& v) { v.IFFT(false); });
    c.stackOperation = [](TImageStack& stack) {
      TImage* first = stack.GetImage(0);
      stack.IFFT(!(first && first->mRealBeforeTransform));
    };
    break;
  case FourCharCode("Hfft"):
    c.prefix = QStringLiteral("Hanning Masked FFT of ");
    c.transformCopy = [](TImage& copy) {
      copy.Mask(kHanningMask, 0, 0);
      return copy.FFT();
    };
    c.stackOperation = [](TImageStack& stack) {
      stack.Mask(kHanningMask, 0, 0);
      stack.FFT();
    };
    break;
  case FourCharCode("Cfft"):
    c.prefix = QStringLiteral("Soft Circular Masked FFT of ");
    c.transformCopy = [](TImage& copy) {
      softCircularWindow(copy);
      return copy.FFT();
    };
    // A file-backed stack transforms its shown image only.
    c.fileBackedShownImageOnly = true;
    c.stackOperation = [](TImageStack& stack) {
      TImage* first = stack.GetImage(0);
      const int half = first ? first->Width() / 2 : 0;
      if (half - 20 >= 0) stack.Mask(kCircularMask, short(half - 20), 20);
      else stack.Mask(kCircularMask, 0, short(half));
      stack.FFT();
    };
    break;
  case FourCharCode("pwsp"):
    c.prefix = QStringLiteral("Power Spectrum of ");
    c.region = ImageCommand::Region::LargestCentredSquare;
    c.makeFromCopy = [](TImage& copy) {
      softCircularWindow(copy);
      return copy.PowerSpectrum();
    };
    // Every image as the single image: the soft circular window, then its
    // centred power spectrum. A file-backed stack writes the power spectra.
    c.stackOperation = [](TImageStack& stack) {
      if (stack.mFileBacked) {
        stack.PowerSpectrum();
        return;
      }
      TImage* first = stack.GetImage(0);
      const int half = first ? first->Width() / 2 : 0;
      if (half - 20 >= 0) stack.Mask(kCircularMask, short(half - 20), 20);
      else stack.Mask(kCircularMask, 0, short(half));
      stack.PS();
    };
    break;
  default: break;
  }
  c.transformsPixels = true;
  return c;
}

void TImageWindow::doCommandFFT() { RunImageCommand(*this, FourierCommand(FourCharCode("fft "))); }
void TImageWindow::doCommandIFFT() { RunImageCommand(*this, FourierCommand(FourCharCode("ifft"))); }
void TImageWindow::doHanning_Masked_FFT() { RunImageCommand(*this, FourierCommand(FourCharCode("Hfft"))); }
void TImageWindow::doCircular_Masked_FFT() { RunImageCommand(*this, FourierCommand(FourCharCode("Cfft"))); }
void TImageWindow::doPowerSpectrum() { RunImageCommand(*this, FourierCommand(FourCharCode("pwsp"))); }

// ---- masks -----------------------------------------------------------------------------------

void TImageWindow::doEditmask() {
  if (auto* mask = dynamic_cast<TMask*>(GetCurrentObject())) mask->EditMaskParameters(nullptr);
}

void TImageWindow::doApplyMasks() {
  if (!mImage || !mImage->GetArray()) return;
  const unsigned int kind = mImage->GetType();
  if (kind == FourCharCode("sect")) return;
  ImageCommand c;
  c.prefix = QStringLiteral("Masked ");
  c.region = ImageCommand::Region::Whole;
  c.wholeStackCopy = true;
  TImage* reference = mImage;
  TDisplayObjectList* masks = GetDisplayList();
  std::shared_ptr<TArray> weights;
  try {
    int count = 0;
    weights.reset(CombineMasks(masks, reference, &count));
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("combining the masks"));
    return;
  }
  if (!weights) return;
  c.changeCopy = [weights](TImage& copy) {
    *copy.GetArray() *= *weights;
    copy.mData = copy.GetArray()->data;
    copy.GetArray()->InvalidateStatistics();
  };
  c.stackOperation = [masks, reference](TImageStack& stack) { stack.ApplyMasks(masks, reference); };
  RunImageCommand(*this, c);
}

// ---- region link -----------------------------------------------------------------------------

TImage* TImageWindow::selectionTransform() {
  if (!mImage || !mImage->GetArray()) return nullptr;
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  TRect rect(0, 0, mImage->Width(), mImage->Height());
  if (selection) rect = selection->selectionRect;
  else if (mImage->GetType() != FourCharCode("stkI")) return nullptr;
  auto transform = std::make_unique<TImage>(mImage, &rect);
  return transform->FFT() ? transform.release() : nullptr;
}

void TImageWindow::sendSelectionTransform() {
  if (!IsAnyoneListeningToMessage(kLinkCode)) return;
  std::unique_ptr<TImage> transform;
  try {
    transform.reset(selectionTransform());
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("transforming the selection"));
    return;
  }
  TMessage message(this, kLinkCode, transform.get());
  BroadCastMessage(message);
}

void TImageWindow::selectionChanged() {
  TMessage moved(this, FourCharCode("chsl"), this);
  BroadCastMessage(moved);
  sendSelectionTransform();
}

void TImageWindow::SetSelectionRect(TRect& r) {
  if (!mImage) return;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, mImage->Width());
  r.bottom = std::min(r.bottom, mImage->Height());
  // A new rectangle replaces any selection, also an oval or polygon one.
  SetSelection(new TSelection(r, static_cast<TObjectWindow*>(this), 90.0f));
  selectionChanged();
}

// ---- the linked transform command ------------------------------------------------------------

TImageWindow* TImageWindow::LinkedTransformWindow() const {
  return mFourierLink ? mFourierLink->transformWindow.data() : nullptr;
}

void TImageWindow::doCommandLinked_Fourier_Transform() {
  if (!mImage || !mImage->GetArray()) return;
  const unsigned int kind = mImage->GetType();
  const bool regionLink = GetSelection() != nullptr || kind == FourCharCode("stkI");
  if (!regionLink && kind != FourCharCode("imag") && kind != FourCharCode("simg")) return;
  // The source keeps the originals of one whole-image link only.
  if (!regionLink && LinkedTransformWindow()) return;
  std::unique_ptr<TImage> transform;
  try {
    if (regionLink) {
      transform.reset(selectionTransform());
    } else {
      transform = std::make_unique<TImage>(mImage, nullptr);
      if (!transform->FFT()) transform.reset();
    }
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making the linked Fourier transform"));
    return;
  }
  if (!transform) return;
  transform->SetName(ImageResultName(QStringLiteral("Linked Fourier Transform of "), mImage->GetName()));
  TImage* shown = transform.release();
  shown->Display(nullptr, nullptr);
  TImageWindow* linked = windowOf(shown);
  if (!linked) return;
  if (regionLink) {
    AddListener(linked, kLinkCode);
  } else {
    linked->AddListener(this, kLinkCode);
    linked->AddMessageCode(FourCharCode("cMsk"));
    if (!mFourierLink) mFourierLink = std::make_shared<FourierLink>();
    mFourierLink->transformWindow = linked;
    mFourierLink->original.reset();
  }
}

// ---- the linked transforms' messages ---------------------------------------------------------

void TImageWindow::receiveLinkedTransform(TImage* transform, TCommander* sender) {
  if (!transform) {
    RemoveMessageCode(kLinkCode);
    DoUpdate();
    return;
  }
  if (!mImage || !transform->GetArray()) return;
  // From the transform window of a whole-image link: the masked pixels, or,
  // once no mask is left, the pixels the image had before the first mask.
  TImageWindow* transformWindow = LinkedTransformWindow();
  if (transformWindow && sender == static_cast<TCommander*>(transformWindow)) {
    FourierLink& link = *mFourierLink;
    int masks = 0;
    delete CombineMasks(transformWindow->GetDisplayList(), transformWindow->GetImage(), &masks);
    if (masks == 0) {
      if (link.original && link.original->width == mImage->Width() && link.original->height == mImage->Height()) {
        *mImage->GetArray() = *link.original;
        mImage->mData = mImage->GetArray()->data;
        link.original.reset();
        setModified(link.originalModified);
        mImage->Update(true);
        DoUpdate();
      }
      return;
    }
    if (!link.original) {
      link.original = std::make_unique<TArray>(*mImage->GetArray());
      link.originalModified = isModified();
    }
    setModified(true);
  }
  if (mImage->Width() == transform->Width() && mImage->Height() == transform->Height()) {
    *mImage->GetArray() = *transform->GetArray();
    mImage->mData = mImage->GetArray()->data;
    mImage->GetArray()->InvalidateStatistics();
    mImage->Update(true);
  } else {
    TImage* old = mImage;
    mImage = new TImage(transform, nullptr);
    mImage->SetWindow(this);
    mImage->mDisplayed = true;
    if (old) {
      old->SetWindow(nullptr);
      delete old;
    }
  }
  DoUpdate();
  // A follower with a selection and followers of its own passes its
  // selection's transform on.
  if (GetSelection()) sendSelectionTransform();
}

void TImageWindow::receiveMaskChange() {
  repaint();
  ProcessEngineEvents();
  if (!mImage || !mImage->GetArray() || !IsAnyoneListeningToMessage(kLinkCode)) return;
  try {
    auto filtered = std::make_unique<TImage>(mImage, nullptr);
    std::unique_ptr<TArray> weights(CombineMasks(GetDisplayList(), filtered.get()));
    if (weights) *filtered->GetArray() *= *weights;
    filtered->IFFT(!filtered->mRealBeforeTransform);
    TMessage message(this, kLinkCode, filtered.get());
    BroadCastMessage(message);
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("filtering the transform through the masks"));
  }
  repaint();
}
