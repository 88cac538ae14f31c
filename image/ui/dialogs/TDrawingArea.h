#pragma once
// TDrawingArea: the drawing surface that windows embed to show drawable
// objects at a zoom and pan of their own. It owns a display list of objects
// and a current selection (rectangle, oval or polygon), paints them back to
// front, converts between widget pixels (screen) and object coordinates
//   object = (screen - origin) / magnification,
// handles mouse, wheel, pinch and keys by the palette's current tool
// (GetCurrentTool, core/drawing/CurrentTool.h), and tells its listeners
// (it is a TCommander) about finished selections ('CSel') and posted texts
// ('pMsg'). The image view TImageWidget and other surfaces derive from it.
//
// It lives beside the image view in the widget library because it creates
// the selections of the image library. Interface thread only.

#include <QWidget>

#include "core/drawing/MagnificationRange.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/Commander.h"

class QGestureEvent;
class QPinchGesture;
class TDisplayObjectList;
class TObject;
class TSelection;

class TDrawingArea : public QWidget, public TObjectSurface, public TCommander {
  Q_OBJECT

public:
  explicit TDrawingArea(QWidget* parent = nullptr);
  ~TDrawingArea() override;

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
  // (0, 0, width - 1, height - 1); the image view answers the image's place.
  virtual QRect GetContentSize() { return GetContentRect(); }
  virtual void GetContentSize(float* width, float* height);
  // The first display object of type 'trac', or null.
  virtual TObject* GetLineTrace();
  // Origin (0, 0), magnification 1, repaint.
  virtual void ResetPanAndZoom();
  virtual void DoMouseDownPointerTool(QMouseEvent*) {}
  // Clamps r to the widget and gives it to the selection (or makes one).
  virtual void SetSelectionRect(TRect& r);
  virtual bool gestureEvent(QGestureEvent* event);
  virtual void pinchTriggered(QPinchGesture* gesture);

  // ---- objects ----
  void SelectAllObjects();
  void DeselectAllObjects();
  void SelectObjectsInRect(TRect& rect);
  bool IsAnyObjectSelected();
  void ShiftSelectedObjects(short dx, short dy);
  void DeleteSelectedObjects();
  // Takes the object into the display list, at the front, as current object.
  void AddObject(TObject* object);
  void DrawObjects(QPainter& painter);
  TDisplayObjectList* GetDisplayList() const { return mDisplayList; }
  TSelection* GetSelection() const { return mSelection; }
  // Replaces the selection (the area owns it and deletes the old one).
  void SetSelection(TSelection* selection);
  // Deletes the selection (nothing without one).
  void DeleteSelection() { SetSelection(nullptr); }
  TObject* GetCurrentObject() const { return mCurrentObject; }
  void SetCurrentObject(TObject* object) { mCurrentObject = object; }

  // Broadcasts 'pMsg' with the text, or the id with the object.
  void postMessage(const char* text);
  void postMessage(unsigned long long id, TObject* object);

  // Sets the magnification when it stays in range; false (and nothing
  // changed) otherwise.
  bool SetMagnificationChecked(double m);

  uint32_t mAreaType;
  double mMagnification = 1.0;
  double mSecondMagnification = 1.0;
  double mOriginX = 0.0;
  double mOriginY = 0.0;
  bool mMouseDown = false;
  bool mSecondMouseDown = false;
  bool mDoubleClickPending = false;
  bool mCopiedThisDrag = false;  // an Alt drag has made its copy
  QPoint mLastPoint;
  QPoint mCurrentPoint;
  bool mShiftDown = false;
  bool mOptionDown = false;
  bool mControlDown = false;
  bool mMasksAllowed = false;
  bool mToolsEnabled = true;
  bool mKeysEnabled = true;
  bool mMouseEnabled = true;
  bool mDoubleClickEnabled = true;
  bool mZoomEnabled = false;

protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent*) override {}

  // Sets the three modifier flags from an event's modifiers.
  void ReadModifiers(Qt::KeyboardModifiers modifiers);
  // Modifier keys pressed or released (Shift, Control, Alt/Option).
  void TrackModifierKey(int key, bool down);
  // The rubber band of a polygon still being drawn.
  void DrawOpenPolygonBand(QPainter& painter);
  // A press point rounded to integers; false when it lies outside the widget.
  bool PressPoint(QMouseEvent* event, QPoint& p);

  TSelection* mSelection = nullptr;
  TObject* mCurrentObject = nullptr;
  TObject* mPressedObject = nullptr;
  TDisplayObjectList* mDisplayList = nullptr;
  Qt::KeyboardModifiers mPressModifiers;
};
