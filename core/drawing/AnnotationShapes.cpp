#include "core/drawing/AnnotationShapes.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"

namespace {

FRect makeFRect(double left, double top, double right, double bottom) {
  FRect r;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

// The handle square of half side 4 around (x, y), corners truncated.
TRect handleAround(double x, double y) { return TRect(int(x - 4.0), int(y - 4.0), int(x + 4.0), int(y + 4.0)); }

void clearHandles(TRect (&handles)[4]) {
  for (TRect& h : handles) h = TRect(0, 0, 0, 0);
}

QRect truncatedRect(const FRect& r) { return QRect(QPoint(int(r.left), int(r.top)), QPoint(int(r.right), int(r.bottom))); }

TPoint pointer(QMouseEvent* event) { return TPoint(RoundedEventPosition(event)); }

// Moves a screen rectangle by the pointer's step from the anchor and keeps
// it inside the bounds, its size unchanged (single precision as drawn).
FRect draggedInside(FRect s, const TPoint& p, const TPoint& anchor, const FRect& bounds) {
  const float dx = float(p.h - anchor.h), dy = float(p.v - anchor.v);
  const float h = float(s.bottom - s.top), w = float(s.right - s.left);
  OffsetRect(&s, dx, dy);
  if (s.top < bounds.top) {
    s.top = bounds.top;
    s.bottom = float(s.top) + h;
  }
  if (s.left < bounds.left) {
    s.left = bounds.left;
    s.right = float(s.left) + w;
  }
  if (s.right > bounds.right) {
    s.right = bounds.right;
    s.left = float(s.right) - w;
  }
  if (s.bottom > bounds.bottom) {
    s.bottom = bounds.bottom;
    s.top = float(s.bottom) - h;
  }
  return s;
}

// Moves a screen rectangle by whole pixels, kept inside the bounds.
FRect shiftedInside(FRect s, int dx, int dy, const FRect& bounds) {
  OffsetRect(&s, float(dx), float(dy));
  const int w = int(s.right - s.left), h = int(s.bottom - s.top);
  if (s.left < bounds.left) {
    s.left = bounds.left;
    s.right = s.left + w;
  }
  if (s.right > bounds.right) {
    s.right = bounds.right;
    s.left = s.right - w;
  }
  if (s.top < bounds.top) {
    s.top = bounds.top;
    s.bottom = s.top + h;
  }
  if (s.bottom > bounds.bottom) {
    s.bottom = bounds.bottom;
    s.top = s.bottom - h;
  }
  return s;
}

// Moves the extent of a rectangle or an oval by whole pixels inside its
// movement bounds: the screen rectangle shifted, the object rectangle taken
// back from it.
void shiftExtent(TAnnotation& shape, FRect& objectRect, FRect& screenRect, int dx, int dy) {
  const FRect bounds = shape.boundsRect();
  FRect s = objectRect;
  shape.ObjectToScreen(s);
  screenRect = shiftedInside(s, dx, dy, bounds);
  objectRect = screenRect;
  shape.ScreenToObject(objectRect);
}

void paintHandles(QPainter& painter, const TRect* handles, std::initializer_list<int> order) {
  TRGBColor green = RGBgreen;
  for (int i : order) paintRect(painter, handles[i], &green);
}

}  // namespace

// ---- TAnnotationRect ----------------------------------------------------------------

TAnnotationRect::TAnnotationRect(int left, int top, int right, int bottom, TRGBColor* color) : TAnnotation() {
  clearHandles(mHandles);
  mColor = color != nullptr ? *color : RGBgreen;
  mKind = FourCharCode("anbx");
  mObjectRect = makeFRect(left, top, right, bottom);
  mRect = QRect(QPoint(left, top), QPoint(right, bottom));
  mAnnotationID = 0;
  mFilled = false;
  mRealRect = makeFRect(0, 0, 0, 0);
  SetActiveHandles();
}

TAnnotationRect::TAnnotationRect(TRect* r, TRGBColor* color) : TAnnotation() {
  clearHandles(mHandles);
  mColor = color != nullptr ? *color : RGBgreen;
  mKind = FourCharCode("anbx");
  mObjectRect = makeFRect(r->left, r->top, r->right, r->bottom);
  mRect = QRect(QPoint(r->left, r->top), QPoint(r->right, r->bottom));
  SetActiveHandles();
}

TAnnotationRect::TAnnotationRect(const TAnnotationRect* other) : TAnnotation(other) {
  clearHandles(mHandles);
  mObjectRect = other->mObjectRect;
  mScreenRect = makeFRect(0, 0, 1, 1);
}

void TAnnotationRect::SetActiveHandles() {
  mScreenRect = mObjectRect;
  ObjectToScreen(mScreenRect);
  const FRect& s = mScreenRect;
  if (s.left == s.right || s.top == s.bottom) {
    clearHandles(mHandles);
    return;
  }
  mHandles[0] = handleAround(s.left, s.top);
  mHandles[1] = handleAround(s.right, s.top);
  mHandles[2] = handleAround(s.left, s.bottom);
  mHandles[3] = handleAround(s.right, s.bottom);
}

bool TAnnotationRect::InHandles(QPoint& p) {
  mDragPart = 0;
  mAnchor = TPoint(p);
  const FRect& s = mScreenRect;
  const struct {
    int part;
    double x, y;
  } corners[] = {{2, s.right, s.bottom}, {4, s.left, s.bottom}, {8, s.right, s.top}, {6, s.left, s.top}};
  for (int i = 0; i < 4; ++i) {
    if (!PtInRect(p, &mHandles[i])) continue;
    mDragPart = corners[i].part;
    mAnchor = TPoint(corners[i].x, corners[i].y);
    return true;
  }
  return false;
}

bool TAnnotationRect::InObject(QPoint& p) {
  mDragPart = 0;
  TRect r = mObjectRect;
  ObjectToScreen(r);
  mScreenRect = r;
  if (InHandles(p)) return true;
  bool hit;
  if (mSelected) {
    hit = PtInRect(p, &r);
  } else {
    TRect outer = r, inner = r;
    InsetRect(&outer, -4, -4);
    InsetRect(&inner, 4, 4);
    hit = PtInRect(p, &outer) && !PtInRect(p, &inner);
    if (hit) mSelected = true;
  }
  if (hit) mDragPart = 1;
  return hit;
}

void TAnnotationRect::Drag(TPoint& p) {
  mScreenRect = draggedInside(mScreenRect, p, mAnchor, mRealRect);
  mObjectRect = mScreenRect;
  ScreenToObject(mObjectRect);
  mAnchor = p;
  SetActiveHandles();
}

void TAnnotationRect::DragCorner(TPoint& p) {
  int left, right, top, bottom;
  if (p.h < mAnchor.h) {
    left = std::max(int(p.h), int(mRealRect.left));
    right = int(mAnchor.h);
  } else {
    left = int(mAnchor.h);
    right = std::min(int(p.h), int(mRealRect.right));
  }
  if (p.v < mAnchor.v) {
    top = std::max(int(p.v), int(mRealRect.top));
    bottom = int(mAnchor.v);
  } else {
    top = int(mAnchor.v);
    bottom = std::min(int(p.v), int(mRealRect.bottom));
  }
  mScreenRect = makeFRect(left, top, right, bottom);
  mObjectRect = mScreenRect;
  ScreenToObject(mObjectRect);
  SetActiveHandles();
}

bool TAnnotationRect::mouseMoveEvent(QMouseEvent* event, int) {
  TPoint p = pointer(event);
  switch (mDragPart) {
    case 2: case 4: case 6: case 8: DragCorner(p); break;
    case 1: Drag(p); break;
    default: break;
  }
  if (!mSelected) ShowInfo();
  return true;
}

void TAnnotationRect::Shift(int dx, int dy) {
  shiftExtent(*this, mObjectRect, mScreenRect, dx, dy);
  SetActiveHandles();
  mRect = truncatedRect(mObjectRect);
}

void TAnnotationRect::ShiftInObject(int dx, int dy) {
  OffsetRect(&mObjectRect, float(dx), float(dy));
  SetActiveHandles();
  mRect = truncatedRect(mObjectRect);
}

void TAnnotationRect::Draw(QPainter& painter) {
  SetActiveHandles();
  const TRect t = mScreenRect;
  TRGBColor colour = DrawingColor();
  frameRect(painter, t, &colour, 2.0f);
  if (mFilled) paintRect(painter, t, &colour);
  if (mSelected) paintHandles(painter, mHandles, {0, 1, 3, 2});
  RGBForeColor(painter, &RGBblack);
}

bool TAnnotationRect::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationRect::Copy() { return new TAnnotationRect(this); }

// ---- TAnnotationCircle --------------------------------------------------------------

TAnnotationCircle::TAnnotationCircle(int h, int v, int radius, TRGBColor* color) : TAnnotation() {
  clearHandles(mHandles);
  mColor = color != nullptr ? *color : RGBgreen;
  mKind = FourCharCode("ancr");
  mObjectRect = makeFRect(h - radius, v - radius, h + radius, v + radius);
  mRect = QRect(QPoint(h - radius, v - radius), QPoint(h + radius, v + radius));
}

TAnnotationCircle::TAnnotationCircle(const TAnnotationCircle* other) : TAnnotation(other) {
  clearHandles(mHandles);
  mObjectRect = other->mObjectRect;
}

FRect TAnnotationCircle::screenSquare() {
  FRect s = mObjectRect;
  ObjectToScreen(s);
  return s;
}

TRect TAnnotationCircle::screenRect() {
  TRect t = mObjectRect;
  ObjectToScreen(t);
  return t;
}

void TAnnotationCircle::SetActiveHandles() {
  const FRect s = screenSquare();
  if (s.left == s.right || s.top == s.bottom) {
    clearHandles(mHandles);
    return;
  }
  const double mx = (s.left + s.right) / 2.0, my = (s.top + s.bottom) / 2.0;
  mHandles[0] = handleAround(mx, s.top);
  mHandles[1] = handleAround(s.left, my);
  mHandles[2] = handleAround(mx, s.bottom);
  mHandles[3] = handleAround(s.right, my);
}

bool TAnnotationCircle::InHandles(QPoint& p) {
  mDragPart = 0;
  mAnchor = TPoint(p);
  // The handles follow the circle wherever it was last moved or zoomed.
  SetActiveHandles();
  const FRect s = screenSquare();
  const double mx = (s.left + s.right) / 2.0, my = (s.top + s.bottom) / 2.0;
  const struct {
    int part;
    double x, y;
  } sides[] = {{3, mx, s.bottom}, {9, s.right, my}, {7, mx, s.top}, {5, s.left, my}};
  for (int i = 0; i < 4; ++i) {
    if (!PtInRect(p, &mHandles[i])) continue;
    mDragPart = sides[i].part;
    mAnchor = TPoint(sides[i].x, sides[i].y);
    mSelected = true;
    return true;
  }
  return false;
}

bool TAnnotationCircle::InObject(QPoint& p) {
  if (InHandles(p)) return true;
  const FRect s = screenSquare();
  const int cx = int((s.left + s.right) / 2.0), cy = int((s.top + s.bottom) / 2.0);
  const int radius = int((s.right - s.left) / 2.0);
  const int dx = p.x() - cx, dy = p.y() - cy;
  const float distance = float(std::sqrt(double(dx * dx + dy * dy)));
  if (std::fabs(distance - float(radius)) < 8.0f) {
    mSelected = true;
    mDragPart = 1;
    return true;
  }
  if (mSelected && distance < float(radius)) {
    mDragPart = 1;
    return true;
  }
  return false;
}

void TAnnotationCircle::Drag(TPoint& p) {
  FRect s = draggedInside(screenSquare(), p, mAnchor, mRealRect);
  ScreenToObject(s);
  mObjectRect = s;
  mAnchor = p;
  SetActiveHandles();
}

void TAnnotationCircle::DragMidPoint(TPoint& p, Qt::KeyboardModifiers) {
  int left, top, right, bottom;
  if (mDragPart == 3 || mDragPart == 7) {
    top = int(std::min(mAnchor.v, p.v));
    bottom = int(std::max(mAnchor.v, p.v));
    const int side = bottom - top;
    left = int(mAnchor.h - side / 2);
    right = left + side;
  } else {
    left = int(std::min(mAnchor.h, p.h));
    right = int(std::max(mAnchor.h, p.h));
    const int side = right - left;
    top = int(mAnchor.v - side / 2);
    bottom = top + side;
  }
  FRect s = makeFRect(left, top, right, bottom);
  ScreenToObject(s);
  mObjectRect = s;
}

bool TAnnotationCircle::mouseMoveEvent(QMouseEvent* event, int) {
  TPoint p = pointer(event);
  switch (mDragPart) {
    case 3: case 5: case 7: case 9: DragMidPoint(p, event->modifiers()); break;
    case 1: Drag(p); break;
    default: break;
  }
  if (!mSelected) ShowInfo();
  return true;
}

void TAnnotationCircle::Shift(int dx, int dy) {
  FRect s = shiftedInside(screenSquare(), dx, dy, boundsRect());
  ScreenToObject(s);
  mObjectRect = s;
  SetActiveHandles();
  mRect = truncatedRect(mObjectRect);
}

void TAnnotationCircle::ShiftInObject(int dx, int dy) {
  OffsetRect(&mObjectRect, float(dx), float(dy));
  SetActiveHandles();
  mRect = truncatedRect(mObjectRect);
}

void TAnnotationCircle::Draw(QPainter& painter) {
  const TRect t = screenRect();
  SetActiveHandles();
  TRGBColor colour = DrawingColor();
  frameOval(painter, &t, &colour, -1.0f);
  if (mSelected) paintHandles(painter, mHandles, {0, 1, 2, 3});
  RGBForeColor(painter, &RGBblack);
}

bool TAnnotationCircle::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationCircle::Copy() { return new TAnnotationCircle(this); }

TFilledAnnotationCircle::TFilledAnnotationCircle(int h, int v, int radius, TRGBColor* color)
    : TAnnotationCircle(h, v, radius, color) {
  mKind = FourCharCode("acrf");
  mFilled = true;
}

void TFilledAnnotationCircle::Draw(QPainter& painter) {
  const TRect t = screenRect();
  paintOval(painter, &t, &mColor);
  if (mSelected) {
    TRGBColor inverted = InvertedColor(mColor);
    frameOval(painter, &t, &inverted, -1.0f);
  }
}

bool TFilledAnnotationCircle::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TFilledAnnotationCircle::Copy() { return new TFilledAnnotationCircle(this); }

// ---- TAnnotationOval ----------------------------------------------------------------

TAnnotationOval::TAnnotationOval(int left, int top, int right, int bottom, TRGBColor* color) : TAnnotation() {
  clearHandles(mHandles);
  mColor = color != nullptr ? *color : RGBgreen;
  mKind = FourCharCode("anov");
  mRect = QRect(QPoint(left, top), QPoint(right, bottom));
  mObjectRect = mScreenRect = makeFRect(left, top, right, bottom);
  updateEllipse();
}

TAnnotationOval::TAnnotationOval(const TAnnotationOval* other) : TAnnotation(other) {
  clearHandles(mHandles);
  mObjectRect = other->mObjectRect;
  mScreenRect = makeFRect(0, 0, 1, 1);
  mRotation = other->mRotation;
  updateEllipse();
}

void TAnnotationOval::updateEllipse() {
  mCentreX = (mObjectRect.left + mObjectRect.right) / 2.0;
  mCentreY = (mObjectRect.top + mObjectRect.bottom) / 2.0;
  mSemiAxisA = float(std::fabs(mObjectRect.right - mObjectRect.left) / 2.0);
  mSemiAxisB = float(std::fabs(mObjectRect.bottom - mObjectRect.top) / 2.0);
  if (mSemiAxisA == 0.0f || mSemiAxisB == 0.0f) {
    mEllipseA = mEllipseB = mEllipseC = 0.0;
    return;
  }
  const double t = double(mRotation) * Pi / 180.0, c = std::cos(t), s = std::sin(t);
  const double a2 = double(mSemiAxisA) * mSemiAxisA, b2 = double(mSemiAxisB) * mSemiAxisB;
  mEllipseA = c * c / a2 + s * s / b2;
  mEllipseB = 2.0 * c * s * (1.0 / a2 - 1.0 / b2);
  mEllipseC = s * s / a2 + c * c / b2;
}

void TAnnotationOval::SetActiveHandles() {
  TRect r = mObjectRect;
  ObjectToScreen(r);
  if (r.left == r.right || r.top == r.bottom) {
    clearHandles(mHandles);
    return;
  }
  const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  mHandles[0] = TRect(mx - 4, r.top - 4, mx + 4, r.top + 4);
  mHandles[1] = TRect(r.left - 4, my - 4, r.left + 4, my + 4);
  mHandles[2] = TRect(mx - 4, r.bottom - 4, mx + 4, r.bottom + 4);
  mHandles[3] = TRect(r.right - 4, my - 4, r.right + 4, my + 4);
}

bool TAnnotationOval::InHandles(QPoint& p) {
  mDragPart = 0;
  mAnchor = TPoint(p);
  // Each side's anchor is the centre of the opposite handle.
  const struct {
    int part, opposite;
  } sides[] = {{3, 2}, {9, 3}, {7, 0}, {5, 1}};
  for (int i = 0; i < 4; ++i) {
    if (!PtInRect(p, &mHandles[i])) continue;
    const TRect& o = mHandles[sides[i].opposite];
    mDragPart = sides[i].part;
    mAnchor = TPoint(o.left + 4, o.top + 4);
    mSelected = true;
    return true;
  }
  return false;
}

bool TAnnotationOval::InObject(QPoint& p) {
  if (InHandles(p)) return true;
  FRect s = mObjectRect;
  ObjectToScreen(s);
  const int cx = int((s.left + s.right) / 2.0), cy = int((s.top + s.bottom) / 2.0);
  const double halfWidth = (s.right - s.left) / 2.0, halfHeight = (s.bottom - s.top) / 2.0;
  if (halfWidth == 0.0 || halfHeight == 0.0) return false;
  const double qx = (p.x() - cx) / halfWidth, qy = (p.y() - cy) / halfHeight;
  const double q = std::sqrt(qx * qx + qy * qy);
  if (0.95 < q && q < 1.05) {
    mSelected = true;
    mDragPart = 1;
    return true;
  }
  if (mSelected && q < 1.0) {
    mDragPart = 1;
    return true;
  }
  return false;
}

bool TAnnotationOval::mousePressEvent(QMouseEvent*, int) {
  mSelected = true;
  return true;
}

void TAnnotationOval::Drag(TPoint& p) {
  FRect s = mObjectRect;
  ObjectToScreen(s);
  mScreenRect = draggedInside(s, p, mAnchor, mRealRect);
  mObjectRect = mScreenRect;
  ScreenToObject(mObjectRect);
  mAnchor = p;
  SetActiveHandles();
  updateEllipse();
}

void TAnnotationOval::DragMidPoint(TPoint& p, Qt::KeyboardModifiers modifiers) {
  const FRect bounds = boundsRect();
  FRect s = mObjectRect;
  ObjectToScreen(s);
  int left = int(s.left), top = int(s.top), right = int(s.right), bottom = int(s.bottom);
  const double mx = (s.left + s.right) / 2.0, my = (s.top + s.bottom) / 2.0;
  const bool vertical = mDragPart == 3 || mDragPart == 7;
  if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) {
    // Symmetric about the centre along the handle's axis.
    if (vertical) {
      float v = float(p.v);
      if (p.v > my) {
        v = std::min(v, float(bounds.bottom));
        if (2.0f * float(my) - v >= float(bounds.top)) {
          top = int(2.0f * float(my) - v);
          bottom = int(v);
        }
      } else {
        v = std::max(v, float(bounds.top));
        if (2.0f * float(my) - v <= float(bounds.bottom)) {
          top = int(v);
          bottom = int(2.0f * float(my) - v);
        }
      }
    } else {
      float h = float(p.h);
      if (p.h > mx) {
        h = std::min(h, float(bounds.right));
        if (2.0f * float(mx) - h >= float(bounds.left)) {
          left = int(2.0f * float(mx) - h);
          right = int(h);
        }
      } else {
        h = std::max(h, float(bounds.left));
        if (2.0f * float(mx) - h <= float(bounds.right)) {
          left = int(h);
          right = int(2.0f * float(mx) - h);
        }
      }
    }
  } else if (vertical) {
    // The edge on the pointer's side of the anchor follows the pointer.
    const double centre = std::fabs(p.v - mAnchor.v) > 4.0 ? (mAnchor.v + p.v) / 2.0 : my;
    if (centre > p.v) {
      top = std::max(int(p.v), int(bounds.top));
    } else {
      bottom = std::min(int(p.v), int(bounds.bottom));
    }
  } else {
    const double centre = std::fabs(p.h - mAnchor.h) > 4.0 ? (mAnchor.h + p.h) / 2.0 : mx;
    if (centre > p.h) {
      left = std::max(int(p.h), int(bounds.left));
    } else {
      right = std::min(int(p.h), int(bounds.right));
    }
  }
  mScreenRect = makeFRect(left, top, right, bottom);
  mObjectRect = mScreenRect;
  ScreenToObject(mObjectRect);
  mScreenRect = mObjectRect;
  ObjectToScreen(mScreenRect);
  mRect = truncatedRect(mObjectRect);
  SetActiveHandles();
  updateEllipse();
}

