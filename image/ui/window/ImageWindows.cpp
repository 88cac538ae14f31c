// Start-up registration of the image windows, the dialogs they ask through,
// the window's choice of file format, and the image's context menu.

#include "image/ui/window/ImageWindows.h"
#include "gui/ImageChoiceDialogs.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/dialogs/StackDialogs.h"
#include "analysis/TIERecord.h"
#include "image/ui/analysis/StackSeriesDialogs.h"
#include "image/ui/analysis/TDisplacementAnalysisDialog.h"
#include "image/peaks/Displacements.h"
#include "image/ui/dialogs/TImagestackProcessModeDialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>

#include <memory>

#include "gui/ImageCalibrationDialogs.h"
#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "gui/SaveFileDialog.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/CurrentTool.h"
#include "gui/TImageControlWindow.h"
#include "gui/TTable.h"
#include "gui/TTimeBar.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageOwner.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/ui/window/ImageContextMenu.h"
#include "image/ui/window/SectionContextMenu.h"
#include "image/TSectionImage.h"
#include "image/ui/window/TImageWindow.h"
#include "core/drawing/ObjectLists.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/LatticeDialogs.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "script/interpreter/ScriptWindows.h"

namespace {

ImageWindowDialogs gDialogs;
QRect gScreenRectOverride;

// The window of a raster image, as TImage::Display opens it.
TObjectWindow* openImageWindow(TImage* image) {
  const TRect display = image->imageRect();
  const float m = image->mWindowMagnification;
  TRect frame(0, 0, int(display.right * m), int(display.bottom * m));
  QString name = image->GetName();
  auto* window = new TImageWindow(frame, name, image, nullptr);
  gCurrentFrontImageWindow = window;
  window->show();
  window->raise();
  return window;
}

// An image read from a file: shown in its window; an image no window took is
// released with the stack that owns it.
void showReadImage(TImage* image) {
  image->Display(nullptr, nullptr);
  if (image->GetWindow() != nullptr) return;
  DeleteImageWithOwner(image);
}

} // namespace

void ConnectImageMenuSlots() {
  if (!gTheApp) return;
  QAction* polar = gTheApp->FindAction("actionPolar");
  if (!polar || polar->property("quorinImageWindowSlot").toBool()) return;
  polar->setProperty("quorinImageWindowSlot", true);
  QObject::connect(polar, &QAction::triggered, polar, [] {
    TImageWindow* window = CurrentFrontImageWindow();
    if (window && gFrontWindow == window) window->doPolar();
  });
  gTheApp->MarkDirectSlot(polar);
  // Without a front image window the entry does nothing, so it is off.
  for (const char* name : {"menuImages", "menuTransform"}) {
    if (QMenu* menu = gTheApp->FindMenu(name))
      QObject::connect(menu, &QMenu::aboutToShow, polar, [polar] {
        TImageWindow* window = CurrentFrontImageWindow();
        if (!window || gFrontWindow != window) polar->setEnabled(false);
      });
  }
}

