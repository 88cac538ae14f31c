// Where windows and dialogs open: whole on the screen, below the menu bar
// strip, clear of the floating panels where there is room, at most the
// screen's size. The program's largest windows are opened as the menus open
// them. Run on a 1280 x 800 screen as well (see CMakeLists.txt).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSplashScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/TStructureRefinementProgressWindow.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "app/TQuorinApplication.h"
#include "crystal/ui/database/TCrystallographicDatabaseSearchWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/WindowPlacement.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"

namespace {

// Stand-ins for the tool palette and the control window down the left edge,
// as the program shows them.
class FloatingPanels {
public:
  FloatingPanels() : mKeepPalette(gToolWindow), mKeepControl(gControlWindow) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    mPalette.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    mControl.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    mPalette.setGeometry(area.left(), area.top() + 40, 150, 300);
    mControl.setGeometry(area.left(), area.top() + 360, 150, 200);
    mPalette.show();
    mControl.show();
    gToolWindow = &mPalette;
    gControlWindow = &mControl;
  }
  int right() const { return std::max(mPalette.frameGeometry().right(), mControl.frameGeometry().right()); }

private:
  KeepGlobal mKeepPalette, mKeepControl;
  QWidget mPalette, mControl;
};

QString Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Empty when the shown window keeps the rule; else what it breaks.
std::string PlacementFault(QWidget* window, const FloatingPanels& panels) {
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  QString fault;
  if (!area.contains(frame)) fault += "partly off the screen " + Describe(area) + "; ";
  QMenuBar* bar = gTheApp ? gTheApp->menuBar() : nullptr;
  if (bar && bar->isWindow() && bar->isVisible() && frame.top() <= bar->frameGeometry().bottom())
    fault += "over the menu bar strip; ";
  const bool roomBeside = frame.width() <= area.right() - panels.right();
  if (roomBeside && frame.left() <= panels.right()) fault += "under the floating panels; ";
  if (fault.isEmpty()) return {};
  return (window->metaObject()->className() + QString(" \"") + window->windowTitle() + "\" at " + Describe(frame) +
          ": " + fault)
      .toStdString();
}

std::unique_ptr<TImage> LatticeImage(int n) {
  std::vector<float> pixels(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      pixels[size_t(y) * n + x] = float(std::cos(2 * M_PI * x / 8.0) + std::cos(2 * M_PI * y / 8.0));
  auto image = std::make_unique<TImage>(n, n, pixels.data(), 90.0f, FloatData);
  image->SetName("lattice");
  return image;
}

} // namespace

// One rule for every place and size a window can ask for.
TEST(WindowPlacement, WindowsOpenWholeBesideThePanelsAndBelowTheMenuBar) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QPoint place;  // where the window asks to open; (-1, -1): nowhere
    QSize size;
    bool dialog;
    bool keepsPlace;  // already whole in the free room
  };
  const Case cases[] = {
      {"in the free room", QPoint(area.left() + 300, area.top() + 120), QSize(400, 300), false, true},
      {"at the top left corner, over the menu bar", area.topLeft(), QSize(400, 300), true, false},
      {"under the panels", QPoint(area.left() + 20, area.top() + 200), QSize(500, 400), false, false},
      {"past the right edge", QPoint(area.right() - 200, area.top() + 120), QSize(700, 300), false, false},
      {"a cascade past the bottom", QPoint(area.left() + 400, area.bottom() - 100), QSize(400, 300), false, false},
      {"larger than the screen", QPoint(area.left() + 200, area.top() + 100), area.size() + QSize(300, 200), false,
       false},
      {"a dialog larger than the screen", QPoint(-1, -1), QSize(area.width() + 10, area.height() + 10), true, false},
      {"wider than the room beside the panels", QPoint(area.left() + 100, area.top() + 100),
       QSize(area.width() - 120, 300), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> window(c.dialog ? new QDialog : new QWidget);
    (new QVBoxLayout(window.get()))->addWidget(new QLabel(c.name));
    window->setWindowTitle(c.name);
    window->resize(c.size);
    if (c.place != QPoint(-1, -1)) window->move(c.place);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(PlacementFault(window.get(), panels), "");
    if (c.keepsPlace) EXPECT_EQ(window->pos(), c.place);
    EXPECT_LE(window->frameGeometry().width(), area.width());
    EXPECT_LE(window->frameGeometry().height(), area.height());
    // Shown again after the user moved it off: whole again.
    window->hide();
    window->move(area.right() - 50, area.bottom() - 50);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(PlacementFault(window.get(), panels), "") << "shown again";
  }
}

