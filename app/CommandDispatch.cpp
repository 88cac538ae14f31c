// Command codes at run time: registering the menu items with the signal
// mapper, the dispatch chain of one code, and the menu state that tells the
// user which commands can run.
//
// Menu state. Just before a menu opens, the windows' menu handlers set the
// enabled, checked and text state of its items for the front window. When
// the menu is then shown, every item is asked along the dispatch chain
// (GetCommandStatus): an item that no receiver answers, and no slot of its
// own performs, is disabled, whatever a handler set. A receiver that answers
// may set the state itself. Items disabled this way get their previous
// state back the next time the menu is about to show, so the handlers always
// start from their own state.

#include "app/CommandDispatch.h"

#include <algorithm>
#include <iterator>
#include <exception>
#include <new>
#include <utility>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalMapper>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "analysis/refinement/RefinementRun.h"
#include "app/CommandCodes.h"
#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "app/TQuorinApplication.h"
#include "gui/TWindow.h"
#include "app/ViewAsCommands.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"
#include "core/progress/WorkGate.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/multislice/SimulationCommands.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/formats/ImageImport.h"

namespace {

// Dynamic properties of an item that the state pass disabled because nothing
// answers it, and the enabled state it had before.
constexpr const char* kNoHandlerProperty = "quorinNoHandler";
constexpr const char* kEnabledBeforeProperty = "quorinEnabledBefore";
// Set on an item the state pass turned off because a running calculation
// uses what its command would change; the item is on again once no
// calculation runs.
constexpr const char* kWaitsForRunProperty = "quorinWaitsForRun";
// A disabled item shows no check mark: the mark it would show is kept here
// and comes back when the item is enabled again.
constexpr const char* kHiddenCheckProperty = "quorinHiddenCheck";

TWindow* DisplayWindow() { return qobject_cast<TWindow*>(gDisplayWindow); }

// The Edit menu's commands on the shown objects: they act on the window in
// front. Passed on to a structure display window behind it they would
// inspect, copy, cut or delete objects the user does not see.
bool ActsOnFrontWindowObjects(unsigned int code) {
  static const char* const codes[] = {"cut ", "copy", "clea", "dupl", "sall", "Info",
                                      "ObjW", "Ob++", "Obj+", "Ob--", "Obj-", "ancl"};
  return std::any_of(std::begin(codes), std::end(codes), [code](const char* c) { return FourCharCodeOf(c) == code; });
}

// The structure display window as the next receiver after the front window,
// or null when it is the front window or the code is one of the front's own.
TWindow* DisplayWindowAfter(TWindow* front, unsigned int code) {
  TWindow* display = DisplayWindow();
  if (!display || display == front || (front && ActsOnFrontWindowObjects(code))) return nullptr;
  return display;
}

// Runs the state pass when a watched menu is shown, after the handlers of
// its aboutToShow signal.
class MenuStateWatcher : public QObject {
public:
  explicit MenuStateWatcher(TQuorinApplication* app) : QObject(app), mApp(app) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* menu = qobject_cast<QMenu*>(watched)) mApp->UpdateMenuState(menu);
    }
    return false;
  }

private:
  TQuorinApplication* mApp;
};

void DisableWhileCalculating(QAction* action) {
  if (!action->isEnabled()) return;
  action->setProperty(kWaitsForRunProperty, true);
  action->setEnabled(false);
}

// What an item that is often disabled needs before it acts, for its status
// tip; empty for the others.
const char* CommandRequirement(unsigned int code) {
  if (code == FourCharCode("clbr")) return "Needs a ruler drawn on the image (the ruler tool of the palette)";
  if (code == FourCharCode("fndf")) return "Needs a real image, or the complex Fourier transform of one";
  return SimulationCommandRequirement(code);
}

// The check mark an item would show, whether shown or kept while it is
// disabled.
bool CheckMarkOf(const QAction* action) {
  return action->isChecked() || action->property(kHiddenCheckProperty).toBool();
}

// Shows the mark only on an enabled item; a disabled one keeps it unseen.
void ShowCheckMark(QAction* action, bool marked) {
  if (!action->isCheckable()) return;
  const bool shown = marked && action->isEnabled();
  action->setProperty(kHiddenCheckProperty, marked && !shown ? QVariant(true) : QVariant());
  action->setChecked(shown);
}

void DisableForLackOfHandler(QAction* action) {
  if (!action->isEnabled()) {
    ShowCheckMark(action, CheckMarkOf(action));
    return;
  }
  action->setProperty(kNoHandlerProperty, true);
  action->setProperty(kEnabledBeforeProperty, true);
  const bool marked = CheckMarkOf(action);
  action->setEnabled(false);
  ShowCheckMark(action, marked);
}

} // namespace

