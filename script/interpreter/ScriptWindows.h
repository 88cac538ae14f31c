#pragma once
// How a running script reaches the windows that show images, without
// depending on them: the image-window library installs the look-up of a
// window by its tag (A1, B2, ...) when the program starts, as it registers
// its window makers with TImage::Display. Without it no window tag is
// found. Interface thread only.

#include <functional>

class TImage;

struct ScriptWindowHooks {
  // The image of the open image, graph or table window with this tag
  // (compared on its first 7 characters, upper-cased), or null. A stack's
  // current image has kind 'stkI', a volume's section image 'sect'.
  std::function<TImage*(const char* tag)> findImageWithWindowTag;
  // Titles the image, graph or table window that shows the image
  // "<tag> : <text>"; an image no such window shows is left alone.
  std::function<void(TImage* image, const char* text)> setImageWindowTitle;
  // Opens or raises the log window (the help statement writes there).
  std::function<void()> openLogWindow;
  // Called at the end of every run: closes the script's progress bar.
  std::function<void()> closeScriptProgressBar;
};

// Installs the hooks and returns those installed before (set the members
// you own on what GetScriptWindowHooks returns).
ScriptWindowHooks SetScriptWindowHooks(ScriptWindowHooks hooks);
const ScriptWindowHooks& GetScriptWindowHooks();
