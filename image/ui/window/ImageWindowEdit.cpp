// The edit and file commands of the image window: Clear and Cut, Duplicate,
// Polar, Print, the question before a modified image closes, Save, Save As
// with the window's choice of format, and Save Screen.

#include <QFileDialog>
#include <utility>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QAction>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSettings>

#include "gui/QuorinGlobals.h"
#include "gui/RecentFiles.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TScaleMarker.h"
#include "core/numeric/NumericHelpers.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "image/ImageOwner.h"
#include "image/TImage3D.h"
#include "image/StackStepping.h"
#include "image/TImageStack.h"
#include "image/TLineTrace.h"
#include "image/TMask.h"
#include "image/TSelection.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/ImageWriters.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

bool isStackOrSection(TImage* image) {
  const unsigned int kind = image->GetType();
  return kind == FourCharCode("stkI") || kind == FourCharCode("sect");
}

// The folder the image dialogs start in: the one used last, else the home
// folder (not the root a bare "/" and name would give).
QString imageFolder() {
  const QString folder = QSettings().value(kImageOpenDirectoryKey).toString();
  return folder.isEmpty() ? QDir::homePath() : folder;
}

// The selected drawn objects of the list, in display order.
QList<TObject*> selectedObjects(TDisplayObjectList* list) {
  QList<TObject*> objects;
  if (!list) return objects;
  for (int i = 0; i < list->count; ++i)
    if (TObject* object = list->GetListObject(i); object && object->IsSelected()) objects << object;
  return objects;
}

} // namespace

// ---- Clear, Cut, Duplicate, Polar ----------------------------------------------------------------

void TImageWindow::doCommandClear() {
  if (GetSelection()) {
    SetSelection(nullptr);
    selectionChanged();
  } else if (TDisplayObjectList* list = GetDisplayList()) {
    for (TObject* object : selectedObjects(list)) list->RemoveObject(object);
  }
  update();
}

// Cut removes like Clear; nothing goes to the clipboard.
void TImageWindow::doCommandCut() { doCommandClear(); }

TImage* TImageWindow::selectionCopy() {
  auto* selection = dynamic_cast<TSelection*>(GetSelection());
  if (!mImage || !selection) return nullptr;
  TRect r(selection->selectionRect);
  auto* copy = new TImage(mImage, &r);
  const unsigned int kind = selection->GetType();
  if (kind == FourCharCode("osel") || kind == FourCharCode("psel")) copy->ZeroOutsideSelection(selection);
  return copy;
}

void TImageWindow::doCommandDuplicate() {
  const QList<TObject*> selected = selectedObjects(GetDisplayList());
  if (!selected.isEmpty()) {
    for (TObject* source : selected) {
      TObject* copy = source->Copy();
      if (!copy) continue;
      source->Select(false);
      copy->Select(true);
      AddObject(copy);
      if (auto* trace = dynamic_cast<TLineTrace*>(copy)) adoptTrace(trace);
      copy->Shift(10, 10);
    }
    update();
    return;
  }
  if (!mImage) return;
  if (TImage* region = selectionCopy()) {
    region->Display(nullptr, nullptr);
    return;
  }
  const unsigned int kind = mImage->GetType();
  if (kind == FourCharCode("stkI") && mImage->mImageStack && !mImage->mImageStack->mFileBacked) {
    auto* stack = new TImageStack(mImage->mImageStack, static_cast<const Volume*>(nullptr));
    DisplayNewStack(stack, QStringLiteral("untitled"));
    return;
  }
  if (kind == FourCharCode("sect") && mImage->mImage3D) {
    // A copy of the whole volume, "untitled", at the section shown.
    auto* copy = new TImage3D(mImage->mImage3D, static_cast<Volume*>(nullptr));
    copy->SetCurrentPosition(mImage->mImage3D->currentPosition);
    copy->Display();
    return;
  }
  if (kind == FourCharCode("imag") || kind == FourCharCode("simg") || kind == FourCharCode("stkI")) {
    auto* copy = static_cast<TImage*>(mImage->Copy());
    copy->Display(nullptr, nullptr);
  }
}

