#pragma once
// TSelection: the region of interest drawn over an image, a rectangle in the
// image's pixel coordinates (an upright rectangle, or a parallelogram whose
// slanted sides make sideAngle degrees with the horizontal). The oval and
// polygon selections derive from it and answer IsInside for their outline.

#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"

class TSelection : public TObject {
public:
  explicit TSelection(TObjectWindow* window = nullptr, float angle = 90.0f);
  TSelection(const FRect& rect, float angle = 90.0f);
  ~TSelection() override = default;

  // Whether the point (pixel coordinates) lies inside the selection. The
  // plain selection answers for its rectangle shrunk by 4 pixels on every
  // side, or, when slanted, for the parallelogram.
  virtual bool IsInside(TPoint& point, bool current);

  FRect selectionRect;   // in the owner's object coordinates
  float sideAngle = 90.0f;
  float sideSlope = 0.0f;  // tan(90° - sideAngle)
};
