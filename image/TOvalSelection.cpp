#include "image/TOvalSelection.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"

namespace {
constexpr int kOutlineSteps = 180; // every 2 degrees

TRect handleAround(const QPointF& p) {
  return TRect(int(p.x() - 4), int(p.y() - 4), int(p.x() + 4), int(p.y() + 4));
}
} // namespace

void TOvalSelection::initOval() {
  mType = FourCharCode("osel");
  outlineBuilt = false;
  outline.clear();
  screenOutline.clear();
  rotation = 0.0f;
}

TOvalSelection::TOvalSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectWindow* window)
    : TSelection(start, modifiers, window, 90.0f) {
  initOval();
  mDragPart = 2;
  center = FPoint{double(start.x()), double(start.y())};
  ovalCenter = center;
  ScreenToObject(ovalCenter);
}

TOvalSelection::TOvalSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectSurface* area)
    : TSelection(start, modifiers, area, 90.0f) {
  initOval();
  mDragPart = 2;
  center = FPoint{double(start.x()), double(start.y())};
  ovalCenter = center;
  ScreenToObject(ovalCenter);
}

TOvalSelection::TOvalSelection(TObjectWindow* window, TRect* limit) : TSelection(window, limit, 90.0f) {
  initOval();
}

TOvalSelection::TOvalSelection(TRect& r, TObjectWindow* window) : TSelection(r, window, 90.0f) { initOval(); }

QPointF TOvalSelection::ellipsePoint(float t) const {
  const float theta = rotation * kPiF / 180.0f;
  const float m = const_cast<TOvalSelection*>(this)->GetMagnification();
  const float A = semiAxisX * m, B = semiAxisY * m;
  const float ct = std::cos(t), st = std::sin(t), cr = std::cos(theta), sr = std::sin(theta);
  return QPointF(float(center.x) + A * ct * cr - B * st * sr, float(center.y) + A * ct * sr + B * st * cr);
}

void TOvalSelection::centreFromScreen() {
  ovalCenter = center;
  ScreenToObject(ovalCenter);
}

void TOvalSelection::SetEnclosingRectangle() {
  center = ovalCenter;
  ObjectToScreen(center);
  const float step = 2.0f * kPiF / kOutlineSteps;
  float t = 0.0f;
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  if (!outlineBuilt) {
    outline.resize(kOutlineSteps + 1);
    screenOutline.resize(kOutlineSteps + 1);
    outlineBuilt = true;
  }
  for (int i = 0; i < kOutlineSteps; ++i, t += step) {
    const QPointF P = ellipsePoint(t);
    screenOutline[i] = P;
    FPoint o{P.x(), P.y()};
    ScreenToObject(o);
    outline[i] = QPointF(o.x, o.y);
    left = std::min(left, P.x());
    right = std::max(right, P.x());
    top = std::min(top, P.y());
    bottom = std::max(bottom, P.y());
  }
  screenOutline[kOutlineSteps] = screenOutline[0];
  outline[kOutlineSteps] = outline[0];
  displayRect.left = left;
  displayRect.top = top;
  displayRect.right = right;
  displayRect.bottom = bottom;
  selectionRect = displayRect;
  ScreenToSelection(selectionRect);
  mRect.setCoords(int(selectionRect.left), int(selectionRect.top), int(selectionRect.right),
                  int(selectionRect.bottom));
}

void TOvalSelection::SetActiveHandles() {
  GetScreenRect(displayRect);
  if (displayRect.right == displayRect.left || displayRect.bottom == displayRect.top) {
    for (TRect& h : handles) h = TRect(0, 0, 0, 0);
    return;
  }
  const QPointF c(center.x, center.y);
  const QPointF right = ellipsePoint(0.0f), bottom = ellipsePoint(kPiF / 2), left = ellipsePoint(kPiF),
                top = ellipsePoint(-kPiF / 2);
  handles[7] = handleAround(right);
  handles[6] = handleAround(bottom);
  handles[5] = handleAround(left);
  handles[4] = handleAround(top);
  handles[1] = handleAround(right + top - c);
  handles[3] = handleAround(right + bottom - c);
  handles[0] = handleAround(top + left - c);
  handles[2] = handleAround(left + bottom - c);
}

