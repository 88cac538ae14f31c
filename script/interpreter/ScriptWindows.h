#pragma once
// How a running script reaches the windows that show images, without
// depending on them: the image-window library installs the look-up of a
// window by its tag (A1, B2, ...) when the program starts, as it registers
// its window makers with TImage::Display. Without it no window tag is
// found. Interface thread only.

#include <QPoint>
#include <functional>

class TImage;
class TObjectWindow;
struct FRect;
struct TRect;

struct ScriptWindowHooks {
  // The image of the open image, graph or table window with this tag
  // (compared on its first 7 characters, upper-cased), or null. A stack's
  // current image has kind 'stkI', a volume's section image 'sect'.
  std::function<TImage*(const char* tag)> findImageWithWindowTag;
  // The window's own redraw (DoUpdate); without it the window repaints.
  std::function<void(TObjectWindow* window)> updateWindow;
  // The top-left corner of the window as the window framework keeps it.
  std::function<QPoint(TObjectWindow* window)> windowPosition;
  std::function<void(TObjectWindow* window, QPoint corner)> setWindowPosition;
  // The selection rectangle of an image window in image pixels; false when
  // the window has no selection.
  std::function<bool(TObjectWindow* window, FRect& rect)> selectionRect;
  // Makes the rectangle the selection of an image window (its listeners
  // hear of the change) and redraws it.
  std::function<void(TObjectWindow* window, TRect& rect)> setSelectionRect;
  // Zooms an image window to the magnification (the window takes the
  // image's size at it).
  std::function<void(TObjectWindow* window, float magnification)> setMagnification;
  // Fits an image window to its image after the image changed size.
  std::function<void(TObjectWindow* window)> fitWindowToImage;
  // Titles the image, graph or table window that shows the image
  // "<tag> : <text>"; an image no such window shows is left alone.
  std::function<void(TImage* image, const char* text)> setImageWindowTitle;
};

// Installs the hooks and returns those installed before.
ScriptWindowHooks SetScriptWindowHooks(ScriptWindowHooks hooks);
const ScriptWindowHooks& GetScriptWindowHooks();
