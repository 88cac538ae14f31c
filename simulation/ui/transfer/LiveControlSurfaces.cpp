#include "simulation/ui/transfer/LiveControlSurfaces.h"

#include <QPainter>

#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"
#include "display/plot/PlotLayer.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"

namespace {

// The widget's rectangle with right and bottom one less than width and height.
TRect WidgetRect(const QWidget& w) { return TRect(0, 0, w.width() - 1, w.height() - 1); }

// The outline of a rectangle whose right and bottom are its last pixels, on
// those pixels (the drawing layer's stroke of a TRect ends on right and
// bottom), and its fill (a TRect fill stops before them).
void FrameEdges(QPainter& p, const TRect& r) { frameRect(p, r, &RGBblack, 1.0f); }

void FillEdges(QPainter& p, const TRect& r) { paintRect(p, TRect(r.left, r.top, r.right + 1, r.bottom + 1), &RGBwhite); }

} // namespace

// ---- diffraction pattern ---------------------------------------------------------------------------

DiffractionPatternDrawingSurface::DiffractionPatternDrawingSurface(QWidget* parent) : QWidget(parent) {}

void DiffractionPatternDrawingSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TRect r = WidgetRect(*this);
  InsetRect(r, 1, 1);
  FillEdges(painter, r);
  FrameEdges(painter, r);
  if (enabled && diffractionPattern) diffractionPattern->DrawInWindowRect(painter, &r, maxFrequency);
}

// ---- geometry --------------------------------------------------------------------------------------

GeometryDrawingSurface::GeometryDrawingSurface(QWidget* parent) : QWidget(parent) {}

GeometryDrawingSurface::Sketch GeometryDrawingSurface::SketchFor(int left, int top, int right, int bottom) const {
  (void)top;
  Sketch k{};
  k.cx = (left + right) / 2;
  k.half = (right - left) / 2;
  k.base = bottom - 14;
  const float s = float(k.half) / maxFrequency;
  const double theta = tilt[2];
  const float lambda = microscope ? microscope->wavelength : 0.0f;
  k.A = lambda > 0.0f ? inear(float(std::sin(theta)) / lambda * s) : 0;
  k.E = inear(float(std::cos(theta)) * 2.0f * s);
  k.radius = inear(std::sqrt(double(k.A) * k.A + double(k.E) * k.E));
  return k;
}

void GeometryDrawingSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TRect r = WidgetRect(*this);
  if (enabled && microscope) {
    FillEdges(painter, r);
    const Sketch k = SketchFor(r.left, r.top, r.right, r.bottom);
    // The zero-order plane of the reciprocal lattice and the zone axis.
    drawLine(painter, float(k.cx - k.half + 4), float(k.base), float(k.cx + k.half - 7), float(k.base), 3.0f,
             &RGBblack);
    drawLine(painter, float(k.cx), float(r.top + 8), float(k.cx), float(k.base), 1.0f, &RGBblack);
    // The incident wave vector and the Ewald sphere through the origin.
    drawLine(painter, float(k.cx), float(k.base), float(k.cx + k.A), float(k.base - k.E), 1.0f, &RGBred);
    drawCircle(painter, float(k.cx + k.A), float(k.base - k.E), float(k.radius), &RGBblue, 1.0f);
    InsetRect(r, 1, 1);
    FrameEdges(painter, r);
    return;
  }
  InsetRect(r, 1, 1);
  FillEdges(painter, r);
  FrameEdges(painter, r);
}

// ---- CTF squared -----------------------------------------------------------------------------------

CTFSquareDrawingSurface::CTFSquareDrawingSurface(QWidget* parent) : QWidget(parent) {}

void CTFSquareDrawingSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TRect r = WidgetRect(*this);
  FillEdges(painter, r);
  FrameEdges(painter, r);
  if (!enabled || !picture) return;
  TRect target(r.left, r.top, r.right + 1, r.bottom + 1);
  picture->Draw(painter, target, false);
}

// ---- CTF curve -------------------------------------------------------------------------------------

CTFDrawingSurface::CTFDrawingSurface(QWidget* parent) : QWidget(parent) {}

void CTFDrawingSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  TRect r = WidgetRect(*this);
  InsetRect(r, 1, 1);
  FillEdges(painter, r);
  FrameEdges(painter, r);
  if (!enabled || !curveValues || !curveFrequencies) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The plot covers the inset rectangle; the world window has no axes.
  painter.save();
  painter.translate(r.left, r.top);
  SetDisplayLimits(short(w + 1), short(h + 1));
  physor(0.0f, 0.0f);
  area2d(1.0f, 1.0f);
  set_world(0.0f, ctfMaxFrequency, -1.0f, 1.0f);
  set_window(0.0f, ctfMaxFrequency, -1.0f, 1.0f);
  set_mapping();
  RGBForeColor(painter, &RGBblack);
  line(painter, 0.0f, 0.0f, ctfMaxFrequency, 0.0f);
  solid(painter);
  curve(painter, curveFrequencies, curveValues, kPoints, 0, kGraphFilled, &RGBblack);
  nrmcrv(painter);
  painter.restore();
}