void TAnnotationOval::DragCorner(TPoint& p) {
  if (mSemiAxisA != mSemiAxisB) {
    Rotate(p);
    SetActiveHandles();
    return;
  }
  const FRect& bounds = mRealRect;
  int left, right, top, bottom;
  if (p.h < mAnchor.h) {
    left = std::max(int(p.h), int(bounds.left));
    right = int(mAnchor.h);
  } else {
    right = std::min(int(bounds.right), int(p.h));
    left = int(mAnchor.h);
  }
  if (p.v < mAnchor.v) {
    top = std::max(int(p.v), int(bounds.top));
    bottom = int(mAnchor.v);
  } else {
    bottom = std::min(int(bounds.bottom), int(p.v));
    top = int(mAnchor.v);
  }
  mScreenRect = makeFRect(left, top, right, bottom);
  mObjectRect = mScreenRect;
  ScreenToObject(mObjectRect);
  SetActiveHandles();
  updateEllipse();
}

void TAnnotationOval::Rotate(TPoint& p) {
  double cx = mCentreX, cy = mCentreY;
  FPoint centre{cx, cy};
  ObjectToScreen(centre);
  const float from = float(std::atan2(mAnchor.v - centre.y, mAnchor.h - centre.x));
  const float to = float(std::atan2(p.v - centre.y, p.h - centre.x));
  float swept = to - from;
  if (swept != 0.0f) {
    RadToDegree(&swept);
    mRotation += swept;
    mRotation = float(mod360(double(mRotation)));
    updateEllipse();
  }
  mAnchor = p;
}

