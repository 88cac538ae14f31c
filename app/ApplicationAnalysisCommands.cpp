// The application's analysis and microscope commands that belong to no
// document window: the stored-microscope browser and the default
// microscope's dialog.

#include "app/TMicroscopeBrowser.h"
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
