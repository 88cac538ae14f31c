#pragma once
// TClickableMap: a label showing a picture of items in a regular grid. A
// mouse press (any button) is turned into the index of the grid cell under
// it and emitted with clicked(int), -1 outside the grid; the map never
// changes its own selection: the owner stores the index it accepts in
// selectedIndex and calls update(). The selected item gets a dark blue
// frame 4 pixels wide when 0 <= selectedIndex < numItems.
//
// Cells are numbered row by row (column + row * numColumns). The division
// that finds the cell truncates toward zero, so the margin above and left
// of the grid still counts as row 0 and column 0.

#include <QLabel>

class TClickableMap : public QLabel {
  Q_OBJECT
public:
  explicit TClickableMap(QWidget* parent = nullptr);

  virtual int mapIndex(QPoint point);

  int cellWidth = 57;
  int cellHeight = 23;
  int originX = 6;
  int originY = 14;
  int numItems = 27;
  int selectedIndex = 0;
  int numRows = 6;
  int numColumns = 5;

Q_SIGNALS:
  void clicked(int index);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
