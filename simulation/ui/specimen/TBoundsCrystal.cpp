#include "simulation/ui/specimen/TBoundsCrystal.h"

#include <QPainter>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"

namespace {

void SetWholeCell(TMatrix& bounds) {
  bounds = 1.0;
  for (int axis = 0; axis < 3; ++axis) bounds(axis, 1) = bounds(axis, 2) = 0.5;
}

}  // namespace

// The base constructors draw the faces of a plain block; the bounds are set
// afterwards, so the view atoms and faces are rebuilt once more.
TBoundsCrystal::TBoundsCrystal(TDrawingArea* area, TRect& rect, TSpecimen* specimen)
    : CCrystal(area, rect, specimen, nullptr) {
  SetWholeCell(mBounds);
  SetUCellFaces();
}

TBoundsCrystal::TBoundsCrystal(TSpecimen* specimen) : CCrystal(specimen, nullptr) {
  SetWholeCell(mBounds);
  SetUCellFaces();
}

void TBoundsCrystal::BoxCorners(double lower[3], double upper[3]) const {
  for (int axis = 0; axis < 3; ++axis) {
    lower[axis] = 0.5 - mBounds(axis, 1);
    upper[axis] = 0.5 + mBounds(axis, 2);
  }
}

void TBoundsCrystal::SetUCellFaces() {
  double lower[3], upper[3];
  BoxCorners(lower, upper);
  SetBoxFaces(lower, upper);
}

void TBoundsCrystal::DrawFace(QPainter& painter, UCellFace face) {
  TRGBColor color = PainterBackgroundIsDark(painter) ? RGBcyan : RGBblack;
  int x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = inear(face.corners[k][0]);
    y[k] = inear(mDisplayHeight - face.corners[k][1]);
  }
  for (int k = 0; k < 4; ++k) drawLine(painter, float(x[k]), float(y[k]), float(x[(k + 1) % 4]), float(y[(k + 1) % 4]), &color);
}

void TBoundsCrystal::DrawOrigin(QPainter& painter) {
  double lower[3], upper[3];
  BoxCorners(lower, upper);
  const double ends[3][3] = {{0.5, lower[1], lower[2]}, {lower[0], 0.5, lower[2]}, {lower[0], lower[1], 0.5}};
  const double labels[3][3] = {{0.6, lower[1], lower[2]}, {lower[0], 0.6, lower[2]}, {lower[0], lower[1], 0.6}};
  TRGBColor darkGreen{4300.0f / 65535.0f, 30000.0f / 65535.0f, 4000.0f / 65535.0f, 1.0f};
  DrawAxes(painter, lower, ends, labels, &darkGreen, &darkGreen);
}

void TBoundsCrystal::WriteInfo(const char* text) {
  if (mBoundsDialog && text) mBoundsDialog->WriteInfo(text);
}
