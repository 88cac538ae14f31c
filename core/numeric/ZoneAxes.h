#pragma once
// Crystal directions reduced to zone axes with small integer indices, and the
// point-to-line tests used when polygons and lines are edited with the mouse.
// All functions are stateless and may be called from any thread.

#include <QPoint>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

// Divides x, y and z by the smallest non-zero rounded index when every
// rounded index (t included) is a whole multiple of it; t keeps its value.
// (2, 4, 6) becomes (1, 2, 3); (2, 3, 4) and (4, 6, 0) stay (no common factor
// equal to the smallest index); a direction whose indices all round to 0
// stays as it is.
void ReduceVector(TVector& v);

// Replaces a direction by the nearest zone axis whose indices do not exceed
// maxIndex (callers pass 20): (0.5, 1, 0) becomes (1, 2, 0). A direction
// that would need larger indices ends with its largest component +-1.
void SetNearestZone(TVector& v, int maxIndex);

// Replaces a direction by a low-index zone axis: components above 10 are
// scaled down by the largest one (then true is returned), and every
// component is rounded half away from zero.
bool SetNearestMajorZone(TVector& v);

// True when p lies within 4 units of the straight line through a and b and
// within the bounding box of a and b widened by 4. A line of zero length is
// never close.
bool isCloseToLine(FPoint& p, FPoint& a, FPoint& b);
bool isCloseToLine(QPoint& p, QPoint& a, QPoint& b);

// The foot of the perpendicular from p on the line through a and b (not
// limited to the segment); a itself when a and b coincide.
FPoint closestPointInLine(FPoint& p, FPoint& a, FPoint& b);
FPoint closestPointInLine(QPoint& p, QPoint& a, QPoint& b);
