#pragma once
// How the builtins that talk to the user and the application reach the
// dialogs, the event loop, the key flags, the command dispatcher, the log
// window, the script's progress bar and the windows that show images,
// without depending on them. The script editor installs the dialogs, the
// image windows install the annotation hosts and the application installs
// its command dispatcher. A member left empty answers as a cancel, a key
// that is up, a command nobody took or an image shown in no window; tests
// install their own answers. Interface thread only.

#include <QString>

#include <functional>

class TAnnotation;
class TImage;
class TObject;
class TObjectWindow;

struct ScriptApplicationHooks {
  // The question boxes: true when accepted.
  std::function<bool(const char* message)> okCancel;
  std::function<bool(const char* message, const char* accept, const char* reject)> twoButton;
  std::function<bool(const char* message)> continueCancel;
  // The number prompt, showing value first; true with the number typed.
  std::function<bool(const char* prompt, float& value)> getNumber;
  // The two-image dialog, preset to the windows of first and second (null:
  // the dialog's own), with a prompt and title when given (null: its own);
  // true with the images of the two windows chosen.
  std::function<bool(const char* prompt, const char* title, TImage*& first, TImage*& second)> chooseTwoImages;

  // The choose-folder dialog (folders only), starting in start; the folder
  // chosen, or empty for a cancel.
  std::function<QString(const QString& caption, const QString& start)> chooseFolder;

  // The key flags: 0 Shift, 1 Command (Control), 2 Option (Alt), 3 space.
  std::function<bool(int key)> keyDown;
  // Runs an application command by its code; true when something took it.
  std::function<bool(unsigned code)> handleCommand;
  // Empties the log window when it is in front, asking for a file to save
  // it in first when save is set.
  std::function<void(bool save)> clearLogWindow;
  // Shows the script's progress bar, busy, with the title (made when there
  // is none; a bar that exists keeps its title).
  std::function<void(const char* title)> showProgressBar;

  // Image windows (the window that shows an image): adds an annotation at
  // the front, unselected, and gives it its ID (unique in the window's
  // list), or adds an object without an ID; the front-most annotation with
  // an ID, the n-th annotation from the front (from 1) and their number;
  // deletes an object of the list, forgetting it as the current object;
  // rebuilds the display (full) or repaints.
  std::function<int(TObjectWindow* window, TAnnotation* annotation)> addAnnotation;
  std::function<void(TObjectWindow* window, TObject* object)> addObject;
  std::function<TAnnotation*(TObjectWindow* window, long id)> annotationWithID;
  std::function<TAnnotation*(TObjectWindow* window, long n)> nthAnnotation;
  std::function<int(TObjectWindow* window)> countAnnotations;
  std::function<void(TObjectWindow* window, TObject* object)> deleteObject;
  std::function<void(TObjectWindow* window, bool full)> refresh;
};

// Installs the hooks and returns those installed before (set the members
// you own on what GetScriptApplicationHooks returns).
ScriptApplicationHooks SetScriptApplicationHooks(ScriptApplicationHooks hooks);
const ScriptApplicationHooks& GetScriptApplicationHooks();