QObject* TQuorinApplication::MappedObjectFor(const CommandCodeEntry& entry) const {
  if (!entry.object) return nullptr;
  if (!*entry.object) {
    const unsigned int code = CommandCodeValue(entry);
    if (code == FourCharCode("quit")) return quitAction;
    if (code == FourCharCode("abou")) return aboutAction;
    return nullptr;
  }
  if (QAction* action = FindAction(entry.object)) return action;
  return FindMenu(entry.object);
}

void TQuorinApplication::setupMapping() {
  const CommandCodeEntry* table = CommandCodeTable();
  for (std::size_t i = 0; i < CommandCodeCount(); ++i) {
    QObject* object = MappedObjectFor(table[i]);
    if (!object) continue; // an item that does not exist, or a code without one
    const unsigned int code = CommandCodeValue(table[i]);
    mSignalMapper->setMapping(object, int(code));
    mMappedObjects << object;
    auto* action = qobject_cast<QAction*>(object);
    if (!action) continue; // the top-level menus are registered only
    mActionCodes.insert(action, code);
    mMenuActions.insert(action);
    if (const char* needs = CommandRequirement(code); *needs) action->setStatusTip(QString::fromLatin1(needs));
    // Quit reaches only the quit sequence, New Image only its dialog.
    if (action == quitAction) continue;
    if (action->objectName() == QLatin1String("actionNew_Image")) {
      connect(action, &QAction::triggered, this, &TQuorinApplication::doCommandNewImage, Qt::UniqueConnection);
      MarkDirectSlot(action);
      continue;
    }
    connect(action, &QAction::triggered, mSignalMapper, qOverload<>(&QSignalMapper::map), Qt::UniqueConnection);
  }
  connect(mSignalMapper, &QSignalMapper::mappedInt, this, &TQuorinApplication::clickedEvent);
  connect(this, &TQuorinApplication::clicked, this, &TQuorinApplication::handleCommand);

  MarkDirectSlot(quitAction);
  MarkDirectSlot(aboutAction);
  // File > Search Structure Database... opens a new search window each time.
  if (QAction* search = FindAction("actionSearch_Structure_Database")) {
    connect(search, &QAction::triggered, this, [] {
      if (DatabaseSearchOpener()) DatabaseSearchOpener()();
    });
    MarkDirectSlot(search);
  }

  // The menu bar is a window of its own on most platforms; the shortcuts of
  // its actions must work in every window of the application.
  for (QAction* action : mMenuBar->findChildren<QAction*>()) action->setShortcutContext(Qt::ApplicationShortcut);
  for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
    action->setShortcutContext(Qt::ApplicationShortcut);

  // Menus built elsewhere (the Windows menu) take part in the state pass too.
  for (QMenu* menu : mMenuBar->findChildren<QMenu*>()) WatchMenuState(menu);
  // The items a run took away come back as soon as it has ended, for the
  // shortcuts too.
  SetCalculationsEndedHook([this] { RestoreRunWaitingItems(); });
}

QObject* TQuorinApplication::currentAction(int code) const {
  return mSignalMapper ? mSignalMapper->mapping(code) : nullptr;
}

void TQuorinApplication::MarkDirectSlot(QAction* action) {
  if (!action) return;
  mDirectSlotActions.insert(action);
  mMenuActions.insert(action);
}

QString StepOfAction(const QAction* action) {
  if (!action) return {};
  QString text = action->text().remove(QLatin1Char('&')).trimmed();
  if (text.endsWith(QStringLiteral("..."))) text.chop(3);
  return text.isEmpty() ? QString() : QStringLiteral("running ") + text;
}

void ReportEscapedFailure(const QString& step) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(step);
  } catch (const std::exception& e) {
    PutMessage(QString::fromUtf8(e.what()));
  } catch (const char* text) {
    // The older readers' bare texts, should one escape its reader.
    PutMessage(QString::fromUtf8(text));
  }
}

// A command whose work runs out of memory, or fails with another
// exception, is reported here with the command's item, so the exception
// never reaches the event loop and the program goes on; a progress display
// its run had open goes with it.
bool TQuorinApplication::handleCommand(int code) {
  try {
    return DispatchCommand(code);
  } catch (...) {
    CloseProgressDialog();
    ReportEscapedFailure(StepOfAction(qobject_cast<QAction*>(currentAction(code))));
    return true;
  }
}

