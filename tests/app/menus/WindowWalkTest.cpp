// Every window and dialog the menus open, on a 1280 x 800 screen: each item
// of the menu bar is chosen with each kind of window it acts on in front (no
// window, an image, a structure, a graph, a complex image, an image stack,
// an image with peaks and a lattice),
// and every window it opens is
// looked at as it shows: it lies whole on the screen, below the menu bar
// strip and clear of the floating panels where there is room (else against
// the screen's right edge, so that the panels hide the least of it); its labels,
// buttons and boxes show their texts whole (a form larger than the screen
// scrolls them); its number fields are wide enough
// for the widest value they take; it has a title. It is looked at once more
// as a window manager under load leaves it, framed late with its contents
// where its frame was meant to go: its title bar comes back below the strip.
// Dialogs are answered with
// Cancel, so that no command goes on to work; the windows an item opens are
// closed after it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/TQuorinApplication.h"
#include "app/WindowInstalls.h"
#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TPeak.h"
#include "image/peaks/TLattice.h"
#include "image/ui/window/TImageWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/ClippedTexts.h"
#include "tests/support/TestPaths.h"

namespace {

// Titles that are the program's own text as written for that window, though
// empty or "Dialog": left as they are, and only for these classes.
struct GivenTitle {
  const char* className;
  const char* title;
};
constexpr GivenTitle kGivenTitles[] = {
    // The one-number prompt (Oversample..., Reciprocal Space Info..., Bin
    // N by N...) shows only its question; so does the save question.
    {"TGetNumberDialog", ""},
    {"TAskSaveDialog", ""},
    // Messages and the save questions of documents are boxes without title.
    {"QMessageBox", ""},
    // The question box with OK and Cancel, the choice of two images, the
    // peak fits, the atom's properties and the unsharp mask.
    {"TOkCancelDialog", "Dialog"},
    {"TChooseTwoImagesDialog", "Dialog"},
    {"TFitSingleGaussianPeaksDialog", "Dialog"},
    {"TFitGaussianDialog", "Dialog"},
    {"TAtomInfoDialog", "Dialog"},
    {"TUnsharpMaskDialog", "Dialog"},
};

bool TitleIsGiven(const QWidget* window) {
  const QString title = window->windowTitle().trimmed();
  return std::any_of(std::begin(kGivenTitles), std::end(kGivenTitles), [&](const GivenTitle& given) {
    return window->inherits(given.className) && title == QString::fromUtf8(given.title);
  });
}

// Menu items that are not chosen: Quit ends the program.
const std::set<std::string> kNotChosen = {"actionQuit"};

QString Describe(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

bool IsFloatingPanel(const QWidget* widget) {
  for (const QWidget* panel : {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow})
    if (panel && widget == panel) return true;
  return false;
}

// What the shown window breaks of the rules above, one line each.
QStringList Faults(QWidget* window) {
  QStringList faults;
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  // A form larger than the screen scrolls its widgets: it too lies whole on
  // the screen.
  if (!area.contains(frame)) faults << "partly off the screen at " + Describe(frame);
  QMenuBar* bar = gTheApp ? gTheApp->menuBar() : nullptr;
  if (bar && bar->isWindow() && bar->isVisible() && frame.top() <= bar->frameGeometry().bottom())
    faults << "over the menu bar strip at " + Describe(frame);
  int panelsRight = area.left() - 1;
  for (QWidget* panel : {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow})
    if (panel && panel->isVisible()) panelsRight = std::max(panelsRight, panel->frameGeometry().right());
  const bool fitsBeside = frame.width() <= area.right() - panelsRight;
  if (fitsBeside && frame.left() <= panelsRight) faults << "under the floating panels at " + Describe(frame);
  // Wider than the room beside them: as far right as the screen lets it.
  if (!fitsBeside && frame.width() <= area.width() && frame.right() < area.right())
    faults << "left of the screen's right edge, under the floating panels, at " + Describe(frame);
  const QString title = window->windowTitle().trimmed();
  if ((title.isEmpty() || title == "Dialog") && !TitleIsGiven(window))
    faults << "titled \"" + window->windowTitle() + "\"";
  for (const std::string& text : {TextsWiderThanTheirRoom(window), FieldsNarrowerThanTheirValues(window)})
    if (!text.empty()) faults << QString::fromStdString(text).split('\n');
  return faults;
}

// Frames the window late, as a window manager under load does: its
// contents go where its frame was meant to be, the title bar above that by
// its height. False when the window has no frame.
bool FrameLate(QWidget* window) {
  const QRect frame = window->frameGeometry();
  const int titleBar = window->geometry().top() - frame.top();
  if (titleBar <= 0) return false;
  window->move(frame.left(), frame.top() - titleBar);
  return true;
}

// What the title bar of a window framed late breaks once the move and the
// placement's answer to it have been delivered.
QStringList FaultsAfterALateFrame(QWidget* window) {
  QStringList faults;
  const QRect area = window->screen()->availableGeometry();
  const QRect late = window->frameGeometry();
  QMenuBar* bar = gTheApp ? gTheApp->menuBar() : nullptr;
  if (late.top() < area.top() ||
      (bar && bar->isWindow() && bar->isVisible() && late.top() <= bar->frameGeometry().bottom()))
    faults << "framed late, its title bar under the menu bar strip at " + Describe(late);
  return faults;
}

// Looks at every window as it shows, once, after its layout has settled,
// and answers a modal dialog with Cancel so that the command that opened it
// goes on.
class WindowWatcher final : public QObject {
public:
  WindowWatcher() { qApp->installEventFilter(this); }
  ~WindowWatcher() override { qApp->removeEventFilter(this); }

  std::string item;                              // the menu item being chosen, with the front window
  std::map<std::string, QStringList> faults;     // by window, each with the items that opened it
  std::set<std::string> windowKinds, dialogKinds; // class and title of each window seen
  std::set<std::string> windowClasses, dialogClasses;
  int shownDuringItem = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
      // A context menu run by a command waits for a choice: none is made.
      QTimer::singleShot(0, menu, &QMenu::hide);
      return false;
    }
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || IsFloatingPanel(widget) ||
        qobject_cast<QMenuBar*>(widget))
      return false;
    ++shownDuringItem;
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(widget)] { lookAt(window); });
    return false;
  }

