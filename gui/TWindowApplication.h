#pragma once
// The application object as the windows see it. The program's application
// (TQuorinApplication, in app/) derives from it; the window foundation and
// the window libraries reach the menu bar, the command dispatch, the Windows
// menu, the recent-file menus and the file loaders only through this class,
// so that none of them depends on the top of the program.

#include <QApplication>
#include <QString>

#include "core/messaging/Commander.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TListener;
class TWindow;

class TWindowApplication : public QApplication, public TCommander {
public:
  TWindowApplication(int& argc, char** argv);
  ~TWindowApplication() override;

  virtual QMenuBar* menuBar() const = 0;
  virtual bool isQuitting() const = 0;
  // The action or menu of the menu bar with this object name, or null.
  virtual QAction* FindAction(const char* name) const = 0;
  virtual QMenu* FindMenu(const char* name) const = 0;
  // The text of the menu item that sends a command code ("Full
  // Calculation"), empty for a code that no item sends.
  virtual QString CommandText(unsigned int code) const = 0;
  // Records that choosing the action runs a slot connected to it directly,
  // so the action counts as answered whatever receives its code.
  virtual void MarkDirectSlot(QAction* action) = 0;

  // The command dispatch and the state of a command as the dispatch chain
  // sees it (see TQuorinApplication).
  virtual bool handleCommand(int code) = 0;
  virtual bool GetCommandStatus(unsigned int code, bool* enabled, bool* marked) = 0;
  virtual void UpdateAllMenuStates() = 0;
  virtual void quitApplication() = 0;

  // Windows-menu entries of the document windows.
  virtual void AddWindowToWindowsMenu(TWindow* window) = 0;
  virtual void SetWindowsMenu(TWindow* window) = 0;
  virtual void updateWindowsMenu(TWindow* window) = 0;
  virtual void RemoveWindowFromWindowsMenu(TWindow* window) = 0;

  // Rebuild a recent-file submenu from its stored list.
  virtual void updateRecentImageFileActions() = 0;
  virtual void updateRecentStructureFileActions() = 0;
  virtual void updateRecentScriptFileActions() = 0;

  // The loaders behind the log window's file opening and its Paste.
  virtual int openImageFile(const QString& path, bool reportFailure) = 0;
  virtual bool openStructureFile(const QString& path) = 0;
  virtual void doCommandPaste() = 0;
};

// The Windows-menu functions for code that has no application pointer at
// hand; each does nothing while there is no application object.
void AddWindowToWindowsMenu(TWindow* window);
void SetWindowsMenu(TWindow* window);
void UpdateWindowsMenu(TWindow* window);
void RemoveWindowFromWindowsMenu(TWindow* window);

// Hide and show the tool palette, the image-control panel and the info panel
// together (a window going full screen hides them).
void HideFloatingWindows();
void ShowFloatingWindows();

// Adds a listener to the application's commander, so that it is offered
// every command before any window. Nothing without an application object.
void addListener(TListener* listener);

// The name a message gives a command: its menu item's text, or the code's
// four characters where no item sends it (or there is no application).
QString NameOfCommand(unsigned int code);

// Creates the log window on first use, shows and raises it and marks it in
// the Windows menu.
void OpenLogWindow();

// The openers that the window libraries install at start-up and the
// application's dispatch calls; a command whose opener is missing is not
// answered.
//
// Image Calculator: the image calculator.
void SetImageCalculatorOpener(void (*open)());
// "Draw 2D CTF": the simulation windows.
void SetCTF2DWindowOpener(void (*open)());
// "Find Focus From Image Series...": the focus search.
void SetFocusSeriesSearchOpener(void (*open)());
// "Show Scattering Factors..." without a structure document (the element
// tables): the simulation windows.
void SetScatteringFactorTablesOpener(void (*open)());
// File > "Search Structure Database...": the database search window.
void SetDatabaseSearchOpener(void (*open)());
// Processing > "STEM Drift Correction...": the drift correction's setup.
void SetSTEMDriftCorrectionOpener(void (*open)());
using CommandOpener = void (*)();
// The focal-series reconstructions of the Reconstruction menu, by command
// code ('saxt' Gerchberg-Saxton, 'tieR' transport of intensity, 'shsk'
// Schiske filter): the analysis windows.
void SetReconstructionOpener(unsigned int code, CommandOpener open);
CommandOpener ReconstructionOpener(unsigned int code);
CommandOpener ImageCalculatorOpener();
CommandOpener CTF2DWindowOpener();
CommandOpener FocusSeriesSearchOpener();
CommandOpener ScatteringFactorTablesOpener();
CommandOpener DatabaseSearchOpener();
CommandOpener STEMDriftCorrectionOpener();

// The maker of the simulation's output control window, which the structure
// display installs: start-up makes it after the tool palette (so that it
// stands under the palette and the info panel under it). Null: none.
void SetControlWindowMaker(QWidget* (*maker)());
using ControlWindowMaker = QWidget* (*)();
ControlWindowMaker InstalledControlWindowMaker();
