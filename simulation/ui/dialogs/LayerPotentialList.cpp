#include "simulation/ui/dialogs/LayerPotentialList.h"

#include <QHeaderView>
#include <QPainter>

#include <cstdlib>

#include "simulation/multislice/StackingInfo.h"
#include "simulation/ui/dialogs/TDefineLayersDialog.h"
#include "simulation/ui/dialogs/TStackingDialog.h"

void SetUpPotentialList(QTreeWidget* list, const int widths[4]) {
  list->setColumnCount(4);
  list->setHeaderLabels({QStringLiteral("#"), QStringLiteral("File Path"), QString::fromUtf8("∂z[Å]"),
                         QStringLiteral("Color")});
  QFont font = list->font();
  font.setPointSize(11);
  list->setFont(font);
  list->setIndentation(2);
  list->header()->setMinimumSectionSize(20);
  list->header()->setDefaultSectionSize(40);
  for (int c = 0; c < 4; ++c) list->setColumnWidth(c, widths[c]);
}

void FillPotentialList(QTreeWidget* list, TStackingInfo* info, PotentialRowAlignment alignment, bool editable) {
  const QSignalBlocker quiet(list);
  list->clear();
  if (!info) return;
  for (int i = 0; i < info->NumberOfLayers(); ++i) {
    TLayerRecord* layer = info->layers[i];
    auto* row = new TPotentialDisplayWidgetItem(
        {QString::asprintf("%d", i + 1), layer->path, QString::asprintf("%.3f", layer->thickness), QString()}, layer);
    if (alignment == PotentialRowAlignment::FirstFill) {
      row->setTextAlignment(kPotentialNumberColumn, Qt::AlignLeft);
      row->setTextAlignment(kPotentialPathColumn, Qt::AlignLeft);
    } else {
      row->setTextAlignment(kPotentialPathColumn, Qt::AlignHCenter);
    }
    row->setBackground(kPotentialColorColumn, QBrush(layer->color, Qt::SolidPattern));
    if (editable) row->setFlags(row->flags() | Qt::ItemIsEditable);
    list->addTopLevelItem(row);
  }
}

float SliceThicknessFromText(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::strtof(bytes.constData(), nullptr);
}

void PaintPotentialColorCell(const QTreeWidget* list, QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
  const QTreeWidgetItem* row = list ? list->topLevelItem(index.row()) : nullptr;
  if (!row) return;
  const QColor color = row->background(kPotentialColorColumn).color();
  const QRect swatch = option.rect.adjusted(4, 4, -4, -4);
  painter->save();
  if (option.state & QStyle::State_Selected) {
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
                                           ? (option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
                                           : QPalette::Disabled;
    painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  }
  painter->fillRect(swatch, QBrush(color, Qt::SolidPattern));
  painter->setPen(QPen(Qt::black, 1));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(swatch);
  painter->restore();
}

TPotentialDisplayWidgetColumnDelegate::TPotentialDisplayWidgetColumnDelegate(TDefineLayersDialog* dialog)
    : QItemDelegate(dialog), mDialog(dialog) {}

void TPotentialDisplayWidgetColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const {
  PaintPotentialColorCell(mDialog->potentialList(), painter, option, index);
}

TDisplayWidgetColumnDelegate::TDisplayWidgetColumnDelegate(TStackingDialog* dialog)
    : QItemDelegate(dialog), mDialog(dialog) {}

void TDisplayWidgetColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  PaintPotentialColorCell(mDialog->potentialList(), painter, option, index);
}
