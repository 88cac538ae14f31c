#pragma once
// TSingleObjectDisplayWidget: a plain widget that shows one drawable object
// on a coloured background and lets the mouse, the wheel and the arrow keys
// press, move, rotate and zoom it, with a magnification and origin of its
// own (the conversions of a drawing surface: object = (screen - origin) /
// magnification). It never owns the object: the caller keeps it alive
// while it is shown. Interface thread only.

#include <QPoint>
#include <QWidget>

#include "core/drawing/TObjectSurface.h"

class TObject;

class TSingleObjectDisplayWidget : public QWidget, public TObjectSurface {
  Q_OBJECT

public:
  TSingleObjectDisplayWidget(QWidget* parent, TObject* object);

  // Replaces the shown object (no repaint).
  void setObject(TObject* object) { mObject = object; }
  TObject* object() const { return mObject; }

  // ---- surface ----
  QWidget* SurfaceWidget() override { return this; }
  float GetMagnification() const override { return float(mMagnification); }
  QPointF GetOrigin() const override { return QPointF(mOriginX, mOriginY); }
  double ScreenToObjectX(double x) override { return (x - mOriginX) / mMagnification; }
  double ScreenToObjectY(double y) override { return (y - mOriginY) / mMagnification; }
  double ObjectToScreenX(double x) override { return x * mMagnification + mOriginX; }
  double ObjectToScreenY(double y) override { return y * mMagnification + mOriginY; }
  using TObjectSurface::ObjectToScreen;
  using TObjectSurface::ObjectToScreenX;
  using TObjectSurface::ObjectToScreenY;
  using TObjectSurface::ScreenToObject;
  using TObjectSurface::ScreenToObjectX;
  using TObjectSurface::ScreenToObjectY;

  // 1 to 5: black, white, red, green, blue.
  int mBackground = 1;
  TObject* mObject;
  double mMagnification = 1.0;
  double mOriginX = 0.0;
  double mOriginY = 0.0;
  // Shown in the caption.
  float mLength = 0.0f;
  bool mMouseDown = false;
  bool mDoubleClickPending = false;
  QPoint mLastPoint;
  QPoint mCurrentPoint;
  bool mShiftDown = false;
  bool mOptionDown = false;
  bool mControlDown = false;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent*) override {}

private:
  void readModifiers(Qt::KeyboardModifiers modifiers);
};