private:
  void lookAt(QWidget* window) {
    if (!window || !window->isVisible()) return;
    // As the user sees it: painted once.
    window->grab();
    auto* dialog = qobject_cast<QDialog*>(window);
    const std::string kind = std::string(window->metaObject()->className()) + " \"" + window->windowTitle().toStdString() + "\"";
    (dialog ? dialogKinds : windowKinds).insert(kind);
    (dialog ? dialogClasses : windowClasses).insert(window->metaObject()->className());
    record(kind, Faults(window));
    if (!FrameLate(window)) return answer(dialog);
    // The move is delivered, and the placement answers it, before the
    // next turn of the event loop.
    QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(window), kind] {
      if (!window) return;
      if (window->isVisible()) record(kind, FaultsAfterALateFrame(window));
      answer(qobject_cast<QDialog*>(window.data()));
    });
  }

  void record(const std::string& kind, const QStringList& seen) {
    for (const QString& fault : seen) {
      QStringList& items = faults[kind + ": " + fault.toStdString()];
      if (items.size() < 3) items << QString::fromStdString(item);
    }
  }

  void answer(QDialog* dialog) {
    if (dialog && dialog->isVisible() &&
        (dialog->isModal() || dialog->windowModality() != Qt::NonModal || shownDuringItem > 30))
      dialog->done(QDialog::Rejected);
  }
};

TImage* Picture(int width, int height, ImageDisplayMode mode) {
  std::vector<float> values(size_t(width) * height);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 7919) % 13) + 1.0f;
  auto* image = new TImage(width, height, FloatData, values.data(), 90.0f);
  image->SetName("lattice");
  image->SetDisplayType(mode);
  return image;
}

