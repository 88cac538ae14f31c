#pragma once
// The progress window of long work on the interface thread: a small dialog
// without close button, on top of the other windows, holding one bar from 0
// to 100. There is one global window, opened, advanced and closed through
// the three free functions; other callers may build a window of their own
// and delete it when done. A window opened while another is the global one
// (a command started from the other's event pass) nests over it: its close
// makes the other the global one again. Interface thread only.

#include <QDialog>
#include <QPointer>

class QProgressBar;

class TProgressWindow : public QDialog {
public:
  // Builds and shows the window titled with the text (empty for null) and
  // makes it the global one.
  TProgressWindow(const char* title, QWidget* parent);
  // The window it was opened over becomes the global one again, when this
  // one is the global one.
  ~TProgressWindow() override;
  // Sets the bar and, when a text is given, the title; events are processed
  // so that the window is drawn while the caller keeps working.
  void setProgress(int percent, const char* title);
  void showProgress(int percent, const char* title) { setProgress(percent, title); }
  QProgressBar* progressBar() const { return mProgressBar; }

private:
  QProgressBar* mProgressBar = nullptr;
  QPointer<TProgressWindow> mOuter;
};

// Opens a new global progress window with the title, over the one open
// before, which is the global one again once this one is closed.
void OpenProgressWindow(const char* title);
// Advances the global window; nothing when none is open.
void SetProgress(int percent, const char* title = nullptr);
// Deletes the global window; nothing when none is open.
void CloseProgressWindow();
