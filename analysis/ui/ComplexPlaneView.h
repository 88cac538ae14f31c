#pragma once
// The view arithmetic both complex-plane plots share: the plot rectangle of
// a widget, zooming about a graph point, zooming to a dragged rectangle, the
// hand tool's axis stretch and pan, the home view with equal scales and the
// resize rule that keeps the graph units per pixel. The view range is the
// graph values at the edges of the plot rectangle at magnification 1.

#include "core/numeric/Rectangles.h"

struct ComplexPlaneRange {
  float& xMin;
  float& xMax;
  float& yMin;
  float& yMax;
};

// 10 % margin on the left, 5 % on the right and 7.5 % at top and bottom of
// (0, 0, width - 1, height - 1), each edge truncated.
TRect ComplexPlanePlotRect(int width, int height);

// The magnifier factor of a click: 1.1, Shift 2, Alt 1/1.1, Alt and Shift 0.5.
double MagnifierFactor(bool shift, bool alt);
// The wheel's factor 1.2^(d/240) for a vertical angle delta d; 0 when |d| < 6
// (the event is ignored).
double WheelZoomFactor(int delta);

// Every edge moves towards (x, y) so that its distance is divided by f.
void ZoomViewAbout(ComplexPlaneRange view, double x, double y, double f);

// The graph rectangle (x1, y1) top left to (x2, y2) bottom right shown whole,
// centred, with equal scales, in a plot of W × H pixels at magnification m.
void ZoomViewToRectangle(ComplexPlaneRange view, double x1, double y1, double x2, double y2, int W, int H, double m);

// Which axis a hand-tool press at (x, y) stretches: 1 the real axis (bands of
// 20 pixels along the bottom and top edges, short of 10 pixels at each end),
// 2 the imaginary axis (the same along the left and right edges), 0 none.
int HandToolAxis(const TRect& plot, int x, int y);

// One hand-tool move to p (graph (gx, gy)) by (dx, dy) pixels: the axis
// stretch, or a pan while p lies more than 16 pixels inside the plot. True
// when the view changed.
bool HandToolDrag(ComplexPlaneRange view, const TRect& plot, int axis, int px, int py, int dx, int dy, double gx,
                  double gy);

// mXMax and mYMax moved so that both axes have the larger of the two units
// per pixel s (compared in single precision): mXMax := mXMin + W s m.
void EqualiseScales(ComplexPlaneRange view, int W, int H, double m);

// The plot's conversions at a magnification m and pan (ox, oy), and the
// world window: the graph values at the plot rectangle's edges.
struct ComplexPlaneFrame {
  TRect plot;
  float xMin, xMax, yMin, yMax;
  double m, ox, oy;

  void toGraph(double px, double py, double& x, double& y) const;
  void toPixel(double x, double y, double& px, double& py) const;
  void worldWindow(float (&w)[4]) const;
};
