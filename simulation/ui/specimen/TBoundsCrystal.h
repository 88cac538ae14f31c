#pragma once
// TBoundsCrystal: the projected view of the specimen-bounds dialog. Its
// outline is the box the dialog cuts out of the specimen's cell instead of
// the block of whole cells, its origin marker sits at the box's lower
// corner, and its texts go to the dialog instead of the log. Everything else
// (atoms, magnification, rotation, measurement) is the projected view's.

#include "simulation/ui/specimen/CCrystal.h"

class TBoundsCrystal : public CCrystal {
public:
  TBoundsCrystal(TDrawingArea* area, TRect& rect, TSpecimen* specimen);
  explicit TBoundsCrystal(TSpecimen* specimen);

  // The six faces of the bounds box.
  void SetUCellFaces() override;
  void DrawFace(QPainter& painter, UCellFace face) override;
  // Axes from the box's lower corner to the middle of the box.
  void DrawOrigin(QPainter& painter) override;
  // To the bounds dialog; nowhere without one.
  void WriteInfo(const char* text) override;

  // The box along axis i (row 0 a, 1 b, 2 c) runs from 0.5 - bounds(i, 1)
  // to 0.5 + bounds(i, 2), in fractions of the cell edge.
  void BoxCorners(double lower[3], double upper[3]) const;

  TBoundsInfoReceiver* mBoundsDialog = nullptr;  // not owned
  TMatrix mBounds{1.0};
};
