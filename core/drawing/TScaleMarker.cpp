#include "core/drawing/TScaleMarker.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectMenus.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"

QString ScaleMarkerLabel(int32_t unit) {
  switch (unit) {
    case 1: return QString::fromUtf8("1\u00C5");
    case 2: return "1nm";
    case 3: return "1/px";
    case 4: return QString::fromUtf8("1/\u00C5");
    case 5: return "1/nm";
    case 10: return QString::fromUtf8("1\u00B5m");
    default: return "1px";
  }
}

bool ScaleMarkerForCalibration(int32_t imageUnit, float unitsPerPixel, int& lengthPixels, int32_t& markerUnit) {
  if (!(unitsPerPixel > 0.0f) || !std::isfinite(unitsPerPixel)) return false;
  double length;
  switch (imageUnit) {
    case 1: length = 10.0 / unitsPerPixel; markerUnit = 2; break;         // Å per pixel: a nanometre
    case 2: length = 1.0 / unitsPerPixel; markerUnit = 2; break;
    case 4: length = 1.0 / (10.0 * unitsPerPixel); markerUnit = 5; break;  // 1/Å per pixel: 1/nm
    case 5: length = 1.0 / unitsPerPixel; markerUnit = 5; break;
    default: return false;
  }
  if (!(length < 1e9)) return false;
  lengthPixels = inear(length);
  return lengthPixels >= 1;
}

TScaleMarker::TScaleMarker(int h, int v, int length, int32_t unit, int32_t orientation, TRGBColor* color)
    : TAnnotationLine(orientation == kHorizontalMarker ? h - length / 2 : h,
                      orientation == kHorizontalMarker ? v : v - length / 2,
                      orientation == kHorizontalMarker ? h + length / 2 : h,
                      orientation == kHorizontalMarker ? v : v + length / 2, color) {
  const int half = length / 2;
  mKind = FourCharCode("mrkr");
  mOrientation = orientation;
  mUnit = unit;
  mLabel = ScaleMarkerLabel(unit);
  mTextSize = 14;
  mFont = QFont("Times");
  mFont.setPointSize(14);
  QRect box = QFontMetrics(mFont).boundingRect(mLabel);
  if (orientation == kHorizontalMarker) {
    box.translate(h, v + 14 + 8);
    box.setLeft(std::min(box.left(), h - half));
    box.setRight(std::max(box.right(), h - half + length));
    box.setTop(box.top() - 8);
  } else if (orientation == kVerticalMarker) {
    box.translate(h + 8, v);
  }
  mRect = box;
}

TScaleMarker::TScaleMarker(const TScaleMarker* other) : TAnnotationLine(other) {
  mOrientation = other->mOrientation;
  mUnit = other->mUnit;
  mTextSize = other->mTextSize;
  mFont = other->mFont;
  mLabel = other->mLabel;
}

void TScaleMarker::setOrientation(int32_t orientation) {
  mOrientation = orientation;
  const float mx = float((mEnd1.x + mEnd2.x) / 2.0), my = float((mEnd1.y + mEnd2.y) / 2.0);
  const float length = mLength;
  if (orientation == kVerticalMarker) {
    mEnd1 = FPoint{mx, my - length / 2.0f};
    mEnd2 = FPoint{mx, mEnd1.y + length};
  } else if (orientation == kHorizontalMarker) {
    mEnd1 = FPoint{mx - length / 2.0f, my};
    mEnd2 = FPoint{mEnd1.x + length, my};
  }
  refreshScreenEnds();
  setRectFromScreenEnds();
}

void TScaleMarker::placeLabelBox(int cx, int cy) {
  QRect box = QFontMetrics(mFont).boundingRect(mLabel);
  if (mOrientation == kHorizontalMarker) box.translate(cx, cy + mTextSize + 8);
  else if (mOrientation == kVerticalMarker) box.translate(cx + 8, cy);
  mRect = box;
}