bool TQuorinApplication::DispatchCommand(int code) {
  const unsigned long long id = static_cast<unsigned int>(code);
  TWindow* front = gFrontWindow;
  // What a running calculation uses is not changed under it, and no second
  // work starts beside the one under way, whoever would take the command.
  if (CommandRefused(static_cast<unsigned int>(code), NameOfCommand(static_cast<unsigned int>(code)))) return true;

  // A listener of the application that registered the code takes it.
  BroadCastMessage(id);
  if (WasHandled()) {
    if (TListener* listener = GetListenerToMessage(id)) listener->ListenToMessage(id);
    return true;
  }
  if (front && front->handleCommand(code)) return true;
  TWindow* display = DisplayWindowAfter(front, static_cast<unsigned int>(code));
  if (display && display->handleCommand(code)) return true;
  return HandleOwnCommand(static_cast<unsigned int>(code), front);
}

void TQuorinApplication::doCommandEditScatteringFactors() {
  if (ScatteringFactorTablesOpener()) ScatteringFactorTablesOpener()();
}

void TQuorinApplication::doCommandDraw2DCTF() {
  if (CTF2DWindowOpener()) CTF2DWindowOpener()();
}

void TQuorinApplication::doCommandShowImageCalculator() {
  if (ImageCalculatorOpener()) ImageCalculatorOpener()();
}

// The commands the application performs itself when no window took them.
// Commands of subsystems that are not part of the program yet are not
// listed: nothing answers them, and their menu items stay disabled.
bool TQuorinApplication::HandleOwnCommand(unsigned int code, TWindow* front) {
  (void)front; // the view-as commands act only with a front window
  switch (code) {
  case FourCharCode("LogW"): doCommandViewLogWindow(); return true;
  case FourCharCode("shmi"): doCommandShowMicroscopes(); return true;
  case FourCharCode("dmic"): doCommandShowDefaultMicroscope(); return true;
  case FourCharCode("ical"):
    if (!ImageCalculatorOpener()) return false;
    doCommandShowImageCalculator();
    return true;
  case FourCharCode("ctf2"):
    if (!CTF2DWindowOpener()) return false;
    doCommandDraw2DCTF();
    return true;
  case FourCharCode("STMd"):
    if (!STEMDriftCorrectionOpener()) return false;
    STEMDriftCorrectionOpener()();
    return true;
  case FourCharCode("FcSr"):
    if (!FocusSeriesSearchOpener()) return false;
    FocusSeriesSearchOpener()();
    return true;
  case FourCharCode("edpr"):
    if (!ScatteringFactorTablesOpener()) return false;
    doCommandEditScatteringFactors();
    return true;
  case FourCharCode("lxim"): doCommandLoadExperimentalImage(); return true;
  case FourCharCode("lsdi"): doCommandLoadSigmaImage(); return true;
  case FourCharCode("uxpi"): doCommandFrontImageIsExperimentalImage(); return true;
  // The comparisons, once their dialogs and tables exist.
  case FourCharCode("comp"):
    if (!SimulationComparisonAvailable()) return false;
    CompareWithSimulation();
    return true;
  case FourCharCode("cxwa"):
  case FourCharCode("cxwp"):
    if (!SimulationComparisonAvailable()) return false;
    CompareExitWaveWithSimulation(code == FourCharCode("cxwa") ? ExitWaveMode::Amplitude : ExitWaveMode::Phase);
    return true;
  case FourCharCode("cmp2"):
    if (!TwoImageComparisonAvailable()) return false;
    doCommandCompareTwoImages();
    return true;
  case FourCharCode("rfst"):
    if (!StructureRefinementWindowsInstalled()) return false;
    CompareAndRefine();
    return true;
  case FourCharCode("rfpr"):
    if (!ParameterRefinementWindowsInstalled()) return false;
    CompareAndRefineParameters();
    return true;
  case FourCharCode("opim"): doCommandOpenImage(); return true;
  case FourCharCode("stck"): doCommandNewImageStack(); return true;
  case FourCharCode("algn"): doCommandAlignImageSeries(); return true;
  case FourCharCode("saxt"):
  case FourCharCode("tieR"):
  case FourCharCode("shsk"):
    if (!ReconstructionOpener(code)) return false;
    ReconstructionOpener(code)();
    return true;
  case FourCharCode("open"): doCommandOpenStructureFile(); return true;
  case FourCharCode("dcif"): doCommandDumpCIFFile(); return true;
  case FourCharCode("nscp"): doCommandNewScriptFile(); return true;
  case FourCharCode("oscp"): doCommandOpenScriptFile(); return true;
  case FourCharCode("new "): NewStructureDocument(); return true;
  case FourCharCode("newl"): NewLayeredStructureDocument(); return true;
  // Reached when no window is in front (a window without a paste of its own
  // passes Paste on to the application).
  case FourCharCode("past"): doCommandPaste(); return true;
  // The view-as commands that a table or image window leaves to the
  // application; the kinds of window they need must exist.
  case FourCharCode("tble"): return HasImageWindowMaker(kDisplayTable) && ViewActiveWindowAs(kDisplayTable);
  case FourCharCode("rast"): return ViewActiveWindowAs(kDisplayRaster);
  case FourCharCode("lplt"): return ViewAsPlotPossible(kDisplayLinePlot) && ViewActiveWindowAs(kDisplayLinePlot);
  case FourCharCode("argn"): return ViewAsPlotPossible(kDisplayArgandPlot) && ViewActiveWindowAs(kDisplayArgandPlot);
  case FourCharCode("surf"): return ViewAsPlotPossible(kDisplaySurface) && ViewActiveWindowAs(kDisplaySurface);
  case FourCharCode("SURF"):
    if (!SurfacePlotPossible()) return false;
    doCommandCreateSurfacePlot();
    return true;
  default: return false;
  }
}

