#pragma once
// The close questions of a close of several windows at once (a Quit, the
// close of every structure window): every window is asked before anything
// is written, and a Cancel at any of them leaves every window as it was
// before the first question. A Save answered there is written only once
// every window has agreed (CarryOutSaves); a refusal gives each window asked
// the modified mark a Discard took from it and forgets its Save (TakeBack),
// so that its next close asks again and nothing is written for a close that
// did not go through. A window whose own close was answered Save before and
// waits for its work's end is not asked: that answer stands, is written
// once, and stays after a refusal.

#include <QList>
#include <QPointer>

#include <functional>

class TWindow;

class CloseQuestions {
public:
  // Asks the window through ask (its close question, or its question before
  // its work is stopped), unless a Save answered earlier in these questions
  // already waits for it; whether it agreed. Its Save answers are put off
  // (TWindow::AnswerSave).
  bool Ask(TWindow* window, const std::function<bool(TWindow*)>& ask);
  // Writes the changes of every window asked that answered Save, in the
  // order asked; false at the first that is not written (a failed write, a
  // Save As given no file), which keeps that window: it and the windows
  // after it are still to be taken back.
  bool CarryOutSaves();
  // Gives every window asked that is still open what it was before its
  // first question: modified where it was, a Save waiting only where one
  // waited before (a close answered Save during its work, still to come).
  void TakeBack();
  // The questions went through or were taken back: nothing more to do.
  void Clear() { mAsked.clear(); }
  bool IsEmpty() const { return mAsked.isEmpty(); }

  // The window being asked, whose Save waits for the others' answers; null
  // for none.
  static const TWindow* WindowAsked() { return sAsked; }

private:
  struct Asked {
    QPointer<TWindow> window;
    bool modified;
    // A Save answered to the window's own close before these questions
    // waited for its work's end.
    bool saveWaited;
  };
  Asked* find(const TWindow* window);

  QList<Asked> mAsked;
  static const TWindow* sAsked;
};
