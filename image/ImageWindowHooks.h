#pragma once
// How the image model reaches the windows that show images. The windows live
// in widget libraries above the image library (the image window in
// image/ui/window/, graph and table windows elsewhere), so the model knows them
// only through what they register here at start-up:
// - a window maker per display type (TImage::Display opens the window of the
//   image's display type through it);
// - the TImageHost side of a window that shows one image, through which
//   Display hands a new image to a window that exists and CloseWindow closes
//   it without deleting the image;
// - the dialogs and menus of an image (its information dialog, its context
//   menu) and the floating panels that follow it.
// Without registrations (headless tools, tests of the model) Display opens
// nothing and the hooks do nothing.

#include <functional>

class QContextMenuEvent;
class QWidget;
class TImage;

// A window that shows one image.
class TImageHost {
public:
  virtual ~TImageHost() = default;
  // Shows this image from now on, refreshing the window (the image window
  // also tells its listeners that its image changed).
  virtual void ShowHostedImage(TImage* image) = 0;
  // Lets go of the image without deleting it, tells its listeners, and closes.
  virtual void ReleaseImageAndClose() = 0;
  // The image shown, or null.
  virtual TImage* HostedImage() const = 0;
};

// A window that plots its image as graphs (the graph window), as the image's
// script members reach it through the image's window.
class TImageGraphHost {
public:
  virtual ~TImageGraphHost() = default;
  // The Fourier transform, or the power spectrum, of the image (the
  // transform of the selected columns while a selection is current) shown
  // in a new window; the image stays as it is.
  virtual void ShowTransformInNewWindow() = 0;
  virtual void ShowPowerSpectrumInNewWindow() = 0;
  // Refills the graphs from the image after it changed in place; the axis
  // limits follow the data when resetLimits is true.
  virtual void RedrawChangedImage(bool resetLimits) = 0;

  // ---- what the graph builtins of scripts change ----
  // The plot style (0 filled columns, 1 line, 2 filled columns and line,
  // 3 points, 4 points and line) of the window and of every graph.
  virtual void SetPlotStyle(int style) = 0;
  // The x- and y-axis names (at most 31 bytes of each are kept).
  virtual void SetAxisNames(const char* xName, const char* yName) = 0;
  // Appends the rows of the image (the caller keeps it) as further graphs;
  // the window's new data image, which replaces (and deletes) the one
  // before, or null after a message when the image is refused.
  virtual TImage* AddGraphRows(TImage* image) = 0;
  // Error bars: a one-row image for one graph (1-based, 0 the last), or one
  // row per graph of a taller image; the window takes the image.
  virtual void AddGraphErrorBars(TImage* errors, int graph) = 0;
  // One colour per graph from the rows (red, green, blue) of the image.
  virtual void SetGraphColorsFrom(const TImage* colors) = 0;
  // A circle of centre (x, y) and radius r in graph values.
  virtual void AddGraphCircle(float x, float y, float r, float red, float green, float blue) = 0;
  // Refills the graphs and redraws, the limits following the data.
  virtual void RedrawGraphs() = 0;
};

class TObjectWindow;
// Opens a window for the image and shows it; the window owns the image.
// Returns the window (TImage::Display records it as the image's window).
using ImageWindowMaker = std::function<TObjectWindow*(TImage* image)>;
// Registers (or with an empty maker removes) the maker of a display type.
void RegisterImageWindowMaker(int displayType, ImageWindowMaker maker);
bool HasImageWindowMaker(int displayType);
ImageWindowMaker GetImageWindowMaker(int displayType);

class TImage3D;
class TImageStack;
// Opens the 3-D volume view of a volume or of a stack (exactly one given);
// the view takes its own copy. Installed by the 3-D windows.
using VolumeViewOpener = std::function<void(TImage3D* volume, TImageStack* stack)>;
void SetVolumeViewOpener(VolumeViewOpener opener);
const VolumeViewOpener& GetVolumeViewOpener();
// The iso-surface window of a volume or of a stack (its surface generated
// at once), and the thresholded surface view that asks for its threshold;
// both take their own copy. Installed by the 3-D windows.
void SetIsoSurfaceViewOpener(VolumeViewOpener opener);
const VolumeViewOpener& GetIsoSurfaceViewOpener();
void SetThresholdViewOpener(VolumeViewOpener opener);
const VolumeViewOpener& GetThresholdViewOpener();

struct ImageInteractionHooks {
  // The information and calibration dialog of the image, run modally.
  std::function<void(TImage* image)> edit;
  // The context menu of the image at the event's position, run modally.
  std::function<void(TImage* image, QContextMenuEvent* event)> contextMenu;
  // The image-control panel shows the image's display settings.
  std::function<void(TImage* image)> showDisplaySettings;
  // The tool palette's current tool.
  std::function<void(int tool)> setCurrentTool;
  // The calibration dialog for a measured length in pixels, run modally;
  // true when it was accepted (the image then holds the new calibration).
  std::function<bool(TImage* image, float length, QWidget* parent)> calibrate;
  // A modal prompt for one whole number, prefilled with the value; the
  // value itself when cancelled.
  std::function<int(const char* message, int value, QWidget* parent)> promptInteger;
  // Puts a simulated image (type tag simg) under live microscope control.
  std::function<void(TImage* image)> liveControl;
  // The atom overlay of a simulated image: its state, and a toggle (the
  // caller repaints).
  std::function<bool(TImage* image)> atomOverlay;
  std::function<void(TImage* image)> toggleAtomOverlay;
};
// Installed by the window libraries at start-up; interface thread only.
void SetImageInteractionHooks(const ImageInteractionHooks& hooks);
const ImageInteractionHooks& GetImageInteractionHooks();

// The application's modifier keys as the zoom tool reads them (Shift,
// Option); without a query they count as up.
void SetImageZoomModifierQueries(bool (*shiftDown)(), bool (*optionDown)());
