// The structure display window's Edit and File operations on the shown
// objects as a whole: cut, copy, paste, paste into, delete, duplicate,
// removal of annotations, the window picture, and Save Screen. Printing is
// TWindow's (the window centred on the page at the largest scale that fits).
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSettings>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/SaveFileDialog.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TPicture.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "crystal/TCrystalObject.h"
#include "image/ImageOwner.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "simulation/ui/display/CommandCodes.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/output/TSImage.h"

namespace {

using display_codes::C;

bool NeverPasted(uint32_t type) { return type == C("latt") || type == C("pkLs") || type == C("mask"); }

void EnablePasteActions() {
  if (!gTheApp) return;
  for (const char* name : {"actionPaste", "actionPasteInto"})
    if (QAction* action = gTheApp->FindAction(name)) action->setEnabled(true);
}

// The clipboard's objects in the order they were copied.
QList<TObject*> ClipboardObjects() {
  QList<TObject*> objects;
  TObjectList* list = gClipBoard ? gClipBoard->Objects() : nullptr;
  for (int i = 0; list && i < list->count; ++i) objects << list->GetListObject(i);
  return objects;
}

// The copy of a shown object the clipboard keeps: a section brings its
// whole volume, a stack's image its whole stack (which owns the image).
TObject* ClipboardCopy(TObject* object) {
  const uint32_t type = object->GetType();
  auto* image = object->IsImage() ? static_cast<TImage*>(object) : nullptr;
  if (type == C("sect") && image && image->mImage3D) return new TImage3D(image->mImage3D, nullptr);
  if (type == C("stkI") && image && image->mImageStack) {
    auto* stack = new TImageStack(image->mImageStack, static_cast<const Volume*>(nullptr));
    TImage* first = stack->GetImage(0);
    if (!first) {
      delete stack;
      return nullptr;
    }
    first->mOwnedByList = false;  // the stack owns its image, never the clipboard
    return first;
  }
  return object->Copy();
}

// A copy of the volume named "untitled" (volume and section).
TImage3D* UntitledVolume(TImage3D* volume) {
  auto* copy = new TImage3D(volume, nullptr);
  copy->SetName(QStringLiteral("untitled"));
  return copy;
}

TImageStack* UntitledStack(TImageStack* stack) {
  auto* copy = new TImageStack(stack, static_cast<const Volume*>(nullptr));
  copy->SetName(QStringLiteral("untitled"));
  return copy;
}

// Opens the image in a window of its own, which takes it; without image
// windows (a program without them, tests) nothing would own it.
void ShowInOwnWindow(TImage* image) {
  if (!image) return;
  if (!HasImageWindowMaker(kDisplayRaster)) {
    DeleteImageWithOwner(image);
    return;
  }
  image->Display(nullptr, nullptr);
}

// The default name of a saved screen: what follows the first colon of the
// title (empty sections dropped, blanks trimmed), else nothing.
QString ScreenName(const QString& title) {
  if (!title.contains(':')) return QString();
  QStringList sections = title.split(':', Qt::SkipEmptyParts);
  sections.removeFirst();
  return sections.join(':').trimmed();
}

}  // namespace

QString (*TDisplayWindow::saveScreenChooser)(QWidget* parent, const QString& start, QString* filter) =
    [](QWidget* parent, const QString& start, QString* filter) {
      return ChooseSaveScreenPath(parent, start, filter);
    };

// ---- cut, copy, the window picture ----

void TDisplayWindow::doCommandCut() {
  if (gFrontWindow != this || !IsAnyObjectSelected() || !gClipBoard) return;
  gClipBoard->Clear();
  TDisplayObjectList* list = GetDisplayList();
  TDisplayObjectEntry* entry = list->head;
  while (entry) {
    TDisplayObjectEntry* next = entry->next;
    TObject* object = entry->object;
    if (object->IsSelected()) {
      if (TObject* copy = object->Copy()) {
        copy->Select(false);
        gClipBoard->Objects()->AddObject(copy);
      }
      if (object == mSelectedObject) mSelectedObject = nullptr;
      if (object == GetCurrentObject()) SetCurrentObject(nullptr);
      list->RemoveObject(object);
    }
    entry = next;
  }
  UpdateWindow();
  EnablePasteActions();
}

