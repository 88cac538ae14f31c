#include "gui/TWindowApplication.h"
#include "gui/WindowPlacement.h"

#include <QHash>

#include <QWidget>

#include "core/messaging/FourCharCode.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"

namespace {

CommandOpener gOpenImageCalculator = nullptr;
CommandOpener gOpenCTF2DWindow = nullptr;
CommandOpener gFindFocusOfImageSeries = nullptr;
CommandOpener gShowScatteringFactorTables = nullptr;
CommandOpener gOpenDatabaseSearch = nullptr;
CommandOpener gOpenSTEMDriftCorrection = nullptr;
ControlWindowMaker gControlWindowMaker = nullptr;

} // namespace

TWindowApplication::TWindowApplication(int& argc, char** argv) : QApplication(argc, argv), TCommander() {
  InstallWindowPlacement(this);
}

TWindowApplication::~TWindowApplication() = default;

void AddWindowToWindowsMenu(TWindow* window) {
  if (gTheApp) gTheApp->AddWindowToWindowsMenu(window);
}
void SetWindowsMenu(TWindow* window) {
  if (gTheApp) gTheApp->SetWindowsMenu(window);
}
void UpdateWindowsMenu(TWindow* window) {
  if (gTheApp) gTheApp->updateWindowsMenu(window);
}
void RemoveWindowFromWindowsMenu(TWindow* window) {
  if (gTheApp) gTheApp->RemoveWindowFromWindowsMenu(window);
}

void HideFloatingWindows() {
  for (QWidget* panel : {gToolWindow, gImageControlWindow, gInfoWindow}) {
    if (panel) panel->hide();
  }
}

void ShowFloatingWindows() {
  for (QWidget* panel : {gToolWindow, gImageControlWindow, gInfoWindow}) {
    if (panel) panel->show();
  }
}

void addListener(TListener* listener) {
  if (gTheApp && listener) gTheApp->AddListener(listener);
}

QString NameOfCommand(unsigned int code) {
  const QString text = gTheApp ? gTheApp->CommandText(code) : QString();
  return text.isEmpty() ? FourCharCodeToString(code) : text;
}

void OpenLogWindow() {
  if (!gLogWindow) new TLogWindow();
  gLogWindow->show();
  gLogWindow->raise();
  if (gTheApp) gTheApp->SetWindowsMenu(gLogWindow);
}

void SetImageCalculatorOpener(CommandOpener open) { gOpenImageCalculator = open; }
void SetCTF2DWindowOpener(CommandOpener open) { gOpenCTF2DWindow = open; }
void SetFocusSeriesSearchOpener(CommandOpener open) { gFindFocusOfImageSeries = open; }
void SetScatteringFactorTablesOpener(CommandOpener open) { gShowScatteringFactorTables = open; }
void SetDatabaseSearchOpener(CommandOpener open) { gOpenDatabaseSearch = open; }
void SetSTEMDriftCorrectionOpener(CommandOpener open) { gOpenSTEMDriftCorrection = open; }
CommandOpener STEMDriftCorrectionOpener() { return gOpenSTEMDriftCorrection; }
CommandOpener ImageCalculatorOpener() { return gOpenImageCalculator; }
CommandOpener CTF2DWindowOpener() { return gOpenCTF2DWindow; }
CommandOpener FocusSeriesSearchOpener() { return gFindFocusOfImageSeries; }
CommandOpener ScatteringFactorTablesOpener() { return gShowScatteringFactorTables; }
CommandOpener DatabaseSearchOpener() { return gOpenDatabaseSearch; }

namespace {
QHash<unsigned int, CommandOpener>& reconstructionOpeners() {
  static QHash<unsigned int, CommandOpener> openers;
  return openers;
}
} // namespace
void SetReconstructionOpener(unsigned int code, CommandOpener open) { reconstructionOpeners().insert(code, open); }
CommandOpener ReconstructionOpener(unsigned int code) { return reconstructionOpeners().value(code, nullptr); }

void SetControlWindowMaker(ControlWindowMaker maker) { gControlWindowMaker = maker; }
ControlWindowMaker InstalledControlWindowMaker() { return gControlWindowMaker; }
