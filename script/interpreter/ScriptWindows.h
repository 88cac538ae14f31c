#pragma once
// How a running script reaches the windows that show images, without
// depending on them: the image-window library installs the look-up of a
// window by its tag (A1, B2, ...) when the program starts, as it registers
// its window makers with TImage::Display. Without it no window tag is
// found. Interface thread only.

#include <QPoint>
#include <QString>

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
  // Opens or raises the log window (the help statement writes there).
  std::function<void()> openLogWindow;
  // Called at the end of every run: closes the script's progress bar.
  std::function<void()> closeScriptProgressBar;
  // The image of the open window whose image name or file name is the text
  // (any case), or null.
  std::function<TImage*(const char* name)> findImageWithWindowName;
  // Redraws the window that shows the image (after its display was rebuilt).
  std::function<void(TImage* image)> updateWindow;
  // The images of the front image, graph and table windows, or null.
  std::function<TImage*()> frontImageWindowImage;
  std::function<TImage*()> frontGraphWindowImage;
  std::function<TImage*()> frontTableWindowImage;
  // Closes the window that shows the image: by its Close command, or
  // asking to save a modified image first; the image stays with the caller
  // when the window lets go of it.
  std::function<void(TImage* image)> closeWindowByCommand;
  std::function<void(TImage* image)> closeWindowAsking;
  // Prints the image through its window's Print; false when nothing printed.
  std::function<bool(TImage* image)> printImage;
  // The open-image dialog: the image read from the chosen file, or null.
  std::function<TImage*()> chooseAndReadImage;
  // The open-file dialog: the chosen path, or empty for a cancel.
  std::function<QString(const QString& caption, const QString& folder, const QString& filter)> chooseOpenFile;
  // Shows a structure file in a new crystal window (the structure named after
  // the file); false when nothing was shown.
  std::function<bool(const QString& path)> displayCrystalFile;
  // The selection of the image window that shows the image, in image pixels;
  // false without one (the statistics members then measure the whole image).
  std::function<bool(TImage* image, FRect& selection)> selectionOfImage;
  // The image window's own transform and power spectrum of the image it
  // shows, each into a new window.
  std::function<void(TImage* image)> transformInWindow;
  std::function<void(TImage* image)> powerSpectrumInWindow;
  // The image window shows the image again after it changed in place (and
  // tells its listeners).
  std::function<void(TImage* image)> showChangedImage;
  // The image window re-renders an image whose size changed and zooms out
  // to fit it.
  std::function<void(TImage* image)> refitWindow;
};

// Installs the hooks and returns those installed before (set the members
// you own on what GetScriptWindowHooks returns).
ScriptWindowHooks SetScriptWindowHooks(ScriptWindowHooks hooks);
const ScriptWindowHooks& GetScriptWindowHooks();
