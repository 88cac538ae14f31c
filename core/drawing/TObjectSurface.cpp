#include "core/drawing/TObjectSurface.h"

#include <QWidget>

#include "core/numeric/NumericHelpers.h"

void TObjectSurface::UpdateWindow() {
  if (QWidget* w = SurfaceWidget()) w->update();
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
  p = QPointF(ScreenToObjectX(p.x()), ScreenToObjectY(p.y()));
}
void TObjectSurface::ObjectToScreen(QPointF& p) {
  p = QPointF(ObjectToScreenX(p.x()), ObjectToScreenY(p.y()));
}

void TObjectSurface::ScreenToObject(TRect& r) {
  r = TRect(ScreenToObjectX(r.left), ScreenToObjectY(r.top), ScreenToObjectX(r.right), ScreenToObjectY(r.bottom));
}
void TObjectSurface::ObjectToScreen(TRect& r) {
  r = TRect(ObjectToScreenX(r.left), ObjectToScreenY(r.top), ObjectToScreenX(r.right), ObjectToScreenY(r.bottom));
}

void TObjectSurface::ScreenToObject(QRect& r) {
  r = QRect(QPoint(ScreenToObjectX(r.left()), ScreenToObjectY(r.top())),
            QPoint(ScreenToObjectX(r.right()), ScreenToObjectY(r.bottom())));
}
void TObjectSurface::ObjectToScreen(QRect& r) {
  r = QRect(QPoint(ObjectToScreenX(r.left()), ObjectToScreenY(r.top())),
            QPoint(ObjectToScreenX(r.right()), ObjectToScreenY(r.bottom())));
}

void TObjectSurface::ScreenToObject(QRectF& r) {
  QPointF a = r.topLeft(), b = r.bottomRight();
  ScreenToObject(a);
  ScreenToObject(b);
  r = QRectF(a, b);
}
void TObjectSurface::ObjectToScreen(QRectF& r) {
  QPointF a = r.topLeft(), b = r.bottomRight();
  ObjectToScreen(a);
  ObjectToScreen(b);
  r = QRectF(a, b);
}

void TObjectSurface::ScreenToObject(FPoint& p) { p = FPoint{ScreenToObjectX(p.x), ScreenToObjectY(p.y)}; }
void TObjectSurface::ObjectToScreen(FPoint& p) { p = FPoint{ObjectToScreenX(p.x), ObjectToScreenY(p.y)}; }

FPoint3D TObjectSurface::ObjectToScreen(FPoint3D& p) { return p; }
FPoint3D TObjectSurface::ScreenToObject(FPoint3D& p) { return p; }

void TObjectSurface::ScreenToObject(TPoint& p) {
  p = TPoint(inear(ScreenToObjectX(p.h)), inear(ScreenToObjectY(p.v)));
}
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
