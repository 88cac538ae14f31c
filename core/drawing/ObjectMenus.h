#pragma once
// Running the context menus of drawable objects: the chosen entry, also when
// it lies in a submenu; null when the menu was dismissed.

#include <QPoint>
#include <QStringList>

class QAction;
class QMenu;

QAction* RunObjectMenu(QMenu* menu, const QPoint& globalPosition);

// A submenu of checkable entries, the one equal to current ticked (none when
// current is not listed).
QMenu* AddCheckedSubmenu(QMenu* menu, const QString& title, const QStringList& entries, int current);