// A window wider than the room beside the panels opens as far right as the
// screen lets it, wherever it asked to open: the panels stay in front, and
// at the left edge they hid its left part (a third of the 2-D CTF window).
TEST(WindowPlacement, AWindowWiderThanTheRoomBesideThePanelsOpensAtTheScreensRightEdge) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int besidePanels = area.right() - panels.right();
  struct Case {
    const char* name;
    QPoint place;  // (-1, -1): nowhere
    int frameWidth;
    bool dialog;
  };
  const Case cases[] = {
      {"at the left edge, a pixel too wide", QPoint(area.left(), area.top() + 100), besidePanels + 1, false},
      {"at the left edge, nearly the screen's width", QPoint(area.left(), area.top() + 100), area.width() - 20, false},
      {"under the panels", QPoint(area.left() + 40, area.top() + 150), besidePanels + 60, false},
      {"past the right edge", QPoint(area.right() - 300, area.top() + 150), besidePanels + 60, false},
      {"a dialog placed nowhere", QPoint(-1, -1), besidePanels + 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> window(c.dialog ? new QDialog : new QWidget);
    (new QVBoxLayout(window.get()))->addWidget(new QLabel(c.name));
    window->setWindowTitle(c.name);
    window->show();
    QApplication::processEvents();
    const int frameWidth = window->frameGeometry().width() - window->width();
    window->hide();
    window->resize(c.frameWidth - frameWidth, 300);
    if (c.place != QPoint(-1, -1)) window->move(c.place);
    window->show();
    QApplication::processEvents();
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(frame.width(), c.frameWidth);
    EXPECT_EQ(frame.right(), area.right()) << Describe(frame).toStdString();
    EXPECT_EQ(PlacementFault(window.get(), panels), "");
  }
  // Wider than the screen: cut to it, from its left edge.
  QWidget wide;
  wide.setWindowTitle("wider than the screen");
  (new QVBoxLayout(&wide))->addWidget(new QLabel("wide"));
  wide.resize(area.width() + 200, 300);
  wide.move(area.left() + 100, area.top() + 100);
  wide.show();
  QApplication::processEvents();
  EXPECT_EQ(wide.frameGeometry().left(), area.left());
  EXPECT_EQ(wide.frameGeometry().right(), area.right());
}

