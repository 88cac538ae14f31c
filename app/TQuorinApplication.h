#pragma once
// The application object: one per process, made by main. It owns the menu
// bar shared by every window, turns menu actions into four-character command
// codes and dispatches them, tracks the modifier keys for the whole
// interface, hands files from the platform to the log window's loader and runs
// the quit sequence.

#include <QApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "gui/CloseQuestions.h"
#include "gui/TWindowApplication.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QSignalMapper;
class QSplashScreen;
class QTimer;
class QUrl;
class TImage;
class TWindow;
struct CommandCodeEntry;

class TQuorinApplication : public TWindowApplication {
  Q_OBJECT

public:
  TQuorinApplication(int& argc, char** argv);
  ~TQuorinApplication() override;

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Every event of the program comes through here: a failed allocation (or
  // another exception) that escapes its handler is reported with the step
  // (the item chosen, or the window), a progress display the handler
  // opened goes with it, and the program tries to go on (Qt's Widgets and
  // Gui libraries are built without exception handling: a failure thrown
  // through their frames skips their clean-up and may leave them in a state
  // that later ends the program).
  bool notify(QObject* receiver, QEvent* event) override;

  // Reads the program's version from "version.txt" in the data folder.
  void setCurrentVersion();
  // Sets every menu and action reference to null.
  void initialize();

  QMenuBar* menuBar() const override { return mMenuBar; }
  QSplashScreen* splashScreen() const { return mSplashScreen; }
  bool isQuitting() const override { return mIsQuitting; }

  // The action or menu of the menu bar with this object name, or null.
  QAction* FindAction(const char* name) const override;
  QString CommandText(unsigned int code) const override;
  QMenu* FindMenu(const char* name) const override;
  // The action or top-level menu registered for the code, or null (for a
  // code sent by two items, either of them).
  QObject* currentAction(int code) const;
  // Every object registered with the signal mapper, in table order.
  const QList<QObject*>& MappedObjects() const { return mMappedObjects; }
  // Records that choosing the action runs a slot connected to it directly,
  // so the action counts as answered whatever receives its code.
  void MarkDirectSlot(QAction* action) override;
  // Starts an update check of that document (replacing an earlier checker),
  // whose answer goes to checkVersion.
  void startUpdateCheck(const QUrl& url, int timeoutMs);
  QObject* versionChecker() const { return mVersionChecker; }

  // The state of a command as the dispatch chain sees it: true when a
  // receiver answers the code (a listener of the application that registered
  // it, the front window, the structure display window or the application
  // itself), which may then set enabled and marked. False when nothing
  // would perform the command.
  bool GetCommandStatus(unsigned int code, bool* enabled, bool* marked) override;
  // The same for a menu item: answered when a slot of its own performs it
  // or when the chain answers its code.
  bool IsActionAnswered(QAction* action, bool* enabled, bool* marked);
  // The state pass over one menu (run when it is shown): items that nothing
  // answers are disabled, answered items take the state their receiver gives.
  void UpdateMenuState(QMenu* menu);
  // The state pass over every menu at once, after the front window's
  // handlers set the items (so that shortcuts follow the state too).
  void UpdateAllMenuStates() override;

  // Windows-menu entries of the document windows.
  void AddWindowToWindowsMenu(TWindow* window) override;
  void SetWindowsMenu(TWindow* window) override;
  void updateWindowsMenu(TWindow* window) override;
  void RemoveWindowFromWindowsMenu(TWindow* window) override;

  // The menu and actions built so far (the other menus join as their
  // subsystems arrive).
  QMenu* menuWindows = nullptr;
  QAction* actionViewLogWindow = nullptr;
  // Windows > Control Window: brings back the simulation's control window,
  // which the user may have minimised; off while there is none.
  QAction* actionViewControlWindow = nullptr;
  QAction* quitAction = nullptr;
  QAction* aboutAction = nullptr;

public Q_SLOTS:
  void quitApplication() override;
  // Windows > about...: the splash screen of the start, where it was shown.
  void showAboutScreen();
  // Hides the splash screen (three seconds after the start).
  void hideAboutScreen();
  // The answer of the update check: with ok, the checker's text goes to
  // checkVersionURL. Nothing otherwise.
  void checkVersion(bool ok);
  // Reads the newest version from the answer and announces a later version of this major version once
  // per run; the notice's button opens the update page.
  void checkVersionURL(const QByteArray& answer);
  void clickedEvent(int code);
  // The command dispatch: the application's listeners first, then the front
  // window, then the structure display window, then the application's own
  // codes. Returns whether someone took it.
  bool handleCommand(int code) override;
  void doCommandViewLogWindow();
  // Quantitative > Load Experimental Image... and Load Standard Deviation
  // Image...: read an image file into the experimental (standard-deviation)
  // image, shown in a window of its own.
  void doCommandLoadExperimentalImage();
  void doCommandLoadSigmaImage();
  // Use Front Image as the Experimental Image: a copy of the front image
  // window's image, named "Experiment-<name>"; without a front image the
  // experimental image is only removed.
  void doCommandFrontImageIsExperimentalImage();
  // Quantitative > Compare Image with Simulation..., Compare XW Amplitude
  // (Phase) with Simulation..., the complex exit wave's comparison (no menu
  // item) and Compare Two Images...: the comparison commands.
  void doCommandCompareImageWithSimulation();
  void doCommandCompareAmplitudeWithSimulation();
  void doCommandComparePhaseWithSimulation();
  void doCommandCompareExitWaveWithSimulation();
  void doCommandCompareTwoImages();
  // The comparison and refinement actions follow whether there is an
  // experimental image; Refine Parameters... needs a real one, and the
  // comparisons their dialogs.
  void updateExperimentActions();
  // Installs the experimental image's file question, the comparisons'
  // OK/Cancel question and the actions' watch.
  void installExperimentalImageCommands();
  // Shows, restores and raises the control window, when there is one.
  void doCommandViewControlWindow();
  // Options > Show Microscopes...: a new microscope browser, not modal.
  void doCommandShowMicroscopes();
  // Reconstruction > Default Microscope Settings...: the default microscope's
  // dialog, then the default microscope is written, even when cancelled.
  void doCommandShowDefaultMicroscope();
  // A 3-D surface of the active image window's image (no menu item).
  void doFocalSerierReconstruction();
  // A surface plot window on a copy of the image of the front window (an
  // image, graph, table or surface window), named "Surface Plot of " + name.
  void doCommandCreateSurfacePlot();
  // Slots without work of their own: nothing is connected to them.
  void doCommandTransformSymmops() {}
  void doCommandXrayOrElectronScatteringParameters() {}
  void doCommandShow2DCTF() {}
  void on_actionEditMenuAboutToShow() {}
  void on_actionImageMenuAboutToShow() {}
  void on_actionReconstructionMenuAboutToShow() {}
  void on_actionOptionsMenuAboutToShow() {}
  void on_actionCommandsMenuAboutToShow() {}
  void on_actionParametersMenuAboutToShow() {}
  void on_actionCalculateMenuAboutToShow() {}
  void on_actionTablesMenuAboutToShow() {}
  void on_actionQuantitativeMenuAboutToShow() {}
  void on_actionTextMenuAboutToShow() {}
  // Raises the image calculator, making it on first use (Processing >
  // Image Calculator); nothing until the calculator is installed.
  void doCommandShowImageCalculator();
  // Commands > Draw 2D CTF: a 2-D transfer-function window; nothing until
  // the simulation windows are installed.
  void doCommandDraw2DCTF();
  // Options > Show Scattering Factors... when no document takes it: new
  // electron and X-ray tables of the elements 1 to 92.
  void doCommandEditScatteringFactors();
  // Open the file whose path the triggering recent-file entry carries,
  // through the loader of its kind.
  void openRecentImageFile();
  void openRecentStructureFile();
  void openRecentScriptFile();

  // File > Open Image: asks for an image file and shows every image it holds
  // in a window of its own; the file goes to the top of the recent images.
  void doCommandOpenImage();
  void doCommandOpenStructureFile();
  // File > Dump CIF File...: asks for a CIF file and lists it in the log
  // window (dumpCifFile).
  void doCommandDumpCIFFile();
  // File > New Script File and Open Script File...: script windows.
  void doCommandNewScriptFile();
  void doCommandOpenScriptFile();
  // File > New Image: the New Image dialog on gCreateNewImageRec, then the
  // new image in a window.
  void doCommandNewImage();
  // "New Stack...": a stack read from a numbered series of image files.
  void doCommandNewImageStack();
  // Reconstruction > Align Image Series: the series and options on a fresh
  // record, then the alignment.
  void doCommandAlignImageSeries();
  // A new image window "untitled" from the image on the application
  // clipboard (a window that has no paste of its own passes Paste here).
  void doCommandPaste() override;
  void doCommandOpenLogWindow();
  // Play Movie: asks for a movie file and plays it in a movie window; no
  // menu item leads here.
  void doCommandPlayMovie();
  // Lists the structure of an HDF5 file in the log window (no menu item).
  void doCommandParseHDFFile();
  // Keeps an image save dialog's default suffix in step with its file type.
  void imageFileTypeChanged(const QString& filter);

public:
  // Loaders of a file by path (the recent-file menus): nothing for an empty
  // path; a file that no longer exists is named in a message and leaves its
  // recent list.
  void loadImageFile(const QString& path);
  void loadStructureFile(const QString& path);
  // The CIF file's blocks, categories, items and values as the CIF library
  // reads them against the dictionaries of the CIF folder, in the log
  // window (app/CifDump.h).
  void dumpCifFile(QString& path);
  // Opens a structure file as a document and keeps the folder and the
  // recent list; false when it gave no document.
  bool openStructureFile(const QString& path) override;
  void loadScriptFile(const QString& path);
  // The reading behind Open Image and loadImageFile: shows every image of the
  // file and puts it at the top of the recent images. With reportFailure, a
  // file that gave no image and whose reader put no message of its own
  // (the HDF5 kinds report for themselves) gets "Encountered an error
  // reading the file ...", so that each refusal is one box. Returns
  // the number of images shown.
  int openImageFile(const QString& path, bool reportFailure) override;
  // Put a path at the top of its recent list (the menu is not rebuilt).
  static void setCurrentImageFile(const QString& path);
  static void setCurrentStructureFile(const QString& path);
  static void setCurrentScriptFile(const QString& path);
  // Rebuild the eight entries of a recent-file submenu from its stored list:
  // "&<n> <file name>", the full path as data, hidden beyond the list.
  void updateRecentImageFileActions() override;
  void updateRecentStructureFileActions() override;
  void updateRecentScriptFileActions() override;
  // The file name of a path, without its folder.
  static QString strippedName(const QString& path);

Q_SIGNALS:
  void clicked(int code);
  void fileopen(QString file);

private:
  // The menus, in menu-bar order (Menus.cpp).
  void setupFileMenu();
  void setupEditMenu();
  void setupOptionsMenu();
  void setupCommandsMenu();
  void setupParametersMenu();
  void setupCalculateMenu();
  void setupTablesMenu();
  void setupQuantitativeMenu();
  void setupExitWaveReconstructionMenu();
  void setupViewMenu();
  void setupImageMenu();
  void setupWindowsMenu();
  QAction* MakeMenuAction(const char* name, const char* text, const char* shortcut, int standardKey, unsigned flags);
  QMenu* BuildMenu(const char* name, QWidget* parent);
  QMenu* BuildTopLevelMenu(const char* name);

  // Command codes and their dispatch (CommandDispatch.cpp).
  void setupMapping();
  QObject* MappedObjectFor(const CommandCodeEntry& entry) const;
  bool DispatchCommand(int code);
  bool HandleOwnCommand(unsigned int code, TWindow* front);
  bool OwnCommandStatus(unsigned int code, TWindow* front, bool* enabled) const;
  // The image Use Front Image as the Experimental Image takes: the image of
  // the front image window, else null (no image window, or a graph or a
  // structure in front of the image windows). The command and its menu item
  // ask the same.

  static const TImage* FrontImageForExperiment();

  // Whether some item of the menu (or of its submenus) can be chosen: a
  // submenu with none is disabled.
  bool MenuHasUsableItem(QMenu* menu);
  // Turns back on the items the state pass turned off for a running
  // calculation.
  void RestoreRunWaitingItems();
  void RestoreMenuState(QMenu* menu);
  void WatchMenuState(QMenu* menu);

  void showMenuBar();

  QMenuBar* mMenuBar = nullptr;
  QActionGroup* mActionGroup = nullptr;
  QSplashScreen* mSplashScreen = nullptr;
  QTimer* mSplashTimer = nullptr;
  QSignalMapper* mSignalMapper = nullptr;
  QObject* mVersionChecker = nullptr;
  bool mClipboardConverted = false;
  bool mIsQuitting = false;
  // Every window asks its question before the work under way is stopped;
  // false: one was cancelled.
  bool askBeforeStoppingTheWork();
  // A window refused: every window is as it was before the quit.
  void cancelQuit();
  // Set while a quit waits for a running calculation to stop.
  bool mQuitWaits = false;
  // The windows were asked before the work under way was stopped.
  bool mQuitAsked = false;
  // Set while a quit asks the windows whether they may close.
  bool mAskingWindows = false;
  // The quit's questions, from before the work is stopped to the windows'
  // end: their Saves are written once every window has agreed, and a Cancel
  // takes back every answer.
  CloseQuestions mQuitQuestions;
  QList<QObject*> mMappedObjects;
  QHash<QAction*, unsigned int> mActionCodes;
  // Actions of the menus whose state the state pass keeps (not the entries
  // of the document windows in the Windows menu).
  QSet<QAction*> mMenuActions;
  QSet<QAction*> mDirectSlotActions;
  QObject* mMenuStateWatcher = nullptr;
  // The hidden entries of the three recent-file submenus.
  QList<QAction*> mRecentStructureActions;
  QList<QAction*> mRecentScriptActions;
  QList<QAction*> mRecentImageActions;
};
