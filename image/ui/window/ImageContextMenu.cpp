#include "image/ui/window/ImageContextMenu.h"

#include <QAction>
#include <QMenu>

#include "gui/TImageControlWindow.h"
#include "gui/TClipBoard.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

const char* const kModeTexts[] = {"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                                  "Display Imaginary Part"};


} // namespace

void AddComplexExtractions(QMenu* menu, TImageWindow* window) {
  const char* texts[] = {"Extract Real Part", "Extract Imaginary Part", "Extract Modulus", "Extract Modulus Square",
                         "Extract Phase"};
  void (TImageWindow::*slots[])() = {&TImageWindow::extractImageRealPart, &TImageWindow::extractImageImaginaryPart,
                                     &TImageWindow::extractImageModulus, &TImageWindow::extractImageModulusSquare,
                                     &TImageWindow::extractImagePhase};
  for (int i = 0; i < 5; ++i)
    QObject::connect(menu->addAction(QString::fromLatin1(texts[i])), &QAction::triggered, window, slots[i]);
}

namespace {

// The complex display modes; each entry calls set with its mode (1 to 5).
template <class Set>
void addDisplayModes(QMenu* menu, TImage* image, Set set) {
  QMenu* modes = menu->addMenu(QStringLiteral("Complex Display Mode"));
  for (int mode = 1; mode <= 5; ++mode) {
    QAction* entry = modes->addAction(QString::fromLatin1(kModeTexts[mode - 1]));
    entry->setCheckable(true);
    entry->setChecked(image->mComplexDisplayMode == mode);
    QObject::connect(entry, &QAction::triggered, menu, [set, mode] { set(mode); });
  }
}

void addGetInfo(QMenu* menu, TImage* image) {
  QAction* info = menu->addAction(QStringLiteral("Get Info"));
  info->setEnabled(bool(GetImageInteractionHooks().edit));
  QObject::connect(info, &QAction::triggered, menu, [image] { image->Edit(); });
}

// "Live Microscope Control" of a simulated image, through the simulation's
// hook; a projected potential (info kind 4) has nothing to recompute.
void addLiveControl(QMenu* menu, TImage* image) {
  QAction* live = menu->addAction(QStringLiteral("Live Microscope Control"));
  const bool potential = image->GetInfo() && image->GetInfo()->kind == 4;
  live->setEnabled(bool(GetImageInteractionHooks().liveControl) && !potential);
  QObject::connect(live, &QAction::triggered, menu, [image] {
    if (const auto& hook = GetImageInteractionHooks().liveControl) hook(image);
  });
}

// "Overlay Atoms" of a simulated image: checked while its overlay is on;
// choosing it toggles the overlay and repaints the image.
void addOverlayAtoms(QMenu* menu, TImage* image) {
  const ImageInteractionHooks& hooks = GetImageInteractionHooks();
  QAction* overlay = menu->addAction(QStringLiteral("Overlay Atoms"));
  overlay->setCheckable(true);
  overlay->setEnabled(bool(hooks.atomOverlay) && bool(hooks.toggleAtomOverlay));
  overlay->setChecked(hooks.atomOverlay && hooks.atomOverlay(image));
  QObject::connect(overlay, &QAction::triggered, menu, [image] {
    if (const auto& toggle = GetImageInteractionHooks().toggleAtomOverlay) toggle(image);
    image->update();
  });
}

// The menu of the image a stack window pages through: the stack's complex
// display mode and parts, alignment, average, saving, extraction and info.
// The iso-surface view of the stack is not part of the program; its entry
// stays off.
void buildStackImageMenu(QMenu* menu, TImage* image, TImageWindow* window) {
  TImageStack* stack = image->mImageStack;
  const bool complex = image->GetArray() && image->GetArray()->isComplex;
  if (complex) {
    addDisplayModes(menu, image, [image, stack](int mode) {
      stack->SetComplexDisplayMode(mode);
      image->Update(true);
      DrawImageDisplaySettings(image, true);
      if (image->IsAnyoneListeningToMessage(FourCharCode("chIM"))) image->BroadCastMessage(FourCharCode("chIM"));
      image->update();
    });
    QMenu* parts = menu->addMenu(QStringLiteral("Extract From Complex"));
    const char* texts[] = {"Real Part", "Imaginary Part", "Modulus", "Modulus Square", "Phase"};
    void (TImageWindow::*slots[])() = {&TImageWindow::extractImageRealPart, &TImageWindow::extractImageImaginaryPart,
                                       &TImageWindow::extractImageModulus, &TImageWindow::extractImageModulusSquare,
                                       &TImageWindow::extractImagePhase};
    for (int i = 0; i < 5; ++i)
      QObject::connect(parts->addAction(QString::fromLatin1(texts[i])), &QAction::triggered, window, slots[i]);
    menu->addSeparator();
  }
  QAction* align = menu->addAction(QStringLiteral("Align Stack..."));
  align->setEnabled(!stack->mFileBacked);
  QObject::connect(align, &QAction::triggered, window, &TImageWindow::doAlignStack);
  // The phase alignment works on square images.
  QAction* phases = menu->addAction(QStringLiteral("Align Using Fourier Peak Phases..."));
  phases->setEnabled(PhaseAlignmentAvailable() && image->Width() == image->Height());
  QObject::connect(phases, &QAction::triggered, window, [stack] { OpenPhaseAlignment(stack); });
  menu->addSeparator();
  QObject::connect(menu->addAction(QStringLiteral("Create Stack Average")), &QAction::triggered, window,
                   &TImageWindow::doAverageStack);
  menu->addSeparator();
  QObject::connect(menu->addAction(QStringLiteral("Save Stack...")), &QAction::triggered, window,
                   &TImageWindow::doSaveStackAsMRCFile);
  QObject::connect(menu->addAction(QStringLiteral("Save Stack Images As Raw Data...")), &QAction::triggered, window,
                   &TImageWindow::doSaveStackAsRawFile);
  QObject::connect(menu->addAction(QStringLiteral("Save Stack Images As TIFF...")), &QAction::triggered, window,
                   &TImageWindow::doSaveStackAsTIFFFile);
  QAction* movie = menu->addAction(QStringLiteral("Save Stack Images As Movie..."));
  movie->setEnabled(!window->IsRecording());
  QObject::connect(movie, &QAction::triggered, window, &TImageWindow::doSaveStackAsMpegMovie);
  menu->addSeparator();
  QObject::connect(menu->addAction(window->GetSelection() ? QStringLiteral("Extract New Stack from Selection")
                                                          : QStringLiteral("Extract New Stack from Volume...")),
                   &QAction::triggered, window, &TImageWindow::doExtractRegionFromStack);
  menu->addSeparator();
  QAction* volumeView = menu->addAction(QStringLiteral("Show 3D Volume representation of Image"));
  volumeView->setEnabled(bool(GetVolumeViewOpener()));
  QObject::connect(volumeView, &QAction::triggered, menu, [stack] {
    if (GetVolumeViewOpener()) GetVolumeViewOpener()(nullptr, stack);
  });
  QAction* isoSurface = menu->addAction(QStringLiteral("Create Iso-Surface of Image Volume..."));
  isoSurface->setEnabled(bool(GetIsoSurfaceViewOpener()));
  QObject::connect(isoSurface, &QAction::triggered, menu, [stack] {
    if (GetIsoSurfaceViewOpener()) GetIsoSurfaceViewOpener()(nullptr, stack);
  });
  QAction* threshold = menu->addAction(QStringLiteral("Show Thresholded 3D Surface..."));
  threshold->setEnabled(bool(GetThresholdViewOpener()));
  QObject::connect(threshold, &QAction::triggered, window, &TImageWindow::doCommandThresholdVolume);
  menu->addSeparator();
  QAction* info = menu->addAction(QStringLiteral("Get Stack Info"));
  info->setEnabled(bool(GetImageInteractionHooks().edit));
  QObject::connect(info, &QAction::triggered, menu, [image] { image->Edit(); });
}

} // namespace

