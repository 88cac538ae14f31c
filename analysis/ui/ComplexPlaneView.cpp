#include "analysis/ui/ComplexPlaneView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TRect ComplexPlanePlotRect(int width, int height) {
  const double r = width - 1, b = height - 1;
  TRect plot;
  plot.left = int(0.1 * r);
  plot.top = int(0.075 * b);
  plot.right = int(r - 0.05 * r);
  plot.bottom = int(b - 0.075 * b);
  return plot;
}

double MagnifierFactor(bool shift, bool alt) {
  if (alt) return shift ? 0.5 : 1.0 / 1.1;
  return shift ? 2.0 : 1.1;
}

double WheelZoomFactor(int delta) {
  if (std::abs(delta) < 6) return 0.0;
  return std::pow(1.2, double(delta) / 240.0);
}

void ZoomViewAbout(ComplexPlaneRange view, double x, double y, double f) {
  view.xMin = float(x - (x - view.xMin) / f);
  view.xMax = float(x + (view.xMax - x) / f);
  view.yMin = float(y - (y - view.yMin) / f);
  view.yMax = float(y + (view.yMax - y) / f);
}

void ZoomViewToRectangle(ComplexPlaneRange view, double x1, double y1, double x2, double y2, int W, int H, double m) {
  const double s = std::max((x2 - x1) / (m * W), (y1 - y2) / (m * H)) * m;
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  view.xMin = float(cx - s * W / 2);
  view.xMax = float(cx + s * W / 2);
  view.yMin = float(cy - s * H / 2);
  view.yMax = float(cy + s * H / 2);
}

namespace {
bool inside(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }
} // namespace

int HandToolAxis(const TRect& p, int x, int y) {
  if (inside(x, y, p.left + 10, p.bottom - 10, p.right - 10, p.bottom + 10) ||
      inside(x, y, p.left + 10, p.top - 10, p.right - 10, p.top + 10))
    return 1;
  if (inside(x, y, p.left - 10, p.top + 10, p.left + 10, p.bottom - 10) ||
      inside(x, y, p.right - 10, p.top + 10, p.right + 10, p.bottom - 10))
    return 2;
  return 0;
}

bool HandToolDrag(ComplexPlaneRange view, const TRect& plot, int axis, int px, int py, int dx, int dy, double gx,
                  double gy) {
  const int W = plot.right - plot.left, H = plot.bottom - plot.top;
  if (W <= 0 || H <= 0) return false;
  if (axis == 1) {
    if (px == plot.left) return false;
    view.xMax = float(view.xMax - dx * (gx - view.xMin) / (px - plot.left));
    view.yMax = float(view.yMin + double(H) * (double(view.xMax) - view.xMin) / W);
    return true;
  }
  if (axis == 2) {
    if (py == plot.top) return false;
    view.yMax = float(view.yMax - dy * (view.yMax - gy) / (plot.top - py));
    view.xMax = float(view.xMin + double(W) * (double(view.yMax) - view.yMin) / H);
    return true;
  }
  if (!inside(px, py, plot.left + 16, plot.top + 16, plot.right - 16, plot.bottom - 16)) return false;
  const double sx = dx * (double(view.xMax) - view.xMin) / W, sy = dy * (double(view.yMax) - view.yMin) / H;
  view.xMin = float(view.xMin - sx);
  view.xMax = float(view.xMax - sx);
  view.yMin = float(view.yMin + sy);
  view.yMax = float(view.yMax + sy);
  return true;
}

void EqualiseScales(ComplexPlaneRange view, int W, int H, double m) {
  if (W <= 0 || H <= 0) return;
  const float sx = float((double(view.xMax) - view.xMin) / (m * W));
  const float sy = float((double(view.yMax) - view.yMin) / (m * H));
  const double s = std::max(sx, sy);
  view.xMax = float(view.xMin + W * s * m);
  view.yMax = float(view.yMin + H * s * m);
}

void ComplexPlaneFrame::toGraph(double px, double py, double& x, double& y) const {
  const double W = plot.right - plot.left, H = plot.bottom - plot.top;
  x = xMin + (double(xMax) - xMin) * (px - plot.left - ox) / (W * m);
  y = yMax - (double(yMax) - yMin) * (py - plot.top - oy) / (H * m);
}

void ComplexPlaneFrame::toPixel(double x, double y, double& px, double& py) const {
  const double W = plot.right - plot.left, H = plot.bottom - plot.top;
  px = plot.left + W * m * (x - xMin) / (double(xMax) - xMin) + ox;
  py = plot.top + H * m * (yMax - y) / (double(yMax) - yMin) + oy;
}

void ComplexPlaneFrame::worldWindow(float (&w)[4]) const {
  const double W = plot.right - plot.left, H = plot.bottom - plot.top;
  const double dx = double(xMax) - xMin, dy = double(yMax) - yMin;
  w[0] = float(xMin - ox * dx / (m * W));
  w[1] = float(xMin + (W - ox) * dx / (m * W));
  w[2] = float(yMax - (H - oy) * dy / (m * H));
  w[3] = float(yMax + oy * dy / (m * H));
}
