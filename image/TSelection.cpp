#include "image/TSelection.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/progress/EngineHooks.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/DrawingHelpers.h"
#include "core/drawing/PointerInput.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"

namespace {

FRect makeFRect(double left, double top, double right, double bottom) {
  FRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

bool inClosed(double x, double y, const FRect& r) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Keeps the rectangle ordered (top ≤ bottom, left ≤ right).
void order(FRect& r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

} // namespace

// ---- construction -------------------------------------------------------------

void TSelection::initialise(float angle, bool withInfo) {
  mType = FourCharCode("tsel");
  if (withInfo) SetInfo("Selection");
  selectedColor = RGBred;
  unselectedColor = RGBred;
  handleColor = RGBgreen;
  penWidth = 2.0f;
  sideAngle = angle;
  sideSlope = float(std::tan((90.0 - double(angle)) * kPi / 180.0));
  if (angle == 90.0f) sideSlope = 0.0f;
  delete mClipRegion;
  mClipRegion = new QRegion();
  isDragging = hasMoved = false;
  constraintMode = kFreeSelection;
}

void TSelection::startAt(QPoint p) {
  displayRect = makeFRect(p.x(), p.y(), p.x(), p.y());
  selectionRect = displayRect;
  ScreenToSelection(selectionRect);
  for (TRect& h : handles) h = TRect(p.x(), p.y(), p.x(), p.y());
  center = FPoint{double(p.x()), double(p.y())};
  dragAnchor = TPoint(p.x(), p.y());
  mRect.setCoords(p.x() - 1, p.y() - 1, p.x() + 1, p.y() + 1);
  mSelected = false;
  mFinished = false;
  isDefined = false;
  mDragPart = 6;
}

void TSelection::coverRect(const FRect& r) {
  selectionRect = r;
  displayRect = r;
  SelectionToScreen(displayRect);
  center = RectCentre(displayRect);
  dragAnchor = TPoint(center.x, center.y);
  SetActiveHandles();
  mSelected = false;
  mFinished = true;
  isDefined = true;
}

TSelection::TSelection(QPoint start, QFlags<Qt::KeyboardModifier>&, TObjectWindow* window, float angle)
    : TObject(window) {
  initialise(angle);
  mRealRect = UnboundedRect();
  startAt(start);
}

TSelection::TSelection(QPoint start, QFlags<Qt::KeyboardModifier>&, TObjectSurface* area, float angle)
    : TObject(area) {
  initialise(angle);
  setBoundsRect();
  startAt(start);
}

TSelection::TSelection(TRect& r, TObjectWindow* window, float angle) : TObject(window) {
  initialise(angle);
  FRect f;
  f = r;
  coverRect(f);
  boundsRect();
}

TSelection::TSelection(FRect& r, TObjectWindow* window, float angle) : TObject(window) {
  initialise(angle);
  coverRect(r);
  boundsRect();
}

TSelection::TSelection(TRect& r, TObjectSurface* area, float angle) : TObject(area) {
  initialise(angle);
  setBoundsRect();
  FRect f;
  f = r;
  coverRect(f);
}

TSelection::TSelection(FRect& r, TObjectSurface* area, float angle) : TObject(area) {
  initialise(angle);
  setBoundsRect();
  coverRect(r);
}

TSelection::TSelection(TObjectSurface* area, TRect* r, float angle) : TObject(area) {
  initialise(angle);
  setBoundsRect();
  FRect f;
  if (r) f = *r;
  else if (QWidget* w = area ? area->SurfaceWidget() : nullptr) f = makeFRect(0, 0, w->width() - 1, w->height() - 1);
  coverRect(f);
}

TSelection::TSelection(TObjectWindow* window, TRect* limit, float angle) : TObject(window) {
  initialise(angle);
  selectionRect = displayRect = FRect();
  mRect.setCoords(-1, -1, 1, 1);
  mSelected = false;
  mFinished = false;
  isDefined = true;
  if (!window) mRealRect = UnboundedRect();
  else if (limit) mRealRect = *limit;
  else mRealRect = FRect(window->GetContentRect());
}

TSelection::TSelection(QWidget* widget, TRect* limit, float angle) : TObject(widget) {
  initialise(angle, false);
  mType = FourCharCode("tobj");
  selectionRect = displayRect = makeFRect(0, 0, 1, 1);
  mSelected = false;
  mFinished = false;
  isDefined = true;
  if (limit) mRealRect = *limit;
  else mRealRect = UnboundedRect();
}

TSelection::TSelection(const FRect& r) : TObject() {
  initialise(90.0f);
  mRealRect = UnboundedRect();
  coverRect(r);
}

// ---- owner, bounds and conversions ------------------------------------------------

void TSelection::ScreenToSelection(FRect& r) {
  if (mDrawingArea) mDrawingArea->ScreenToObject(r);
  else if (mWindow) mWindow->ScreenToObject(r);
}

void TSelection::SelectionToScreen(FRect& r) {
  if (mDrawingArea) mDrawingArea->ObjectToScreen(r);
  else if (mWindow) mWindow->ObjectToScreen(r);
}

void TSelection::GetScreenRect(FRect& r) {
  displayRect = selectionRect;
  SelectionToScreen(displayRect);
  r = displayRect;
}

FRect TSelection::boundsRect() {
  if (mDrawingArea) return mRealRect = FRect(mDrawingArea->GetContentRect());
  if (mWindow) return mRealRect = FRect(mWindow->GetContentRect());
  return UnboundedRect();
}

void TSelection::setBoundsRect() {
  QWidget* w = mDrawingArea ? mDrawingArea->SurfaceWidget() : mWindow;
  mRealRect = w ? makeFRect(0, 0, w->width() - 1, w->height() - 1) : UnboundedRect();
}

void TSelection::SetWindow(TObjectWindow* window) {
  mWindow = window;
  if (!mParentWidget) mParentWidget = window;
  mRealRect = boundsRect();
}

TPoint TSelection::toScreen(const QPointF& p, bool screen) {
  TPoint q(p.x(), p.y());
  if (!screen) ObjectToScreen(q);
  return q;
}

// ---- handles and hit tests -----------------------------------------------------------

void TSelection::SetActiveHandles() {
  const FRect& d = displayRect;
  const int L = inear(d.left), T = inear(d.top), R = inear(d.right), B = inear(d.bottom);
  const int g = inear(double(B - T) * double(sideSlope));
  const double t = d.top, l = d.left, b = d.bottom, r = d.right;
  const int h = g / 2;
  const double centres[8][2] = {
      {l, t}, {r - g, t}, {l + g, b}, {r, b}, {(l + r - g) / 2, t}, {l + h, (t + b) / 2}, {(l + g + r) / 2, b},
      {r - h, (t + b) / 2}};
  for (int i = 0; i < 8; ++i) {
    const double x = centres[i][0], y = centres[i][1];
    handles[i] = TRect(int(x - 4), int(y - 4), int(x + 4), int(y + 4));
  }
  QPolygon region;
  region << QPoint(L, T) << QPoint(R - g, T) << QPoint(R, B) << QPoint(L + g, B);
  delete mClipRegion;
  mClipRegion = new QRegion(region, Qt::OddEvenFill);
  mRect.setCoords(L + g, T, R, B);
}

bool TSelection::IsInSelection(QPoint& p, bool screen) {
  QPointF f(p);
  return IsInSelection(f, screen);
}

bool TSelection::IsInSelection(QPointF& p, bool screen) {
  GetScreenRect(displayRect);
  SetActiveHandles();
  mDragPart = 0;
  const TPoint q = toScreen(p, screen);
  dragAnchor = q;
  const FRect& d = displayRect;
  const double t = d.top, l = d.left, b = d.bottom, r = d.right;
  // Handle order 0..7 and what each starts: drag part and anchor.
  struct Grab {
    int part;
    double ax, ay;
  };
  const Grab grabs[8] = {{2, r, b},           {4, l, b}, {8, r, t},           {6, l, t},
                         {3, (l + r) / 2, b}, {9, r, (t + b) / 2}, {7, (l + r) / 2, t}, {5, l, (t + b) / 2}};
  for (int i = 0; i < 8; ++i) {
    if (PtInRect(q, &handles[i])) {
      mDragPart = grabs[i].part;
      dragAnchor = TPoint(grabs[i].ax, grabs[i].ay);
      mSelected = true;
      return true;
    }
  }
  FRect grown = d, shrunk = d;
  InsetRect(&grown, -4.0f, -4.0f);
  InsetRect(&shrunk, 4.0f, 4.0f);
  bool hit = inClosed(q.h, q.v, grown) && !inClosed(q.h, q.v, shrunk);
  if (!hit && mSelected) {
    hit = sideSlope == 0.0f ? inClosed(q.h, q.v, d) : mClipRegion->contains(QPoint(int(q.h), int(q.v)));
  }
  if (!hit) return false;
  mDragPart = 1;
  dragAnchor = q;
  mSelected = true;
  return true;
}

bool TSelection::IsInside(QPoint& p, bool screen) {
  QPointF f(p);
  return IsInside(f, screen);
}

bool TSelection::IsInside(QPointF& p, bool screen) {
  if (sideSlope == 0.0f) {
    FRect r = screen ? displayRect : selectionRect;
    InsetRect(&r, 4.0f, 4.0f);
    return inClosed(p.x(), p.y(), r);
  }
  GetScreenRect(displayRect);
  SetActiveHandles();
  TPoint q(p.x(), p.y());
  if (!screen) ObjectToScreen(q);
  return mClipRegion->contains(QPoint(int(q.h), int(q.v)));
}

// ---- mouse ------------------------------------------------------------------------

bool TSelection::mousePressEvent(QMouseEvent* event, int tool) {
  if (mMousePressCallback) return mMousePressCallback(this, event, tool);
  mSelected = true;
  mRealRect = boundsRect();
  shiftDown = event->modifiers() & Qt::ShiftModifier;
  altDown = event->modifiers() & Qt::AltModifier;
  isDragging = hasMoved = false;
  return true;
}

bool TSelection::mouseMoveEvent(QMouseEvent* event, int) {
  QFlags<Qt::KeyboardModifier> modifiers = event->modifiers();
  shiftDown = modifiers & Qt::ShiftModifier;
  altDown = modifiers & Qt::AltModifier;
  TPoint p = ClampedRoundedPosition(event->position());
  isDragging = true;
  // Paint what is pending (not further input) before the step is applied.
  ProcessEngineEventsExceptInput();
  switch (mDragPart) {
  case 1: Drag(p); hasMoved = true; break;
  case 2: case 4: case 6: case 8: DragCorner(p, modifiers); hasMoved = true; break;
  case 3: case 5: case 7: case 9: DragMidPoint(p, modifiers); hasMoved = true; break;
  default: break;
  }
  if (!mSelected && selectionRect.right != selectionRect.left && selectionRect.bottom != selectionRect.top) ShowInfo();
  return true;
}

void TSelection::mouseReleaseEvent(QMouseEvent* event, int) {
  shiftDown = event->modifiers() & Qt::ShiftModifier;
  altDown = event->modifiers() & Qt::AltModifier;
  // A power-of-two square as large as the bounds takes their whole extent
  // (compared in selection coordinates, where the drag made it).
  if (constraintMode == kPowerOfTwoSquare) {
    FRect b = mRealRect;
    ScreenToSelection(b);
    const double w = selectionRect.right - selectionRect.left, h = selectionRect.bottom - selectionRect.top;
    if (std::fabs(w - (b.right - b.left)) < 1e-9 && std::fabs(h - (b.bottom - b.top)) < 1e-9) selectionRect = b;
  }
  mSelected = true;
  isDragging = false;
}

// ---- drags ---------------------------------------------------------------------------

void TSelection::moveRect(TPoint& p) {
  FRect& d = displayRect;
  const double dx = p.h - dragAnchor.h, dy = p.v - dragAnchor.v;
  d.left += dx;
  d.right += dx;
  d.top += dy;
  d.bottom += dy;
  const FRect& b = mRealRect;
  // Per axis: the low edge first, then the high edge (which wins when the
  // rectangle is larger than the bounds).
  auto keepInside = [](double& lo, double& hi, double blo, double bhi) {
    const double size = hi - lo;
    if (lo < blo) {
      lo = blo;
      hi = blo + size;
    }
    if (hi > bhi) {
      hi = bhi;
      lo = bhi - size;
    }
  };
  keepInside(d.left, d.right, b.left, b.right);
  keepInside(d.top, d.bottom, b.top, b.bottom);
  selectionRect = d;
  ScreenToSelection(selectionRect);
  dragAnchor = p;
  center = RectCentre(d);
  SetActiveHandles();
}

void TSelection::Drag(TPoint& p) { moveRect(p); }

void TSelection::shiftRect(int dx, int dy) {
  const FRect b = boundsRect();
  const double oldWidth = selectionRect.right - selectionRect.left;
  const double oldHeight = selectionRect.bottom - selectionRect.top;
  selectionRect.left += dx;
  selectionRect.right += dx;
  selectionRect.top += dy;
  selectionRect.bottom += dy;
  GetScreenRect(displayRect);
  int L = int(displayRect.left), T = int(displayRect.top), R = int(displayRect.right), B = int(displayRect.bottom);
  const int W = R - L, H = B - T;
  const int bl = int(b.left), bt = int(b.top), br = int(b.right), bb = int(b.bottom);
  bool corrected = false;
  if (bl > L) { L = bl; R = bl + W; corrected = true; }
  if (bt > T) { T = bt; B = bt + H; corrected = true; }
  if (R > br) { R = br; L = br - W; corrected = true; }
  if (B > bb) { B = bb; T = bb - H; corrected = true; }
  if (corrected) {
    displayRect = makeFRect(L, T, R, B);
    selectionRect = displayRect;
    ScreenToSelection(selectionRect);
    selectionRect.right = selectionRect.left + int(oldWidth);
    selectionRect.bottom = selectionRect.top + int(oldHeight);
    GetScreenRect(displayRect);
  }
  center = RectCentre(displayRect);
}

void TSelection::Shift(int dx, int dy) {
  shiftRect(dx, dy);
  SetActiveHandles();
  WriteInfo();
}

void TSelection::DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) { dragRectCorner(p, modifiers); }

void TSelection::dragRectCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) {
  FRect d = displayRect;
  const double t = d.top, l = d.left, b = d.bottom, r = d.right;
  const double s = (b - t) * sideSlope;
  center = RectCentre(d);
  const FRect bounds = mRealRect;
  FRect imageBounds = bounds;
  ScreenToSelection(imageBounds);
  shiftDown = modifiers & Qt::ShiftModifier;
  altDown = modifiers & Qt::AltModifier;
  if (shiftDown) constraintMode = altDown ? kSquareAboutCentre : kSquareFromCorner;
  else if (altDown) constraintMode = GetType() == FourCharCode("tsel") ? kPowerOfTwoSquare : kSymmetricAboutCentre;
  const int mode = constraintMode;
  if (mode < 0 || mode > 4) return;
  const double ax = dragAnchor.h, ay = dragAnchor.v;
  const double px = p.h, py = p.v;

  if (mode == kPowerOfTwoSquare) {
    FRect band;
    if (px < ax) { band.left = std::max(bounds.left, px); band.right = ax; }
    else { band.left = ax; band.right = std::min(bounds.right, px); }
    if (py < ay) { band.top = std::max(bounds.top, py); band.bottom = ay; }
    else { band.top = ay; band.bottom = std::min(bounds.bottom, py); }
    selectionRect = band;
    ScreenToSelection(selectionRect);
    const double w = selectionRect.right - selectionRect.left, h = selectionRect.bottom - selectionRect.top;
    int n = INT_MIN;
    if (w > 0) n = std::max(n, inear(std::log2(w)));
    if (h > 0) n = std::max(n, inear(std::log2(h)));
    if (n != INT_MIN) {
      const double G = std::ldexp(1.0, n);
      FRect square;
      if (px < ax) { square.left = selectionRect.right - G; square.right = selectionRect.right; }
      else { square.left = selectionRect.left; square.right = selectionRect.left + G; }
      if (py < ay) { square.top = selectionRect.bottom - G; square.bottom = selectionRect.bottom; }
      else { square.top = selectionRect.top; square.bottom = selectionRect.top + G; }
      if (inClosed(square.left, square.top, imageBounds) && inClosed(square.right, square.bottom, imageBounds))
        selectionRect = square;
      if (G == imageBounds.right - imageBounds.left && G == imageBounds.bottom - imageBounds.top)
        selectionRect = makeFRect(0, 0, G, G);
    }
    GetScreenRect(displayRect);
    center = RectCentre(displayRect);
    SetActiveHandles();
    return;
  }

  FRect out = d;
  if (mode == kFreeSelection) {
    if (px < ax && py < ay) {
      out.left = std::max(bounds.left, px);
      out.top = std::max(bounds.top, py);
    } else if (px < ax) {
      out.bottom = std::min(bounds.bottom, py);
      const double s2 = (out.bottom - t) * sideSlope;
      out.left = px - s2;
      out.right = (r - s) + s2;
    } else if (py > ay) {
      out.right = std::min(bounds.right, px);
      out.bottom = std::min(bounds.bottom, py);
    } else {
      out.top = std::max(bounds.top, py);
      const double s2 = (b - out.top) * sideSlope;
      out.left = (l + s) - s2;
      out.right = px + s2;
    }
    order(out);
    center = RectCentre(out);
  } else if (mode == kSquareFromCorner) {
    if (!inClosed(px, py, bounds)) return;
    const double e = std::min(std::fabs(px - ax), std::fabs(py - ay));
    if (px < ax) { out.left = ax - e; out.right = ax; }
    else { out.left = ax; out.right = ax + e; }
    if (py < ay) { out.top = ay - e; out.bottom = ay; }
    else { out.top = ay; out.bottom = ay + e; }
    center = RectCentre(out);
  } else {
    const double cx = center.x, cy = center.y;
    if (px < cx) { out.left = px; out.right = cx + std::trunc(cx - px); }
    else { out.left = cx - std::trunc(px - cx); out.right = px; }
    if (py < cy) { out.top = py; out.bottom = cy + std::trunc(cy - py); }
    else { out.top = cy - std::trunc(py - cy); out.bottom = py; }
    if (mode == kSquareAboutCentre) {
      const double half = std::max(out.right - out.left, out.bottom - out.top) / 2;
      out = makeFRect(cx - half, cy - half, cx + half, cy + half);
    }
  }
  displayRect = out;
  selectionRect = out;
  ScreenToSelection(selectionRect);
  SetActiveHandles();
}

