#include "crystal/ui/TEditPolyhedraStyleDialog.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <vector>

#include "gui/ButtonGate.h"
#include "core/drawing/Colors.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/Atoms.h"
#include "crystal/CoordinationShape.h"
#include "crystal/TCrystal.h"

namespace {

enum PolyhedraColumn { kSite = 0, kCoordination = 1, kShow = 2, kColor = 3, kOpacity = 4 };

QString SymbolOrQuestionMark(int atomicNumber) {
  if (atomicNumber < 1 || atomicNumber > kNumElementSymbols) return "?";
  return QString::fromLatin1(chemsymb[atomicNumber - 1]);
}

TCoordinationShape* ShapeOf(QTreeWidgetItem* item) {
  auto* row = dynamic_cast<TPolyhedraStyleTreeWidgetItem*>(item);
  return row ? row->mShape : nullptr;
}

}  // namespace

Qt::CheckState ThreeStateOf(QTreeWidgetItem* elementRow) {
  int checked = 0, unchecked = 0;
  for (int i = 0; i < elementRow->childCount(); ++i) {
    const Qt::CheckState state = elementRow->child(i)->checkState(kShow);
    if (state == Qt::Checked) ++checked;
    if (state == Qt::Unchecked) ++unchecked;
  }
  if (checked == elementRow->childCount()) return Qt::Checked;
  if (unchecked == elementRow->childCount()) return Qt::Unchecked;
  return Qt::PartiallyChecked;
}

// ---- preview, swatch and icon ----

void TPolyhedraDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect area = rect();
  painter.fillRect(area, mShape ? Qt::black : Qt::white);
  painter.setPen(Qt::black);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  if (mShape) {
    painter.setRenderHint(QPainter::Antialiasing);
    mShape->DrawBasicShape(painter, area);
  }
}

TPolyhedraTreeWidgetColumnDelegate::TPolyhedraTreeWidgetColumnDelegate(TEditPolyhedraStyleDialog* dialog,
                                                                       QObject* parent)
    : QItemDelegate(parent), mDialog(dialog) {}

void TPolyhedraTreeWidgetColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const {
  QTreeWidgetItem* item = mDialog->mSites ? mDialog->mSites->itemFromIndex(index) : nullptr;
  if (!item) return;
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
  painter->save();
  if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  if (item->childCount() == 0) {
    const QColor color = item->background(kColor).color();
    const QRect swatch = option.rect.adjusted(4, 4, -4, -4);
    painter->fillRect(swatch, color);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(swatch);
  }
  painter->restore();
}

void TColorIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
  painter->fillRect(rect, QBrush(mColor, Qt::SolidPattern));
}

// ---- the dialog ----

