#pragma once
// The base of every document window: a main window that is also a listener of
// the messaging layer. It gives every window its place in the window list and
// in the Windows menu, the cascade placement of new windows, the front-window
// tracking that menu commands act on, a tag (W0..W499) from one shared table,
// the modified flag, the base command dispatch and the close rules.

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTransform>

#include <functional>
#include <type_traits>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/messaging/Commander.h"

class QAction;
class QPinchGesture;
class QCursor;
class QPixmap;
class QPrinter;
class TCommander;
class TDisplayObjectList;
class TObject;

// The work gate for a click of the control `sender` (a QSignalMapper) maps
// to `code`, in a window or dialog of `where`: the button's rule
// (GateTheButton, gui/ButtonGate.h).
void GateTheClick(QObject* sender, int code, bool aRunUsesIt, const QString& where,
                  const std::function<void()>& click);

// 1 while a window's painter background is dark, 0 otherwise.
using BackgroundMode = int;

class TWindow : public TObjectWindow, public TListener {
  Q_OBJECT
  friend class CloseQuestions;

public:
  // The commander is not used: a window registers with commanders itself.
  explicit TWindow(TCommander* commander = nullptr);
  ~TWindow() override;

  // Kind code of the window class ('wind' for a plain window).
  unsigned int GetWindowType() const override { return mWindowType; }
  void SetWindowType(unsigned int type) { mWindowType = type; }

  // Tags: a number 0-499 from the shared table and its text "W<n>".
  virtual void AssignWindowTag(int n);
  virtual void SetWindowTag(int n);
  const char* GetWindowTag() const override { return mWindowTag; }
  int GetWindowTagNumber() const;
  // The window whose tag number is n, or null.
  static TWindow* FindWindowWithTag(int n);

  void SetWindowTitle(const char* title);
  void SetWindowTitle(const QString& title);
  // The title as the window shows it, in its title bar and its Windows menu
  // entry alike: the title with "*" after it while the window is modified
  // (where the title holds Qt's placeholder "[*]", the mark takes its place).
  QString ShownTitle() const;
  // The title without the modified mark, by which the work gate's lines and
  // the work under way name the window.
  QString TitleWithoutMark() const;
  // The name part of the title, after its tag ("A0 : lattice" gives
  // "lattice"; a title without a tag is its name).
  QString TitleName() const;

  void SetWindowPosition(QPoint p);
  QPoint GetWindowPosition() const;

  QAction* GetWindowsMenuAction() const { return mWindowsMenuAction; }
  void SetWindowsMenuAction(QAction* action) { mWindowsMenuAction = action; }

