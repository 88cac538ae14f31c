#include "gui/WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMargins>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "gui/TWindowApplication.h"

namespace {

// The frame the window manager adds, while the window has none yet: its
// size is only known once the window shows.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);
// The frame the window manager gave the last window the rule placed: the
// frame of a window it has not framed yet (or whose frame the toolkit
// misread), since it frames windows alike; the allowance before it framed
// any.
QMargins gLastKnownFrame = kFrameAllowance;

// Set on a form whose widgets were put into a scroll area.
constexpr char kScrollRoomProperty[] = "quorinScrollRoom";
// The margin kept right of and below the last widget of a page of fixed
// places.
constexpr int kPageMargin = 8;
// Set on a window placed before the window manager framed it.
constexpr char kFrameGuessedProperty[] = "quorinFrameGuessed";
// The top left corner the rule last placed the window's frame at.
constexpr char kPlacedFrameProperty[] = "quorinPlacedFrame";
// Set on a window the user has moved or resized since it showed: the rule
// places it no more.
constexpr char kMovedByUserProperty[] = "quorinMovedByUser";
// The window's geometry and frame after the last move or resize that was
// not the user's: the program's own, or the window manager's as it frames
// the window or answers a move the program asked for.
constexpr char kSettledGeometryProperty[] = "quorinSettledGeometry";
constexpr char kSettledFrameProperty[] = "quorinSettledFrame";
// How long after a window shows its frame is looked at again, in
// milliseconds: a window manager under load frames the window late, and
// the toolkit may learn the frame's size only after the last move.
constexpr int kLateFrameChecks[] = {100, 500, 2000, 5000};

bool IsFloatingPanel(const QWidget* widget) {
  for (const QWidget* panel : {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow})
    if (panel && widget == panel) return true;
  return false;
}

// Windows the rule leaves alone: pop-ups, tool tips and the like, which the
// toolkit puts by the widget that opened them, the panels, the menu bar
// strip, and the desktop.
bool IsPlacedByItself(const QWidget* widget) {
  const Qt::WindowType type = widget->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SubWindow) return true;
  if (IsFloatingPanel(widget)) return true;
  if (qobject_cast<const QMenuBar*>(widget)) return true;
  return widget->testAttribute(Qt::WA_DontShowOnScreen) || widget->isFullScreen() || widget->isMaximized();
}

bool HasFrame(const QWidget* window) {
  return !(window->windowFlags() & Qt::FramelessWindowHint) && window->windowType() != Qt::SplashScreen;
}

// The frame the toolkit knows the window to have; none before the window
// manager has framed it. A frame that does not hold the window, or whose
// corner is the window's, is none either: reading the frame while the
// window manager makes it, the toolkit may take it to be a pixel at the
// window's corner, or the window's size before it widened, and keep that.
QMargins KnownFrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry(), inner = window->geometry();
  if (!frame.contains(inner) || frame.topLeft() == inner.topLeft()) return {};
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

QMargins FrameMarginsOf(const QWidget* window) {
  if (!HasFrame(window)) return {};
  const QMargins known = KnownFrameMargins(window);
  if (!known.isNull()) return known;
  return gLastKnownFrame;
}

// The toolkit places a window by the frame it knows. A window that the
// window manager has not framed yet (or whose frame the toolkit misread) has
// none: its position is that of its contents, and the frame comes above and
// left of it. This is how far.
QPoint UnknownFrameOffset(const QWidget* window) {
  if (!HasFrame(window) || !KnownFrameMargins(window).isNull() || !window->testAttribute(Qt::WA_WState_Created))
    return {};
  return QPoint(gLastKnownFrame.left(), gLastKnownFrame.top());
}

void NoteSettled(QWidget* window) {
  window->setProperty(kSettledGeometryProperty, window->geometry());
  window->setProperty(kSettledFrameProperty, window->frameGeometry());
}