TEditPolyhedraStyleDialog::TEditPolyhedraStyleDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent) {
  setObjectName("TEditPolyhedraStyleDialog");
  setFixedSize(548, 349);
  mSites = new TPolyhedraStyleTreeWidget(this);
  mSites->setObjectName("sites");
  mSites->setGeometry(10, 20, 281, 271);
  mSites->setHeaderLabels({tr("Site"), tr("Coordination"), tr("Show"), tr("Color"), tr("Opacity")});
  mSites->header()->setDefaultSectionSize(50);
  mPolyhedra = new TPolyhedraDisplayWidget(this);
  mPolyhedra->setObjectName("polyhedra");
  mPolyhedra->setGeometry(310, 20, 221, 221);
  mOpacitySlider = new QSlider(Qt::Horizontal, this);
  mOpacitySlider->setObjectName("opacitySlider");
  mOpacitySlider->setGeometry(329, 260, 181, 22);
  mOpacitySlider->setRange(0, 99);
  mOpacitySlider->setTickPosition(QSlider::TicksBelow);
  mOpacitySlider->setTickInterval(10);
  auto* zero = new QLabel("0", this);
  zero->setObjectName("label_2");
  zero->setGeometry(310, 260, 21, 16);
  auto* one = new QLabel("1", this);
  one->setObjectName("label_3");
  one->setGeometry(520, 260, 21, 16);
  auto* label = new QLabel(tr("Opacity"), this);
  label->setObjectName("label");
  label->setGeometry(400, 280, 62, 20);
  mDismiss = new QPushButton(tr("Dismiss"), this);
  mDismiss->setObjectName("dismissButton");
  mDismiss->setGeometry(420, 310, 114, 32);

  connect(mSites, &QTreeWidget::itemClicked, this, &TEditPolyhedraStyleDialog::itemClicked);
  connect(mOpacitySlider, &QSlider::valueChanged, this, &TEditPolyhedraStyleDialog::opacityChanged);
  connect(mDismiss, &QPushButton::clicked, this, &QDialog::accept);

  mReady = false;
  mCrystal = crystal;
  ConnectClick(mDismiss, this, &TEditPolyhedraStyleDialog::dismissEditPolyhedra);
  setWindowTitle(tr("Polyhedra Editor for ") + QString::fromLatin1(crystal ? crystal->mName : ""));
  mSites->setItemDelegateForColumn(kColor, new TPolyhedraTreeWidgetColumnDelegate(this, mSites));
  const int widths[5] = {100, 40, 40, 40, 40};
  for (int c = 0; c < 5; ++c) mSites->setColumnWidth(c, widths[c]);
  buildTree();
  mReady = true;
  if (mFirstStyleRow) itemClicked(mFirstStyleRow, kSite);
}

TEditPolyhedraStyleDialog::~TEditPolyhedraStyleDialog() {
  if (mCrystal && mCrystal->mPolyhedraStyleDialog == static_cast<CrystalDialog*>(this))
    mCrystal->mPolyhedraStyleDialog = nullptr;
}

void TEditPolyhedraStyleDialog::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

void TEditPolyhedraStyleDialog::DetachCrystal() {
  mCrystal = nullptr;
  mReady = false;
  mPolyhedra->mShape = nullptr;
  // The rows point into the crystal's style list, which goes with it.
  mSites->clear();
  mLastItem = nullptr;
  mFirstStyleRow = nullptr;
}

TPolyhedraStyleTreeWidgetItem* TEditPolyhedraStyleDialog::addStyleRow(TCoordinationShape* shape,
                                                                      QTreeWidgetItem* parent) {
  auto* row = parent ? new TPolyhedraStyleTreeWidgetItem(parent) : new TPolyhedraStyleTreeWidgetItem(mSites);
  row->mShape = shape;
  row->setText(kSite, SymbolOrQuestionMark(shape->mCentralAtom) + "-" + SymbolOrQuestionMark(shape->mLigandAtom));
  row->setText(kCoordination, QString::asprintf("%d", int(shape->mVertices.count)));
  row->setTextAlignment(kCoordination, Qt::AlignHCenter);
  row->setTextAlignment(kOpacity, Qt::AlignHCenter);
  QColor color;
  ConvertRGBColorToQColor(&shape->mColor, &color);
  row->setBackground(kColor, QBrush(color, Qt::SolidPattern));
  row->setCheckState(kShow, shape->mShow ? Qt::Checked : Qt::Unchecked);
  row->setText(kOpacity, QString::asprintf("%0.2f", double(shape->mOpacity)));
  if (!mFirstStyleRow) mFirstStyleRow = row;
  return row;
}

