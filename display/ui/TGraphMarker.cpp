#include "display/ui/TGraphMarker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/drawing/Colors.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphHost.h"
#include "image/TLineTrace.h"

namespace {

int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

void copyUnit(char* target, const char* unit) { std::snprintf(target, 8, "%s", unit ? unit : ""); }

QColor markerColour(const TRGBColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue); }

// The x of the data run over the point numbers 0 .. n − 1 (the host's data
// extents; without a host, the limits given).
bool indexAxis(const TGraphHost* host, double xMin, double xMax, int n) {
  if (host) {
    float x0, x1, y0, y1;
    host->GetDataExtents(&x0, &x1, &y0, &y1);
    xMin = x0, xMax = x1;
  }
  return roundHalfAway(xMax - xMin) == n - 1;
}

} // namespace

TGraphMarker::TGraphMarker(TGraphHost* host, const QPoint& p, const QRect& plot, const float* yValues, int n,
                           float xMin, float xMax, float yMin, float yMax, float yScale, const char* xUnit,
                           const char* yUnit)
    : mRect(plot), mPlotRect(plot), mXMin(xMin), mXMax(xMax), mYMin(yMin), mYMax(yMax), mYScale(yScale),
      mYValues(yValues), mNumPoints(n), mHost(host) {
  copyUnit(mXUnit, xUnit);
  copyUnit(mYUnit, yUnit);
  computeScales();
  mScreenX = p.x();
  mRect.setLeft(p.x() - 2);
  mRect.setRight(p.x() + 2);
  mGraphX = mXMin + (p.x() - mPlotRect.left()) * mXPerPixel;
  mIndexAxis = indexAxis(mHost, mXMin, mXMax, n);
  if (mHost) {
    mHost->GetGraphXYDataFromWindowPosition(p.x(), p.y(), mGraphX, mGraphY);
    mHost->GetWindowPositionFromGraphXY(mGraphX, mGraphY, mScreenX, mScreenY);
    mHost->ShowMarkerPositionOnLineTrace(float(mGraphX), -1.0f);
    mHost->RepaintGraph();
  }
}

TGraphMarker::~TGraphMarker() {
  if (!mHost) return;
  if (TLineTrace* trace = mHost->HostLineTrace()) trace->RemoveMarkerPosition();
  mHost->RepaintGraph();
}

void TGraphMarker::computeScales() {
  const int pw = mPlotRect.right() - mPlotRect.left();
  const int ph = mPlotRect.bottom() - mPlotRect.top();
  mXPerPixel = pw != 0 ? (mXMax - mXMin) / pw : 0.0;
  mPixelsPerY = mYMax != mYMin ? ph / (mYMax - mYMin) : 0.0;
}

void TGraphMarker::Update() {
  if (!mHost) return;
  float x0, x1, y0, y1;
  mHost->GetDataExtents(&x0, &x1, &y0, &y1);
  mXMin = x0;
  mXMax = x1;
  mYMin = y0;
  mYMax = y1;
  computeScales();
  const TArray* data = mHost->GraphData();
  mNumPoints = data ? data->width : 0;
  const int active = mHost->ActiveGraph();
  mYValues = data && active >= 0 && active < mHost->NumberOfGraphs() ? mHost->YValues(active) : nullptr;
  mIndexAxis = indexAxis(mHost, mXMin, mXMax, mNumPoints);
  mHost->GetGraphXYDataFromWindowPosition(mScreenX, mScreenY, mGraphX, mGraphY);
  mHost->ShowMarkerPositionOnLineTrace(float(mGraphX), -1.0f);
}

QString TGraphMarker::XText() const {
  return mIndexAxis ? QString::asprintf("%d%s", roundHalfAway(mGraphX), mXUnit)
                    : QString::asprintf("%.2f%s", mGraphX, mXUnit);
}

QString TGraphMarker::YText() const { return QString::asprintf("%.4f%s", mGraphY / mYScale, mYUnit); }

bool TGraphMarker::InGrabBand(const QPoint& p) const { return mRect.contains(p); }

void TGraphMarker::Draw(QPainter& painter) {
  if (mHost) mHost->GetWindowPositionFromGraphXY(mGraphX, mGraphY, mScreenX, mScreenY);
  mScreenY = std::clamp(mScreenY, double(mPlotRect.top()), double(mPlotRect.bottom()));
  QRect square(QPoint(int(mScreenX - 3), int(mScreenY - 3)), QPoint(int(mScreenX + 3), int(mScreenY + 3)));
  const QFont kept = painter.font();
  QFont font = kept;
  font.setPointSize(11);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  const QColor red = markerColour(RGBred);
  QPen pen(red);
  pen.setWidth(std::max(1, painter.pen().width()));
  painter.setPen(pen);
  painter.drawLine(QPointF(mScreenX, mRect.top()), QPointF(mScreenX, mRect.bottom()));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(markerColour(RGByellow), 3));
  painter.drawRect(square);
  painter.setPen(QPen(markerColour(RGBblack), 1));
  painter.drawRect(square.adjusted(-1, -1, 1, 1));
  painter.setPen(red);
  painter.drawText(QPointF(mScreenX + 2, mRect.bottom() - 10), XText());
  painter.drawText(QPointF(mScreenX + 4, mPlotRect.bottom() + 0.9 * (mPlotRect.top() - mPlotRect.bottom())), YText());
  painter.setFont(kept);
}

void TGraphMarker::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  const QPoint p(roundHalfAway(at.x()), roundHalfAway(at.y()));
  if (InGrabBand(p)) Shift(p);
}

void TGraphMarker::Shift(const QPoint& p) {
  const int x = std::clamp(p.x(), mPlotRect.left(), mPlotRect.right());
  mRect.setLeft(x - 2);
  mRect.setRight(x + 2);
  if (!mHost) {
    mScreenX = x;
    mGraphX = (x - mPlotRect.left()) * mXPerPixel + mXMin;
    return;
  }
  mHost->GetGraphXYDataFromWindowPosition(x, p.y(), mGraphX, mGraphY);
  mHost->GetWindowPositionFromGraphXY(mGraphX, mGraphY, mScreenX, mScreenY);
  mHost->RepaintGraph();
  mHost->ShowMarkerPositionOnLineTrace(float(mGraphX), -1.0f);
}
