#include "gui/CloseQuestions.h"

#include <QScopedValueRollback>

#include "gui/TWindow.h"

const TWindow* CloseQuestions::sAsked = nullptr;

CloseQuestions::Asked* CloseQuestions::find(const TWindow* window) {
  for (Asked& asked : mAsked)
    if (asked.window == window) return &asked;
  return nullptr;
}

bool CloseQuestions::Ask(TWindow* window, const std::function<bool(TWindow*)>& ask) {
  Asked* asked = find(window);
  // A Save answered earlier stands, in these questions or to the window's
  // own close that waits for the end of its work: it is not asked again.
  if (window->mSaveWhenClosing) {
    if (!asked) mAsked.append({window, window->isModified(), true});
    return true;
  }
  // Modified before any of its questions: a window that work has changed
  // since an earlier one (a run's results) counts as modified too.
  if (asked) asked->modified = asked->modified || window->isModified();
  else mAsked.append({window, window->isModified(), false});
  const QPointer<TWindow> guard = window;
  bool agreed = false;
  {
    const QScopedValueRollback<const TWindow*> asking(sAsked, window);
    agreed = ask(window);
  }
  return agreed || !guard;
}

bool CloseQuestions::CarryOutSaves() {
  while (!mAsked.isEmpty()) {
    const QPointer<TWindow> window = mAsked.first().window;
    if (window && window->mSaveWhenClosing) {
      window->mSaveWhenClosing = false;
      const bool saved = window->SaveForClose();
      // A window closed under its own save has nothing more to write.
      if (window && !saved) return false;
    }
    mAsked.removeFirst();
  }
  return true;
}

void CloseQuestions::TakeBack() {
  for (const Asked& asked : mAsked) {
    TWindow* window = asked.window;
    if (!window) continue;
    window->mSaveWhenClosing = asked.saveWaited;
    if (asked.modified && !window->isModified()) window->setModified(true);
  }
  mAsked.clear();
}