void TImageWindow::doPolar() {
  if (!mImage) return;
  TImage* region = selectionCopy();
  TImage* result = polar(region ? region : mImage, 1024, true);
  delete region;
  if (!result) return;
  result->SetName(QStringLiteral("Polar distribution of ") + mImage->GetName());
  result->Display(nullptr, nullptr);
}

// ---- the application clipboard ---------------------------------------------------------------

void TImageWindow::doCommandCopy() {
  gClipBoard->Clear();
  const QList<TObject*> selected = selectedObjects(GetDisplayList());
  if (!selected.isEmpty()) {
    for (TObject* source : selected) {
      if (TObject* copy = source->Copy()) {
        copy->Select(false);
        gClipBoard->Objects()->AddObject(copy);
      }
    }
  } else if (mImage) {
    TImageStack* stack = mImage->GetType() == FourCharCode("stkI") ? mImage->mImageStack : nullptr;
    TImage3D* volume = mImage->GetType() == FourCharCode("sect") ? mImage->mImage3D : nullptr;
    bool whole = false;
    if ((stack && !stack->mFileBacked) || volume) {
      const int choice = ChooseCopyWhat(this);
      if (choice < 0) return; // Cancel: the clipboard stays empty
      whole = choice == 1;
    }
    const bool wholeStack = whole && stack;
    auto* selection = dynamic_cast<TSelection*>(GetSelection());
    TObject* copied = nullptr;
    if (whole && volume) {
      // The volume itself goes to the clipboard: all sections, cut to the
      // selection's rectangle when there is one.
      try {
        if (selection) {
          const TRect r(selection->selectionRect);
          Volume box{r.left, r.top, 0, r.right, r.bottom, volume->depth};
          copied = new TImage3D(volume, &box);
        } else {
          copied = new TImage3D(volume, static_cast<Volume*>(nullptr));
        }
      } catch (const char*) {
        copied = nullptr;  // a selection outside the volume copies nothing
      }
    } else if (wholeStack) {
      // The stack's first image stands for the copied stack, which it owns.
      TImageStack* copy = nullptr;
      if (selection) {
        TRect r(selection->selectionRect);
        copy = new TImageStack(stack, &r);
      } else {
        copy = new TImageStack(stack, static_cast<const Volume*>(nullptr));
      }
      copy->SetCurrentPosition(0);
      copied = copy->GetImage(0);
      if (!copied)
        delete copy;
      else
        copied->mOwnedByList = false; // the stack owns its image, never the clipboard
    } else if (selection) {
      copied = selectionCopy();
    } else {
      copied = mImage->Copy();
    }
    if (copied) gClipBoard->Objects()->AddObject(copied);
  }
  if (gTheApp) {
    if (QAction* paste = gTheApp->FindAction("actionPaste")) paste->setEnabled(true);
    if (QAction* pasteInto = gTheApp->FindAction("actionPasteInto")) pasteInto->setEnabled(true);
  }
  update();
  activateWindow();
  raise();
}

namespace {

// A new image from the clipboard's image, named "untitled"; a stack's image
// brings a copy of its whole stack.
TImage* pastedImage(TImage* source) {
  if (source->GetType() == FourCharCode("stkI") && source->mImageStack) {
    auto* stack = new TImageStack(source->mImageStack, static_cast<const Volume*>(nullptr));
    stack->SetName(QStringLiteral("untitled"));
    stack->SetCurrentPosition(0);
    TImage* shown = stack->GetImage(0);
    if (!shown) delete stack;
    return shown;
  }
  auto* copy = new TImage(source, static_cast<const TRect*>(nullptr));
  copy->SetName(QStringLiteral("untitled"));
  return copy;
}

TObject* firstClipboardObject() {
  return gClipBoard && gClipBoard->Objects() && gClipBoard->Count() > 0 ? gClipBoard->Objects()->GetListObject(0)
                                                                         : nullptr;
}

} // namespace

