#include "analysis/ui/TPropagateColumnsWidget.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>
#include <vector>

#include "analysis/ui/ComplexPlaneMouse.h"
#include "core/drawing/Colors.h"
#include "core/numeric/NumericHelpers.h"
#include "display/plot/PlotLayer.h"

namespace {

// The start colour of the curves: dark blue.
constexpr TRGBColor kStartColour{0.0f, 0.0f, 140.0f / 255.0f, 1.0f};

void Pen(QPainter& p, const TRGBColor& colour, int width) {
  QPen pen = p.pen();
  pen.setColor(QColor::fromRgbF(colour.red, colour.green, colour.blue));
  pen.setWidth(width);
  p.setPen(pen);
}

// The outline of a circle of graph centre (x, y) and radius r under the
// plotting layer's current world window.
void CircleOutline(QPainter& p, double x, double y, double r) {
  const int left = x_abs_pdc(float(x - r)), right = x_abs_pdc(float(x + r));
  const int top = y_abs_pdc(float(y + r)), bottom = y_abs_pdc(float(y - r));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void Cross(QPainter& p, double x, double y) {
  const int cx = x_abs_pdc(float(x)), cy = y_abs_pdc(float(y));
  p.drawLine(cx - 4, cy, cx + 4, cy);
  p.drawLine(cx, cy - 4, cx, cy + 4);
}

// A disc of 12 pixels about a graph point, filled, with a black outline.
void Disc(QPainter& p, double x, double y, const QColor& fill, int width) {
  const int cx = x_abs_pdc(float(x)), cy = y_abs_pdc(float(y));
  p.setBrush(fill);
  Pen(p, RGBblack, width);
  p.drawEllipse(QRect(QPoint(cx - 6, cy - 6), QPoint(cx + 6, cy + 6)));
  p.setBrush(Qt::NoBrush);
  Pen(p, RGBblack, 1);
}

} // namespace

TRGBColor PeakCurveColour(const TRGBColor& start, int k, int n) {
  float h = 0.0f, s = 0.0f, v = 0.0f;
  QColor::fromRgbF(start.red, start.green, start.blue).getHsvF(&h, &s, &v);
  if (h < 0.0f) h = 0.0f;  // achromatic
  float hue = h + (n > 0 ? float(k) / float(n) : 0.0f);
  while (hue >= 1.0f) hue -= 1.0f;
  const QColor c = QColor::fromHsvF(hue, s, v);
  return {float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
}

GraphProperties PropagationCurveProperties(bool grid) {
  GraphProperties g;
  g.mDrawGrid = grid;
  g.mGraphStyle = kGraphPointsLine;
  g.mColor = kStartColour;
  g.mPointStyle = 0;
  g.mMarkerSize = 4;
  g.mMarkersFilled = true;
  g.mMarkerInterval = 0;
  g.mLineWidth = 1;
  return g;
}

TPropagateColumnsWidget::TPropagateColumnsWidget(QWidget* parent) : TImageWidget(parent) {
  mCurveProperties = PropagationCurveProperties(true);
  mSwitches = &mDefaultSwitches;
  mZoomEnabled = true;
  float* home[4] = {&mHomeXMax, &mHomeXMin, &mHomeYMax, &mHomeYMin};
  ComplexPlaneMouse::Hooks hooks;
  hooks.toGraph = [this](double px, double py, double& x, double& y) { GetGraphXYFromWindowPosition(px, py, x, y); };
  hooks.plotRect = [this] { return PlotRect(); };
  hooks.clickToSet = [this](double x, double y) { return onPlotPress && onPlotPress(x, y); };
  mMouse = std::make_unique<ComplexPlaneMouse>(this, ComplexPlaneRange{mXMin, mXMax, mYMin, mYMax}, home, mDragXAxis,
                                               mDragYAxis, std::move(hooks));
}

TPropagateColumnsWidget::~TPropagateColumnsWidget() = default;

void TPropagateColumnsWidget::SetAnalysis(const TColumnPropagation* state, const PropagationPlotSwitches* switches) {
  mState = state;
  mSwitches = switches ? switches : &mDefaultSwitches;
  mMagnification = 1.0;
  mOriginX = mOriginY = 0.0;
  update();
}

TRect TPropagateColumnsWidget::PlotRect() const { return ComplexPlanePlotRect(width(), height()); }

ComplexPlaneFrame TPropagateColumnsWidget::frame() const {
  return {PlotRect(), mXMin, mXMax, mYMin, mYMax, mMagnification, mOriginX, mOriginY};
}

void TPropagateColumnsWidget::GetGraphXYFromWindowPosition(double px, double py, double& x, double& y) const {
  frame().toGraph(px, py, x, y);
}

void TPropagateColumnsWidget::GetWindowPositionFromGraphXY(double x, double y, double& px, double& py) const {
  frame().toPixel(x, y, px, py);
}

void TPropagateColumnsWidget::paintEvent(QPaintEvent* event) {
  if (!IsPlot()) {
    TImageWidget::paintEvent(event);
    return;
  }
  QPainter p(this);
  PaintPlot(p);
}

void TPropagateColumnsWidget::resizeEvent(QResizeEvent* event) {
  if (!IsPlot()) {
    TImageWidget::resizeEvent(event);
    return;
  }
  update();
}

void TPropagateColumnsWidget::mousePressEvent(QMouseEvent* event) {
  if (!IsPlot()) {
    TImageWidget::mousePressEvent(event);
    return;
  }
  mMouse->press(event);
}

void TPropagateColumnsWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!IsPlot()) {
    TImageWidget::mouseMoveEvent(event);
    return;
  }
  mMouse->move(event);
}

void TPropagateColumnsWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!IsPlot()) {
    TImageWidget::mouseReleaseEvent(event);
    return;
  }
  mMouse->release(event);
}

void TPropagateColumnsWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!IsPlot()) {
    TImageWidget::mouseDoubleClickEvent(event);
    return;
  }
  mMouse->doubleClick();
}

void TPropagateColumnsWidget::wheelEvent(QWheelEvent* event) {
  if (!IsPlot()) {
    TImageWidget::wheelEvent(event);
    return;
  }
  mMouse->wheel(event);
}

void TPropagateColumnsWidget::PaintPlot(QPainter& p) {
  if (!IsPlot()) return;
  p.setClipRect(QRect(0, 0, width(), height()));
  PlotPropagatedPeaks(p);
  const TRect r = PlotRect();
  p.setClipRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
  DrawObjects(p);
  p.setClipRect(QRect(0, 0, width(), height()));
}

void TPropagateColumnsWidget::PlotPropagatedPeaks(QPainter& p) {
  float w[4];
  frame().worldWindow(w);
  ComplexPlaneStyle style;
  style.properties = &mCurveProperties;
  PaintComplexPlane(p, width(), height(), w, *mState, *mSwitches, style);
}

namespace {

// One plot's drawing: the layers in order under the plotting layer's view.
class ComplexPlanePainter {
public:
  ComplexPlanePainter(QPainter& p, int width, int height, const TColumnPropagation& s,
                      const PropagationPlotSwitches& show, const ComplexPlaneStyle& style)
      : p(p), mWidth(width), mHeight(height), s(s), show(show), style(style), n(s.NumPeaks()) {}

  void paint(const float (&w)[4]);

private:
  TRGBColor colour(int i) const {
    if (style.perPeak) return (*style.perPeak)[size_t(i)].mColor;
    return PeakCurveColour(style.properties->mColor, i, n);
  }
  GraphProperties properties(int i) const {
    GraphProperties g = style.perPeak ? (*style.perPeak)[size_t(i)] : *style.properties;
    g.mColor = colour(i);
    return g;
  }
  void drawCurve(int i, const GraphProperties& g);
  void drawMarker(int i, const TRGBColor& c, float width);
  void drawFittedCircles();
  void drawCommonPoint();

