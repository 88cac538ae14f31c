#pragma once
// Colour-table strips: a frame showing a colour table (32-bit ARGB colours)
// as a strip of equal cells, vertical when the frame is taller than wide
// (last colour at the top), otherwise horizontal (first colour at the left).
//
// TColorTableFrame reports the colour of a clicked cell (colorPicked) and,
// when rotatable, rotates the table through the strip by a drag: the strip's
// entry table says which table colour each cell shows, and only the entry
// table changes (colorTableEntriesChanged). TColorTableDisplayFrame adds
// painting: with Alt held, a drag paints the range between the press and the
// pointer with the picker colour, into the owner's table itself
// (colorTableChanged).
//
// The owner keeps the table; it must outlive the strip or be replaced by
// setColorTable. Interface thread only.

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRgb>

class TColorTableFrame : public QFrame {
  Q_OBJECT

public:
  explicit TColorTableFrame(QWidget* parent = nullptr);

  // Shows the table in its own order; does not repaint.
  void setColorTable(QList<QRgb>* table);
  // Undoes every rotation and repaints.
  void reset();
  // Reloads every cell from the table through the entry table and repaints.
  void updateColors();

  bool isVertical() const { return height() > width(); }

  QList<QRgb>* mColorTable = nullptr;
  QList<QRgb> mColors;
  QList<int> mIndex;
  bool mRotatable = false;
  QPoint mLastPosition;
  QPoint mPressPosition;
  QColor mPickerColor = QColor(0, 0, 0);

Q_SIGNALS:
  void colorTableEntriesChanged();
  void colorTableChanged();
  void colorPicked(QRgb colour);

public Q_SLOTS:
  void setPickerColor(QRgb colour);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

  int count() const { return int(mColors.size()); }
  // Pixels along the strip.
  int extent() const { return isVertical() ? height() : width(); }
  void rotateBy(const QPoint& position);
};

class TColorTableDisplayFrame : public TColorTableFrame {
  Q_OBJECT

public:
  using TColorTableFrame::TColorTableFrame;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void paintRange(const QPoint& position);
};

// The picker cursor of colour strips (hot spot at the pipette's tip).
QCursor PickerCursor();