bool TQuorinApplication::OwnCommandStatus(unsigned int code, TWindow* front, bool* enabled) const {
  (void)front;
  switch (code) {
  case FourCharCode("LogW"):
  case FourCharCode("shmi"):
  case FourCharCode("dmic"):
  case FourCharCode("lxim"):
  case FourCharCode("lsdi"):
  case FourCharCode("opim"):

  case FourCharCode("stck"):
  case FourCharCode("algn"):
  case FourCharCode("open"):
  case FourCharCode("dcif"):
  case FourCharCode("nscp"):
  case FourCharCode("oscp"):
  case FourCharCode("new "):
  case FourCharCode("newl"):
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("uxpi"):
    if (enabled) *enabled = FrontImageForExperiment() != nullptr;
    return true;
  case FourCharCode("ical"):
    if (!ImageCalculatorOpener()) return false;
    if (enabled) *enabled = true;
    return true;

  case FourCharCode("ctf2"):
    if (!CTF2DWindowOpener()) return false;
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("comp"):
  case FourCharCode("cxwa"):
  case FourCharCode("cxwp"):
    if (!SimulationComparisonAvailable()) return false;
    if (enabled) *enabled = HasExperimentalImage();
    return true;
  case FourCharCode("cmp2"):
    if (!TwoImageComparisonAvailable()) return false;
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("rfst"):
    if (!StructureRefinementWindowsInstalled()) return false;
    if (enabled) *enabled = HasExperimentalImage() && !StructureRefinementRunning() && !ParameterRefinementRunning();
    return true;
  case FourCharCode("rfpr"):
    if (!ParameterRefinementWindowsInstalled()) return false;
    if (enabled) *enabled = HasExperimentalImage() && !StructureRefinementRunning() && !ParameterRefinementRunning();
    return true;
  case FourCharCode("FcSr"):
    if (!FocusSeriesSearchOpener()) return false;
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("STMd"):
    if (!STEMDriftCorrectionOpener()) return false;
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("saxt"):
  case FourCharCode("tieR"):
  case FourCharCode("shsk"):
    if (!ReconstructionOpener(code)) return false;
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("edpr"):
    if (!ScatteringFactorTablesOpener()) return false;
    if (enabled) *enabled = true;
    return true;
  case FourCharCode("past"):
    if (enabled) *enabled = ClipboardHoldsImage();
    return true;
  case FourCharCode("tble"):
  case FourCharCode("rast"): {
    if (!ViewAsSource() || (code == FourCharCode("tble") && !HasImageWindowMaker(kDisplayTable))) return false;
    if (enabled) *enabled = true;
    return true;
  }
  case FourCharCode("lplt"):
  case FourCharCode("argn"):
  case FourCharCode("surf"):
    if (!ViewAsSource()) return false;
    if (enabled)
      *enabled = ViewAsPlotPossible(code == FourCharCode("lplt")   ? kDisplayLinePlot
                                    : code == FourCharCode("argn") ? kDisplayArgandPlot
                                                                   : kDisplaySurface);
    return true;
  case FourCharCode("SURF"):
    if (!SurfacePlotPossible()) return false;
    if (enabled) *enabled = true;
    return true;
  default: return false;
  }
}