  virtual void SetupMenuCallBacks();
  virtual void SetWindowCursor(const QCursor& cursor);
  virtual void SetFocus() {}
  // Shows the line-trace look of the palette's line-trace/rotate button.
  virtual void SetToolButtons();
  virtual bool isModified() const { return mModified; }
  // Also the mark of ShownTitle.
  virtual void setModified(bool modified);
  virtual void WriteInfo(const char* text);
  virtual void DoUpdate() { UpdateWindow(); }
  virtual void CloseWindow() { close(); }
  virtual bool AttemptClose() { return true; }
  // The save a close question's Save makes (the window's Save, or Save As
  // for a window without a file): whether the changes were written.
  virtual bool SaveForClose() { return true; }
  // Whether the work under way uses what this window's close would free (a
  // calculation of its document, a command of its own): a close handed out
  // from the middle of work then stops that work. The close of any other
  // window leaves the work going and waits for its end.
  virtual bool CloseStopsWork() const { return false; }
  // The window's question before a close that stops its work (its save
  // question, if it is modified); false (Cancel) leaves the work going and
  // the window open.
  virtual bool AskBeforeStoppingWork() { return true; }
  // Whether the window's own work (CloseStopsWork) can be stopped. A close
  // of a window whose work cannot (Align Stack, a loop over a stack) is not
  // asked in the middle of it, where a save would write a half-made state:
  // it waits for the work's end and asks its question then.
  virtual bool WorkTakesAStop() const { return true; }
  // Whether drawn objects (annotations) can be added over the content;
  // windows whose content is a text editor cover them and say no.
  virtual bool ShowsDrawnObjects() const { return true; }
  using TListener::ListenToMessage;
  bool ListenToMessage(TMessage& message) override { return false; }
  virtual QPixmap* getPixmap() { return nullptr; }
  float GetMagnification() const override { return float(mMagnification); }
  QPointF GetOrigin() const override { return QPointF(mHorizontalOffset, mVerticalOffset); }
  virtual void GetContentSize(int& width, int& height) const;
  virtual void GetContentSize(float& width, float& height) const;
  virtual void ResetPanAndZoom();
  // Activates and raises the window and makes it the front window.
  virtual void activateWindow();
  // Brings the window up to date: activates it when it is not the active
  // window, then schedules a repaint.
  void UpdateWindow() override;
  // The drawable objects shown over the document. The window owns its display
  // list (made by the first AddObject) and with it the objects the list owns.
  virtual void AddObject(TObject* object);
  virtual void RemoveAllObjects();
  // Draws the objects from the back-most to the front-most.
  virtual void DrawObjects(QPainter& painter);
  TDisplayObjectList* GetDisplayList() const { return mDisplayList; }
  // The object keyboard input acts on; null once it has left the display list.
  TObject* GetCurrentObject() const;
  void SetCurrentObject(TObject* object) { mCurrentObject = object; }
  // The area selection; the window owns it and deletes the one it replaces.
  void SetSelection(TObject* selection);
  TObject* GetSelection() const { return mSelection; }

  // ---- objects of the display list (each repaints) ----
  // Selects every object; the back-most ends as the current object.
  virtual void SelectAllObjects();
  virtual void DeselectAllObjects();
  // Selects the objects that meet the rectangle; the back-most of them
  // becomes current.
  virtual void SelectObjectsInRect(TRect& rect);
  bool IsAnyObjectSelected() const;
  // The selected objects from the front to the back (the caller owns the
  // list); null when there is none.
  QList<TObject*>* GetSelectedObjectList() const;
  virtual void DeleteSelectedObjects();
  virtual void ShiftSelectedObjects(short dx, short dy);

  // ---- annotations ----
  // The front-most annotation with the id, or null.
  TObject* GetAnnotationWithID(long id) const;
  // The n-th annotation from the front, counted from 1; null out of range.
  TObject* GetNthAnnotation(long n) const;
  int GetNumberOfAnnotations() const;
  // Adds the annotation at the front and gives it NextAnnotationID; the
  // Edit menu's annotations are selected, a script's are not.
  void AddAnnotation(class TAnnotation* annotation, bool select = true);
  // The ID of an annotation just added: the number of objects in the list,
  // or one more than the largest ID there when that is larger, so that no
  // two annotations share an ID after a deletion.
  int NextAnnotationID() const;
  // Removes an object from the display list and deletes it, forgetting it
  // as the current object.
  void DeleteDisplayObject(TObject* object) { RemoveDisplayObject(object); }
  // Removes every annotation (scale bars too); the current object becomes
  // the front-most selected object left.
  virtual void RemoveAnnotations();

  // ---- conversions: screen = object × magnification + offset ----
  double ScreenToObjectX(double x) override { return (x - mHorizontalOffset) / mMagnification; }
  double ScreenToObjectY(double y) override { return (y - mVerticalOffset) / mMagnification; }
  double ObjectToScreenX(double x) override { return x * mMagnification + mHorizontalOffset; }
  double ObjectToScreenY(double y) override { return y * mMagnification + mVerticalOffset; }
  using TObjectSurface::ObjectToScreen;
  using TObjectSurface::ObjectToScreenX;
  using TObjectSurface::ObjectToScreenY;
  using TObjectSurface::ScreenToObject;
  using TObjectSurface::ScreenToObjectX;
  using TObjectSurface::ScreenToObjectY;
  // Multiplies the magnification by factor unless that leaves 1/1024..1024.
  bool ZoomBy(double factor);
  virtual void pinchTriggered(QPinchGesture* gesture);

