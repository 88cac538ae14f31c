// What the builtins that talk to the user reach through the application
// hooks of the script language: the question boxes, the number prompt, the
// two-image dialog, the choose-folder dialog, the event loop and the key
// flags, the log window, the script's progress bar, and the annotations of
// the windows that show images.

#include <QCoreApplication>
#include <QFileDialog>

#include "core/drawing/TAnnotation.h"
#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "gui/ImageChoiceDialogs.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/ScriptApplication.h"
#include "gui/QuestionBoxes.h"
#include "gui/ScriptProgressBar.h"

namespace scriptApplicationHosts {

TWindow* asWindow(TObjectWindow* window) { return dynamic_cast<TWindow*>(window); }

bool chooseTwoImages(const char* prompt, const char* title, TImage*& first, TImage*& second) {
  auto windowOf = [](TImage* image) { return image ? dynamic_cast<TImageWindow*>(image->GetWindow()) : nullptr; };
  TChooseTwoImagesDialog dialog(windowOf(first), windowOf(second));
  if (prompt) dialog.setPrompt(prompt);
  if (title) dialog.setWindowTitle(QString::fromUtf8(title));
  if (dialog.exec() != QDialog::Accepted) return false;
  TImageWindow* a = nullptr;
  TImageWindow* b = nullptr;
  dialog.GetImageChoices(&a, &b);
  if (!a || !b) return false;
  first = a->GetImage();
  second = b->GetImage();
  return first && second;
}

void showProgressBar(const char* title) {
  openandsetprogresswindow(title, nullptr, nullptr);
  if (!gProgressBar) return;
  gProgressBar->setRange(0, 0);
  gProgressBar->show();
}

bool keyDown(int key) {
  switch (key) {
  case 0: return ShiftKeyDown();
  case 1: return CommandKeyDown();
  case 2: return OptionKeyDown();
  case 3: return SpaceKeyDown();
  default: return false;
  }
}

}  // namespace scriptApplicationHosts

void InstallScriptApplicationHosts() {
  ScriptApplicationHooks hooks = GetScriptApplicationHooks();
  hooks.okCancel = [](const char* message) { return OkayCancelDialog(message, nullptr); };
  hooks.twoButton = [](const char* message, const char* accept, const char* reject) {
    return TwoButtonDialog(message, accept, reject, nullptr);
  };
  hooks.continueCancel = [](const char* message) { return ContinueCancelDialog(message, nullptr); };
  hooks.getNumber = [](const char* prompt, float& value) { return GetRealNumber("", prompt, value, nullptr); };
  hooks.chooseTwoImages = scriptApplicationHosts::chooseTwoImages;
  hooks.chooseFolder = [](const QString& caption, const QString& start) {
    return QFileDialog::getExistingDirectory(nullptr, caption, start, QFileDialog::ShowDirsOnly);
  };
  hooks.keyDown = scriptApplicationHosts::keyDown;
  hooks.clearLogWindow = ClearLogWindow;
  hooks.showProgressBar = scriptApplicationHosts::showProgressBar;
  hooks.addAnnotation = [](TObjectWindow* window, TAnnotation* annotation) {
    TWindow* host = scriptApplicationHosts::asWindow(window);
    if (!host) {
      delete annotation;
      return 0;
    }
    host->AddAnnotation(annotation, false);
    return int(annotation->mAnnotationID);
  };
  hooks.addObject = [](TObjectWindow* window, TObject* object) {
    if (TWindow* host = scriptApplicationHosts::asWindow(window)) host->AddObject(object);
    else delete object;
  };
  hooks.annotationWithID = [](TObjectWindow* window, long id) -> TAnnotation* {
    TWindow* host = scriptApplicationHosts::asWindow(window);
    return host ? dynamic_cast<TAnnotation*>(host->GetAnnotationWithID(id)) : nullptr;
  };
  hooks.nthAnnotation = [](TObjectWindow* window, long n) -> TAnnotation* {
    TWindow* host = scriptApplicationHosts::asWindow(window);
    return host ? dynamic_cast<TAnnotation*>(host->GetNthAnnotation(n)) : nullptr;
  };
  hooks.countAnnotations = [](TObjectWindow* window) {
    TWindow* host = scriptApplicationHosts::asWindow(window);
    return host ? host->GetNumberOfAnnotations() : 0;
  };
  hooks.deleteObject = [](TObjectWindow* window, TObject* object) {
    if (TWindow* host = scriptApplicationHosts::asWindow(window)) host->DeleteDisplayObject(object);
  };
  hooks.refresh = [](TObjectWindow* window, bool full) {
    TWindow* host = scriptApplicationHosts::asWindow(window);
    if (!host) return;
    if (full) host->DoUpdate();
    else host->UpdateWindow();
  };
  SetScriptApplicationHooks(hooks);
}