bool TQuorinApplication::GetCommandStatus(unsigned int code, bool* enabled, bool* marked) {
  const unsigned long long id = code;
  TWindow* front = gFrontWindow;
  if (OffWhileWorking(code)) {
    if (enabled) *enabled = false;
    return true;
  }
  if (IsAnyoneListeningToMessage(id)) {
    if (enabled) *enabled = true;
    GetListenerCommandStatus(id, enabled, marked);
    return true;
  }
  if (front && front->GetCommandStatus(id, enabled, marked)) return true;
  TWindow* display = DisplayWindowAfter(front, code);
  if (display && display->GetCommandStatus(id, enabled, marked)) return true;
  return OwnCommandStatus(code, front, enabled);
}

bool TQuorinApplication::IsActionAnswered(QAction* action, bool* enabled, bool* marked) {
  if (mDirectSlotActions.contains(action)) return true;
  const auto code = mActionCodes.constFind(action);
  if (code == mActionCodes.constEnd()) return false;
  return GetCommandStatus(*code, enabled, marked);
}

bool TQuorinApplication::MenuHasUsableItem(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isVisible()) continue;
    if (QMenu* submenu = action->menu()) {
      if (action->isEnabled() && MenuHasUsableItem(submenu)) return true;
      continue;
    }
    if (!mMenuActions.contains(action)) return true; // an entry of a window: it brings that window up
    bool enabled = action->isEnabled();
    bool marked = action->isChecked();
    if (IsActionAnswered(action, &enabled, &marked) && enabled) return true;
  }
  return false;
}

void TQuorinApplication::RestoreRunWaitingItems() {
  for (QAction* action : std::as_const(mMenuActions)) {
    if (!action->property(kWaitsForRunProperty).toBool()) continue;
    action->setProperty(kWaitsForRunProperty, QVariant());
    action->setEnabled(true);
  }
}

void TQuorinApplication::RestoreMenuState(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (QMenu* submenu = action->menu()) RestoreMenuState(submenu);
    if (action->property(kWaitsForRunProperty).toBool() && RunningWork().isEmpty()) {
      action->setProperty(kWaitsForRunProperty, QVariant());
      action->setEnabled(true);
    }
    if (!action->property(kNoHandlerProperty).toBool()) continue;
    const bool marked = CheckMarkOf(action);
    action->setEnabled(action->property(kEnabledBeforeProperty).toBool());
    action->setProperty(kNoHandlerProperty, QVariant());
    action->setProperty(kEnabledBeforeProperty, QVariant());
    ShowCheckMark(action, marked);
  }
}

void TQuorinApplication::UpdateMenuState(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    // A hidden action is disabled by the toolkit; setting its state here
    // would keep it disabled once it is shown again.
    if (action->isSeparator() || !action->isVisible()) continue;
    if (QMenu* submenu = action->menu()) {
      // The items inside too: a handler of this menu may have switched them on.
      UpdateMenuState(submenu);
      if (!SubmenuSetByFrontWindow(action) && !MenuHasUsableItem(submenu)) DisableForLackOfHandler(action);
      continue;
    }
    if (!mMenuActions.contains(action)) continue;
    if (!RunningWork().isEmpty()) {
      const auto code = mActionCodes.constFind(action);
      if (code != mActionCodes.constEnd() && OffWhileWorking(*code)) {
        DisableWhileCalculating(action);
        continue;
      }
    }
    bool enabled = action->isEnabled();
    bool marked = CheckMarkOf(action);
    if (!IsActionAnswered(action, &enabled, &marked)) {
      DisableForLackOfHandler(action);
      continue;
    }
    action->setEnabled(enabled);
    ShowCheckMark(action, marked);
  }
}

void TQuorinApplication::UpdateAllMenuStates() {
  if (!mMenuBar) return;
  for (QAction* top : mMenuBar->actions()) {
    if (QMenu* menu = top->menu()) UpdateMenuState(menu);
  }
}

void TQuorinApplication::WatchMenuState(QMenu* menu) {
  if (!menu || menu->property("quorinWatched").toBool()) return;
  menu->setProperty("quorinWatched", true);
  if (!mMenuStateWatcher) mMenuStateWatcher = new MenuStateWatcher(this);
  // Connected while the menus are built, before any window attaches its
  // handlers, so the previous state is back before they run.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { RestoreMenuState(menu); });
  menu->installEventFilter(mMenuStateWatcher);
}

bool HandleQuorinCommand(unsigned int code) { return gTheApp && gTheApp->handleCommand(int(code)); }
