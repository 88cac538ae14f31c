// The application's analysis and microscope commands that belong to no
// document window: the stored-microscope browser and the default
// microscope's dialog, and the surface view of an image.

#include <QApplication>

#include "app/SurfaceView.h"
#include "app/TMicroscopeBrowser.h"
#include "gui/TWindow.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "app/TQuorinApplication.h"
#include "app/UserMicroscopes.h"

void TQuorinApplication::doCommandShowMicroscopes() {
  // Every use makes a browser of its own; each goes when it is closed.
  auto* browser = new TMicroscopeBrowser(nullptr);
  browser->setAttribute(Qt::WA_DeleteOnClose);
  browser->show();
  browser->raise();
  browser->activateWindow();
}

void TQuorinApplication::doCommandShowDefaultMicroscope() {
  TDefaultMicroscopeSettingsDialog dialog(nullptr);
  dialog.exec();
  writeDefaultMicroscope();
}

void TQuorinApplication::doFocalSerierReconstruction() {
  QWidget* active = QApplication::activeWindow();
  TWindow* window = active ? qobject_cast<TWindow*>(active) : gFrontWindow;
  if (!window || window->GetWindowType() != FourCharCode("iwnd")) return;
  auto* host = dynamic_cast<TImageHost*>(window);
  const TImage* image = host ? host->HostedImage() : nullptr;
  if (!image) return;
  ShowImageSurface(*image);
}