void TDisplayWindow::doCommandCopy() {
  if (gFrontWindow != this || !IsAnyObjectSelected() || !gClipBoard) return;
  gClipBoard->Clear();
  for (TDisplayObjectEntry* e = GetDisplayList()->head; e; e = e->next) {
    if (!e->object->IsSelected()) continue;
    if (TObject* copy = ClipboardCopy(e->object)) {
      copy->Select(false);
      gClipBoard->Objects()->AddObject(copy);
    }
  }
  AddImageToClipBoard(qImage());
  EnablePasteActions();
}

QImage TDisplayWindow::qImage() {
  QImage picture(width() / 2 * 2, height() / 2 * 2, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  if (TDisplayObjectList* list = GetDisplayList()) {
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Back to front, so the picture stacks the objects as the window does.
    for (TDisplayObjectEntry* e = list->GetLastEntry(); e; e = e->previous) {
      if (!e->object->IsSelected()) continue;
      painter.save();
      e->object->Draw(painter);
      painter.restore();
    }
  }
  return picture.convertToFormat(QImage::Format_ARGB32);
}

// ---- an image in a window of its own ----

bool TDisplayWindow::showImageInOwnWindow(TObject* object) {
  if (!object || !object->IsImage()) return false;
  auto* image = static_cast<TImage*>(object);
  const uint32_t type = object->GetType();
  if (type == C("simg")) {
    ShowInOwnWindow(new TSImage(static_cast<TSImage*>(image), nullptr));
  } else if (type == C("sect") && image->mImage3D) {
    auto* volume = new TImage3D(image->mImage3D, nullptr);
    volume->SetName(image->mImage3D->name);
    volume->SetCurrentPosition(image->mImage3D->currentPosition);
    ShowInOwnWindow(volume->currentImage);
  } else if (type == C("stkI") && image->mImageStack) {
    auto* stack = new TImageStack(image->mImageStack, static_cast<const Volume*>(nullptr));
    stack->SetCurrentPosition(image->mImageStack->mCurrentPosition);
    TImage* shown = stack->GetImage(short(stack->mCurrentPosition));
    if (!shown) {
      delete stack;
      return true;
    }
    ShowInOwnWindow(shown);
  } else {
    ShowInOwnWindow(new TImage(static_cast<const TImage*>(image), nullptr));
  }
  return true;
}

// ---- paste ----

void TDisplayWindow::doCommandPaste() {
  if (gFrontWindow != this || !gClipBoard) return;
  const QList<TObject*> objects = ClipboardObjects();
  if (objects.isEmpty()) return;
  TObject* first = objects.first();
  const uint32_t type = first->GetType();
  if (type == C("imag") || type == C("simg")) {
    auto* copy = new TImage(static_cast<const TImage*>(static_cast<TImage*>(first)), nullptr);
    copy->SetName(QStringLiteral("untitled"));
    ShowInOwnWindow(copy);
    return;
  }
  if (type == C("stkI")) {
    if (TImageStack* source = static_cast<TImage*>(first)->mImageStack) {
      TImageStack* stack = UntitledStack(source);
      TImage* shown = stack->GetImage(0);
      if (shown) ShowInOwnWindow(shown);
      else delete stack;
    }
    return;
  }
  if (type == C("img3")) {
    ShowInOwnWindow(UntitledVolume(static_cast<TImage3D*>(first))->currentImage);
    return;
  }
  if (type == C("pict")) {
    // The picture window shows a copy of its own.
    TPicture copy(static_cast<TPicture*>(first), nullptr);
    copy.Display();
    return;
  }
  DeselectAllObjects();
  for (TObject* object : objects) {
    if (NeverPasted(object->GetType())) continue;
    TObject* copy = object->Copy();
    if (!copy) continue;
    AddObject(copy);
    copy->Shift(20, 20);
    copy->Select(true);
    SetCurrentObject(copy);
  }
  UpdateWindow();
}

void TDisplayWindow::doCommandPasteInto() {
  if (gFrontWindow != this || !gClipBoard) return;
  const QList<TObject*> objects = ClipboardObjects();
  if (objects.isEmpty()) return;
  DeselectAllObjects();
  for (TObject* object : objects) {
    const uint32_t type = object->GetType();
    if (NeverPasted(type)) continue;
    if (type == C("imag")) {
      auto* image = static_cast<TImage*>(object);
      const int kind = image->mDisplayType;
      if (kind == 4 || kind == 6 || kind == 7) {
        if (image->GetQImage()) AddObject(new TPicture(image, this));
        continue;
      }
      auto* copy = new TImage(static_cast<const TImage*>(image), nullptr);
      copy->SetSurveyMode(kSurveyEntireImage);
      copy->SetName(QStringLiteral("untitled"));
      AddObject(copy);
    } else if (type == C("simg")) {
      auto* copy = new TSImage(static_cast<TSImage*>(object), nullptr);
      copy->SetSurveyMode(kSurveyEntireImage);
      copy->SetName(QStringLiteral("untitled"));
      AddObject(copy);
    } else if (type == C("stkI")) {
      TImageStack* source = static_cast<TImage*>(object)->mImageStack;
      if (!source) continue;
      TImageStack* stack = UntitledStack(source);
      TImage* shown = stack->GetImage(short(stack->mCurrentPosition));
      if (!shown) {
        delete stack;
        continue;
      }
      // The window's list owns the shown image, which owns its stack: the
      // stack goes when the window lets go of the image.
      stack->mWindow = this;
      AddObject(shown);
    } else if (type == C("img3")) {
      TImage3D* volume = UntitledVolume(static_cast<TImage3D*>(object));
      AddObject(volume->currentImage);
      volume->SetWindow(this);
    } else {
      TObject* copy = object->Copy();
      if (!copy) continue;
      copy->Shift(20, 20);
      copy->Select(true);
      AddObject(copy);
    }
  }
  on_actionEditMenuAboutToShow();
  UpdateWindow();
}

// ---- delete, duplicate, annotations ----

void TDisplayWindow::doCommandClear() {
  if (gFrontWindow != this) return;
  RemoveAllObjects();
  SetCurrentObject(nullptr);
  UpdateWindow();
}

void TDisplayWindow::doCommandDuplicate() {
  if (gFrontWindow != this) return;
  TObject* current = GetCurrentObject();
  if (!current || !IsAnyObjectSelected()) return;
  TObject* copy = current->Copy();
  if (!copy) return;
  DeselectAllObjects();
  AddObject(copy);
  copy->Shift(20, 20);
  copy->Select(true);
  SetCurrentObject(copy);
  UpdateWindow();
}

void TDisplayWindow::RemoveAnnotations() {
  TDisplayObjectList* list = GetDisplayList();
  if (list) list->RemoveAllObjectsOfType(C("anot"));
  if (mSelectedObject && !(list && list->FindObject(mSelectedObject))) mSelectedObject = nullptr;
  SetCurrentObject(list ? list->GetSelectedObject() : nullptr);
  if (list && list->count > 0) {
    TObject* target = list->count == 1 ? list->GetListObject(0) : GetCurrentObject();
    const uint32_t type = target ? target->GetType() : 0;
    if (type == C("crys") || type == C("spec") || type == C("xsec")) {
      auto* crystal = static_cast<TCrystalObject*>(target);
      if (crystal->mObjectList && crystal->mObjectList->count > 0) crystal->RemoveAllObjects();
    }
  }
  UpdateWindow();
}

void TDisplayWindow::Erase(TRect& rect) {
  SelectObjectsInRect(rect);
  DeleteSelectedObjects();
  SetCurrentObject(nullptr);
  UpdateWindow();
}

void TDisplayWindow::DoUpdate() {
  TWindow* previous = gFrontWindow;
  gFrontWindow = this;
  SetMenuItems();
  gFrontWindow = previous;
  update();
}

// ---- Save Screen ----

void TDisplayWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  const QString folder = QSettings().value(QStringLiteral("simulation/opendirectory")).toString();
  QString filter;
  QString path = saveScreenChooser(this, folder + "/" + ScreenName(windowTitle()), &filter);
  if (path.isEmpty()) return;
  QPixmap picture(width() / 2 * 2, height() / 2 * 2);
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawObjects(painter);
  }
  const char* format = nullptr;
  const char* extension = nullptr;
  if (!ScreenPictureFormat(filter, &format, &extension)) return;
  if (QFileInfo(path).suffix().isEmpty()) path += extension;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    // Said, not swallowed: the user expects a file there.
    PutMessage(QStringLiteral("Error writing the screen to %1: %2").arg(path, file.errorString()));
    return;
  }
  if (!picture.save(&file, format)) PutMessage(QStringLiteral("Error writing the screen to %1").arg(path));
  file.close();
}
