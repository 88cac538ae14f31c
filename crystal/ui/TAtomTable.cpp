#include "crystal/ui/TAtomTable.h"

#include "crystal/ui/CrystalEditorSupport.h"

TAtomTable::TAtomTable(QWidget* parent) : QTableWidget(parent) {
  connect(this, &QTableWidget::cellDoubleClicked, this, &TAtomTable::handleCellDoubleClicked);
  connect(this, &QTableWidget::cellChanged, this, &TAtomTable::handleCellChanged);
}

void TAtomTable::handleCellDoubleClicked(int row, int column) {
  if (column != kColorColumn) return;
  QTableWidgetItem* cell = item(row, column);
  const QColor initial = cell ? cell->data(Qt::DecorationRole).value<QColor>() : QColor(Qt::black);
  QColor chosen;
  if (ChooseColor(initial, this, &chosen)) Q_EMIT colorChanged(row, chosen);
}

void TAtomTable::handleCellChanged(int row, int column) {
  if (column > 6) return;
  QTableWidgetItem* cell = item(row, column);
  Q_EMIT textChanged(row, column, cell ? cell->text() : QString());
}