void InstallImageWindows() {
  RegisterImageWindowMaker(kDisplayRaster, openImageWindow);
  // Template matching and other long image calculations show the time bar.
  InstallTimeBarDisplay();
  // Scripts name the images of open windows by their tags.
  ScriptWindowHooks scriptHooks = GetScriptWindowHooks();
  scriptHooks.findImageWithWindowTag = FindImageWithWindowTag;
  scriptHooks.windowPosition = [](TObjectWindow* window) {
    auto* w = dynamic_cast<TWindow*>(window);
    return w ? w->GetWindowPosition() : window->geometry().topLeft();
  };
  scriptHooks.setWindowPosition = [](TObjectWindow* window, QPoint corner) {
    if (auto* w = dynamic_cast<TWindow*>(window)) w->SetWindowPosition(corner);
    else window->move(corner);
  };
  scriptHooks.selectionRect = [](TObjectWindow* window, FRect& rect) {
    auto* w = dynamic_cast<TWindow*>(window);
    auto* selection = w ? dynamic_cast<TSelection*>(w->GetSelection()) : nullptr;
    if (!selection) return false;
    rect = selection->selectionRect;
    return true;
  };
  scriptHooks.setSelectionRect = [](TObjectWindow* window, TRect& rect) {
    if (auto* w = dynamic_cast<TImageWindow*>(window)) {
      w->SetSelectionRect(rect);
      w->DoUpdate();
    }
  };
  scriptHooks.setMagnification = [](TObjectWindow* window, float magnification) {
    if (auto* w = dynamic_cast<TImageWindow*>(window)) w->SetMagnification(magnification);
  };
  scriptHooks.fitWindowToImage = [](TObjectWindow* window) {
    if (auto* w = dynamic_cast<TImageWindow*>(window)) {
      w->UpdateImage(true);
      w->DoZoomOut();
    }
  };
  scriptHooks.setImageWindowTitle = [](TImage* image, const char* text) {
    auto* window = dynamic_cast<TWindow*>(image->GetWindow());
    if (!window) return;
    const unsigned int kind = window->GetWindowType();
    if (kind != FourCharCode("iwnd") && kind != FourCharCode("igrf") && kind != FourCharCode("iTbl")) return;
    window->SetWindowTitle(QString::fromLatin1(window->GetWindowTag()) + QStringLiteral(" : ") + QString::fromUtf8(text));
  };
  scriptHooks.findImageWithWindowName = FindImageWithWindowName;
  scriptHooks.updateWindow = [](TImage* image) {
    if (auto* window = dynamic_cast<TWindow*>(image->GetWindow())) window->DoUpdate();
  };
  scriptHooks.frontImageWindowImage = []() -> TImage* {
    TImageWindow* window = CurrentFrontImageWindow();
    return window ? window->GetImage() : nullptr;
  };
  scriptHooks.frontGraphWindowImage = []() -> TImage* {
    auto* host = dynamic_cast<TImageHost*>(gFrontWindow);
    return host && gFrontWindow->GetWindowType() == FourCharCode("igrf") ? host->HostedImage() : nullptr;
  };
  scriptHooks.frontTableWindowImage = []() -> TImage* {
    return gCurrentFrontTableWindow ? gCurrentFrontTableWindow->GetImage() : nullptr;
  };
  scriptHooks.closeWindowByCommand = [](TImage* image) {
    auto* window = dynamic_cast<TWindow*>(image->GetWindow());
    // A table closes only when it is the front window.
    if (!window || (window->GetWindowType() == FourCharCode("iTbl") && window != gFrontWindow)) return;
    window->doCommandClose();
  };
  scriptHooks.closeWindowAsking = [](TImage* image) {
    if (auto* window = dynamic_cast<TWindow*>(image->GetWindow())) window->CloseWindow();
  };
  scriptHooks.printImage = [](TImage* image) {
    auto* window = dynamic_cast<TWindow*>(image->GetWindow());
    if (!window) return false;
    window->doCommandPrint();
    return true;
  };
  scriptHooks.chooseAndReadImage = [] { return ReadImageFromFile(true); };
  scriptHooks.chooseOpenFile = [](const QString& caption, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
  };
  scriptHooks.selectionOfImage = [](TImage* image, FRect& selection) {
    auto* window = dynamic_cast<TImageWindow*>(image->GetWindow());
    auto* area = window ? dynamic_cast<TSelection*>(window->GetSelection()) : nullptr;
    if (!area) return false;
    selection = area->selectionRect;
    return true;
  };
  scriptHooks.transformInWindow = [](TImage* image) {
    if (auto* window = dynamic_cast<TImageWindow*>(image->GetWindow())) window->doCommandFFT();
  };
  scriptHooks.powerSpectrumInWindow = [](TImage* image) {
    if (auto* window = dynamic_cast<TImageWindow*>(image->GetWindow())) window->doPowerSpectrum();
  };
  scriptHooks.showChangedImage = [](TImage* image) {
    if (auto* window = dynamic_cast<TImageWindow*>(image->GetWindow())) {
      window->ShowHostedImage(image);
      window->DoUpdate();
    }
  };
  scriptHooks.refitWindow = [](TImage* image) {
    if (auto* window = dynamic_cast<TImageWindow*>(image->GetWindow())) {
      window->UpdateImage(true);
      window->DoZoomOut();
    }
  };
  SetScriptWindowHooks(scriptHooks);
  InstallScriptApplicationHosts();
  InstallScriptAnalysisHosts();
  InstallScriptWaveOpticsHosts();
  RegisterImageWindowMaker(kDisplayTable, OpenTableWindow);
  SetImageDisplayHook(showReadImage);
  ImageInteractionHooks hooks = GetImageInteractionHooks();
  hooks.contextMenu = [](TImage* image, QContextMenuEvent* event) {
    auto* section = dynamic_cast<TSectionImage*>(image);
    std::unique_ptr<QMenu> menu(section && section->volume ? BuildSectionContextMenu(section, nullptr)
                                                           : BuildImageContextMenu(image, nullptr));
    if (menu) menu->exec(event->globalPos());
  };
  hooks.showDisplaySettings = [](TImage* image) { DrawImageDisplaySettings(image, true); };
  hooks.edit = [](TImage* image) { EditImageInformation(image, qobject_cast<QWidget*>(image->GetWindow())); };
  hooks.setCurrentTool = SetCurrentTool;
  hooks.calibrate = [](TImage* image, float length, QWidget* parent) {
    TCalibrateImageDialog dialog(image, length, parent);
    return dialog.exec() == QDialog::Accepted;
  };
  hooks.promptInteger = [](const char* message, int value, QWidget* parent) {
    return PromptInteger(message, value, parent);
  };
  SetImageInteractionHooks(hooks);
  SetImageZoomModifierQueries(ShiftKeyDown, OptionKeyDown);
  // The image-choice dialogs list the image windows in the window list's order.
  SetImageWindowLister([] {
    QList<ListedImageWindow> listed;
    for (TImageWindow* window : ImageWindows()) {
      ListedImageWindow entry{window, window, window->GetImage(), window->windowTitle()};
      if (auto* selection = dynamic_cast<TSelection*>(window->GetSelection())) {
        entry.hasSelection = true;
        entry.selectionWidth = selection->selectionRect.right - selection->selectionRect.left;
        entry.selectionHeight = selection->selectionRect.bottom - selection->selectionRect.top;
      }
      listed.append(entry);
    }
    return listed;
  });
  InstallLatticeDialogs();
  SetDisplacementDialogRunner(RunDisplacementAnalysisDialog);
  // A lattice's context menu fits against the peaks of the window or image
  // view it is drawn in, inside its selection.
  LatticeDialogs lattices = GetLatticeDialogs();
  lattices.surroundings = [](TLattice* lattice, TDisplayObjectList*& list, TObject*& selection) {
    if (auto* window = dynamic_cast<TWindow*>(lattice->GetWindow())) {
      list = window->GetDisplayList();
      selection = window->GetSelection();
    } else if (auto* area = dynamic_cast<TDrawingArea*>(lattice->GetDrawingArea())) {
      list = area->GetDisplayList();
      selection = area->GetSelection();
    }
  };
  SetLatticeDialogs(lattices);
  ConnectImageMenuSlots();
}

