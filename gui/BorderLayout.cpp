#include "gui/BorderLayout.h"

#include <QLabel>
#include <QPainter>

#include "core/drawing/DrawingFunctions.h"

TFrame::TFrame(QWidget* parent) : QFrame(parent) {}

void TFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r(0, 0, width(), height());
  if (fill == 1) paintRect(painter, r, &fillColor);
  if (frame == 1) ::frameRect(painter, r, &frameColor, frameWidth);
}

BorderLayout::BorderLayout(QWidget* parent, int margin, int spacing) : QLayout(parent) {
  setContentsMargins(margin, margin, margin, margin);
  setSpacing(spacing);
}

BorderLayout::BorderLayout(int spacing) { setSpacing(spacing); }

BorderLayout::~BorderLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void BorderLayout::addItem(QLayoutItem* item) { add(item, West); }

void BorderLayout::add(QLayoutItem* item, Position position) { mEntries.append({item, position}); }

void BorderLayout::addWidget(QWidget* widget, Position position) {
  addChildWidget(widget);
  add(new QWidgetItem(widget), position);
}

int BorderLayout::count() const { return int(mEntries.size()); }

QLayoutItem* BorderLayout::itemAt(int index) const {
  return index >= 0 && index < mEntries.size() ? mEntries[index].item : nullptr;
}

QLayoutItem* BorderLayout::takeAt(int index) {
  if (index < 0 || index >= mEntries.size()) return nullptr;
  return mEntries.takeAt(index).item;
}

Qt::Orientations BorderLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

QSize BorderLayout::minimumSize() const { return calculateSize(MinimumSize); }
QSize BorderLayout::sizeHint() const { return calculateSize(SizeHint); }

QSize BorderLayout::calculateSize(SizeType type) const {
  QSize total(-1, -1);
  for (const Entry& e : mEntries) {
    const QSize s = type == MinimumSize ? e.item->minimumSize() : e.item->sizeHint();
    if (e.position == North || e.position == South || e.position == Center) total.rheight() += s.height();
    if (e.position == West || e.position == East || e.position == Center) total.rwidth() += s.width();
  }
  return total;
}

void BorderLayout::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  if (mEntries.isEmpty()) return;
  const int s = spacing();
  int northHeight = 0, southHeight = 0;
  QLayoutItem* center = nullptr;
  for (const Entry& e : mEntries) {
    QLayoutItem* item = e.item;
    if (e.position == North) {
      item->setGeometry(QRect(r.x(), northHeight, r.width(), item->sizeHint().height()));
      northHeight += item->geometry().height() + s;
    } else if (e.position == South) {
      item->setGeometry(QRect(item->geometry().x(), item->geometry().y(), r.width(), item->sizeHint().height()));
      southHeight += item->geometry().height() + s;
      item->setGeometry(
          QRect(r.x(), r.y() + r.height() - southHeight + s, item->geometry().width(), item->geometry().height()));
    } else if (e.position == Center) {
      center = item;
    }
  }
  const int centerHeight = r.height() - northHeight - southHeight;
  int westWidth = 0, eastWidth = 0;
  for (const Entry& e : mEntries) {
    QLayoutItem* item = e.item;
    if (e.position == West) {
      item->setGeometry(QRect(r.x() + westWidth, northHeight, item->sizeHint().width(), centerHeight));
      westWidth += item->geometry().width() + s;
    } else if (e.position == East) {
      item->setGeometry(QRect(item->geometry().x(), item->geometry().y(), item->sizeHint().width(), centerHeight));
      eastWidth += item->geometry().width() + s;
      item->setGeometry(
          QRect(r.x() + r.width() - eastWidth + s, northHeight, item->geometry().width(), item->geometry().height()));
    }
  }
  if (center) center->setGeometry(QRect(westWidth, northHeight, r.width() - eastWidth - westWidth, centerHeight));
}

QLabel* createLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setFrameStyle(QFrame::Box | QFrame::Raised);
  return label;
}