void TImageWindow::doCommandPaste() {
  TObject* first = firstClipboardObject();
  if (!first) return;
  const unsigned int kind = first->GetType();
  if (TImage3D* volume = VolumeOf(first)) {
    // A copy of the whole volume, "untitled" (volume and section).
    auto* copy = new TImage3D(volume, static_cast<Volume*>(nullptr));
    copy->SetName(QStringLiteral("untitled"));
    copy->Display();
    return;
  }
  if (kind == FourCharCode("imag") || kind == FourCharCode("simg") || kind == FourCharCode("stkI")) {
    if (TImage* image = pastedImage(static_cast<TImage*>(first))) image->Display(nullptr, nullptr);
    return;
  }
  // Drawn objects: copies offset by 20 pixels (lattices and peak lists stay
  // where they were), selected; the last becomes the current object.
  if (TDisplayObjectList* list = GetDisplayList()) list->DeselectAllObjects();
  TObjectList* objects = gClipBoard->Objects();
  for (int i = 0; i < gClipBoard->Count(); ++i) {
    TObject* source = objects->GetListObject(i);
    TObject* copy = source ? source->Copy() : nullptr;
    if (!copy) continue;
    const unsigned int type = copy->GetType();
    AddObject(copy);
    // A pasted trace samples this window's image, not the one it was copied from.
    if (auto* trace = dynamic_cast<TLineTrace*>(copy)) adoptTrace(trace);
    if (type != FourCharCode("latt") && type != FourCharCode("pkLs")) copy->Shift(20, 20);
    copy->Select(true);
    SetCurrentObject(copy);
    if (auto* mask = dynamic_cast<TMask*>(copy)) adoptMask(mask);
  }
  update();
}

bool PasteIntoPossible(TImage* target) {
  TObject* first = firstClipboardObject();
  if (!first || !target || !first->IsImage()) return false;
  const unsigned int kind = first->GetType();
  if (kind != FourCharCode("imag") && kind != FourCharCode("sect") && kind != FourCharCode("stkI")) return false;
  auto* image = static_cast<TImage*>(first);
  return image->mDisplayType == kDisplayRaster && image->Width() < target->Width() && image->Height() < target->Height();
}

void TImageWindow::doCommandPasteInto() {
  TObject* first = firstClipboardObject();
  if (!first || !mImage) return;
  const unsigned int kind = first->GetType();
  if (kind != FourCharCode("imag") && kind != FourCharCode("simg")) return;
  auto* floating = new TImage(static_cast<TImage*>(first), static_cast<const TRect*>(nullptr));
  // Shown over the whole range of its values.
  floating->mSurveyMode = kSurveyEntireImage;
  floating->mLimitsFixed = false;
  floating->CreateQImage(true);
  const TRect display = floating->imageRect();
  floating->mRect = QRect(QPoint(0, 0), QPoint(display.right - 1, display.bottom - 1));
  floating->mDisplayed = true;
  AddObject(floating);
  floating->Select(true);
  // The floating image is what the pointer and the Merge entry act on next.
  SetCurrentObject(floating);
  update();
}

// ---- scale bar -------------------------------------------------------------------------------

void TImageWindow::AddScaleBar() {
  if (!mImage) return;
  const int unit = mImage->mCalibrationUnit;
  const double s = mImage->mCalibrationX;
  double length = 0.0;
  switch (unit) {
  case kAngstrom: length = 1.0 / (s / 10.0); break;      // 1 nm at s Angstrom per pixel
  case kNanometer: length = 1.0 / s; break;
  case kInverseAngstrom: length = 1.0 / (s * 10.0); break; // 1 1/nm at s 1/Angstrom per pixel
  case kInverseNanometer: length = 1.0 / s; break;
  default: PutMessage("Image is not calibrated"); return;
  }
  if (!(s > 0.0)) {
    PutMessage("Image is not calibrated");
    return;
  }
  const int barUnit = (unit == kAngstrom || unit == kNanometer) ? kNanometer : kInverseNanometer;
  auto* bar = new TScaleMarker(mImage->Width() / 2, mImage->Height() / 2, inear(length), barUnit, kHorizontalMarker,
                               nullptr);
  AddObject(bar);
  if (TDisplayObjectList* list = GetDisplayList()) {
    list->DeselectAllObjects();
    bar->mAnnotationID = NextAnnotationID();
  }
  bar->Select(true);
  update();
}

// ---- Print -----------------------------------------------------------------------------------

