// The images, stacks and 3-D images of the frozen-phonon, incoherent and
// weak-phase-object calculations in the structure display window of their
// own document (SetSimulationOutputHooks): the engine has calibrated and
// oriented them, so the window only sizes and places them.

#include <QRect>

#include <memory>

#include "gui/TImageControlWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "simulation/ui/display/DisplayWindowResults.h"
#include "simulation/ui/display/TDisplayWindow.h"

namespace {

constexpr float kResultHeight = 300.0f;   // a single result, as the other results
constexpr float kMontageHeight = 160.0f;  // one image of a montage
constexpr int kMontageGap = 8;

int ShownObjects(const TDisplayWindow& window) {
  TDisplayObjectList* list = window.GetDisplayList();
  int n = 0;
  while (list && list->GetListObject(n)) ++n;
  return n;
}

// Sizes the object for the target height within the window's width.
QSize SizeShown(TObject& object, float targetHeight, int windowWidth, int nx, int ny) {
  const ResultDisplaySize size = ResultDisplaySizeFor(targetHeight, windowWidth, nx, ny);
  object.Size(size.width, size.height);
  object.SetMagnification(size.magnification);
  return QSize(size.width, size.height);
}

TImage* SectionOf(TImage3D* volume) { return volume->currentImage; }

}  // namespace

void TDisplayWindow::ShowCalculatedImage(TImage* image) {
  if (!image) return;
  const bool erase = automaticErase();
  if (erase) removeEarlierResults();
  // Each image in from those still shown: the first of a run that erased
  // the earlier ones comes where the first of every run comes.
  const int offset = 20 * (ShownObjects(*this) % 10);
  SizeShown(*image, kResultHeight, width(), image->mWidth, image->mHeight);
  image->PositionCenter((width() - 1) / 2 + offset, (height() - 1) / 2 + offset);
  image->SetSurveyMode(kSurveyEntireImage);
  setAutomaticErase(false);  // a calculation's images stand beside each other
  AddDisplayObjectHere(image);
  setAutomaticErase(erase);
  mCalculatedImages.append(image);
  DrawImageDisplaySettings(image, true);
  UpdateWindow();
}

void TDisplayWindow::beginRun() {
  // The images shown so far are an earlier run's: with automatic erase on,
  // the first image of this run replaces them.
  mCalculatedImages.clear();
}

void TDisplayWindow::removeEarlierResults() {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) return;
  mCalculatedImages.removeIf([list](TObject* image) { return list->IndexOfObject(image) < 0; });
  const auto structureView = [](TObject* object) {
    const uint32_t type = object->GetType();
    return type == FourCharCode("crys") || type == FourCharCode("spec") || type == FourCharCode("xsec");
  };
  for (int i = 0; TObject* object = list->GetListObject(i);) {
    if (mCalculatedImages.contains(object) || structureView(object)) {
      ++i;
      continue;
    }
    if (GetCurrentObject() == object) SetCurrentObject(nullptr);
    if (mSelectedObject == object) mSelectedObject = nullptr;
    list->RemoveObject(object);
  }
}

void TDisplayWindow::ShowCalculatedVolume(TImage3D* volume) {
  if (!volume) return;
  TImage* section = SectionOf(volume);
  if (!section) {
    delete volume;
    return;
  }
  // The window's list owns the section, which takes its volume along.
  ShowCalculatedImage(section);
}

void TDisplayWindow::BeginMontage() {
  if (automaticErase()) {
    RemoveAllObjects();
    SetCurrentObject(nullptr);
  }
  mMontageCursor = QPoint(kMontageGap, kMontageGap);
  mMontageRowHeight = 0;
  UpdateWindow();
}

bool TDisplayWindow::PlaceMontageImage(TImage* image) {
  if (!image) return false;
  const QSize size = SizeShown(*image, kMontageHeight, width(), image->mWidth, image->mHeight);
  if (mMontageCursor.x() > kMontageGap && mMontageCursor.x() + size.width() > width()) {
    mMontageCursor = QPoint(kMontageGap, mMontageCursor.y() + mMontageRowHeight + kMontageGap);
    mMontageRowHeight = 0;
  }
  if (mMontageCursor.y() > kMontageGap && mMontageCursor.y() + size.height() > height()) {
    PutMessage("There is no more room in the window for the images of the series");
    delete image;
    return false;
  }
  image->PositionCenter(mMontageCursor.x() + size.width() / 2, mMontageCursor.y() + size.height() / 2);
  image->SetSurveyMode(kSurveyEntireImage);
  mMontageCursor.rx() += size.width() + kMontageGap;
  mMontageRowHeight = std::max(mMontageRowHeight, size.height());
  const bool erase = automaticErase();
  setAutomaticErase(false);
  AddDisplayObjectHere(image);
  setAutomaticErase(erase);
  return true;
}

void TDisplayWindow::EndMontage() { UpdateWindow(); }