bool TOvalSelection::IsInSelection(QPointF& p, bool screen) {
  mDragPart = 0;
  dragAnchor = TPoint(p.x(), p.y());
  setBoundsRect();
  if (isDefined) {
    center = ovalCenter;
    ObjectToScreen(center);
  }
  const TPoint q = toScreen(p, screen);
  SetActiveHandles();
  auto handleCentre = [&](int i) {
    return TPoint((handles[i].left + handles[i].right) / 2.0, (handles[i].top + handles[i].bottom) / 2.0);
  };
  auto grab = [&](int part, TPoint anchor) {
    mDragPart = part;
    dragAnchor = anchor;
    mSelected = true;
    return true;
  };
  const int cornerParts[4] = {2, 4, 8, 6};
  if (!isDefined) {
    const FRect& d = displayRect;
    const TPoint opposite[4] = {TPoint(d.right, d.bottom), TPoint(d.left, d.bottom), TPoint(d.right, d.top),
                                TPoint(d.left, d.top)};
    for (int i = 0; i < 4; ++i)
      if (PtInRect(q, &handles[i])) return grab(cornerParts[i], opposite[i]);
  } else if (!IsCircle()) {
    for (int i = 0; i < 4; ++i)
      if (PtInRect(q, &handles[i])) return grab(cornerParts[i], handleCentre(i));
  }
  const int midParts[4] = {3, 9, 7, 5};  // handles 4 top, 5 left, 6 bottom, 7 right
  const int opposite[4] = {6, 7, 4, 5};
  for (int i = 0; i < 4; ++i)
    if (PtInRect(q, &handles[4 + i])) return grab(midParts[i], handleCentre(opposite[i]));

  const float m = GetMagnification();
  const float A = semiAxisX * m, B = semiAxisY * m;
  if (A != 0.0f && B != 0.0f) {
    const float theta = rotation * kPiF / 180.0f;
    const float dx = float(q.h - center.x), dy = float(q.v - center.y);
    const float u = dx * std::cos(theta) + dy * std::sin(theta);
    const float v = -dx * std::sin(theta) + dy * std::cos(theta);
    if (std::fabs((u / A) * (u / A) + (v / B) * (v / B) - 1.0f) < 0.2f) return grab(1, q);
  }
  if (mSelected) {
    const QPolygonF& poly = screen ? screenOutline : outline;
    if (poly.containsPoint(p, Qt::OddEvenFill)) return grab(1, q);
  }
  return false;
}

bool TOvalSelection::IsInside(QPointF& p, bool screen) {
  return (screen ? screenOutline : outline).containsPoint(p, Qt::OddEvenFill);
}

void TOvalSelection::Rotate(TPoint& p) {
  const float cx = float(center.x), cy = float(center.y);
  const float delta = std::atan2(float(p.v) - cy, float(p.h) - cx) -
                      std::atan2(float(dragAnchor.v) - cy, float(dragAnchor.h) - cx);
  if (delta != 0.0f) {
    rotation += delta * 180.0f / kPiF;
    if (std::fabs(rotation) > 360.0f) rotation = std::fmod(rotation, 360.0f);
  }
  dragAnchor = p;
}

void TOvalSelection::DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) {
  if (isDefined && !IsCircle()) {
    Rotate(p);
    SetEnclosingRectangle();
    SetActiveHandles();
    return;
  }
  dragRectCorner(p, modifiers);
  semiAxisX = float(std::fabs(selectionRect.right - selectionRect.left) / 2);
  semiAxisY = float(std::fabs(selectionRect.bottom - selectionRect.top) / 2);
  ovalCenter = RectCentre(selectionRect);
  center = RectCentre(displayRect);
  if (isDefined) SetEnclosingRectangle();
  SetActiveHandles();
}