void TImageWindow::doCommandPrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(tr("Print Document"));
  if (dialog.exec() != QDialog::Accepted) return;
  PrintTo(&printer);
}

// The magnification read-out belongs to the screen, not to the page.
void TImageWindow::PrintTo(QPrinter* printer) {
  QLabel* readout = MagnificationReadout();
  const bool shown = readout && !readout->isHidden();
  if (shown) readout->hide();
  RenderForPrinting(printer);
  if (shown) readout->show();
}

// ---- closing ---------------------------------------------------------------------------------

bool TImageWindow::AttemptClose() {
  // A close or Quit from the middle of the window's own work waits for its
  // end (TWindow::event); one that comes here meanwhile keeps the window.
  if (mBusy > 0) return false;
  return askToSaveChanges();
}

bool TImageWindow::askToSaveChanges() {
  if (!isModified()) return true;
  if (mOptionDown || gOptionKeyDown) {
    setModified(false);
    return true;
  }
  // A Fourier transform in FFT order is a step of work, never asked about.
  if (mImage && !mImage->mRealSpace) return true;
  const QString text = QStringLiteral("The Image '") + ShownName() +
                       QStringLiteral("'\nhas been modified.\nDo you want to save your changes?");
  // The question (and a Save As it leads to) keeps the floating panels up.
  gShowingOpenFileDialog = true;
  const int answer = AskToSaveChanges(this, text);
  const bool agreed = answer == QMessageBox::Discard || (answer == QMessageBox::Save && AnswerSave());
  gShowingOpenFileDialog = false;
  if (!agreed) {
    // A cancelled, failed or lossy save keeps the window and stops a quit.
    gIsQuitting = false;
    return false;
  }
  if (answer == QMessageBox::Discard) setModified(false);
  return true;
}

bool TImageWindow::SaveForClose() {
  const bool panelsShown = std::exchange(gShowingOpenFileDialog, true);
  // A save into a file that cannot hold the image's values leaves it modified.
  const bool saved = SaveImage() && !isModified();
  gShowingOpenFileDialog = panelsShown;
  return saved;
}

// ---- saving ----------------------------------------------------------------------------------

void TImageWindow::doCommandSave() { SaveImage(); }

void TImageWindow::doCommandSaveAs() { SaveImageAs(); }

bool TImageWindow::SaveImage() {
  if (!mImage) return false;
  // A file that could not hold the image's values asks for another.
  if (!mImage->mHasFile || mImage->mFilePath.isEmpty() || !mImage->mFileKeepsValues) return SaveImageAs();
  if (!mImage->Save()) {
    if (!LastImageSaveWasCancelled()) PutMessage(QStringLiteral("Unable to save the image to the file ") + mImage->mFilePath);
    return false;
  }
  setModified(mImage->mModified);
  recordSavedFile(mImage->mFilePath);
  return true;
}

bool TImageWindow::SaveImageAs() {
  if (!mImage) return false;
  QString path, filter;
  if (!ChooseSaveAsFile(this, path, filter) || path.isEmpty()) return false;
  if (!SaveAsChosen(path, filter)) return false;
  // The next save dialog, and Open Image, start in the folder used last.
  RememberImageFolder(path);
  return true;
}