  // The window's answer to a command code; true when it handled it.
  virtual bool handleCommand(int code);

  bool IsMaximised() const { return mMaximised; }
  bool IsFullScreen() const { return mFullScreen; }
  BackgroundMode GetBackgroundMode() const { return mBackgroundMode; }

  // Commands; the base leaves most of them to the derived windows.
  // Selects every object of the display list.
  virtual void doCommandSelectAll();
  virtual void doCommandClose();
  virtual void doCommandClear() {}
  virtual void doCommandCut() {}
  virtual void doCommandPaste() {}
  virtual void doCommandPasteInto() {}
  virtual void doCommandPrintSetup() {}
  // Prints the window centred on the page at the largest scale that fits
  // (after a print dialog); only while this window is the front window.
  virtual void doCommandPrint();
  virtual void doCommandCopy() {}
  virtual void doCommandSave() {}
  virtual void doCommandSaveAs() {}
  virtual void doCommandUndo() {}
  virtual void doCommandRedo() {}
  virtual void doCommandDuplicate() {}
  virtual void doCommandSaveScreen() {}

  // Moves the current object of the display list to the front or back, or
  // one place forward or backward (code Ob++, Ob--, Obj+ or Obj-), then
  // repaints; only the repaint without a current object.
  void ReorderCurrentObject(unsigned int code);
  // Prints the window onto the printer (centred, largest scale that fits);
  // text windows print their text instead.
  virtual void RenderForPrinting(QPrinter* printer);
  // Opens (or brings up) the log window; only while this window is the front
  // window.
  virtual bool doCommandOpenLogWindow();

  // The recent-file lists as document windows keep them: a set call puts the
  // path at the top of its list, then asks every top-level window to rebuild
  // that submenu, which only the front window does (so the menu is rebuilt
  // once when a document window is in front, and not at all otherwise).
  virtual void setCurrentFile(const QString& path); // the image list
  void setCurrentStructureFile(const QString& path);
  void setCurrentScriptFile(const QString& path);
  void updateRecentFileActions();
  void updateRecentStructureFileActions();
  void updateRecentScriptFileActions();
  static QString strippedName(const QString& path);

  // Whether this window performs the command: true when it answers the code,
  // with enabled and marked set for its menu item; false for a code it does
  // not perform (the application then asks its other receivers). The base
  // answers Close and Print. Derived windows answer the codes they perform
  // and fall back to their base class, like handleCommand.
  using TListener::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  // The state a plain window gives a command code: clears both flags and the
  // text, then sets them (most codes: disabled).
  virtual void setCommandStatus(int code, bool& enabled, bool& checkMark, QString& text);

  // Menu handlers, attached to the shared menus by SetupMenuCallBacks; each
  // acts only while its window is the front window. The base handlers give
  // the state of a plain window: almost everything document-specific off.
  virtual void on_actionFileMenuAboutToShow();
  virtual void on_actionEditMenuAboutToShow();
  virtual void on_actionViewMenuAboutToShow();
  virtual void on_actionColorModeMenuAboutToShow() {}
  virtual void on_actionReconstructionMenuAboutToShow();
  virtual void on_actionImageMenuAboutToShow();
  virtual void on_actionOptionsMenuAboutToShow();
  virtual void on_actionCommandsMenuAboutToShow();
  virtual void on_actionParametersMenuAboutToShow();
  virtual void on_actionCalculateMenuAboutToShow();
  virtual void on_actionTablesMenuAboutToShow();
  virtual void on_actionQuantitativeMenuAboutToShow();
  virtual void on_actionWindowsMenuAboutToShow();
  virtual void on_actionImageStackMenuAboutToShow();
  virtual void on_actionTextMenuAboutToShow() {}
  // Runs the handlers above in menu order when this window is the front
  // window (on activation, and after a window changed what it shows).
  void SetMenuItems();