  QPainter& p;
  int mWidth, mHeight;
  const TColumnPropagation& s;
  const PropagationPlotSwitches& show;
  const ComplexPlaneStyle& style;
  int n;
};

void ComplexPlanePainter::drawCurve(int i, const GraphProperties& g) {
  std::vector<float> x, y;
  if (show.showOnlyFittedPeaks) {
    if (s.mSeparationFitPoints.size() == size_t(n))
      for (size_t k = 0; k + 1 < s.mSeparationFitPoints[size_t(i)].size(); k += 2) {
        x.push_back(s.mSeparationFitPoints[size_t(i)][k]);
        y.push_back(s.mSeparationFitPoints[size_t(i)][k + 1]);
      }
  } else if (!show.showCentersOnly) {
    for (int j = 1; j <= s.NumFocusValues(); ++j) x.push_back(s.Real(i, j)), y.push_back(s.Imag(i, j));
  }
  if (x.empty()) return;
  if (style.peaksPlot) Pen(p, g.mColor, 2);
  curve(p, x.data(), y.data(), int(x.size()), g);
  if (style.peaksPlot) Pen(p, RGBblack, 1);
}

void ComplexPlanePainter::drawMarker(int i, const TRGBColor& c, float width) {
  TRGBColor colour = c;
  circle(p, s.mMaxSeparationValues[2 * size_t(i)], s.mMaxSeparationValues[2 * size_t(i) + 1], 0.02f, colour, width);
}

void ComplexPlanePainter::paint(const float (&w)[4]) {
  SetDisplayLimits(short(mWidth), short(mHeight));
  physor(0.1f, 0.075f);
  area2d(0.85f, 0.85f);
  const QColor background = p.background().color();
  const bool dark = 0.3 * background.redF() + 0.59 * background.greenF() + 0.11 * background.blueF() < 0.4;
  TRGBColor frame = dark ? RGBwhite : RGBblack;
  const bool grid = style.perPeak ? (!style.perPeak->empty() && (*style.perPeak)[0].mDrawGrid)
                                  : style.properties->mDrawGrid;
  graph2d(p, w[0], w[1], w[2], w[3], grid, grid, &frame);
  DoubleLine(p);
  drawframe(p, &frame);
  nrmcrv(p);

  const bool markers = s.mMaxSeparationValues.size() == size_t(2 * n);
  const bool highlight = style.peaksPlot && style.selected >= 0 && style.selected < n;
  for (int i = 0; i < n; ++i) drawCurve(i, properties(i));
  if (markers)
    for (int i = 0; i < n; ++i) drawMarker(i, colour(i), 2.0f);
  if (highlight) {
    GraphProperties g = properties(style.selected);
    g.mColor = RGByellow;
    drawCurve(style.selected, g);
    if (markers) drawMarker(style.selected, RGByellow, 3.0f);
  }
  if (s.mCircles.size() == size_t(n)) drawFittedCircles();
  graph2d(p, w[0], w[1], w[2], w[3], false, false, &frame);
}

void ComplexPlanePainter::drawFittedCircles() {
  const TRect r = ComplexPlanePlotRect(mWidth, mHeight);
  p.save();
  p.setClipRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
  if (s.mFitting) {
    p.restore();
    return;
  }
  const int circleWidth = style.peaksPlot ? 1 : 2;
  if (show.showCircles)
    for (int i = 0; i < n; ++i) {
      const FittedCircleRecord& c = s.mCircles[size_t(i)];
      Pen(p, colour(i), circleWidth);
      if (style.peaksPlot || !show.showCentersOnly) CircleOutline(p, c.centerX, c.centerY, c.radius);
      Cross(p, c.centerX, c.centerY);
    }
  if (style.peaksPlot && style.selected >= 0 && style.selected < n) {
    const FittedCircleRecord& c = s.mCircles[size_t(style.selected)];
    Pen(p, RGByellow, circleWidth);
    CircleOutline(p, c.centerX, c.centerY, c.radius);
  }
  Pen(p, RGBblack, 1);
  if (show.showCenterCircle || show.showCentersOnly) {
    Pen(p, style.peaksPlot ? RGBred : RGBblack, 3);
    CircleOutline(p, s.mCenterCircle[0], s.mCenterCircle[1], s.mCenterCircle[2]);
    Cross(p, s.mCenterCircle[0], s.mCenterCircle[1]);
    Pen(p, RGBblack, 1);
  }
  const int outline = style.peaksPlot ? 1 : 2;
  const ComplexPlanePoint& e = s.mSpecifiedCommonPoint;
  if (s.mUseSpecifiedEstimate && e.x != -1.0 && e.y != -1.0) Disc(p, float(e.x), float(e.y), Qt::green, outline);
  if (s.mCommonPoint.x != -1.0 && s.mCommonPoint.y != -1.0) drawCommonPoint();
  p.restore();
}

void ComplexPlanePainter::drawCommonPoint() {
  if (!show.showCommonPoint) return;
  Disc(p, s.mCommonPoint.x, s.mCommonPoint.y, Qt::yellow, style.peaksPlot ? 1 : 2);
  if (show.showInitialEstimates) {
    const bool specified = s.mUseSpecifiedEstimate;
    const ComplexPlanePoint& e = specified ? s.mSpecifiedCommonPoint : s.mCommonPointEstimate;
    Pen(p, RGBblack, specified ? 1 : 4);
    Cross(p, e.x, e.y);
  }
  Pen(p, style.peaksPlot ? RGBcyan : RGBblack, 1);
  if (show.showDiagonals && s.mOppositePoints.size() == size_t(n))
    for (const ComplexPlanePoint& o : s.mOppositePoints)
      p.drawLine(x_abs_pdc(float(s.mCommonPoint.x)), y_abs_pdc(float(s.mCommonPoint.y)), x_abs_pdc(float(o.x)),
                 y_abs_pdc(float(o.y)));
  Pen(p, RGBblack, 1);
}

} // namespace

void PaintComplexPlane(QPainter& p, int width, int height, const float (&world)[4], const TColumnPropagation& state,
                       const PropagationPlotSwitches& show, const ComplexPlaneStyle& style) {
  ComplexPlanePainter(p, width, height, state, show, style).paint(world);
}

void TGraphCircle::Draw(QPainter& p) {
  QPen pen = p.pen();
  pen.setColor(QColor::fromRgbF(mColor.red, mColor.green, mColor.blue));
  p.setPen(pen);
  CircleOutline(p, mX, mY, mRadius);
}