void TSelection::DragMidPoint(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) {
  if (mDragPart != 3 && mDragPart != 5 && mDragPart != 7 && mDragPart != 9) return;
  FRect out = displayRect;
  const double t = out.top, l = out.left, b = out.bottom, r = out.right;
  center = RectCentre(out);
  const double s = (b - t) * sideSlope;
  const double ax = dragAnchor.h, ay = dragAnchor.v;
  const FRect& bounds = mRealRect;
  const bool vertical = mDragPart == 3 || mDragPart == 7;
  if ((modifiers & Qt::MetaModifier) || constraintMode == kSymmetricAboutCentre ||
      constraintMode == kSquareAboutCentre) {
    if (vertical) {
      out.top = std::min(p.v, 2 * center.y - p.v);
      out.bottom = std::max(p.v, 2 * center.y - p.v);
    } else {
      out.left = std::min(p.h, 2 * center.x - p.h);
      out.right = std::max(p.h, 2 * center.x - p.h);
    }
  } else {
    if (vertical) {
      const double I = r - l - s;
      if (p.v > ay) {
        out.bottom = std::min(bounds.bottom, p.v);
        out.top = ay;
        out.right = l + I + (out.bottom - ay) * sideSlope;
      } else {
        out.top = std::max(bounds.top, p.v);
        out.bottom = ay;
        out.left = r - I - (ay - out.top) * sideSlope;
      }
    } else if (p.h > ax) {
      out.right = std::min(bounds.right, p.h + s / 2);
      out.left = ax;
    } else {
      out.left = std::max(bounds.left, p.h - s / 2);
      out.right = ax;
    }
    center = RectCentre(out);
  }
  displayRect = out;
  selectionRect = out;
  ScreenToSelection(selectionRect);
  SetActiveHandles();
}

