#pragma once
// The red quadrilateral that marks one unit cell over a motif image. It is
// four lines and nothing else: its own rectangle stays empty, so a click
// never picks it, and it has no menu or messages. The corners are image
// pixels of the view it is shown in; set the view with SetDrawingArea (or
// SetWindow) before drawing, since the lines convert their ends through it.

#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"

class TLine;

class TUnitCellOutline : public TObject {
public:
  // The corners in order once about the cell: the lines join 1-2, 2-3, 4-3
  // and 1-4.
  TUnitCellOutline(TPoint& p1, TPoint& p2, TPoint& p3, TPoint& p4);
  ~TUnitCellOutline() override;
  TUnitCellOutline(const TUnitCellOutline&) = delete;
  TUnitCellOutline& operator=(const TUnitCellOutline&) = delete;

  void Draw(QPainter& painter) override;
  void SetWindow(TObjectWindow* window) override;
  void SetDrawingArea(TObjectSurface* area) override;

  TLine* Line(int index) const { return mLines[index]; }

private:
  TLine* mLines[4] = {};
};