// Whose move or resize the event is. The program's own arrive as events it
// sends itself; the window system's as spontaneous ones. Of those, the
// window manager's framing changes the frame (or comes before it is known),
// and its answer to a move the program asked for leaves the window where
// the program put it; any other is the user's (dragging the window or an
// edge of its frame), after which the window stays where the user put it.
void NoteWhoMovedIt(QWidget* window, const QEvent* event) {
  if (IsPlacedByItself(window) || !HasFrame(window) || window->property(kMovedByUserProperty).toBool()) return;
  const QVariant settled = window->property(kSettledGeometryProperty);
  const QVariant settledFrame = window->property(kSettledFrameProperty);
  const QRect geometry = window->geometry(), frame = window->frameGeometry();
  const auto margins = [](const QRect& inner, const QRect& outer) {
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  };
  const bool framed = !KnownFrameMargins(window).isNull();
  const bool sameFrame = settled.isValid() && settledFrame.isValid() &&
                         margins(settled.toRect(), settledFrame.toRect()) == margins(geometry, frame);
  if (event->spontaneous() && framed && sameFrame && settled.toRect() != geometry) {
    window->setProperty(kMovedByUserProperty, true);
    return;
  }
  NoteSettled(window);
}

// Moves the window so that its frame's top left corner is at the point.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) { window->move(frameTopLeft + UnknownFrameOffset(window)); }

// The file dialogs' "Files of type" box shows its longest filter whole (the
// image filters list sixteen suffixes): the dialog widens for it as far as
// the screen lets it.
void FitFileTypeChoices(QFileDialog* dialog) {
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (!types || types->sizeAdjustPolicy() == QComboBox::AdjustToContents || !dialog->layout()) return;
  types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The box keeps the smallest size it worked out before; it needs its text.
  types->setMinimumWidth(types->sizeHint().width());
  dialog->layout()->activate();
  dialog->resize(dialog->size().expandedTo(dialog->minimumSizeHint()));
}

// The part of the window whose widgets sit at fixed places (the window, or
// a main window's central widget), or null when a layout arranges them.
QWidget* FixedPlaceContents(QWidget* window) {
  QWidget* contents = window;
  if (auto* main = qobject_cast<QMainWindow*>(window)) contents = main->centralWidget();
  return contents && !contents->layout() ? contents : nullptr;
}

// The size a window needs to show all of its widgets: what its layout needs
// (a fixed or least size set on the window gives way to the screen's); a form
// whose widgets sit at fixed places needs the size it was given.
QSize SizeTheFormNeeds(QWidget* window) {
  QSize needed = window->layout() ? window->layout()->totalMinimumSize() : QSize(0, 0);
  if (FixedPlaceContents(window)) needed = needed.expandedTo(window->size()).expandedTo(window->minimumSize());
  return needed;
}

// The size that holds every widget placed on a page of fixed places.
QSize ExtentOfFixedPlaces(QWidget* page) {
  const QRect placed = page->childrenRect();
  return page->size().expandedTo(QSize(placed.right() + 1 + kPageMargin, placed.bottom() + 1 + kPageMargin));
}

// Message boxes and file dialogs lay themselves out to the screen.
bool KeepsItsOwnLayout(const QWidget* window) {
  return qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window) ||
         window->property(kScrollRoomProperty).toBool();
}

// Moves the form's widgets onto a page of their own. The page takes the
// form's layout (with the widgets it arranges) and every other child widget
// at the place it had; a form without a layout keeps its size on the page.
QWidget* MoveWidgetsOntoAPage(QWidget* form) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("scrollRoomPage"));
  const QSize formSize = form->size();
  const bool laidOut = form->layout() != nullptr;
  if (laidOut) page->setLayout(form->layout());
  // A copy: each widget moved leaves the form's list of children.
  const QObjectList children = form->children();
  for (QObject* child : children) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    const bool shown = !widget->isHidden();
    const QRect place = widget->geometry();
    widget->setParent(page);
    widget->setGeometry(place);
    if (shown) widget->show();
  }
  if (!laidOut) page->setFixedSize(formSize);
  return page;
}