void TEditPolyhedraStyleDialog::buildTree() {
  if (!mCrystal) return;
  TListArray<TCoordinationShape>& styles = mCrystal->mPolyhedraStyles;
  std::vector<int> elements, counts;
  for (int i = 0; i < int(styles.count); ++i) {
    const int z = styles.GetObject(i)->mCentralAtom;
    auto at = std::find(elements.begin(), elements.end(), z);
    if (at == elements.end()) {
      elements.push_back(z);
      counts.push_back(1);
    } else {
      ++counts[size_t(at - elements.begin())];
    }
  }
  for (size_t e = 0; e < elements.size(); ++e) {
    if (counts[e] == 1) {
      for (int i = 0; i < int(styles.count); ++i)
        if (styles.GetObject(i)->mCentralAtom == elements[e]) addStyleRow(styles.GetObject(i), nullptr);
      continue;
    }
    auto* elementRow = new TPolyhedraStyleTreeWidgetItem(mSites);
    elementRow->setText(kSite, SymbolOrQuestionMark(elements[e]));
    for (int i = 0; i < int(styles.count); ++i)
      if (styles.GetObject(i)->mCentralAtom == elements[e]) addStyleRow(styles.GetObject(i), elementRow);
    elementRow->setCheckState(kShow, ThreeStateOf(elementRow));
    elementRow->setExpanded(true);
  }
}

void TEditPolyhedraStyleDialog::itemClicked(QTreeWidgetItem* clickedItem, int columnClicked) {
  if (!mReady || !clickedItem) return;
  TCoordinationShape* shape = ShapeOf(clickedItem);
  if (mPolyhedra->mShape != shape) {
    mPolyhedra->mShape = shape;
    mPolyhedra->update();
  }
  mSites->setCurrentItem(clickedItem);
  if (shape) {
    // Show the row's opacity on the slider; the row is not changed by it.
    {
      const QSignalBlocker quiet(mOpacitySlider);
      mOpacitySlider->setValue(inear(clickedItem->text(kOpacity).toFloat() * 99.0f));
    }
    if (columnClicked == kShow) {
      if (QTreeWidgetItem* parent = clickedItem->parent()) parent->setCheckState(kShow, ThreeStateOf(parent));
      updatePolyhedra();
    } else if (columnClicked == kColor && clickedItem == mLastItem) {
      auto* chooser = new QColorDialog(clickedItem->background(kColor).color(), this);
      if (chooser->exec() == QDialog::Accepted) {
        QColor chosen = chooser->selectedColor();
        clickedItem->setBackground(kColor, QBrush(chosen, Qt::SolidPattern));
        ConvertQColorToRGBColor(&chosen, &shape->mColor);
        mPolyhedra->update();
      }
      delete chooser;
      update();
      updatePolyhedra();
    }
  } else if (columnClicked == kShow) {
    const Qt::CheckState state = clickedItem->checkState(kShow);
    for (int i = 0; i < clickedItem->childCount(); ++i) clickedItem->child(i)->setCheckState(kShow, state);
    updatePolyhedra();
  }
  mLastItem = clickedItem;
}

void TEditPolyhedraStyleDialog::opacityChanged(int value) {
  if (!mReady) return;
  QTreeWidgetItem* row = mSites->currentItem();
  TCoordinationShape* shape = row ? ShapeOf(row) : nullptr;
  if (!shape) return;
  const float opacity = float(value) / 99.0f;
  row->setText(kOpacity, QString::asprintf("%0.2f", double(opacity)));
  shape->mOpacity = opacity;
  mPolyhedra->update();
  updatePolyhedra();
}

void TEditPolyhedraStyleDialog::updatePolyhedra() {
  if (!mReady || !mCrystal) return;
  auto write = [](QTreeWidgetItem* row) {
    TCoordinationShape* shape = ShapeOf(row);
    if (!shape) return;
    QColor color = row->background(kColor).color();
    ConvertQColorToRGBColor(&color, &shape->mColor);
    shape->mShow = row->checkState(kShow) == Qt::Checked;
    shape->mOpacity = row->text(kOpacity).toFloat();
  };
  for (int i = 0; i < mSites->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = mSites->topLevelItem(i);
    if (top->childCount() == 0)
      write(top);
    else
      for (int k = 0; k < top->childCount(); ++k) write(top->child(k));
  }
  mCrystal->UpdatePolyhedraStyles();
  if (QWidget* parent = parentWidget()) parent->update();
  raise();
}

void TEditPolyhedraStyleDialog::dismissEditPolyhedra() { close(); }
