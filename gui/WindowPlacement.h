#pragma once
// Where windows and dialogs open: one rule for all of them.
//
// A window opens whole on the screen that holds the front window (its own
// parent window's screen when it has one): inside the screen's available
// area, below the menu bar strip, and right of the floating panels (tool
// palette, control window, info and image-control panels) where there is
// room for it there. A window larger than the screen opens at the screen's
// size; what its layout needs to show every widget it keeps all the same (as
// does a form without a layout, whose widgets sit at fixed places), with its
// title bar and top left part on the screen. A maximum or fixed width smaller
// than the width the window's layout needs gives way to the layout, so that
// no text is cut to keep a width. A window that already lies inside that room
// keeps its place, so a cascade or a dialog centred over its window stays
// where it was put until it would leave the screen.
//
// The rule is applied by an application-wide filter each time a window is
// shown; the floating panels and the menu bar strip place themselves. The
// same filter widens a file dialog so that its "Files of type" box shows the
// longest filter.

#include <QRect>

class QApplication;
class QWidget;

// Installs the filter that places every window as it is shown.
void InstallWindowPlacement(QApplication* application);

// Applies the rule to a top-level widget now (shown or not).
void PlaceWindowOnScreen(QWidget* window);

// The available area of the screen the window opens on, and the part of it
// that no floating panel and no menu bar strip covers.
QRect ScreenAreaForWindow(QWidget* window);
QRect AreaClearOfFloatingPanels(const QRect& area);