QScrollArea* ScrollAreaFor(QWidget* page, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("scrollRoom"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(page->layout() != nullptr);
  scroll->setWidget(page);
  return scroll;
}

// A form that needs more room than the screen has below the menu bar strip
// shows its widgets in a scroll area that fits the room, so that every field
// and button can be reached. Returns whether the form got one.
bool GiveScrollRoomWhereNeeded(QWidget* window, const QSize& most) {
  if (KeepsItsOwnLayout(window)) return false;
  const QSize needed = SizeTheFormNeeds(window);
  if (needed.isEmpty() || (needed.width() <= most.width() && needed.height() <= most.height())) return false;
  const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    QWidget* central = main->takeCentralWidget();
    if (!central->layout()) central->setFixedSize(ExtentOfFixedPlaces(central));
    main->setCentralWidget(ScrollAreaFor(central, nullptr));
  } else {
    // A dialog's own buttons (Run, OK, Cancel) stay in sight below the
    // scrolled fields.
    QDialogButtonBox* buttons =
        qobject_cast<QDialog*>(window) ? window->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)
                                       : nullptr;
    if (buttons) {
      if (window->layout()) window->layout()->removeWidget(buttons);
      buttons->setParent(nullptr);
    }
    QWidget* page = MoveWidgetsOntoAPage(window);
    // A page of fixed places ends below its last widget.
    if (buttons && !page->layout())
      page->setFixedHeight(std::min(page->height(), page->childrenRect().bottom() + 1 + kPageMargin));
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(ScrollAreaFor(page, window));
    if (buttons) {
      buttons->setParent(window);
      buttons->setContentsMargins(kPageMargin, 0, kPageMargin, kPageMargin);
      column->addWidget(buttons);
      buttons->show();
    }
  }
  window->setProperty(kScrollRoomProperty, true);
  window->setMinimumSize(QSize(std::min(needed.width(), most.width() / 2), std::min(needed.height(), most.height() / 2)));
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window->resize((needed + QSize(bar, bar)).boundedTo(most));
  window->layout()->activate();
  return true;
}

// Once the window's frame is known: a window placed by a guess at its frame
// is placed again by the real one (where the window manager put the frame
// may differ from the guess: some put the title bar above the place asked
// for, others below it, and the frame may be narrower or wider than the
// guess). A window still where the rule put it whose frame no longer lies
// whole on the screen below the menu bar strip is placed again by the rule:
// its size came late (it grew wider or taller after it was placed), or its
// frame did and the window's contents went where the frame was meant to go,
// the title bar above the room's top (under the strip, or off the screen).
// A window moved since (by the user, or by a script to a place of its own)
// stays where it was put; one the user has moved or resized since it showed
// is placed no more, though its corner be where the rule put it (an edge
// dragged past the screen stays there).
void PlaceAgainOnceFramed(QWidget* window) {
  if (!window || !window->isWindow() || !window->isVisible() || IsPlacedByItself(window) || !HasFrame(window))
    return;
  const QMargins known = KnownFrameMargins(window);
  if (known.isNull()) return;
  gLastKnownFrame = known;
  if (window->property(kMovedByUserProperty).toBool()) return;
  if (window->property(kFrameGuessedProperty).toBool()) {
    window->setProperty(kFrameGuessedProperty, false);
    PlaceWindowOnScreen(window);
    return;
  }
  const QRect area = ScreenAreaForWindow(window);
  const QVariant meant = window->property(kPlacedFrameProperty);
  if (area.isEmpty() || !meant.isValid()) return;
  QRect room = area;
  room.setTop(AreaClearOfFloatingPanels(area).intersected(area).top());
  const QPoint placed = meant.toPoint();
  const QRect frame = window->frameGeometry();
  const bool wherePut = frame.topLeft() == placed || window->geometry().top() == placed.y();
  if (wherePut && !room.contains(frame)) PlaceWindowOnScreen(window);
}

void LookAgainLater(QWidget* window) {
  for (const int delay : kLateFrameChecks)
    QTimer::singleShot(delay, window, [shown = QPointer<QWidget>(window)] { PlaceAgainOnceFramed(shown); });
}

// The top-level widget shown in the toolkit's window, if any.
QWidget* WidgetOfWindow(QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

class WindowPlacementFilter final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType()) {
      // Mapped by the window manager, framed by now or soon.
      if (event->type() == QEvent::Expose && watched->isWindowType())
        if (QWidget* widget = WidgetOfWindow(static_cast<QWindow*>(watched)))
          QTimer::singleShot(0, widget, [shown = QPointer<QWidget>(widget)] { PlaceAgainOnceFramed(shown); });
      return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    switch (event->type()) {
    case QEvent::Show:
      if (auto* files = qobject_cast<QFileDialog*>(widget)) FitFileTypeChoices(files);
      widget->setProperty(kMovedByUserProperty, false);
      PlaceWindowOnScreen(widget);
      NoteSettled(widget);
      // Placed by a guess at its frame: placed again by its real frame.
      widget->setProperty(kFrameGuessedProperty, HasFrame(widget) && KnownFrameMargins(widget).isNull());
      if (HasFrame(widget) && !IsPlacedByItself(widget)) LookAgainLater(widget);
      break;
    case QEvent::Move:
    case QEvent::Resize:
      NoteWhoMovedIt(widget, event);
      PlaceAgainOnceFramed(widget);
      break;
    case QEvent::WindowActivate: PlaceAgainOnceFramed(widget); break;
    default: break;
    }
    return false;
  }
};

}  // namespace