QMenu* BuildImageContextMenu(TImage* image, QWidget* parent) {
  if (!image) return nullptr;
  auto* menu = new QMenu(parent);
  const bool complex = image->GetArray() && image->GetArray()->isComplex;
  auto* window = qobject_cast<TImageWindow*>(image->GetWindow());
  if (window && window->GetImage() == image && image->GetType() == FourCharCode("stkI") && image->mImageStack) {
    buildStackImageMenu(menu, image, window);
    return menu;
  }
  if (window && window->GetImage() == image) {
    if (complex) {
      addDisplayModes(menu, image, [window](int mode) {
        switch (mode) {
        case 1: window->displayImageModulus(); break;
        case 2: window->displayImagePhase(); break;
        case 3: window->displayImageModulusSquare(); break;
        case 4: window->displayImageRealPart(); break;
        default: window->displayImageImaginaryPart(); break;
        }
      });
      QMenu* modes = menu->findChild<QMenu*>();
      if (modes) modes->addSeparator();
      AddComplexExtractions(menu, window);
      menu->addSeparator();
    }
    QObject::connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, window,
                     &TImageWindow::doCommandCopy);
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    paste->setEnabled(gClipBoard && gClipBoard->Count() > 0);
    QObject::connect(paste, &QAction::triggered, window, &TImageWindow::doCommandPaste);
    const bool into = PasteIntoPossible(image);
    QAction* pasteInto = menu->addAction(into ? QStringLiteral("Paste Into Image") : QStringLiteral("Paste Into"));
    pasteInto->setEnabled(into);
    QObject::connect(pasteInto, &QAction::triggered, window, &TImageWindow::doCommandPasteInto);
    menu->addSeparator();
    if (image->GetType() == FourCharCode("simg")) {
      addLiveControl(menu, image);
      menu->addSeparator();
    }
    addGetInfo(menu, image);
    return menu;
  }
  if (complex) {
    addDisplayModes(menu, image, [image](int mode) {
      image->mComplexDisplayMode = mode;
      image->Update(true);
      DrawImageDisplaySettings(image, true);
      if (image->IsAnyoneListeningToMessage(FourCharCode("chIM"))) image->BroadCastMessage(FourCharCode("chIM"));
      image->update();
    });
    menu->addSeparator();
  }
  if (image->GetType() == FourCharCode("simg")) {
    addLiveControl(menu, image);
    addOverlayAtoms(menu, image);
    menu->addSeparator();
  }
  // A simulated image is copied as one (its Copy), with its overlay, cells and zoom.
  const bool simulated = image->GetType() == FourCharCode("simg");
  QAction* show = menu->addAction(QStringLiteral("Show Image in new Window"));
  show->setEnabled(simulated || image->GetType() == FourCharCode("imag"));
  QObject::connect(show, &QAction::triggered, menu, [image, simulated] {
    TImage* copy = simulated ? static_cast<TImage*>(image->Copy()) : new TImage(*image);
    copy->Display(nullptr, nullptr);
  });
  menu->addSeparator();
  addGetInfo(menu, image);
  return menu;
}
