#include "display/ui/TGraphRuler.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/plot/PlotLayer.h"
#include "display/ui/TGraphHost.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

constexpr int kRulerStartHandle = 10;
constexpr int kRulerEndHandle = 11;
constexpr int kRulerBody = 1;

int rulerRound(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

QColor rulerQColor(const TRGBColor& c) { return QColor::fromRgbF(c.red, c.green, c.blue); }

} // namespace

TGraphRuler::TGraphRuler(QPoint& p, TGraphHost* host, TRGBColor* color) : mColor(color ? *color : RGBred), mHost(host) {
  mType = FourCharCode("RulR");
  SetInfo("Ruler");
  mFinished = false;
  if (TLineTrace* trace = host->HostLineTrace()) trace->RemoveMarkerPosition();
  mGraphImage = host->GetImage();
  if (mGraphImage) {
    mCalibration = mGraphImage->mCalibrationX;
    mCalibrationUnit = mGraphImage->mCalibrationUnit;
  }
  float x0, x1, y0, y1;
  host->GetDataExtents(&x0, &x1, &y0, &y1);
  const TArray* data = host->GraphData();
  mIndexAxis = data && rulerRound(double(x1) - x0) == data->width - 1;
  double x = 0, y = 0;
  host->GetGraphXYFromWindowPosition(p.x(), p.y(), x, y);
  mGrabX = float(x);
  mStartX = mEndX = x;
  updateLineY();
  mDragPart = kRulerEndHandle;
}

void TGraphRuler::updateLineY() {
  float x0, x1, y0, y1;
  mHost->GetLimits(&x0, &x1, &y0, &y1);
  mLineY = (double(y0) + y1) / 2 + 2 * (double(y1) - y0) / 5;
}

void TGraphRuler::showSpanOnTrace() {
  if (mHost->HostLineTrace()) mHost->ShowMarkerPositionOnLineTrace(float(mStartX), float(mEndX));
}

float TGraphRuler::measuredLength() const {
  double sx, sy, ex, ey, gx0, gy0, gx1, gy1;
  mHost->GetWindowPositionFromGraphXY(mStartX, mLineY, sx, sy);
  mHost->GetWindowPositionFromGraphXY(mEndX, mLineY, ex, ey);
  mHost->GetGraphXYDataFromWindowPosition(sx, sy, gx0, gy0);
  mHost->GetGraphXYDataFromWindowPosition(ex, ey, gx1, gy1);
  return std::fabs(float(gx1) - float(gx0));
}

QString TGraphRuler::LengthText() const {
  const float length = measuredLength();
  const float pixels = mCalibration != 0.0f ? length / mCalibration : length;
  switch (mCalibrationUnit) {
  case 1: return QString::asprintf("%.2f A (%.1f px)", length, pixels);
  case 2: return QString::asprintf("%.3f nm (%.1f px)", length, pixels);
  case 3: return QString::asprintf("%.3f 1/Px (%.1f px)", length, pixels);
  case 4: return QString::asprintf("%.3f 1/A (%.1f px)", length, pixels);
  case 5: return QString::asprintf("%.4f 1/nm (%.1f px)", length, pixels);
  default:
    return mIndexAxis ? QString::asprintf("%d px", rulerRound(length)) : QString::asprintf("%.1f px", length);
  }
}

void TGraphRuler::GetObjectInfoText(char* buffer) {
  const float length = measuredLength();
  const float pixels = mCalibration != 0.0f ? length / mCalibration : length;
  switch (mCalibrationUnit) {
  case 1: std::snprintf(buffer, 256, "Ruler:\nL=%.2f %s(%.1fpx)", length, "A", pixels); break;
  case 2: std::snprintf(buffer, 256, "Ruler:\nL=%.3f %s(%.1fpx)", length, "nm", pixels); break;
  case 3: std::snprintf(buffer, 256, "Ruler:\nL=%.2f %s(%.1fpx)", length, "1/Px", pixels); break;
  case 4: std::snprintf(buffer, 256, "Ruler:\nL=%.2f %s(%.1fpx)", length, "1/A", pixels); break;
  case 5: std::snprintf(buffer, 256, "Ruler:\nL=%.2f %s(%.1fpx)", length, "1/nm", pixels); break;
  default:
    if (mIndexAxis)
      std::snprintf(buffer, 256, "Ruler:\nL=%d%s", rulerRound(length), "px");
    else
      std::snprintf(buffer, 256, "Ruler:\nL=%.1f%s", length, "px");
  }
}

void TGraphRuler::Draw(QPainter& painter) {
  if (!mGraphImage) return;
  updateLineY();
  float x0, x1, y0, y1;
  mHost->GetLimits(&x0, &x1, &y0, &y1);
  double sx, sTop, ex, sBottom, unused, lineY;
  mHost->GetWindowPositionFromGraphXY(mStartX, y1, sx, sTop);
  mHost->GetWindowPositionFromGraphXY(mStartX, y0, unused, sBottom);
  mHost->GetWindowPositionFromGraphXY(mEndX, y1, ex, unused);
  mHost->GetWindowPositionFromGraphXY(mStartX, mLineY, unused, lineY);
  painter.setPen(QPen(rulerQColor(mColor), 1));
  painter.drawLine(QPointF(sx, sTop), QPointF(sx, sBottom));
  painter.drawLine(QPointF(ex, sTop), QPointF(ex, sBottom));
  if (mBandFilled) painter.fillRect(QRectF(QPointF(sx, sTop), QPointF(ex, sBottom)).normalized(), mBandColor);
  painter.drawLine(QPointF(sx, lineY), QPointF(ex, lineY));
  const double lo = std::min(sx, ex), hi = std::max(sx, ex);
  painter.drawLine(QPointF(lo, lineY), QPointF(lo + 8, lineY - 4));
  painter.drawLine(QPointF(lo, lineY), QPointF(lo + 8, lineY + 4));
  painter.drawLine(QPointF(hi, lineY), QPointF(hi - 8, lineY - 4));
  painter.drawLine(QPointF(hi, lineY), QPointF(hi - 8, lineY + 4));
  painter.setPen(rulerQColor(RGBred));
  WriteRulerLength(painter);
  if (mSelected) DrawHandles(painter);
}