QRect ScreenAreaForWindow(QWidget* window) {
  QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  QWidget* front = parent ? parent : gFrontWindow;
  QScreen* screen = nullptr;
  if (front && front != window && front->isVisible()) screen = front->screen();
  if (!screen) screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect AreaClearOfFloatingPanels(const QRect& area) {
  QRect free = area;
  for (QWidget* panel : {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow}) {
    if (!panel || !panel->isVisible() || panel->isMinimized()) continue;
    const QRect frame = panel->frameGeometry();
    if (frame.left() < area.center().x() && frame.intersects(area)) free.setLeft(std::max(free.left(), frame.right() + 1));
  }
  QMenuBar* bar = gTheApp ? gTheApp->menuBar() : nullptr;
  if (bar && bar->isWindow() && bar->isVisible()) free.setTop(std::max(free.top(), bar->frameGeometry().bottom() + 1));
  return free;
}

void PlaceWindowOnScreen(QWidget* window) {
  if (!window || !window->isWindow() || IsPlacedByItself(window)) return;
  const QRect area = ScreenAreaForWindow(window);
  if (area.isEmpty()) return;
  const QRect below = AreaClearOfFloatingPanels(area).intersected(area);
  const QMargins margins = FrameMarginsOf(window);
  const int horizontal = margins.left() + margins.right(), vertical = margins.top() + margins.bottom();

  // A maximum or fixed width below the width the window's layout needs to
  // show its widgets gives way to the layout: texts are not cut to keep a
  // width. (Heights are kept: a layout's spacing gives way first there.)
  if (QLayout* layout = window->layout()) {
    const int needed = layout->totalMinimumSize().width();
    if (needed > window->maximumWidth()) {
      window->setMaximumWidth(needed);
      window->setMinimumWidth(needed);
      window->resize(std::max(window->width(), needed), window->height());
    }
  }
  // Below the menu bar strip, a window larger than the screen is cut to it.
  QRect screenRoom = area;
  screenRoom.setTop(below.top());
  const QSize most(screenRoom.width() - horizontal, screenRoom.height() - vertical);
  // A dialog's fields would hide under the panels, which stay in front: a
  // dialog scrolls to keep clear of them.
  QSize roomForForm = most;
  if (qobject_cast<QDialog*>(window) && below.width() - horizontal >= most.width() / 2)
    roomForForm.setWidth(below.width() - horizontal);
  GiveScrollRoomWhereNeeded(window, roomForForm);
  QSize size = window->size();
  if ((size.width() > most.width() || size.height() > most.height()) && window->layout()) {
    // A minimum or fixed size set on the window gives way to the screen's.
    window->setMinimumSize(window->minimumSize().boundedTo(most));
    window->setMaximumSize(window->maximumSize().expandedTo(window->minimumSize()));
    size = size.boundedTo(most);
    window->resize(size);
    size = window->size();
  }
  QRect frame(window->pos() - UnknownFrameOffset(window), QSize(size.width() + horizontal, size.height() + vertical));
  if (!window->testAttribute(Qt::WA_Moved) && !window->isVisible() && window->pos() == QPoint(0, 0))
    frame.moveCenter(screenRoom.center());
  // Clear of the panels when it fits beside them. A window wider than the
  // room beside them goes as far right as the screen lets it, its right edge
  // at the screen's: the panels stay in front and hide the least of it.
  const bool besidePanels = frame.width() <= below.width();
  const QRect room = besidePanels ? below : screenRoom;
  QRect placed = frame;
  if (frame.width() > room.width())
    placed.moveLeft(room.left());
  else if (!besidePanels)
    placed.moveRight(room.right());
  else
    placed.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
  if (frame.height() > room.height())
    placed.moveTop(room.top());
  else
    placed.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
  window->setProperty(kPlacedFrameProperty, placed.topLeft());
  if (placed.topLeft() != frame.topLeft()) MoveFrameTo(window, placed.topLeft());
}

void InstallWindowPlacement(QApplication* application) {
  if (!application) return;
  application->installEventFilter(new WindowPlacementFilter(application));
}