void TOvalSelection::DragMidPoint(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) {
  boundsRect();
  const bool alt = modifiers & Qt::AltModifier;
  const bool circular = (modifiers & Qt::ShiftModifier) || (isDefined && IsCircle());
  const int saved = constraintMode;
  if (circular) constraintMode = alt ? kSquareAboutCentre : kSquareFromCorner;
  else if (alt) constraintMode = kSymmetricAboutCentre;
  const bool fixedAxes = (modifiers & Qt::MetaModifier) || constraintMode == kSymmetricAboutCentre ||
                         constraintMode == kSquareAboutCentre;
  const bool vertical = mDragPart == 3 || mDragPart == 7;
  const bool horizontal = mDragPart == 5 || mDragPart == 9;
  if (!fixedAxes && (vertical || horizontal)) {
    const float theta = rotation * kPiF / 180.0f + (vertical ? kPiF / 2 : 0.0f);
    const float dx = float(p.h - dragAnchor.h), dy = float(p.v - dragAnchor.v);
    if (std::sqrt(dx * dx + dy * dy) > 4.0f) {
      const float s = dx * std::cos(theta) + dy * std::sin(theta);
      const float axis = std::fabs(s / 2 / GetMagnification());
      if (vertical || circular) semiAxisY = axis;
      if (horizontal || circular) semiAxisX = axis;
      center = FPoint{dragAnchor.h + s / 2 * std::cos(theta), dragAnchor.v + s / 2 * std::sin(theta)};
      centreFromScreen();
    }
  }
  SetEnclosingRectangle();
  SetActiveHandles();
  constraintMode = saved;
}

void TOvalSelection::Drag(TPoint& p) {
  moveRect(p);
  center = RectCentre(displayRect);
  centreFromScreen();
  SetEnclosingRectangle();
  SetActiveHandles();
}

void TOvalSelection::Shift(int dx, int dy) {
  const float oldLeft = float(selectionRect.left), oldTop = float(selectionRect.top);
  GetScreenRect(displayRect);
  const float oldScreenLeft = float(displayRect.left), oldScreenTop = float(displayRect.top);
  shiftRect(dx, dy);
  const float sx = float(selectionRect.left) - oldLeft, sy = float(selectionRect.top) - oldTop;
  const float ex = float(displayRect.left) - oldScreenLeft, ey = float(displayRect.top) - oldScreenTop;
  outline.translate(sx, sy);
  ovalCenter.x += sx;
  ovalCenter.y += sy;
  screenOutline.translate(ex, ey);
  center.x += ex;
  center.y += ey;
  SetActiveHandles();
  WriteInfo();
}

void TOvalSelection::SetDefined(bool defined, bool circle) {
  isDefined = defined;
  mFinished = true;
  mSelected = true;
  selectionRect = displayRect;
  ScreenToSelection(selectionRect);
  if (circle && defined) {
    const double side = std::min(std::trunc(selectionRect.right - selectionRect.left),
                                 std::trunc(selectionRect.bottom - selectionRect.top));
    selectionRect.right = selectionRect.left + side;
    selectionRect.bottom = selectionRect.top + side;
    GetScreenRect(displayRect);
  }
  semiAxisX = float(std::fabs(selectionRect.right - selectionRect.left) / 2);
  semiAxisY = float(std::fabs(selectionRect.bottom - selectionRect.top) / 2);
  center = RectCentre(displayRect);
  centreFromScreen();
  SetEnclosingRectangle();
  SetActiveHandles();
}

void TOvalSelection::Draw(QPainter& painter) {
  GetScreenRect(displayRect);
  center = ovalCenter;
  ObjectToScreen(center);
  SetActiveHandles();
  TRGBColor* colour = mSelected ? &selectedColor : &unselectedColor;
  RGBForeColor(painter, colour);
  mRect.setCoords(int(selectionRect.left), int(selectionRect.top), int(selectionRect.right),
                  int(selectionRect.bottom));
  if (rotation == 0.0f) {
    const TRect r(inear(displayRect.left), inear(displayRect.top), inear(displayRect.right),
                  inear(displayRect.bottom));
    frameOval(painter, &r, colour, penWidth);
  } else {
    const float step = 2.0f * kPiF / kOutlineSteps;
    QPointF first = ellipsePoint(0.0f), previous = first;
    float t = step;
    for (int i = 1; i <= kOutlineSteps; ++i, t += step) {
      const QPointF next = i == kOutlineSteps ? first : ellipsePoint(t);
      drawLine(painter, previous, next, penWidth, colour);
      previous = next;
    }
  }
  if (mSelected) {
    for (int i = IsCircle() ? 4 : 0; i < 8; ++i) paintRect(painter, handles[i], &handleColor);
  }
}