  QPoint mMouseDownPoint;
  QPoint mLastMousePoint;
  QPoint mCurrentMousePoint;

  // The window's magnification and offsets (screen = object × magnification
  // + offset).
  double mMagnification = 1.0;
  double mHorizontalOffset = 0.0;
  double mVerticalOffset = 0.0;

  // The tag table, one byte per number 0-499, non-zero when in use.
  static char* windowTags;

public Q_SLOTS:
  // Moves the current object to the front or back, or one place (then
  // refreshes the Edit menu); repaints in every case.
  // The Edit menu's annotations, centred in the window: each goes to the
  // front, selected, current and numbered with the count of objects.
  virtual void AddRectAnnotation();
  virtual void AddLineAnnotation();
  virtual void AddArrowAnnotation();
  virtual void AddDoubleArrowAnnotation();
  virtual void AddOvalAnnotation();
  virtual void AddCircleAnnotation();
  virtual void AddTextAnnotation();
  // The scale bar belongs to windows that show a calibrated document.
  virtual void AddScaleBar() {}
  void BringSelectedObjectToFront() { ReorderCurrentObject(FourCharCode("Ob++")); }
  void SendSelectedObjectToBack() { ReorderCurrentObject(FourCharCode("Ob--")); }
  void BringSelectedObjectForward() { ReorderCurrentObject(FourCharCode("Obj+")); }
  void SendSelectedObjectBackward() { ReorderCurrentObject(FourCharCode("Obj-")); }
  void bringToFront();
  void exit();
  // A control's click (through the window's control mapper) for its
  // handler: a button passes the work gate by its text first, and one that
  // starts a work names the work while its handler runs.
  void clickedEvent(int code);
  void handleBackgroundChanged(BackgroundMode mode) { mBackgroundMode = mode; }

Q_SIGNALS:
  void clicked(int code);
  void backgroundModeChanged(BackgroundMode mode);

protected:
  // A close question's Save: the changes are written now or, while the
  // window is asked among several (CloseQuestions), once every window has
  // agreed; whether the window may close.
  bool AnswerSave();
  // Save was answered to a close question and its write put off: until
  // every window asked with this one has agreed, or until the work on what
  // the window shows has ended.
  bool mSaveWhenClosing = false;

  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The window's picture does not show the focus: gaining or losing it
  // repaints nothing (the base class repaints the whole window, a second
  // painting of every object, when the window first comes to the front).
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override {}
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // Derived windows name their tags with another letter ("A3").
  void SetWindowTagText(const char* text);
  // Takes "A<n>" from the shared table of image and table windows (letting
  // go of the "A" tag the window holds; see ClaimWindowTag) and names the
  // window with it. Returns the tag taken, or -1 when none is free.
  int ClaimImageWindowTag(int n);
  // Adds the object to the display list (made on first use), which then owns
  // it, without making it the current object; AddObject does both.
  void AppendObject(TObject* object);

  bool mShiftDown = false;
  bool mOptionDown = false;
  bool mControlDown = false;
  bool mMouseDown = false;
  bool mDoubleClicked = false;

private:
  void showShownTitle();
  // Keeps the window's own Shift, Option and Control flags.
  void ReadModifiers(Qt::KeyboardModifiers modifiers);
  // The delete, undo, arrow and close keys; false for other keys.
  bool HandleObjectKey(QKeyEvent* event);
  // Removes the object from the display list, forgetting it as current.
  void RemoveDisplayObject(TObject* object);
  // The selection as a selection (null when there is none).
  class TSelection* AreaSelection() const;
  // The selection tools' press.
  void PressWithSelectionTool(int tool, QPoint p, QMouseEvent* event);
  bool mDuplicatedThisDrag = false;