// A window whose size is known only after it was placed (it widens once
// shown, or the toolkit read its frame as a pixel while the window manager
// made it) is placed again while it stands where it was put: grown wider
// than the room beside the panels, it ends at the screen's right edge, not
// at the room's left edge with its right part off the screen (the 2-D CTF
// window, its title bar buttons cut); grown taller, it ends above the
// screen's foot. A window the user moved since stays where it was put.
TEST(WindowPlacement, AWindowThatGrowsAfterItWasPlacedEndsWholeOnTheScreen) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int besidePanels = area.right() - panels.right();
  const auto laidOut = [](QWidget* window) {
    (new QVBoxLayout(window))->addWidget(new QLabel("grows"));
    return window;
  };
  struct Kind {
    const char* name;
    std::function<QWidget*()> make;
  };
  const Kind kinds[] = {
      {"a window", [&] { return laidOut(new QWidget); }},
      {"a dialog", [&] { return laidOut(new QDialog); }},
      {"a main window whose widgets sit at fixed places",
       [] {
         auto* window = new QMainWindow;
         auto* central = new QWidget;
         (new QPushButton("Create Image", central))->setGeometry(10, 10, 120, 24);
         window->setCentralWidget(central);
         return window;
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<QWidget> window(k.make());
    window->setWindowTitle(k.name);
    window->resize(400, 300);
    // Under the panels: placed at the left edge of the room beside them.
    window->move(area.left() + 40, area.top() + 100);
    window->show();
    QApplication::processEvents();
    ASSERT_EQ(PlacementFault(window.get(), panels), "");
    const int frameWidth = window->frameGeometry().width() - window->width();
    for (const int wider : {besidePanels + 1, besidePanels + 72}) {
      window->resize(wider - frameWidth, window->height());
      QApplication::processEvents();
      const QRect frame = window->frameGeometry();
      EXPECT_EQ(frame.width(), wider);
      EXPECT_EQ(frame.right(), area.right()) << Describe(frame).toStdString();
      EXPECT_EQ(PlacementFault(window.get(), panels), "");
    }
    window->resize(window->width(), area.bottom() - window->frameGeometry().top());
    QApplication::processEvents();
    EXPECT_LE(window->frameGeometry().bottom(), area.bottom()) << Describe(window->frameGeometry()).toStdString();
    EXPECT_EQ(PlacementFault(window.get(), panels), "");
    // Moved by the user partly past the right edge, then widened: it stays.
    window->resize(window->width(), 300);
    const QPoint moved(area.right() - 300, area.top() + 150);
    window->move(moved);
    QApplication::processEvents();
    window->resize(window->width() + 10, 300);
    QApplication::processEvents();
    EXPECT_EQ(window->pos(), moved);
  }
}

// The rule places a window only until the user moves or resizes it: an edge
// the user drags past the screen stays there, though the window's corner be
// where the rule put it, and so does the window when its program widens it
// after that. (The toolkit's window changed under the widget is how the
// window system reports a drag: the widget learns of it as the window
// system's own move or resize.)
TEST(WindowPlacement, AWindowTheUserMovedOrResizedIsPlacedNoMore) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QPoint move;        // where the user first moves it, by its contents (none: stays where placed)
    QSize widenBy;      // then the edge dragged right and down
  };
  const Case cases[] = {
      {"the right edge past the screen", {}, QSize(area.width(), 0)},
      {"the right edge just past the room beside the panels", {}, QSize(area.width() / 2, 0)},
      {"the bottom edge past the screen", {}, QSize(0, area.height())},
      {"moved, then the right edge past the screen", QPoint(area.right() - 500, area.top() + 200), QSize(600, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.setWindowTitle(c.name);
    (new QVBoxLayout(&window))->addWidget(new QLabel("dragged"));
    window.resize(400, 300);
    window.move(panels.right() + 60, area.top() + 100);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(PlacementFault(&window, panels), "");
    ASSERT_NE(window.frameGeometry(), window.geometry()) << "the platform frames windows as they show";
    QRect dragged = window.geometry();
    if (!c.move.isNull()) {
      dragged.moveTopLeft(c.move);
      window.windowHandle()->setGeometry(dragged);
      QApplication::processEvents();
      ASSERT_EQ(window.geometry(), dragged);
    }
    dragged.setSize(dragged.size() + c.widenBy);
    window.windowHandle()->setGeometry(dragged);
    QApplication::processEvents();
    EXPECT_EQ(window.geometry(), dragged) << Describe(window.geometry()).toStdString();
    // Activated again, and widened by the program: still where the user left it.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    window.resize(window.width() + 10, window.height());
    QApplication::processEvents();
    EXPECT_EQ(window.geometry().topLeft(), dragged.topLeft());
  }
}

// Empty when every widget of the form can be brought into view: the form is
// whole on the screen, and a widget outside its visible part lies in a
// scroll area whose page is not cut.
static std::string UnreachableWidgets(QWidget* form) {
  std::string fault;
  for (QWidget* widget : form->findChildren<QWidget*>()) {
    if (widget->isHidden() || widget->isWindow() || widget->window() != form) continue;
    if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLineEdit*>(widget)) continue;
    auto* scroll = form->findChild<QScrollArea*>("scrollRoom");
    if (scroll && scroll->widget()->isAncestorOf(widget)) {
      QWidget* page = scroll->widget();
      const QRect inPage(widget->mapTo(page, QPoint(0, 0)), widget->size());
      if (!page->rect().contains(inPage)) fault += widget->objectName().toStdString() + " cut off its page; ";
      continue;
    }
    const QRect inForm(widget->mapTo(form, QPoint(0, 0)), widget->size());
    if (!form->rect().contains(inForm)) fault += widget->objectName().toStdString() + " outside the form; ";
  }
  return fault;
}

