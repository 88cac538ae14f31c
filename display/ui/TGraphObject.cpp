#include "display/ui/TGraphObject.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/TArray.h"
#include "display/plot/ColorComponents.h"
#include "display/plot/GraphFont.h"
#include "display/plot/PlotLayer.h"

namespace {

// A real array of width n, height 1, holding the real parts of the source's first n values.
TArray* realRow(const TArray* source, int n) {
  auto* row = new TArray(n, 1, RealArraySpace);
  for (int i = 0; i < n && source; ++i) row->data[i] = source->IsComplex() ? source->data[2 * i] : source->data[i];
  return row;
}

} // namespace

TGraph::TGraph(int n) : mX(new TArray(std::max(0, n), 1, RealArraySpace)), mY(new TArray(std::max(0, n), 1, RealArraySpace)) {}

TGraph::TGraph(TGraph* other) {
  const int n = other->NumberOfPoints();
  mX = realRow(other->mX, n);
  mY = realRow(other->mY, n);
  if (other->mErrors) mErrors = realRow(other->mErrors, n);
}

TGraph::TGraph(TArray* y) : mY(y) {
  const int n = y ? y->width : 0;
  mX = new TArray(n, 1, RealArraySpace);
  for (int i = 0; i < n; ++i) mX->data[i] = float(i);
}

TGraph::TGraph(TArray* x, TArray* y) : mX(x), mY(y) {}

TGraph::TGraph(TArray* x, TArray* y, TArray* errors) : mX(x), mY(y), mErrors(errors) {}

TGraph::~TGraph() {
  delete mX;
  delete mY;
  delete mErrors;
}

int TGraph::NumberOfPoints() const { return mX ? mX->width : 0; }

TGraphObject::TGraphObject() = default;

TGraphObject::TGraphObject(TGraphObject* other) {
  for (TGraph* graph : other->mGraphs) mGraphs.push_back(new TGraph(graph));
}

TGraphObject::~TGraphObject() {
  for (TGraph* graph : mGraphs) delete graph;
}

void TGraphObject::AddGraph(TGraph* graph) {
  if (graph) mGraphs.push_back(graph);
}

void TGraphObject::setColors() {
  const int n = int(mGraphs.size());
  if (n == 0) return;
  std::vector<TRGBColor> colours(size_t(n), mGraphs[0]->mProperties.mColor);
  SpreadGraphColors(mGraphs[0]->mProperties.mColor, colours.data(), n);
  for (int k = 0; k < n; ++k) {
    GraphProperties& p = mGraphs[size_t(k)]->mProperties;
    const float opacity = p.mColor.alpha;
    p.mColor = colours[size_t(k)];
    p.mColor.alpha = opacity;
    p.mGraphStyle = mPointsOnly ? kGraphPoints : (n != 1 ? kGraphLine : kGraphFilled);
  }
}

void TGraphObject::SetLimitsFromData() {
  bool any = false;
  for (TGraph* graph : mGraphs) {
    const int n = graph->NumberOfPoints();
    for (int i = 0; i < n; ++i) {
      const float x = graph->mX->data[i], y = graph->mY->data[i];
      if (!any) {
        mXMin = mXMax = x;
        mYMin = mYMax = y;
        any = true;
      }
      mXMin = std::min(mXMin, x);
      mXMax = std::max(mXMax, x);
      mYMin = std::min(mYMin, y);
      mYMax = std::max(mYMax, y);
    }
  }
  // Columns reach past a graph's first and last points: the limits take
  // them in, so that the clip keeps the last value's column.
  if (any && mXMin < mXMax)
    for (TGraph* graph : mGraphs) {
      float from, to;
      if (graph->NumberOfPoints() < 2 ||
          !CurveExtentX(graph->mX->data, graph->NumberOfPoints(), graph->mProperties, from, to))
        continue;
      mXMin = std::min(mXMin, from);
      mXMax = std::max(mXMax, to);
    }
  if (mXMin == mXMax) mXMax = mXMin + 1.0f;
  if (mYMin == mYMax) mYMax = mYMin + 1.0f;
  mPanX = mPanY = 0.0f;
}

void TGraphObject::Draw(QPainter& painter, QRect& rect) {
  if (!(mXMin < mXMax) || !(mYMin < mYMax)) SetLimitsFromData();
  const int W = rect.right() - rect.left() + 1, H = rect.bottom() - rect.top() + 1;
  TRGBColor white{1.0f, 1.0f, 1.0f, 1.0f};
  paintRect(painter, rect, &white);
  SetDisplayLimits(short(W), short(H));
  physor(0.1f, 0.1f);
  area2d(0.8f, 0.8f);
  drawframe(painter, nullptr);
  rect.adjust(W / 10, H / 10, -(W / 10), -(H / 10));
  const int w = rect.right() - rect.left() + 1, h = rect.bottom() - rect.top() + 1;
  painter.setFont(GraphFont(9));
  char text[32];
  if (mXUnit[0]) {
    std::snprintf(text, sizeof text, "[%s]", mXUnit);
    xname(painter, text, 1.2f, nullptr);
  }
  if (mYUnit[0]) {
    std::snprintf(text, sizeof text, "[%s]", mYUnit);
    yname(painter, text, 1.2f, nullptr);
  }
  const float m = mMagnification > 0 ? mMagnification : 1.0f;
  const float sx = mXMax - mXMin, sy = mYMax - mYMin;
  const float x0 = mXMin - mPanX * sx / (m * w), x1 = mXMin + (w - mPanX) * sx / (m * w);
  const float y0 = mYMax - (h - mPanY) * sy / (m * h), y1 = mYMax + mPanY * sy / (m * h);
  graph2d(painter, x0, x1, y0, y1, mDrawXGrid, mDrawYGrid, nullptr);
  for (TGraph* graph : mGraphs) {
    const int n = graph->NumberOfPoints();
    curve(painter, graph->mX->data, graph->mY->data, n, graph->mProperties);
    if (graph->mErrors) drawErrorBars(painter, graph->mX->data, graph->mY->data, graph->mErrors->data, n, graph->mProperties);
  }
  axes(painter, false, false, nullptr);
}

void TGraphObject::drawErrorBars(QPainter& painter, float* x, float* y, float* errors, int n,
                                 GraphProperties& properties) {
  DrawGraphErrorBars(painter, x, y, errors, n, properties);
}

void DrawGraphErrorBars(QPainter& painter, const float* x, const float* y, const float* errors, int n,
                        const GraphProperties& properties) {
  TRGBColor colour = properties.mColor;
  for (int i = 0; i < n; ++i) {
    const float px = float(x_abs_pdc(x[i]));
    const float pt = float(y_abs_pdc(y[i] + errors[i]));
    const float pb = float(y_abs_pdc(y[i] - errors[i]));
    drawLine(painter, px, pt, px, pb, 2.0f, &colour);
    drawLine(painter, px - 4, pt, px + 4, pt, 2.0f, &colour);
    drawLine(painter, px - 4, pb, px + 4, pb, 2.0f, &colour);
  }
  PenSize(painter, 1, 1);
}
