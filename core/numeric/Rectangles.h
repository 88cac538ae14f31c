#pragma once
// The system's own rectangles and points beside Qt's, with the classic 2-D
// rectangle functions. TRect keeps left, top, right, bottom; the drawing
// functions treat right and bottom as one past the last pixel, while PtInRect
// counts all four edges as inside. FRect stores its edges vertical first.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

struct FRect;

struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  TRect() = default;
  TRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  TRect(const QRect& r);
  TRect(const QRectF& r);
  TRect(const FRect& r);
  TRect& operator=(const TRect& r) = default;
  TRect& operator=(const QRect& r);
  TRect& operator=(const QRectF& r);
  TRect& operator=(const FRect& r);

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct FRect {
  double top = 0.0, left = 0.0, bottom = 0.0, right = 0.0;

  FRect() = default;
  FRect(const QRect& r);
  FRect(const QRectF& r);
  FRect& operator=(const FRect& r) = default;
  FRect& operator=(const QRect& r);
  FRect& operator=(const QRectF& r);
  FRect& operator=(const TRect& r);
};

struct FPoint {
  double x = 0.0, y = 0.0;
};

struct TPoint {
  double h = 0.0, v = 0.0;

  TPoint() = default;
  TPoint(double ph, double pv) : h(ph), v(pv) {}
  TPoint(const QPoint& p) : h(p.x()), v(p.y()) {}
  TPoint(const QPointF& p) : h(p.x()), v(p.y()) {}
  TPoint& operator=(const QPoint& p) { h = p.x(); v = p.y(); return *this; }
  TPoint& operator=(const QPointF& p) { h = p.x(); v = p.y(); return *this; }
  TPoint& operator=(const FPoint& p) { h = p.x; v = p.y; return *this; }
  TPoint& operator=(const double& value) { h = value; v = value; return *this; }
};

void SetRect(TRect* r, int left, int top, int right, int bottom);
void SetRect(QRect* r, int left, int top, int right, int bottom);
void SetRect(FRect* r, float left, float top, float right, float bottom);
void SetRect(QRectF* r, float left, float top, float right, float bottom);
void SetRect(FRect* r, FPoint& topLeft, FPoint& bottomRight);
inline void SetRect(TRect& r, int l, int t, int rt, int b) { SetRect(&r, l, t, rt, b); }
inline void SetRect(FRect& r, float l, float t, float rt, float b) { SetRect(&r, l, t, rt, b); }

void OffsetRect(TRect* r, int dx, int dy);
void OffsetRect(QRect* r, int dx, int dy);
void OffsetRect(FRect* r, float dx, float dy);
void OffsetRect(QRectF* r, float dx, float dy);
inline void OffsetRect(TRect& r, int dx, int dy) { OffsetRect(&r, dx, dy); }
inline void OffsetRect(FRect& r, float dx, float dy) { OffsetRect(&r, dx, dy); }

void InsetRect(TRect* r, int dx, int dy);
void InsetRect(QRect* r, short dx, short dy);
void InsetRect(FRect* r, float dx, float dy);
void InsetRect(QRectF* r, float dx, float dy);
inline void InsetRect(TRect& r, int dx, int dy) { InsetRect(&r, dx, dy); }
inline void InsetRect(FRect& r, float dx, float dy) { InsetRect(&r, dx, dy); }

void UnionRect(TRect* a, TRect* b, TRect* result);
void UnionRect(FRect* a, FRect* b, FRect* result);
void UnionRect(QRect* a, QRect* b, QRect* result);
void UnionRect(QRectF* a, QRectF* b, QRectF* result);

bool PtInRect(const QPoint& p, const QRect* r);
bool PtInRect(const QPoint& p, const TRect* r);
bool PtInRect(const QPoint& p, const QRectF* r);
bool PtInRect(const QPoint& p, const FRect* r);
bool PtInRect(const QPointF& p, const QRect* r);
bool PtInRect(const QPointF& p, const QRectF* r);
bool PtInRect(const QPointF& p, const FRect* r);
bool PtInRect(const QPointF& p, const TRect* r);
bool PtInRect(const TPoint& p, const TRect* r);
bool PtInRect(const TPoint& p, const FRect* r);
bool PtInRect(const FPoint& p, const FRect* r);
bool PtInRect(const FPoint& p, const TRect* r);
inline bool PtInRect(const QPoint& p, const QRect& r) { return PtInRect(p, &r); }
inline bool PtInRect(const QPoint& p, const TRect& r) { return PtInRect(p, &r); }
inline bool PtInRect(const QPoint& p, const QRectF& r) { return PtInRect(p, &r); }
inline bool PtInRect(const QPointF& p, const QRectF& r) { return PtInRect(p, &r); }
inline bool PtInRect(const TPoint& p, const TRect& r) { return PtInRect(p, &r); }
inline bool PtInRect(const FPoint& p, const FRect& r) { return PtInRect(p, &r); }
inline bool PtInRect(const FPoint& p, const TRect& r) { return PtInRect(p, &r); }

bool RectInRect(TRect* inner, TRect* outer);