// A form that needs more room than the screen has below the menu bar strip
// shows its widgets in a scroll area that fits the screen, whether it lays
// them out or sets them at fixed places, and whether it is a dialog or a
// main window: every field and button can be reached, and a dialog's button
// box stays in sight below the scrolled fields.
TEST(WindowPlacement, AFormLargerThanTheScreenScrollsItsWidgets) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize large = area.size() + QSize(100, 100);
  struct Maker {
    const char* name;
    std::function<QWidget*()> make;
  };
  const Maker makers[] = {
      {"fixed places",
       [large] {
         auto* form = new QDialog;
         (new QPushButton("top left", form))->setGeometry(10, 10, 100, 24);
         auto* run = new QPushButton("Run", form);
         run->setObjectName("run");
         run->setGeometry(large.width() - 110, large.height() - 34, 100, 24);
         auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, form);
         buttons->setObjectName("buttonBox");
         buttons->setGeometry(large.width() - 330, large.height() - 40, 200, 32);
         form->setFixedSize(large);
         return form;
       }},
      {"a layout taller than the screen",
       [large] {
         auto* form = new QDialog;
         auto* column = new QVBoxLayout(form);
         auto* tall = new QLabel("tall");
         tall->setMinimumSize(200, large.height());
         column->addWidget(tall);
         auto* ok = new QPushButton("OK");
         ok->setObjectName("ok");
         column->addWidget(ok);
         auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
         buttons->setObjectName("buttonBox");
         column->addWidget(buttons);
         return form;
       }},
      {"a main window whose contents are taller than the screen",
       [large] {
         auto* window = new QMainWindow;
         auto* central = new QWidget;
         auto* column = new QVBoxLayout(central);
         auto* tall = new QLabel("tall");
         tall->setMinimumSize(300, large.height());
         column->addWidget(tall);
         auto* field = new QLineEdit;
         field->setObjectName("field");
         column->addWidget(field);
         window->setCentralWidget(central);
         return window;
       }},
      {"a main window whose central widget sets its widgets at fixed places",
       [large] {
         auto* window = new QMainWindow;
         auto* central = new QWidget;
         auto* create = new QPushButton("Create", central);
         create->setObjectName("create");
         create->setGeometry(large.width() - 120, large.height() - 60, 100, 24);
         window->setCentralWidget(central);
         window->setMinimumHeight(large.height());
         window->resize(large);
         return window;
       }},
  };
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.name);
    std::unique_ptr<QWidget> form(m.make());
    form->setWindowTitle(m.name);
    form->move(area.center());
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(PlacementFault(form.get(), panels), "");
    EXPECT_NE(form->findChild<QScrollArea*>("scrollRoom"), nullptr);
    EXPECT_EQ(UnreachableWidgets(form.get()), "");
    // A dialog's buttons are in sight without scrolling, below the fields.
    if (auto* buttons = form->findChild<QDialogButtonBox*>("buttonBox")) {
      EXPECT_FALSE(form->findChild<QScrollArea*>("scrollRoom")->isAncestorOf(buttons));
      EXPECT_TRUE(form->rect().contains(QRect(buttons->mapTo(form.get(), QPoint(0, 0)), buttons->size())));
      EXPECT_TRUE(buttons->isVisible());
    }
    // Shown again, it keeps its one scroll area.
    form->hide();
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->findChildren<QScrollArea*>("scrollRoom").size(), 1);
  }
  // A form that fits keeps its widgets where they are.
  QDialog small;
  small.setWindowTitle("small");
  (new QPushButton("OK", &small))->setGeometry(10, 10, 80, 24);
  small.setFixedSize(200, 100);
  small.show();
  QApplication::processEvents();
  EXPECT_EQ(small.findChild<QScrollArea*>(), nullptr);
  EXPECT_EQ(small.size(), QSize(200, 100));
}

