#include "image/ui/dialogs/ComboBoxEntries.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace {

QStandardItem* entry(QComboBox* box, int item) {
  if (!box || item < 1 || item > box->count()) return nullptr;
  auto* model = qobject_cast<QStandardItemModel*>(box->model());
  return model ? model->item(item - 1, 0) : nullptr;
}

} // namespace

void setEnabled(QComboBox* box, int item, bool enabled) {
  QStandardItem* e = entry(box, item);
  if (!e) return;
  const Qt::ItemFlags choosable = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  e->setFlags(enabled ? e->flags() | choosable : e->flags() & ~choosable);
}

void EnableMenuItem(QComboBox* box, int item) { setEnabled(box, item, true); }

void DisableMenuItem(QComboBox* box, int item) { setEnabled(box, item, false); }

void SetMenuItemText(QComboBox* box, int item, QString text) {
  if (QStandardItem* e = entry(box, item)) e->setText(text);
}
