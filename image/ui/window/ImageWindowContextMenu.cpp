// The image window's context menu: the menu of the drawn object under the
// pointer, "Merge" for an image pasted into the window as a floating object,
// the window's own menu of display, extraction and clipboard entries when
// Alt was held at the last mouse or key event, else the image's own menu.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <memory>

#include "gui/TClipBoard.h"
#include "gui/TImageControlWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/ObjectMenus.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/ui/window/ImageContextMenu.h"
#include "image/ui/window/TImageWindow.h"

void TImageWindow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (!GetCurrentObject()) {
    QPoint p = event->pos();
    TDisplayObjectList* list = GetDisplayList();
    TObject* hit = list ? list->GetListObject(p) : nullptr;
    SetCurrentObject(hit);
    mTargetObject = hit;
    if (hit) hit->Select(true);
  }
  if (TObject* current = GetCurrentObject()) {
    const unsigned int kind = current->GetType();
    if (kind == FourCharCode("imag") || kind == FourCharCode("simg")) {
      runMergeMenu(current, event);
      return;
    }
    if (current->contextMenuEvent(event)) return;
  }
  if (!mImage) return;
  if (!mOptionDown) {
    mImage->contextMenuEvent(event);
    return;
  }
  runWindowMenu(event);
}

void TImageWindow::runMergeMenu(TObject* floating, QContextMenuEvent* event) {
  auto* pasted = dynamic_cast<TImage*>(floating);
  if (!pasted || !mImage) return;
  std::unique_ptr<QMenu> menu(new QMenu);
  QAction* merge = menu->addAction(QStringLiteral("Merge"));
  // Dismissed: the image stays floating.
  if (RunObjectMenu(menu.get(), event->globalPos()) != merge) return;
  QRect r = *pasted->GetObjectRect();
  WindowToImageRect(r);
  mImage->Merge(pasted, r.left(), r.top());
  mImage->Update(true);
  setModified(true);
  DrawImageDisplaySettings(mImage, true);
  DoUpdate();
  DrawImageDisplaySettings(mImage, true);
  if (mTargetObject == pasted) mTargetObject = nullptr;
  SetCurrentObject(nullptr);
  if (TDisplayObjectList* list = GetDisplayList()) list->RemoveObject(pasted);
  update();
}

void TImageWindow::runWindowMenu(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(new QMenu);
  const TArray* array = mImage->GetArray();
  if (array && array->isComplex) {
    const char* const modes[] = {"Display Modulus", "Display Phase", "Display Modulus Square", "Display Real Part",
                                 "Display Imaginary Part"};
    for (int mode = 1; mode <= 5; ++mode) {
      QAction* entry = menu->addAction(QString::fromLatin1(modes[mode - 1]));
      entry->setCheckable(true);
      entry->setChecked(mImage->mComplexDisplayMode == mode);
      connect(entry, &QAction::triggered, this, [this, mode] { setComplexDisplayMode(mode); });
    }
    menu->addSeparator();
    AddComplexExtractions(menu.get(), this);
    menu->addSeparator();
  }
  connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this, &TImageWindow::doCommandCopy);
  QAction* paste = menu->addAction(QStringLiteral("Paste"));
  paste->setEnabled(gClipBoard && gClipBoard->Count() > 0);
  connect(paste, &QAction::triggered, this, &TImageWindow::doCommandPaste);
  const bool into = PasteIntoPossible(mImage);
  QAction* pasteInto = menu->addAction(into ? QStringLiteral("Paste Into Image") : QStringLiteral("Paste Into"));
  pasteInto->setEnabled(into);
  connect(pasteInto, &QAction::triggered, this, &TImageWindow::doCommandPasteInto);
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Get Info")), &QAction::triggered, this, &TImageWindow::doEditImage);
  menu->exec(event->globalPos());
}