// A window placed before the window manager framed it was placed by a guess
// at its frame; once the frame is known (its first move or resize after
// that), it is placed again by the real one. The cascade's last image
// window ended 7 pixels below a 1000-pixel screen when the window manager
// put its title bar below the place asked for.
TEST(WindowPlacement, AWindowIsPlacedAgainOnceItsFrameIsKnown) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.setWindowTitle("framed late");
  (new QVBoxLayout(&window))->addWidget(new QLabel("framed late"));
  window.resize(400, 300);
  window.move(area.left() + 300, area.top() + 100);
  window.show();
  QApplication::processEvents();
  ASSERT_NE(window.frameGeometry(), window.geometry()) << "the platform frames windows as they show";
  // Where a window manager might have put the frame: past the foot.
  window.setProperty("quorinFrameGuessed", true);
  window.move(area.left() + 300, area.bottom() - 295);
  QApplication::processEvents();
  EXPECT_EQ(PlacementFault(&window, panels), "");
  // Moved by the user after that, it stays where it was put.
  window.move(area.left() + 300, area.bottom() - 100);
  QApplication::processEvents();
  EXPECT_EQ(window.pos(), QPoint(area.left() + 300, area.bottom() - 100));
}

// A window manager that frames a window late puts the window's contents
// where the program placed its frame, and the title bar ends above that
// place by its height: under the menu bar strip for a window placed at the
// top of the room (frames at y = -1 on a 1280 x 800 screen, with no close,
// move or minimise button). Once the frame is known the window comes back
// below the strip, whatever kind of window it is; a title bar that still
// lies below the strip stays where it is.
TEST(WindowPlacement, ATitleBarFramedLateUnderTheMenuStripComesBackBelowIt) {
  TestApplication();
  FloatingPanels panels;
  QMenuBar* bar = TestApplication()->menuBar();
  ASSERT_NE(bar, nullptr);
  const bool stripWasShown = bar->isVisible();
  if (bar->isWindow()) bar->show();
  QApplication::processEvents();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int roomTop = bar->isWindow() ? bar->frameGeometry().bottom() + 1 : area.top();
  struct Case {
    const char* name;
    std::function<QWidget*()> make;
    int below;  // where its frame was placed: this far below the room's top
  };
  const auto laidOut = [](QWidget* window, QSize size) {
    (new QVBoxLayout(window))->addWidget(new QLabel("contents"));
    window->resize(size);
    return window;
  };
  const Case cases[] = {
      {"a window at the top of the room", [&] { return laidOut(new QWidget, QSize(500, 300)); }, 0},
      {"a dialog at the top of the room", [&] { return laidOut(new QDialog, QSize(400, 200)); }, 0},
      {"a main window as tall as the room",
       [&] {
         auto* window = new QMainWindow;
         auto* tall = new QLabel("tall");
         tall->setMinimumSize(300, area.height() + 100);
         window->setCentralWidget(tall);
         return window;
       },
       0},
      {"a window lower down", [&] { return laidOut(new QWidget, QSize(500, 300)); }, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> window(c.make());
    window->setWindowTitle(c.name);
    window->move(area.left() + 400, roomTop + c.below);
    window->show();
    QApplication::processEvents();
    const QRect placed = window->frameGeometry();
    ASSERT_EQ(placed.top(), roomTop + c.below);
    const int titleBar = window->geometry().top() - placed.top();
    ASSERT_GT(titleBar, 0) << "the platform frames windows as they show";
    // The late frame: the contents where the frame was meant to go.
    window->move(placed.left(), placed.top() - titleBar);
    QApplication::processEvents();
    const int expectedTop = std::max(roomTop, placed.top() - titleBar);
    EXPECT_EQ(window->frameGeometry().top(), expectedTop) << Describe(window->frameGeometry()).toStdString();
    EXPECT_EQ(window->frameGeometry().left(), placed.left());
    EXPECT_EQ(PlacementFault(window.get(), panels), "");
  }
  if (!stripWasShown && bar->isWindow()) bar->hide();
}

// Message boxes and dialogs over a window that lies beside the panels.
TEST(WindowPlacement, DialogsOverAWindowAtTheLeftEdgeOpenBesideThePanels) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget parent;
  parent.setWindowTitle("parent");
  parent.setGeometry(area.left() + 160, area.top() + 60, 200, 150);
  parent.show();
  QMessageBox box(QMessageBox::Warning, "Question", "A question whose box is centred over its window",
                  QMessageBox::Ok, &parent);
  box.setWindowModality(Qt::NonModal);
  box.show();
  QApplication::processEvents();
  EXPECT_EQ(PlacementFault(&box, panels), "");
}