void SetImageWindowDialogs(const ImageWindowDialogs& dialogs) { gDialogs = dialogs; }

int AskToSaveChanges(QWidget* parent, const QString& text) {
  if (gDialogs.askToSave) return gDialogs.askToSave(parent, text);
  QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                  parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  // Saving is what a microscopist wants most often; Return must never lose the image.
  box.setDefaultButton(QMessageBox::Save);
  box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png")));
  return box.exec();
}

bool ChooseSaveAsFile(TImageWindow* window, QString& path, QString& filter) {
  if (gDialogs.chooseSaveAs) return gDialogs.chooseSaveAs(window, path, filter);
  std::unique_ptr<QFileDialog> dialog(window->MakeSaveAsDialog());
  PlaceClearOfFloatingPanels(dialog.get());
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  path = dialog->selectedFiles().first();
  filter = dialog->selectedNameFilter();
  return true;
}

QString ChooseSaveScreenFile(QWidget* parent, const QString& start, QString& filter) {
  if (gDialogs.chooseSaveScreen) return gDialogs.chooseSaveScreen(parent, start, filter);
  return ChooseSaveScreenPath(parent, start, &filter);
}

int SaveKindForFilter(const QString& filter, const QString& suffix) {
  const bool binary = filter.contains(QLatin1String("Binary Floating Point"), Qt::CaseInsensitive) ||
                      suffix.contains(QLatin1String("raw"), Qt::CaseInsensitive) ||
                      suffix.contains(QLatin1String("wav"), Qt::CaseInsensitive);
  if (binary) return kBinaryFloatFile;
  if (filter.contains(QLatin1String("ASCII"), Qt::CaseInsensitive)) return kTextFile;
  return ImageSaveKindFor(filter, QString());
}

QString SaveExtensionForFilter(const QString& filter) {
  static const char* const table[][2] = {{"TIFF", "tif"}, {"MRC", "mrc"},    {"EBN", "ebn"}, {"Binary", "raw"},
                                         {"EMD", "emd"},  {"MATLAB", "mat"}, {"MAL", "dat"}, {"ASCII", "txt"}};
  for (const auto& entry : table)
    if (filter.contains(QLatin1String(entry[0]), Qt::CaseInsensitive)) return QString::fromLatin1(entry[1]);
  return QString();
}

void SetScreenRectOverride(const QRect& rect) { gScreenRectOverride = rect; }
QRect ScreenRectOverride() { return gScreenRectOverride; }

QString ChooseVolumeSaveFile(QWidget* parent, const QString& proposed) {
  if (gDialogs.chooseVolumeSaveFile) return gDialogs.chooseVolumeSaveFile(parent, proposed);
  QFileDialog dialog(parent, QStringLiteral("Save File as MRC File..."), proposed, QStringLiteral("*.mrc"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("mrc"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

int ChooseStackProcessing(QWidget* parent) {
  if (gDialogs.chooseStackProcessing) return gDialogs.chooseStackProcessing(parent);
  bool whole = true;
  if (!continueProcessImageStack(whole, parent)) return -1;
  return whole ? 1 : 0;
}

QString ChooseStackSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                            const QString& proposed) {
  if (gDialogs.chooseStackSaveFile) return gDialogs.chooseStackSaveFile(parent, title, filter, suffix, proposed);
  QFileDialog dialog(parent, title, proposed, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.selectFile(proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().front();
}

bool EditExtraction(ExtractStackRecord& record, QWidget* parent) {
  if (gDialogs.editExtraction) return gDialogs.editExtraction(record, parent);
  TExtractStackDialog dialog(&record, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool EditAlignment(TIERecord& record, QWidget* parent) {
  if (gDialogs.editAlignment) return gDialogs.editAlignment(record, parent);
  TRunAlignImageStackDialog dialog(&record, parent);
  return dialog.exec() == QDialog::Accepted;
}

int ChooseCopyWhat(QWidget* parent) {
  if (gDialogs.chooseCopyWhat) return gDialogs.chooseCopyWhat(parent);
  TCopyImageStackOptionDialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return -1;
  return dialog.getCopyOperationChoice();
}
