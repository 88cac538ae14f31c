#include "core/drawing/TObjectSurface.h"

#include <QWidget>

#include "core/numeric/NumericHelpers.h"

void TObjectSurface::UpdateWindow() {
  if (QWidget* w = SurfaceWidget()) w->update();
}

QRect TObjectSurface::GetContentRect() {
  QWidget* w = SurfaceWidget();
  return w ? QRect(0, 0, w->width(), w->height()) : QRect();
}

double TObjectSurface::ScreenToObjectX(double x) { return (x - GetOrigin().x()) / GetMagnification(); }
double TObjectSurface::ScreenToObjectY(double y) { return (y - GetOrigin().y()) / GetMagnification(); }
double TObjectSurface::ObjectToScreenX(double x) { return x * GetMagnification() + GetOrigin().x(); }
double TObjectSurface::ObjectToScreenY(double y) { return y * GetMagnification() + GetOrigin().y(); }
int TObjectSurface::ScreenToObjectX(int x) { return inear(ScreenToObjectX(double(x))); }
int TObjectSurface::ScreenToObjectY(int y) { return inear(ScreenToObjectY(double(y))); }
int TObjectSurface::ObjectToScreenX(int x) { return inear(ObjectToScreenX(double(x))); }
int TObjectSurface::ObjectToScreenY(int y) { return inear(ObjectToScreenY(double(y))); }

void TObjectSurface::ScreenToObject(QPoint& p) { p = QPoint(ScreenToObjectX(p.x()), ScreenToObjectY(p.y())); }
void TObjectSurface::ObjectToScreen(QPoint& p) { p = QPoint(ObjectToScreenX(p.x()), ObjectToScreenY(p.y())); }

void TObjectSurface::ScreenToObject(QPointF& p) {
  p = QPointF(inear(ScreenToObjectX(p.x())), inear(ScreenToObjectY(p.y())));
}
void TObjectSurface::ObjectToScreen(QPointF& p) {
  p = QPointF(inear(ObjectToScreenX(p.x())), inear(ObjectToScreenY(p.y())));
}

void TObjectSurface::ScreenToObject(TRect& r) {
  r = TRect(ScreenToObjectX(r.left), ScreenToObjectY(r.top), ScreenToObjectX(r.right), ScreenToObjectY(r.bottom));
}
void TObjectSurface::ObjectToScreen(TRect& r) {
  r = TRect(ObjectToScreenX(r.left), ObjectToScreenY(r.top), ObjectToScreenX(r.right), ObjectToScreenY(r.bottom));
}

// Rectangles of whole pixels are truncated, not rounded.
void TObjectSurface::ScreenToObject(QRect& r) {
  const double left = ScreenToObjectX(double(r.left())), top = ScreenToObjectY(double(r.top()));
  const double right = ScreenToObjectX(double(r.right())), bottom = ScreenToObjectY(double(r.bottom()));
  r.setCoords(int(left), int(top), int(right), int(bottom));
}
void TObjectSurface::ObjectToScreen(QRect& r) {
  const double left = ObjectToScreenX(double(r.left())), top = ObjectToScreenY(double(r.top()));
  const double right = ObjectToScreenX(double(r.right())), bottom = ObjectToScreenY(double(r.bottom()));
  r.setCoords(int(left), int(top), int(right), int(bottom));
}

void TObjectSurface::ScreenToObject(QRectF& r) {
  const QPointF a(ScreenToObjectX(r.left()), ScreenToObjectY(r.top()));
  const QPointF b(ScreenToObjectX(r.left() + r.width()), ScreenToObjectY(r.top() + r.height()));
  r = QRectF(a, b);
}
void TObjectSurface::ObjectToScreen(QRectF& r) {
  const QPointF a(ObjectToScreenX(r.left()), ObjectToScreenY(r.top()));
  const QPointF b(ObjectToScreenX(r.left() + r.width()), ObjectToScreenY(r.top() + r.height()));
  r = QRectF(a, b);
}

void TObjectSurface::ScreenToObject(FPoint& p) { p = FPoint{ScreenToObjectX(p.x), ScreenToObjectY(p.y)}; }
void TObjectSurface::ObjectToScreen(FPoint& p) {
  p = FPoint{double(inear(ObjectToScreenX(p.x))), double(inear(ObjectToScreenY(p.y)))};
}

FPoint3D TObjectSurface::ObjectToScreen(FPoint3D& p) { return p; }
FPoint3D TObjectSurface::ScreenToObject(FPoint3D& p) { return p; }

void TObjectSurface::ScreenToObject(TPoint& p) { p = TPoint(ScreenToObjectX(p.h), ScreenToObjectY(p.v)); }
void TObjectSurface::ObjectToScreen(TPoint& p) {
  p = TPoint(inear(ObjectToScreenX(p.h)), inear(ObjectToScreenY(p.v)));
}

void TObjectSurface::ScreenToObject(FRect& r) {
  const FRect s = r;
  r.left = ScreenToObjectX(s.left);
  r.right = ScreenToObjectX(s.right);
  r.top = ScreenToObjectY(s.top);
  r.bottom = ScreenToObjectY(s.bottom);
}
void TObjectSurface::ObjectToScreen(FRect& r) {
  const FRect s = r;
  r.left = ObjectToScreenX(s.left);
  r.right = ObjectToScreenX(s.right);
  r.top = ObjectToScreenY(s.top);
  r.bottom = ObjectToScreenY(s.bottom);
}
