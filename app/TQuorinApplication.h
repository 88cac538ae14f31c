#pragma once
// The application object: one per process, made by main. It owns the menu
// bar shared by every window, turns menu actions into four-character command
// codes and dispatches them, tracks the modifier keys for the whole
// interface, hands files from the platform to the log window's loader and runs
// the quit sequence.

#include <QApplication>
#include <QString>

#include "core/messaging/Commander.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QSignalMapper;
class QSplashScreen;
class TWindow;

class TQuorinApplication : public QApplication, public TCommander {
  Q_OBJECT

public:
  TQuorinApplication(int& argc, char** argv);
  ~TQuorinApplication() override;

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Reads the program's version from "version.txt" in the data folder.
  void setCurrentVersion();
  // Sets every menu and action reference to null.
  void initialize();

  QMenuBar* menuBar() const { return mMenuBar; }
  bool isQuitting() const { return mIsQuitting; }

  // Gives a menu action its command code: triggering it dispatches the code.
  void MapAction(QAction* action, unsigned int code);

  // Windows-menu entries of the document windows.
  void AddWindowToWindowsMenu(TWindow* window);
  void SetWindowsMenu(TWindow* window);
  void updateWindowsMenu(TWindow* window);
  void RemoveWindowFromWindowsMenu(TWindow* window);

  // The menu and actions built so far (the other menus join as their
  // subsystems arrive).
  QMenu* menuWindows = nullptr;
  QAction* actionViewLogWindow = nullptr;
  QAction* quitAction = nullptr;
  QAction* aboutAction = nullptr;

public Q_SLOTS:
  void quitApplication();
  void clickedEvent(int code);
  // The command dispatch: the application's listeners first, then the front
  // window, then the application's own codes. Returns whether someone took it.
  bool handleCommand(int code);
  void doCommandViewLogWindow();

Q_SIGNALS:
  void clicked(int code);
  void fileopen(QString file);

private:
  void setupWindowsMenu();
  void setupMapping();
  void showMenuBar();

  QMenuBar* mMenuBar = nullptr;
  QActionGroup* mActionGroup = nullptr;
  QSplashScreen* mSplashScreen = nullptr;
  QSignalMapper* mSignalMapper = nullptr;
  QObject* mVersionChecker = nullptr;
  bool mClipboardConverted = false;
  bool mIsQuitting = false;
  QList<QAction*> mMappedActions;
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

// Creates the log window on first use, shows and raises it and marks it in
// the Windows menu.
void OpenLogWindow();
