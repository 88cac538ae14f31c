#include "core/numeric/Rectangles.h"

#include <algorithm>

#include "core/numeric/NumericHelpers.h"

TRect::TRect(const QRect& r) : left(r.left()), top(r.top()), right(r.right()), bottom(r.bottom()) {}
TRect::TRect(const QRectF& r) { *this = r; }
TRect::TRect(const FRect& r) { *this = r; }

TRect& TRect::operator=(const QRect& r) {
  left = r.left(); top = r.top(); right = r.right(); bottom = r.bottom();
  return *this;
}

TRect& TRect::operator=(const QRectF& r) {
  left = inear(r.x());
  top = inear(r.y());
  right = inear(r.x() + r.width());
  bottom = inear(r.y() + r.height());
  return *this;
}

TRect& TRect::operator=(const FRect& r) {
  left = inear(r.left); top = inear(r.top); right = inear(r.right); bottom = inear(r.bottom);
  return *this;
}

FRect::FRect(const QRect& r) { *this = r; }
FRect::FRect(const QRectF& r) { *this = r; }

FRect& FRect::operator=(const QRect& r) {
  top = r.top(); left = r.left(); bottom = r.bottom(); right = r.right();
  return *this;
}

FRect& FRect::operator=(const QRectF& r) {
  top = r.y(); left = r.x(); bottom = r.y() + r.height(); right = r.x() + r.width();
  return *this;
}

FRect& FRect::operator=(const TRect& r) {
  top = r.top; left = r.left; bottom = r.bottom; right = r.right;
  return *this;
}

void SetRect(TRect* r, int left, int top, int right, int bottom) { *r = TRect(left, top, right, bottom); }

void SetRect(QRect* r, int left, int top, int right, int bottom) {
  r->setCoords(left, top, right, bottom);
}

void SetRect(FRect* r, float left, float top, float right, float bottom) {
  r->top = top; r->left = left; r->bottom = bottom; r->right = right;
}

void SetRect(QRectF* r, float left, float top, float right, float bottom) {
  r->setRect(left, top, double(right) - double(left), double(bottom) - double(top));
}

void SetRect(FRect* r, FPoint& topLeft, FPoint& bottomRight) {
  r->left = topLeft.x; r->top = topLeft.y; r->right = bottomRight.x; r->bottom = bottomRight.y;
}

void OffsetRect(TRect* r, int dx, int dy) { r->left += dx; r->right += dx; r->top += dy; r->bottom += dy; }
void OffsetRect(QRect* r, int dx, int dy) { r->translate(dx, dy); }
void OffsetRect(FRect* r, float dx, float dy) { r->left += dx; r->right += dx; r->top += dy; r->bottom += dy; }
void OffsetRect(QRectF* r, float dx, float dy) { r->translate(dx, dy); }

void InsetRect(TRect* r, int dx, int dy) { r->left += dx; r->top += dy; r->right -= dx; r->bottom -= dy; }
void InsetRect(QRect* r, short dx, short dy) {
  r->setCoords(r->left() + dx, r->top() + dy, r->right() - dx, r->bottom() - dy);
}
void InsetRect(FRect* r, float dx, float dy) { r->left += dx; r->top += dy; r->right -= dx; r->bottom -= dy; }
void InsetRect(QRectF* r, float dx, float dy) {
  r->setRect(r->x() + dx, r->y() + dy, r->width() - 2.0 * dx, r->height() - 2.0 * dy);
}

void UnionRect(TRect* a, TRect* b, TRect* result) {
  *result = TRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom));
}

void UnionRect(FRect* a, FRect* b, FRect* result) {
  FRect u;
  u.left = std::min(a->left, b->left);
  u.top = std::min(a->top, b->top);
  u.right = std::max(a->right, b->right);
  u.bottom = std::max(a->bottom, b->bottom);
  *result = u;
}

void UnionRect(QRect* a, QRect* b, QRect* result) {
  const int l = std::min(a->left(), b->left()), t = std::min(a->top(), b->top());
  const int r = std::max(a->right(), b->right()), btm = std::max(a->bottom(), b->bottom());
  result->setCoords(l, t, r, btm);
}

void UnionRect(QRectF* a, QRectF* b, QRectF* result) {
  const double x = std::min(a->x(), b->x()), y = std::min(a->y(), b->y());
  const double right = std::max(a->x() + a->width(), b->x() + b->width());
  const double bottom = std::max(a->y() + a->height(), b->y() + b->height());
  result->setRect(x, y, right - x, bottom - y);
}

namespace {
inline bool inside(double h, double v, double left, double top, double right, double bottom) {
  return left <= h && h <= right && top <= v && v <= bottom;
}
} // namespace

bool PtInRect(const QPoint& p, const QRect* r) {
  return r->left() <= p.x() && p.x() <= r->right() && r->top() <= p.y() && p.y() <= r->bottom();
}
bool PtInRect(const QPoint& p, const TRect* r) {
  return r->left <= p.x() && p.x() <= r->right && r->top <= p.y() && p.y() <= r->bottom;
}
bool PtInRect(const QPoint& p, const QRectF* r) { return PtInRect(QPointF(p), r); }
bool PtInRect(const QPoint& p, const FRect* r) { return PtInRect(QPointF(p), r); }
bool PtInRect(const QPointF& p, const QRect* r) { return PtInRect(QPoint(int(p.x()), int(p.y())), r); }
bool PtInRect(const QPointF& p, const QRectF* r) {
  return inside(p.x(), p.y(), r->x(), r->y(), r->x() + r->width(), r->y() + r->height());
}
bool PtInRect(const QPointF& p, const FRect* r) { return inside(p.x(), p.y(), r->left, r->top, r->right, r->bottom); }
bool PtInRect(const QPointF& p, const TRect* r) { return inside(p.x(), p.y(), r->left, r->top, r->right, r->bottom); }
bool PtInRect(const TPoint& p, const TRect* r) { return inside(p.h, p.v, r->left, r->top, r->right, r->bottom); }
bool PtInRect(const TPoint& p, const FRect* r) { return inside(p.h, p.v, r->left, r->top, r->right, r->bottom); }
bool PtInRect(const FPoint& p, const FRect* r) { return inside(p.x, p.y, r->left, r->top, r->right, r->bottom); }
bool PtInRect(const FPoint& p, const TRect* r) { return inside(p.x, p.y, r->left, r->top, r->right, r->bottom); }

bool RectInRect(TRect* inner, TRect* outer) {
  return inner->left >= outer->left && inner->top >= outer->top && inner->right <= outer->right &&
         inner->bottom <= outer->bottom;
}
