#pragma once
// Where windows and dialogs open: one rule for all of them.
//
// A window opens whole on the screen that holds the front window (its own
// parent window's screen when it has one): inside the screen's available
// area, below the menu bar strip, and right of the floating panels (tool
// palette, control window, info and image-control panels) where there is
// room for it there; a window wider than that room opens as far right as the
// screen lets it, its right edge at the screen's, so that the panels, which
// stay in front, hide the least of it. A window larger than the screen opens
// at the screen's size. A form that needs more room than that to show its widgets (what its
// layout needs, or the size of a form whose widgets sit at fixed places)
// shows them in a scroll area that fits the room, so that every field and
// button can be reached; a dialog fits the room beside the panels that way,
// since its fields would hide under them. A maximum or fixed width smaller
// than the width the window's layout needs gives way to the layout, so that
// no text is cut to keep a width. A window that already lies inside that room
// keeps its place, so a cascade or a dialog centred over its window stays
// where it was put until it would leave the screen. The frame is looked at
// as the window moves, changes size, is mapped and is activated, and a few
// times in the seconds after it shows, since a window manager under load
// frames it late: a window placed before the window manager framed it (by
// the frame it gave the last window) is placed again once its frame is
// known, and a window still where it was put whose frame no longer lies
// whole on the screen below the menu bar strip is placed again: one that
// grew after it was placed (a window wider than the room beside the panels
// then ends at the screen's right edge), or one whose contents went where
// its frame was meant to go, its title bar above the room's top (under the
// strip, or off the screen). All this only until the user moves or resizes
// the window (a move or resize the window system reports that is neither
// the window manager's framing nor its answer to the program's own move):
// from then on the window stays as the user left it, an edge dragged past
// the screen included, until it is shown again.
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
