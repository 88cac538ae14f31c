#include "core/drawing/ObjectMenus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

QAction* RunObjectMenu(QMenu* menu, const QPoint& globalPosition) {
  // Every (sub)menu reports the entry it triggers, whether the menu closed
  // by a click, a key or a program.
  QPointer<QAction> triggered;
  auto record = [&triggered](QAction* action) { triggered = action; };
  QObject::connect(menu, &QMenu::triggered, menu, record);
  for (QMenu* sub : menu->findChildren<QMenu*>()) QObject::connect(sub, &QMenu::triggered, menu, record);
  QAction* chosen = menu->exec(globalPosition);
  return chosen != nullptr ? chosen : triggered.data();
}

QMenu* AddCheckedSubmenu(QMenu* menu, const QString& title, const QStringList& entries, int current) {
  QMenu* sub = menu->addMenu(title);
  for (const QString& entry : entries) {
    QAction* action = sub->addAction(entry);
    action->setCheckable(true);
    action->setChecked(entry.toInt() == current);
  }
  return sub;
}
