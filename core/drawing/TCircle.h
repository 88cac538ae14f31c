#pragma once
// A circle of a whole-pixel radius about a fixed centre, with four handles
// where it crosses the horizontal and vertical through the centre. A press
// within 3 pixels of the line or on a handle takes it; dragging then sets
// the radius to the pointer's distance from the centre, kept inside the
// bounding rectangle. Screen and object coordinates are one on the surfaces
// it is drawn on (the CBED set-up pane).

#include <QPoint>
#include <QRect>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"

class TCircle : public TObject {
public:
  TCircle(QPoint centre, int radius, const TRGBColor& color, const QRect& bounds, TObjectSurface* area);

  void Draw(QPainter& painter) override;
  using TObject::Draw;
  bool InObject(QPoint& p) override;
  bool InHandles(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int flags) override;
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  void mouseReleaseEvent(QMouseEvent* event, int flags) override;

  QPoint Center() const { return mCentre; }
  int Radius() const { return mRadius; }
  // Negative radii count as 0.
  void SetRadius(int radius);

private:
  QRect handle(int i) const;

  QPoint mCentre;
  int mRadius = 0;
  TRGBColor mColor;
  QRect mBounds;
  bool mDragging = false;
};
