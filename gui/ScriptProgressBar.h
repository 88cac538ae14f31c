#pragma once
// The progress bar a script opens, advances and closes through its builtins:
// one global bar, a window of its own that stays hidden until something
// shows it. The execution driver closes it at the end of every run.
// Interface thread only.

#include <QProgressBar>

class TProgressBar : public QProgressBar {
public:
  // A bar whose window title is the text (empty for null).
  TProgressBar(const char* title, QWidget* parent);
};

// The script's bar, or null.
extern TProgressBar* gProgressBar;

// Makes the bar with the title when there is none; the other two texts are
// not used.
void openandsetprogresswindow(const char* title, const char* second, const char* third);
// Sets the bar's value; nothing without a bar.
void setprogressbar(int value);
// Deletes the bar; nothing without one.
void closeprogresswindow();