QFileDialog* TImageWindow::MakeSaveAsDialog() {
  const bool fourierOfReal = mImage && mImage->mFourierOfRealImage && !mImage->mRealSpace;
  const bool volume = mImage && isStackOrSection(mImage);
  auto* dialog = new QFileDialog(this, QStringLiteral("Save Image As"),
                                 imageFolder() + QStringLiteral("/") + (mImage ? mImage->GetName() : QString()));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setViewMode(QFileDialog::Detail);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setDefaultSuffix(volume ? QStringLiteral("mrc") : QStringLiteral("tif"));
  dialog->setNameFilters(ImageSaveFilters(fourierOfReal));
  connect(dialog, &QFileDialog::filterSelected, this, &TImageWindow::fileSaveTypeChanged);
  dialog->selectNameFilter(volume ? QStringLiteral("MRC File") : QStringLiteral("Floating Point TIFF"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Image Format"));
  return dialog;
}

void TImageWindow::fileSaveTypeChanged(const QString& filter) {
  auto* dialog = qobject_cast<QFileDialog*>(sender());
  if (!dialog || dialog->selectedFiles().isEmpty()) return;
  const QString extension = SaveExtensionForFilter(filter);
  if (extension.isEmpty()) return;
  const QString suffix = QFileInfo(dialog->selectedFiles().first()).suffix();
  if (!suffix.contains(extension, Qt::CaseInsensitive)) dialog->setDefaultSuffix(extension);
}

bool TImageWindow::SaveAsChosen(const QString& chosen, const QString& filter) {
  if (!mImage || chosen.isEmpty()) return false;
  const QFileInfo info(chosen);
  const int kind = SaveKindForFilter(filter, info.suffix());
  if (kind == 0) return false;
  const QString extension = ImageFileKindExtension(kind).mid(1);
  QString path = chosen;
  if (!info.suffix().contains(extension, Qt::CaseInsensitive))
    path = info.absolutePath() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".") + extension;
  const ImageSaveHooks hooks = GetImageSaveHooks();
  if (kind == kMATLABFile) {
    // MATLAB and HDF5 output leave the image's file binding and modified flag alone.
    const bool append = QFileInfo::exists(path) && hooks.replaceMATLABFile && !hooks.replaceMATLABFile(path);
    return SaveImageToHDFKind(mImage, path, kind, append);
  }
  if (kind == kHDFFile) {
    if (QFileInfo::exists(path) && hooks.overwriteHDFFile && !hooks.overwriteHDFFile(path)) return false;
    return SaveImageToHDFKind(mImage, path, kind, false);
  }
  if (!mImage->DoSaveAs(path, ImageFileType(kind), false)) {
    if (!LastImageSaveWasCancelled()) PutMessage(QStringLiteral("Unable to save the image to the file ") + path);
    return false;
  }
  // Saved unless the kind could not hold the image's values (the log says
  // what the file kept).
  setModified(mImage->mModified);
  SetWindowTitle(QString::fromLatin1(GetWindowTag()) + QStringLiteral(" : ") + QFileInfo(path).completeBaseName());
  recordSavedFile(path);
  return true;
}

void TImageWindow::recordSavedFile(const QString& path) {
  setWindowFilePath(path);
  // The recent images, and their submenu when this window is in front.
  setCurrentFile(QFileInfo(path).absoluteFilePath());
}

void TImageWindow::doCommandSaveScreen() {
  if (!mImage) return;
  QString filter;
  const QString path = ChooseSaveScreenFile(this, imageFolder() + QStringLiteral("/") + mImage->GetName(), filter);
  if (path.isEmpty()) return;
  if (SaveScreenTo(path, filter)) RememberImageFolder(path);
}

bool TImageWindow::SaveScreenTo(const QString& chosen, const QString& filter) {
  if (!mImage) return false;
  QString path = chosen;
  const char* format = nullptr;
  const QString suffix = QFileInfo(chosen).suffix();
  if (filter.contains(QLatin1String("PNG"), Qt::CaseInsensitive)) {
    format = "PNG";
    if (suffix.isEmpty()) path += QStringLiteral(".png");
  } else if (filter.contains(QLatin1String("TIFF"), Qt::CaseInsensitive)) {
    format = "TIFF";
    if (suffix.isEmpty()) path += QStringLiteral(".tif");
  } else if (filter.contains(QLatin1String("JPEG"), Qt::CaseInsensitive)) {
    format = "JPG";
    if (suffix.isEmpty()) path += QStringLiteral(".jpg");
  }
  if (!format) return false;
  const QSize size = evenClientSize();
  if (size.isEmpty()) return false;
  mImageRect = QRect(QPoint(0, 0), QPoint(size.width(), size.height()));
  TRect destination(0, 0, size.width(), size.height());
  mImage->SetObjectRect(&destination);
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    TRect source = mImage->imageRect();
    mImage->Draw(painter, source, destination, false);
    DrawObjects(painter);
  }
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) && picture.save(&file, format) && file.commit();
  if (!written) {
    file.cancelWriting();
    PutMessage(QStringLiteral("Error writing ") + QFileInfo(path).fileName());
  }
  return written;
}
