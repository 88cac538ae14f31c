#pragma once
// Process-wide state of the running application: the application object, the
// log window and the floating panels, the modifier-key flags, the quit flags,
// the program's version and a few facts about the machine. All of it is read
// and written on the interface thread only, except gIsExiting, which the
// message handler reads from any thread.

#include <QString>
#include <QtGlobal>

#include <atomic>

class QWidget;
class TWindowApplication;
class TLogWindow;

extern TWindowApplication* gTheApp;
extern TLogWindow* gLogWindow;

// The floating panels made by main (tool palette, simulation output control
// window, info panel, image-control panel) and the structure display window.
// They are held as widgets here so that the quit sequence can tear them down
// whatever their class; each panel's own code casts to its class.
extern QWidget* gToolWindow;
extern QWidget* gControlWindow;
extern QWidget* gInfoWindow;
extern QWidget* gImageControlWindow;
extern QWidget* gDisplayWindow;
// Height of a window's title bar (frame height less client height), taken
// from the tool palette when the control window is placed under it.
extern int gTitleBarHeight;
// The image window last opened from a file.
extern QWidget* gCurrentFrontImageWindow;

// Every structure document opens in a display window of its own, so none is
// made at start.
inline constexpr bool gUseMultipleSimulationWindows = true;

extern bool gIsQuitting;
// A modal file question (open dialog, save question) is showing: the floating
// panels stay up while the application is inactive.
extern bool gShowingOpenFileDialog;
extern std::atomic<bool> gIsExiting;

extern bool gShiftKeyDown;
extern bool gOptionKeyDown;
extern bool gControlKeyDown;
extern bool gSpaceKeyDown;
extern bool gCommandKeyDown;

extern quint64 gPhysicalAmountOfRAM;
extern qint32 gIdealThreadCount;
extern qint32 gCPU_ByteOrder;

extern qint32 gOurVersionNumberMajor;
extern qint32 gOurVersionNumberMinor;
extern qint32 gOurVersionNumberIncremental;

extern bool gDarkMode;

// The folder of the compiled-in data files.
inline constexpr const char* kDataFilesFolder = ":/Datafiles";

void SetShiftKeyDown(bool down);
void SetOptionKeyDown(bool down);
// The flags again from the keys the window system says are held now, the
// space bar's cleared: a release that reached no window of the program (Alt
// let go after Alt+F4 closed the window that had the press, a key let go in
// another program's window) must not leave a flag set. The application calls
// it whenever the focus moves to another window or to none.
void ResyncModifierKeyFlags();
bool ShiftKeyDown();
bool OptionKeyDown();
bool ControlKeyDown();
bool SpaceKeyDown();
bool CommandKeyDown();

// The folder of the application's resource files on disk, with a trailing
// slash: "share/quorin" beside the executable.
QString getResourcesPath();

// The dark and light themes.
void setWindowsDarkTheme();
void setWindowsLightTheme();
bool windowsDarkThemeAvailable();
bool windowsIsInDarkTheme();