void TScaleMarker::Draw(QPainter& painter) {
  const float zoom = ObjectZoom(this);
  refreshScreenEnds();
  TRGBColor colour = DrawingColor();
  const int cx = inear((mScreenEnd1.x + mScreenEnd2.x) / 2.0), cy = inear((mScreenEnd1.y + mScreenEnd2.y) / 2.0);
  const float width = float(mLineWidth);
  drawLine(painter, float(mScreenEnd1.x), float(mScreenEnd1.y), float(mScreenEnd2.x), float(mScreenEnd2.y), width,
           &colour);

  const int points = std::max(1, inear(float(mTextSize) * zoom));
  mFont.setPointSize(points);
  painter.setFont(mFont);
  // The label's box in the zoomed font is already in screen pixels.
  const QRect r = QFontMetrics(mFont).boundingRect(mLabel);
  const float w = float(r.width()), h = float(r.height());
  const float t = 4.0f * zoom;
  const FPoint& s1 = mScreenEnd1;
  const FPoint& s2 = mScreenEnd2;
  QPointF labelAt(0.0, 0.0);
  if (mOrientation == kHorizontalMarker) {
    for (double x : {s1.x, s2.x})
      drawLine(painter, float(int(x)), float(int(s1.y - t)), float(int(x)), float(int(s1.y + t)), width, &colour);
    labelAt = QPointF(cx - w / 2.0f, cy + h + 8.0f);
    mRect = QRect(QPoint(int(std::min(std::min(s1.x, s2.x), double(cx - w / 2.0f))), int(s1.y - t)),
                  QPoint(int(std::max(double(cx + w / 2.0f), std::max(s1.x, s2.x))), int(cy + h + 8.0f)));
  } else if (mOrientation == kVerticalMarker) {
    for (double y : {s1.y, s2.y})
      drawLine(painter, float(int(s1.x - t)), float(int(y)), float(int(s1.x + t)), float(int(y)), width, &colour);
    labelAt = QPointF(cx + 8.0f, cy + h / 2.0f);
    mRect = QRect(QPoint(int(s1.x - t), int(std::min(std::min(s1.y, s2.y), double(cy - h / 2.0f)))),
                  QPoint(int(cx + w + 8.0f), int(std::max(double(cy + h / 2.0f), std::max(s1.y, s2.y)))));
  }
  drawText(painter, labelAt, mLabel, &colour, points, false);
}

bool TScaleMarker::mouseMoveEvent(QMouseEvent* event, int) {
  // Only the body moves: a scale bar is not stretched with the mouse.
  if (mDragPart != 1) return false;
  QPoint p = RoundedEventPosition(event);
  Drag(p);
  refreshScreenEnds();
  placeLabelBox(inear((mScreenEnd1.x + mScreenEnd2.x) / 2.0), inear((mScreenEnd1.y + mScreenEnd2.y) / 2.0));
  return true;
}

bool TScaleMarker::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = new QMenu();
  menu->addAction("Set Color...");
  QMenu* sizes = AddCheckedSubmenu(menu, "Text Size", kAnnotationTextSizes, mTextSize);
  QMenu* orientation = menu->addMenu("Orientation");
  QAction* horizontal = orientation->addAction("Horizontal");
  QAction* vertical = orientation->addAction("Vertical");
  horizontal->setCheckable(true);
  vertical->setCheckable(true);
  horizontal->setChecked(mOrientation == kHorizontalMarker);
  vertical->setChecked(mOrientation == kVerticalMarker);
  QMenu* widths = AddCheckedSubmenu(menu, "Line Width", {"1", "2", "3", "4", "5"}, mLineWidth);

  QAction* chosen = RunObjectMenu(menu, event->globalPos());
  if (chosen == nullptr) {
    delete menu;
    return false;
  }
  if (chosen->text() == "Set Color...") {
    ChooseColor(mColor, GetParentWidget(), event->pos());
    delete menu;
    mSelected = false;
    return true;
  }
  if (chosen == horizontal) setOrientation(kHorizontalMarker);
  else if (chosen == vertical) setOrientation(kVerticalMarker);
  else if (sizes->actions().contains(chosen)) mTextSize = chosen->text().toInt();
  else if (widths->actions().contains(chosen)) mLineWidth = chosen->text().toInt();
  delete menu;
  mSelected = false;
  if (mWindow != nullptr) mWindow->UpdateWindow();
  return true;
}

TObject* TScaleMarker::Copy() { return new TScaleMarker(this); }