void TGraphRuler::WriteRulerLength(QPainter& painter) {
  double sx, ex, lineY, unused;
  mHost->GetWindowPositionFromGraphXY(mStartX, mLineY, sx, lineY);
  mHost->GetWindowPositionFromGraphXY(mEndX, mLineY, ex, unused);
  const QFont kept = painter.font();
  QFont font = kept;
  font.setPointSize(11);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  const QString text = LengthText();
  const int width = painter.fontMetrics().horizontalAdvance(text);
  const int middle = int((sx + ex) / 2);
  painter.drawText(QPoint(middle - width / 2, int(lineY) - 6), text);
  painter.setFont(kept);
}

void TGraphRuler::DrawHandles(QPainter& painter) {
  double x, y;
  const QColor green = rulerQColor(RGBgreen);
  for (double at : {mEndX, mStartX}) {
    mHost->GetWindowPositionFromGraphXY(at, mLineY, x, y);
    painter.fillRect(QRect(QPoint(int(x) - 3, int(y) - 3), QPoint(int(x) + 3, int(y) + 3)), green);
  }
  painter.setPen(Qt::black);
}

bool TGraphRuler::InHandles(QPoint& p) {
  double x, y;
  mHost->GetWindowPositionFromGraphXY(mStartX, mLineY, x, y);
  if (std::abs(p.x() - int(x)) <= 6 && std::abs(p.y() - int(y)) <= 6) {
    mDragPart = kRulerStartHandle;
    return true;
  }
  mHost->GetWindowPositionFromGraphXY(mEndX, mLineY, x, y);
  if (std::abs(p.x() - int(x)) <= 6 && std::abs(p.y() - int(y)) <= 6) {
    mDragPart = kRulerEndHandle;
    return true;
  }
  return false;
}

bool TGraphRuler::InObject(QPoint& p) {
  mDragPart = 0;
  if (InHandles(p)) return true;
  double sx, ex, lineY, unused;
  mHost->GetWindowPositionFromGraphXY(mStartX, mLineY, sx, lineY);
  mHost->GetWindowPositionFromGraphXY(mEndX, mLineY, ex, unused);
  // The body from the start to the end: empty when the end lies left of the start.
  const int left = int(sx), right = int(ex), top = int(lineY) - 4, bottom = int(lineY) + 4;
  if (p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom) {
    double gx, gy;
    mHost->GetGraphXYFromWindowPosition(p.x(), p.y(), gx, gy);
    mGrabX = float(gx);
    mDragPart = kRulerBody;
    return true;
  }
  return false;
}

bool TGraphRuler::mousePressEvent(QMouseEvent* event, int) {
  if (TLineTrace* trace = mHost->HostLineTrace()) trace->RemoveMarkerPosition();
  const QPointF at = event->position();
  QPoint p(rulerRound(at.x()), rulerRound(at.y()));
  mSelected = InObject(p);
  showSpanOnTrace();
  return true;
}

void TGraphRuler::Select(bool selected) {
  mSelected = selected;
  if (selected) showSpanOnTrace();
}

void TGraphRuler::moveStartTo(double x) {
  float x0, x1, y0, y1;
  mHost->GetDataExtents(&x0, &x1, &y0, &y1);
  const double w = mEndX - mStartX;
  const double s = std::clamp(x, double(x0), double(x1));
  mEndX = std::clamp(s + w, double(x0), double(x1));
  mStartX = mEndX - w;
}

bool TGraphRuler::mouseMoveEvent(QMouseEvent* event, int) {
  if (mDragPart == 0) return false;
  mSelected = false;
  const QPointF at = event->position();
  double m, unused;
  mHost->GetGraphXYFromWindowPosition(rulerRound(at.x()), rulerRound(at.y()), m, unused);
  float x0, x1, y0, y1;
  mHost->GetDataExtents(&x0, &x1, &y0, &y1);
  switch (mDragPart) {
  case kRulerBody:
    moveStartTo(mStartX + (m - mGrabX));
    mGrabX = float(m);
    break;
  case kRulerEndHandle: mEndX = std::clamp(m, double(x0), double(x1)); break;
  case kRulerStartHandle: mStartX = std::clamp(m, double(x0), double(x1)); break;
  default: break;
  }
  showSpanOnTrace();
  mSelected = true;
  mHost->RepaintGraph();
  return true;
}

void TGraphRuler::Shift(int dx, int) {
  if (dx == 0) return;
  double sx, sy, x, unused;
  mHost->GetWindowPositionFromGraphXY(mStartX, mLineY, sx, sy);
  mHost->GetGraphXYFromWindowPosition(sx + dx, sy, x, unused);
  moveStartTo(x);
  showSpanOnTrace();
  mHost->RepaintGraph();
}