  TObject* mCurrentObject = nullptr; // lives in the display list
  TDisplayObjectList* mDisplayList = nullptr;
  TObject* mSelection = nullptr;

  // Marks a tag number free; numbers outside the table are ignored.
  static void ReleaseTag(int n);
  static void EnsureTagTable();

  QAction* mWindowsMenuAction = nullptr;
  char mWindowTag[16];
  BackgroundMode mBackgroundMode = 0;
  bool mModified = false;
  bool mMaximised = false;
  bool mFullScreen = false;
  unsigned int mWindowType;
};

// Every live window, in construction order.
extern QList<TWindow*> qWindowList;
// The open image windows (the image window adds and removes itself).
extern QList<TWindow*> qImageWindowList;
// The window that menu commands act on, or null.
extern TWindow* gFrontWindow;

// Sets a submenu (found by name inside a top-level menu of the menu bar) as
// the front window's menu handler decides, and marks it as that window's
// choice: the application's state pass keeps it, where a submenu no handler
// set is on only when one of its items can be chosen.
void SetSubmenuEnabled(const char* parentMenu, const char* name, bool on);
// Whether the front window's handler set this submenu's action.
bool SubmenuSetByFrontWindow(const QAction* submenu);

// The program's own record of the front window stands before the window
// system's answers to its raises, which arrive when the program next handles
// its events, in the order of the raises, after any later raise. A window
// the program raises (a new image window, activateWindow) is noted as it
// becomes the front window; until its own activation arrives, the
// activation of another window is the late answer to an earlier raise and
// leaves the front window alone. The user's choice of a window comes after
// the answers to the raises before it and counts as ever; a raise left
// unanswered for a second ends the wait, and the window then active becomes
// the front one.
void NoteWindowRaisedByProgram(QWidget* window);
// Whether the activation of window, arriving now, makes it the front window.
bool ActivationMakesFrontWindow(QWidget* window);
// Where the next new window opens.
extern QPoint gWindowPosition;

// Where Print puts a window of width by height pixels: centred on the page
// at the largest scale that fits, aspect kept (page and paper rectangles in
// device pixels).
QTransform WindowPrintTransform(const QRectF& page, const QRectF& paper, int width, int height);

// Deletes a window through its virtual destructor; nothing for null.
void RemoveWindow(TWindow* window);
// Closes every window of the kind except the given one.
void closeAllWindowsOfType(TWindow* except, unsigned int kind);

// Calls visit for each window of a live window list (qWindowList,
// qImageWindowList, ...) as it stands now, in its order. A visit may run an
// event loop (a save question, a script, a progress wait) in which the user
// closes other windows: a window destroyed since, or gone from the live list
// (closed, its deletion pending), is skipped. A visit that returns a bool
// stops the walk with false; the walk returns whether it went to the end.
template <class Window, class Visit>
bool ForEachOpenWindow(const QList<Window*>& live, Visit visit) {
  QList<QPointer<Window>> windows;
  windows.reserve(live.size());
  for (Window* window : live) windows.append(window);
  for (const QPointer<Window>& window : windows) {
    if (!window || !live.contains(window.data())) continue;
    if constexpr (std::is_same_v<std::invoke_result_t<Visit, Window*>, bool>) {
      if (!visit(window.data())) return false;
    } else {
      visit(window.data());
    }
  }
  return true;
}

// Told when the window list changes: soon after a window is made (once its
// kind and title are set, null argument) and while one is destroyed (that
// window, already out of qWindowList). The image calculator keeps its image
// selector current through it.
using WindowListObserver = void (*)(TWindow* leaving);
void SetWindowListObserver(WindowListObserver observer);
void NotifyWindowListChanged(TWindow* leaving);
