#pragma once
// TGrid: grey lines at a fixed spacing drawn over a drawing area or window,
// and the snapping of rectangles and points to that spacing (in the
// coordinates of the painter it draws on). TGridInspectorDialog is its small
// editor for colour and spacing; one inspector exists at a time
// (gGridInspectorDialog). Interface thread only.

#include <QColor>
#include <QDialog>
#include <QPointF>
#include <QRectF>

#include "core/drawing/TObject.h"

class QGroupBox;
class QLabel;
class QSlider;
class TColorButton;

class TGrid : public TObject {
public:
  explicit TGrid(QWidget* parent);
  // Empties and hides the inspector when it shows this grid.
  ~TGrid() override;

  // Vertical and horizontal lines at the multiples of the spacing within
  // rect (inclusive edges); nothing unless shown and the spacing is > 0.
  void Draw(QPainter& painter, QRect& rect) override;
  using TObject::Draw;
  // Snaps the corners of r to the spacing (whatever the flags) and returns
  // it; with a spacing of 0 or less r stays as it is.
  QRectF alignedRect(QRectF& r);
  // Snaps the point when snapping is on and the spacing is > 0.
  QPointF constrainedPoint(QPointF& point);

  QColor mColor = QColor(150, 150, 150);
  float mSpacing = 20.0f;
  bool mShown = true;
  bool mSnap = true;
};

class TGridInspectorDialog : public QDialog {
  Q_OBJECT

public:
  TGridInspectorDialog(TGrid* grid, QWidget* parent);
  ~TGridInspectorDialog() override;

  // Shows another grid (null: none); the controls follow it.
  void setGrid(TGrid* grid);
  TGrid* grid() const { return mGrid; }

  QGroupBox* groupBox;
  TColorButton* colorButton;
  QLabel* label;
  QGroupBox* groupBox_2;
  QSlider* slider;

public Q_SLOTS:
  void colorChangeRequested(QColor color);
  void spacingChanged(int value);

private:
  void showGrid();
  void updateGridWindow();
  TGrid* mGrid = nullptr;
};

// The grid inspector while one exists, else null.
extern TGridInspectorDialog* gGridInspectorDialog;
