#pragma once
// The list of a layered simulation's defined potentials, shared by the
// define-layers and stacking dialogs: one row per layer with its number, file
// path, slice thickness and colour (column 3, drawn by a column delegate as
// a framed swatch). Each row points to its layer record, which the
// simulation's stacking information owns.

#include <QItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class TDefineLayersDialog;
class TLayerRecord;
class TStackingDialog;
class TStackingInfo;

class TPotentialDisplayWidget : public QTreeWidget {
  Q_OBJECT

public:
  using QTreeWidget::QTreeWidget;
};

class TPotentialDisplayWidgetItem : public QTreeWidgetItem {
public:
  TPotentialDisplayWidgetItem(const QStringList& texts, TLayerRecord* layer) : QTreeWidgetItem(texts), layer(layer) {}
  TLayerRecord* layer;  // not owned
};

// The columns of the list.
enum PotentialListColumn { kPotentialNumberColumn = 0, kPotentialPathColumn, kPotentialThicknessColumn, kPotentialColorColumn };

// Headers, font, indentation, section sizes and the four column widths.
void SetUpPotentialList(QTreeWidget* list, const int widths[4]);
// Appends one row per layer of the stacking information. The first filling
// of a dialog aligns columns 0 and 1 left; a refill centres column 1 and
// leaves column 0 at the default. Editable rows get the editable flag. The
// list's signals are blocked while it is filled.
enum class PotentialRowAlignment { FirstFill, Refill };
void FillPotentialList(QTreeWidget* list, TStackingInfo* info, PotentialRowAlignment alignment, bool editable);
// The slice thickness in a text: its leading number, 0 when it has none.
float SliceThicknessFromText(const QString& text);

// Draws column 3: the row's colour (the cell's background brush) in the cell
// shrunk by 4 pixels, outlined in black; the highlight behind it when the row
// is selected. No text, no focus frame.
void PaintPotentialColorCell(const QTreeWidget* list, QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index);

class TPotentialDisplayWidgetColumnDelegate : public QItemDelegate {
  Q_OBJECT

public:
  explicit TPotentialDisplayWidgetColumnDelegate(TDefineLayersDialog* dialog);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  TDefineLayersDialog* mDialog;
};

class TDisplayWidgetColumnDelegate : public QItemDelegate {
  Q_OBJECT

public:
  explicit TDisplayWidgetColumnDelegate(TStackingDialog* dialog);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  TStackingDialog* mDialog;
};