TImage* ComplexPicture(int side) {
  std::vector<float> values(2 * size_t(side) * side);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 7919) % 13) - 6.0f;
  auto* image = new TImage(side, side, values.data(), 90.0f, ComplexFloatData);
  image->SetName("wave");
  return image;
}

// A stack of four images, shown in its window.
TWindow* ShownStack() {
  auto* stack = new TImageStack();
  for (int i = 0; i < 4; ++i) stack->AddImage(Picture(128, 128, kDisplayRaster));
  stack->SetName("series");
  stack->Display();
  QCoreApplication::processEvents();
  TImage* first = stack->GetImage(0);
  return first ? dynamic_cast<TWindow*>(first->GetWindow()) : nullptr;
}

TWindow* Shown(TImage* image);

// An image with a peak list and a lattice through the peaks.
TWindow* ShownWithPeaksAndALattice() {
  auto* window = dynamic_cast<TImageWindow*>(Shown(Picture(256, 256, kDisplayRaster)));
  if (!window) return nullptr;
  auto* peaks = new TPeakList();
  for (int j = 1; j < 8; ++j)
    for (int i = 1; i < 8; ++i) {
      TPeak peak(32.0 * i, 32.0 * j, 1.0f);
      peaks->AddPeak(peak);
    }
  window->AddObject(peaks);
  FPoint origin{32, 32}, u{32, 0}, v{0, 32};
  auto* lattice = new TLattice(origin, u, v);
  lattice->image = window->GetImage();
  window->AddObject(lattice);
  return window;
}

TWindow* Shown(TImage* image) {
  image->Display();
  QCoreApplication::processEvents();
  return dynamic_cast<TWindow*>(image->GetWindow());
}

// A fresh copy of the Si structure in a folder of the test's own: saving
// and the calculations write beside the document.
TWindow* OpenStructure() {
  const QString folder = TestTemporaryFolder() + "/walk";
  QDir().mkpath(folder);
  const QString path = folder + "/Si.at";
  QFile::remove(path);
  if (!QFile::copy(SourceTreePath("tests/simulation/ui/display/fixtures/Si.at"), path)) return nullptr;
  try {
    return ShowDocumentInNewDisplayWindow(new TQuorixDataObject(path));
  } catch (...) {
    return nullptr;
  }
}

struct FrontKind {
  const char* name;
  std::function<TWindow*()> open;
};

void UpdateMenus(QMenu* menu) {
  menu->popup(QPoint(300, 100));
  QCoreApplication::processEvents();
  for (QAction* action : menu->actions())
    if (QMenu* submenu = action->menu(); submenu && action->isVisible()) UpdateMenus(submenu);
  menu->hide();
}

// The named items of the menu bar with the top menu each lies in.
std::vector<std::pair<QAction*, QMenu*>> MenuItems() {
  std::vector<std::pair<QAction*, QMenu*>> items;
  std::function<void(QMenu*, QMenu*)> collect = [&](QMenu* menu, QMenu* top) {
    for (QAction* action : menu->actions()) {
      if (QMenu* submenu = action->menu()) collect(submenu, top);
      else if (!action->isSeparator() && !action->objectName().isEmpty()) items.emplace_back(action, top);
    }
  };
  for (QAction* top : TestApplication()->menuBar()->actions())
    if (QMenu* menu = top->menu()) collect(menu, menu);
  return items;
}