bool TAnnotationOval::mouseMoveEvent(QMouseEvent* event, int) {
  TPoint p = pointer(event);
  switch (mDragPart) {
    case 3: case 5: case 7: case 9: DragMidPoint(p, event->modifiers()); break;
    case 2: case 4: case 6: case 8: DragCorner(p); break;
    case 1: Drag(p); break;
    default: break;
  }
  if (!mSelected) ShowInfo();
  return true;
}

void TAnnotationOval::Shift(int dx, int dy) {
  shiftExtent(*this, mObjectRect, mScreenRect, dx, dy);
  SetActiveHandles();
  mRect = truncatedRect(mObjectRect);
  updateEllipse();
}

void TAnnotationOval::ShiftInObject(int dx, int dy) {
  OffsetRect(&mObjectRect, float(dx), float(dy));
  SetActiveHandles();
  mRect = truncatedRect(mObjectRect);
  updateEllipse();
}

void TAnnotationOval::Draw(QPainter& painter) {
  SetActiveHandles();
  mScreenRect = mObjectRect;
  ObjectToScreen(mScreenRect);
  mRect = truncatedRect(mObjectRect);
  const TRect t = mScreenRect;
  TRGBColor colour = DrawingColor();
  frameOval(painter, &t, &colour, 2.0f);
  if (mFilled) paintOval(painter, &t, &colour);
  if (mSelected) paintHandles(painter, mHandles, {0, 1, 2, 3});
}

bool TAnnotationOval::contextMenuEvent(QContextMenuEvent* event) { return runColorMenu(event); }

TObject* TAnnotationOval::Copy() { return new TAnnotationOval(this); }