// ---- define, draw, info ------------------------------------------------------------------

void TSelection::SetDefined(bool defined, bool square) {
  isDefined = defined;
  if (!defined) return;
  mSelected = true;
  mFinished = true;
  if (square) {
    const double side = std::min(std::trunc(selectionRect.right - selectionRect.left),
                                 std::trunc(selectionRect.bottom - selectionRect.top));
    selectionRect.right = selectionRect.left + side;
    selectionRect.bottom = selectionRect.top + side;
  }
  GetScreenRect(displayRect);
}

void TSelection::DrawHandles(QPainter& painter) {
  for (TRect& h : handles) paintRect(painter, h, &handleColor);
}

void TSelection::Draw(QPainter& painter) {
  TRGBColor* colour = mSelected ? &selectedColor : &unselectedColor;
  auto outline = [&](const FRect& d) {
    const int L = inear(d.left), T = inear(d.top), R = inear(d.right), B = inear(d.bottom);
    if (sideSlope == 0.0f) {
      frameRect(painter, TRect(L, T, R, B), colour, penWidth);
      return;
    }
    const int g = inear(double(B - T) * double(sideSlope));
    const QPoint corners[4] = {QPoint(L, T), QPoint(R - g, T), QPoint(R, B), QPoint(L + g, B)};
    for (int i = 0; i < 4; ++i) drawLine(painter, corners[i], corners[(i + 1) % 4], penWidth, colour);
  };
  if (isDragging) {
    FRect quick = selectionRect;
    SelectionToScreen(quick);
    outline(quick);
    return;
  }
  GetScreenRect(displayRect);
  SetActiveHandles();
  mRect.setCoords(int(displayRect.left), int(displayRect.top), int(displayRect.right), int(displayRect.bottom));
  outline(displayRect);
  if (mSelected) DrawHandles(painter);
  RGBForeColor(painter, &RGBblack);
}

void TSelection::GetObjectInfoText(char* buffer) {
  const FRect& r = selectionRect;
  std::snprintf(buffer, 256, "Selection: \nW=%d H=%d\nRect(T,L,B,R):\n%d,%d,%d,%d", inear(r.right - r.left),
                inear(r.bottom - r.top), inear(r.top), inear(r.left), inear(r.bottom), inear(r.right));
}

void TSelection::WriteInfo() {
  if (mInfo) PostObjectInfo(this);
}