// Every document window that is not one of those before, made unmodified
// and closed without questions.
void CloseWindowsOpenedSince(const QSet<QWidget*>& before) {
  QCoreApplication::processEvents();
  // Closing one window may delete others of the list (its dialogs).
  QList<QPointer<QWidget>> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) windows.append(widget);
  for (const QPointer<QWidget>& entry : windows) {
    QWidget* widget = entry.data();
    if (!widget || before.contains(widget) || IsFloatingPanel(widget) || !widget->isVisible()) continue;
    if (auto* display = dynamic_cast<TDisplayWindow*>(widget); display && display->GetDataObject())
      display->GetDataObject()->mModified = false;
    if (auto* window = dynamic_cast<TWindow*>(widget)) {
      window->setModified(false);
      delete window;
    } else {
      // Closed as the user closes it: a window made to go when it is closed
      // (the microscope browser) is deleted, any other only hidden.
      widget->close();
    }
  }
  gFrontWindow = nullptr;
  QCoreApplication::processEvents();
}

} // namespace

TEST(WindowWalk, EveryWindowTheMenusOpenIsWholeLegibleAndTitled) {
  TestApplication();
  static GuiMessageSink* sink = new GuiMessageSink(TestApplication());
  (void)sink;
  InstallWindowLibraries();
  StartApplication(*TestApplication(), {});
  QCoreApplication::processEvents();

  const FrontKind kinds[] = {
      {"no window", [] { return nullptr; }},
      {"an image", [] { return Shown(Picture(256, 256, kDisplayRaster)); }},
      {"a structure", [] { return OpenStructure(); }},
      {"a graph", [] { return Shown(Picture(64, 1, kDisplayLinePlot)); }},
      {"a complex image", [] { return Shown(ComplexPicture(128)); }},
      {"an image stack", [] { return ShownStack(); }},
      {"an image with peaks and a lattice", [] { return ShownWithPeaksAndALattice(); }},
  };
  // The floating panels place themselves; their texts and titles are
  // looked at as the others'.
  for (QWidget* panel : {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow}) {
    ASSERT_NE(panel, nullptr);
    panel->grab();
    QStringList faults;
    if (panel->windowTitle().trimmed().isEmpty()) faults << "untitled";
    if (!panel->screen()->availableGeometry().contains(panel->frameGeometry()))
      faults << "partly off the screen at " + Describe(panel->frameGeometry());
    for (const std::string& text : {TextsWiderThanTheirRoom(panel), FieldsNarrowerThanTheirValues(panel)})
      if (!text.empty()) faults << QString::fromStdString(text);
    EXPECT_EQ(faults.join('\n').toStdString(), "") << panel->metaObject()->className();
  }

  WindowWatcher watcher;
  std::set<std::string> chosen;
  const auto items = MenuItems();
  for (const FrontKind& kind : kinds) {
    for (const auto& [action, top] : items) {
      const std::string name = action->objectName().toStdString();
      if (kNotChosen.count(name)) continue;
      QSet<QWidget*> before;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) before.insert(widget);
      TWindow* front = kind.open();
      gFrontWindow = front;
      if (front) front->SetMenuItems();
      else TestApplication()->UpdateAllMenuStates();
      UpdateMenus(top);
      if (action->isEnabled()) {
        watcher.item = name + " with " + kind.name;
        watcher.shownDuringItem = 0;
        chosen.insert(name);
        action->trigger();
        QCoreApplication::processEvents();
      }
      CloseWindowsOpenedSince(before);
    }
  }

  std::printf("[ walk ] %zu menu items chosen of %zu; %zu windows (%zu classes) and %zu dialogs (%zu classes) seen by "
              "class and title, and the 4 floating panels\n",
              chosen.size(), items.size(), watcher.windowKinds.size(), watcher.windowClasses.size(),
              watcher.dialogKinds.size(), watcher.dialogClasses.size());
  for (const auto& [action, top] : items)
    if (!chosen.count(action->objectName().toStdString()))
      std::printf("[ not chosen ] %s\n", action->objectName().toStdString().c_str());
  for (const std::string& kind : watcher.windowKinds) std::printf("[ window ] %s\n", kind.c_str());
  for (const std::string& kind : watcher.dialogKinds) std::printf("[ dialog ] %s\n", kind.c_str());
  for (const auto& [fault, openedBy] : watcher.faults)
    ADD_FAILURE() << fault << "\n    opened by " << openedBy.join(", ").toStdString();
}