// The program's windows that can open larger than 600 pixels, opened as
// their commands open them.
TEST(WindowPlacement, TheLargeWindowsOpenWholeOnTheScreen) {
  TestApplication();
  FloatingPanels panels;
  // The Fourier analysis window puts font substitutes in for the whole
  // program; the other tests of this program measure texts without them.
  const char* const families[] = {"Times", "Monaco", "Lucida Grande"};
  QStringList substitutesBefore[3];
  for (int i = 0; i < 3; ++i) substitutesBefore[i] = QFont::substitutes(families[i]);
  std::unique_ptr<TImage> image = LatticeImage(256);
  struct Opener {
    const char* name;
    std::function<QWidget*()> open;
  };
  const Opener openers[] = {
      {"Search Structure Database", [] { return new TCrystallographicDatabaseSearchWindow; }},
      {"Fourier Spectrum Analysis",
       [] { return new TCrystallographicFourierAnalysisWindow(LatticeImage(256).release(), nullptr); }},
      {"Geometric Phase Analysis", [&image] { return new TGeometricPhaseAnalysisWindow(image.get()); }},
      {"Structure refinement progress",
       [] { return new TStructureRefinementProgressWindow(std::make_shared<TStructureRefinement>(), nullptr); }},
      // View > Image Representation > Raster Image of a 361-point trace: a
      // strip as wide as the screen allows.
      {"Raster image of a trace",
       []() -> QWidget* {
         std::vector<float> values(361);
         for (size_t i = 0; i < values.size(); ++i) values[i] = float(std::sin(0.07 * double(i)));
         InstallImageWindows();
         auto* trace = new TImage(361, 1, values.data(), 90.0f, FloatData);
         trace->SetName("trace");
         trace->Display(nullptr, nullptr);
         return qImageWindowList.isEmpty() ? nullptr : qImageWindowList.last();
       }},
  };
  // The image windows this program's other tests do without.
  std::vector<ImageWindowMaker> makersBefore;
  for (int type = kDisplayRaster; type <= kDisplayPolarPlot; ++type) makersBefore.push_back(GetImageWindowMaker(type));
  for (const Opener& o : openers) {
    SCOPED_TRACE(o.name);
    QPointer<QWidget> window = o.open();
    ASSERT_NE(window, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(PlacementFault(window, panels), "");
    if (auto* progress = qobject_cast<TStructureRefinementProgressWindow*>(window.data())) progress->setStopped();
    delete window;
  }
  for (int type = kDisplayRaster; type <= kDisplayPolarPlot; ++type)
    RegisterImageWindowMaker(type, makersBefore[size_t(type - kDisplayRaster)]);
  // The about screen (Windows > about...), shown over the front window.
  QSplashScreen* splash = TestApplication()->splashScreen();
  ASSERT_NE(splash, nullptr);
  const QPoint startPlace = splash->pos();
  TestApplication()->showAboutScreen();
  QApplication::processEvents();
  EXPECT_EQ(PlacementFault(splash, panels), "");
  splash->move(startPlace);
  for (int i = 0; i < 3; ++i) {
    QFont::removeSubstitutions(families[i]);
    if (!substitutesBefore[i].isEmpty()) QFont::insertSubstitutions(families[i], substitutesBefore[i]);
  }
}

// A form whose fixed or largest width is less than its layout needs widens
// for its texts as it shows; its height stays.
TEST(WindowPlacement, AFixedWidthGivesWayToTheTextsOfItsLayout) {
  TestApplication();
  FloatingPanels panels;
  QDialog form;
  form.setWindowTitle("narrow form");
  auto* column = new QVBoxLayout(&form);
  auto* box = new QCheckBox("A check box whose caption is wider than the form");
  column->addWidget(box);
  form.setFixedSize(120, 80);
  form.show();
  QApplication::processEvents();
  EXPECT_GE(box->width(), box->minimumSizeHint().width());
  EXPECT_EQ(form.height(), 80);
  EXPECT_EQ(PlacementFault(&form, panels), "");
  // A form that fits keeps its size.
  QDialog wide;
  wide.setWindowTitle("wide form");
  (new QVBoxLayout(&wide))->addWidget(new QCheckBox("Short"));
  wide.setFixedSize(300, 80);
  wide.show();
  QApplication::processEvents();
  EXPECT_EQ(wide.size(), QSize(300, 80));
}

// The "Files of type" box of a file dialog shows its longest filter whole.
TEST(WindowPlacement, FileDialogsShowTheirLongestFilter) {
  TestApplication();
  FloatingPanels panels;
  const QString filter =
      "Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.ser *.wav *.bin *.h5 *.hdf *.hdf5 *.emd *.mat)";
  QFileDialog dialog(nullptr, "Open Image File", QDir::tempPath(), filter + ";;All Files (*)");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.show();
  QApplication::processEvents();
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  EXPECT_GE(types->width(), types->fontMetrics().horizontalAdvance(filter) + 20);
  EXPECT_EQ(PlacementFault(&dialog, panels), "");
  dialog.hide();
}

// A window that the window manager has not framed yet (the toolkit knows no
// frame for it, as on X11 while a dialog maps) is placed by its contents,
// and its title bar comes above them: asked to open at the top of the
// screen, its contents leave room for a title bar below the menu bar strip,
// so that the title bar does not cover the menus.
TEST(WindowPlacement, AWindowNotYetFramedLeavesRoomForItsTitleBar) {
  TestApplication();
  FloatingPanels panels;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  dialog.setWindowTitle("at the top");
  (new QVBoxLayout(&dialog))->addWidget(new QLabel("opens at the top of the screen"));
  dialog.resize(300, 200);
  dialog.move(area.left() + 300, area.top());
  dialog.winId();
  // The offscreen platform frames a window as it is made; the case is run
  // on an X server without a window manager as well (see CMakeLists.txt).
  if (dialog.frameGeometry() != dialog.geometry()) GTEST_SKIP() << "the platform knows the window's frame";
  PlaceWindowOnScreen(&dialog);
  EXPECT_GE(dialog.geometry().top(), AreaClearOfFloatingPanels(area).top() + 20) << "no room for a title bar";
  EXPECT_EQ(dialog.geometry().left(), area.left() + 300);
}
