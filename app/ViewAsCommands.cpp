#include "app/ViewAsCommands.h"

#include <QApplication>
#include <QMenuBar>
#include <QSplashScreen>

#include <memory>

#include "gui/ImagePlots.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

namespace {

TImage* sourceImage(TWindow* window) {
  if (!window) return nullptr;
  const unsigned int kind = window->GetWindowType();
  if (kind != FourCharCode("iwnd") && kind != FourCharCode("iTbl") && kind != FourCharCode("igrf") &&
      kind != FourCharCode("srfc"))
    return nullptr;
  auto* host = dynamic_cast<TImageHost*>(window);
  TImage* image = host ? host->HostedImage() : nullptr;
  // A stack's image or a volume's section is shown only as a raster: a
  // copy would leave the rest of the stack or volume behind.
  if (!image || (image->GetType() != FourCharCode("imag") && image->GetType() != FourCharCode("simg"))) return nullptr;
  return image;
}

} // namespace

TWindow* ViewAsSource() {
  QWidget* active = QApplication::activeWindow();
  // The splash screen is activated by platforms that activate every window
  // they show; it is no window the user acts in.
  if (qobject_cast<QSplashScreen*>(active)) active = nullptr;
  // The menu bar is a window of its own here: choosing one of its items
  // activates it, and the window the user acts on stays the front window.
  // Another active window (a dialog, a floating panel) is no source.
  if (gTheApp && active == static_cast<QWidget*>(gTheApp->menuBar())) active = nullptr;
  TWindow* window = active ? qobject_cast<TWindow*>(active) : gFrontWindow;
  return sourceImage(window) ? window : nullptr;
}

namespace {

// The window goes through its close (without a question: its image lives on
// in the copy) and the copy is shown as the display type.
void viewWindowAs(TWindow* window, int displayType) {
  TImage* image = sourceImage(window);
  if (!image) return;
  const int tag = window->GetWindowTagNumber();
  auto copy = std::make_unique<TImage>(*image);
  copy->SetName(image->GetName());
  copy->mModified = image->mModified;
  const bool modified = window->isModified();
  window->setModified(false);
  if (!window->close()) {
    window->setModified(modified);
    return;
  }
  // Nothing is under way: the window goes now, and its tag with it.
  delete window;
  copy->mWindowTag = int16_t(tag);
  // Complex data are drawn as line plots of their modulus square.
  if (displayType == kDisplayLinePlot && copy->IsComplex()) {
    displayType = kDisplayComplexLinePlot;
    copy->mComplexDisplayMode = kIntensity;
  }
  copy->SetDisplayType(ImageDisplayMode(displayType));
  copy.release()->Display(nullptr, nullptr);
}

} // namespace

bool ViewActiveWindowAs(int displayType) {
  TWindow* window = ViewAsSource();
  if (!sourceImage(window)) return false;
  // The window may not go from the middle of work: the view waits for its
  // end as a close does.
  if (WorkUnderWay()) {
    AfterWorkThen(window, [window, displayType] { viewWindowAs(window, displayType); });
    return true;
  }
  viewWindowAs(window, displayType);
  return true;
}

bool ViewAsPlotPossible(int displayType) {
  const TImage* image = sourceImage(ViewAsSource());
  if (!image) return false;
  // A surface plots real data of any size; a complex image its real part.
  if (displayType == kDisplaySurface) return HasImageWindowMaker(kDisplaySurface) && !image->IsComplex();
  return displayType == kDisplayArgandPlot ? ArgandPlotPossible(*image) : LinePlotsPossible(*image);
}
