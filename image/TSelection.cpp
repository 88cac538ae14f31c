#include "image/TSelection.h"

#include <cmath>

#include "core/messaging/FourCharCode.h"

TSelection::TSelection(TObjectWindow* window, float angle) : TObject(window), sideAngle(angle) {
  mType = FourCharCode("tsel");
  sideSlope = float(std::tan((90.0 - double(angle)) * 3.14159265358979323846 / 180.0));
  SetInfo("Selection");
}

TSelection::TSelection(const FRect& rect, float angle) : TSelection(static_cast<TObjectWindow*>(nullptr), angle) {
  selectionRect = rect;
}

bool TSelection::IsInside(TPoint& point, bool) {
  const FRect& r = selectionRect;
  if (sideAngle == 90.0f)
    return point.h > r.left + 4 && point.h < r.right - 4 && point.v > r.top + 4 && point.v < r.bottom - 4;
  // Slanted sides: the left and right edges move by sideSlope per unit of
  // height, measured from the bottom edge.
  if (point.v < r.top || point.v > r.bottom) return false;
  const double run = (r.bottom - point.v) * double(sideSlope);
  return point.h >= r.left + run && point.h <= r.right + run;
}
