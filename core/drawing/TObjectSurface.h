#pragma once
// What a drawable object needs of the place that shows it: the widget it
// paints on, a repaint request and the conversions between the widget's
// pixels (screen) and the document's coordinates (object).
//
// Document windows (TWindow, in app/) and drawing areas implement this, so
// that objects reach them without core depending on the window framework.
// The default conversions follow the convention of every drawing surface:
//   object = (screen - origin) / magnification
//   screen = object * magnification + origin
// with the origin where object point (0, 0) lies on the widget. Rounded
// below means to the nearest integer, halves away from zero:
//   QPoint, TRect, the int X/Y forms: rounded both ways;
//   QPointF: rounded both ways, kept as whole-number doubles;
//   QRect: each corner truncated toward zero;
//   FPoint, TPoint: exact to the object, rounded to the screen;
//   QRectF, FRect, the double X/Y forms: exact.

#include <QMainWindow>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class QWidget;
class TDisplayObjectList;

class TObjectSurface {
public:
  virtual ~TObjectSurface() = default;

  // The widget objects on this surface paint on.
  virtual QWidget* SurfaceWidget() = 0;
  // Screen pixels per object unit.
  virtual float GetMagnification() const = 0;
  // Where object point (0, 0) lies on the widget.
  virtual QPointF GetOrigin() const = 0;
  // Schedules a repaint of the surface (default: the widget's update()).
  virtual void UpdateWindow();
  // The rectangle objects on the surface stay in, in screen pixels: the
  // widget's (0, 0, width - 1, height - 1) unless the surface shows a
  // document with its own extent (an image view answers the image's place).
  virtual QRect GetContentRect();

  virtual void ScreenToObject(QPoint& p);
  virtual void ObjectToScreen(QPoint& p);
  virtual void ScreenToObject(QPointF& p);
  virtual void ObjectToScreen(QPointF& p);
  virtual void ScreenToObject(TRect& r);
  virtual void ObjectToScreen(TRect& r);
  virtual void ScreenToObject(QRect& r);
  virtual void ObjectToScreen(QRect& r);
  virtual void ScreenToObject(QRectF& r);
  virtual void ObjectToScreen(QRectF& r);
  virtual void ScreenToObject(FPoint& p);
  virtual void ObjectToScreen(FPoint& p);
  // A surface has no depth: the 3-D forms return the point as it is.
  virtual FPoint3D ObjectToScreen(FPoint3D& p);
  virtual FPoint3D ScreenToObject(FPoint3D& p);
  virtual void ScreenToObject(TPoint& p);
  virtual void ObjectToScreen(TPoint& p);
  virtual void ScreenToObject(FRect& r);
  virtual void ObjectToScreen(FRect& r);
  virtual double ScreenToObjectX(double x);
  virtual double ScreenToObjectY(double y);
  virtual double ObjectToScreenX(double x);
  virtual double ObjectToScreenY(double y);
  virtual int ScreenToObjectX(int x);
  virtual int ScreenToObjectY(int y);
  virtual int ObjectToScreenX(int x);
  virtual int ObjectToScreenY(int y);
};

// The document-window side of the surface: the window base of the
// application (TWindow) derives from this. Being a QMainWindow itself, a
// TWindow* passed to TObject(TObjectWindow*) is never ambiguous with the
// TObject(QWidget*) form.
class TObjectWindow : public QMainWindow, public TObjectSurface {
public:
  using QMainWindow::QMainWindow;
  QWidget* SurfaceWidget() override { return this; }
  // Repaints the window's content (TWindow also activates the window).
  void UpdateWindow() override { update(); }
  // The four-character kind of the window ('iwnd' image window, 'igrf'
  // graph window, ...) and its tag text ("W3"), used in document titles.
  virtual unsigned int GetWindowType() const { return 0; }
  virtual const char* GetWindowTag() const { return ""; }
  // The drawable objects shown over the document (selections, masks,
  // annotations); null for a window without such a list.
  virtual TDisplayObjectList* GetDisplayList() const { return nullptr; }
  // The window's Copy command (the context menus of lines offer it).
  virtual void doCommandCopy() {}
  // Whether a running calculation uses the document the window shows, so
  // that the window's commands do not change it under the run (the work
  // gate, core/progress/WorkGate.h).
  virtual bool ARunUsesItsDocument() const { return false; }
};
