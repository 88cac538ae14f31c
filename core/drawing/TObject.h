#pragma once
// TObject: the root of everything drawn in a window or on a drawing surface
// (images, selections, masks, line traces, annotations, lattices, crystals,
// pictures). It holds the object's rectangle, where it is shown (a document
// window, a drawing area, a plain widget, or inside a parent object), the
// list that owns it, its selection state, magnification, four-character type
// tag and an optional info record. Its virtual operations let windows draw,
// hit-test, move, resize, edit and convert coordinates for any object
// without knowing its class; most defaults are empty or forward to the
// place where the object is shown.
//
// Interface thread only.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <cstdint>

#include "core/drawing/TObjectSurface.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

class QPainter;
class QWidget;
class QRegion;
class QMouseEvent;
class QKeyEvent;
class QContextMenuEvent;
class QWheelEvent;
class TObject;

// Axis of the display rotations of 3-D objects.
enum TypeRotAxis : int32_t { xAxis = 0, yAxis = 1, zAxis = 2 };

// Polymorphic base of the lists that own drawable objects. The window
// framework's object lists override RemoveObject: they unlink the object,
// clear its owner and delete it when it is owned by the list.
class TOwnerList {
public:
  virtual ~TOwnerList() = default;
  virtual void RemoveObject(TObject*) {}
};

// The short text record attached to an object (at most 255 characters).
class TObjectInfo {
public:
  TObjectInfo();
  explicit TObjectInfo(const char* text);
  virtual ~TObjectInfo() = default;
  // Writes the text as one line to the log.
  virtual void Show();

  char text[256];
  TObject* owner = nullptr;
  int32_t kind = 0;
};

class TObject {
public:
  using MouseCallback = bool (*)(TObject*, QMouseEvent*, int);
  using ContextMenuCallback = bool (*)(TObject*, QContextMenuEvent*);
  using KeyCallback = bool (*)(TObject*, QKeyEvent*);

  TObject();
  explicit TObject(QWidget* widget);
  // For a drawing area: it is the object's surface, and its widget the parent widget.
  explicit TObject(TObjectSurface* area);
  explicit TObject(TObjectWindow* window);
  explicit TObject(TOwnerList* list);
  explicit TObject(TObject* other);
  TObject(const TObject& other);
  TObject& operator=(const TObject& other);
  virtual ~TObject();

  // ---- drawing ----
  virtual void Draw(QPainter&) {}
  virtual void Draw(QWidget*) {}
  virtual void Draw(QPainter&, QRect&) {}
  // Paints the object on its drawing area, else its window, else its parent widget.
  virtual void Draw();

  // ---- placement ----
  virtual void PositionCenter(int h, int v);
  virtual void PositionTopLeft(int v, int h);
  virtual void Shift(int dx, int dy);
  virtual void Size(int width, int height);
  virtual void Invalidate() {}
  virtual void Rotate(int, int, bool) {}
  virtual void Rotate(TypeRotAxis, float) {}
  virtual void Rotate(TVector&, float) {}
  virtual void Rotate(float, TypeRotAxis) {}
  virtual bool InObject(QPoint& p);
  virtual void SetObjectRect(TRect* r);
  virtual void SetObjectRect(QRect* r);
  virtual void SetObjectRect(int left, int top, int right, int bottom);

  // ---- events: each calls its callback when one is set ----
  virtual bool mousePressEvent(QMouseEvent* event, int flags);
  virtual bool mouseDoubleClickEvent(QMouseEvent* event, int flags);
  virtual bool mouseMoveEvent(QMouseEvent* event, int flags);
  virtual void mouseReleaseEvent(QMouseEvent* event, int flags);
  virtual bool contextMenuEvent(QContextMenuEvent* event);
  virtual bool keyPressEvent(QKeyEvent* event);
  virtual bool keyReleaseEvent(QKeyEvent* event);
  virtual void wheelEvent(QWheelEvent*) {}

  virtual void Display() {}
  virtual void Display(TObjectWindow*, TRect*) {}
  virtual void UpdateWindow();

  // ---- info, selection, magnification ----
  virtual void SetInfo(TObjectInfo* info);
  virtual void SetInfo(const char* text);
  virtual void ShowInfo();
  virtual void Select(bool selected) { mSelected = selected; }
  virtual void SetMagnification(float m) { mMagnification = m; }
  virtual void ChangeMagnification(float factor) { mMagnification *= factor; }
  virtual float GetMagnification();
  virtual bool IsOwnedByList() { return mOwnedByList; }
  virtual bool InRect(TRect& r);
  virtual bool InHandles(QPoint&) { return false; }
  virtual bool IsSelected() { return mSelected; }
  virtual QRect* GetObjectRect() { return &mRect; }
  virtual uint32_t GetType() { return mType; }
  // True for images; false for every other object.
  virtual bool IsImage() { return false; }
  virtual void Edit() {}

  // ---- coordinates: through the parent object, else the drawing area, else the window ----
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
  // Returns the converted point; the argument is left as it is.
  virtual FPoint3D ObjectToScreen(FPoint3D& p);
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

  virtual void SetWindow(TObjectWindow* window) { mWindow = window; }
  virtual void SetDrawingArea(TObjectSurface* area) { mDrawingArea = area; }
  // Copies the info text (at most 255 characters) into buffer, or "" without info.
  virtual void GetObjectInfoText(char* buffer);
  virtual TObject* Copy();

  void SetParentWidget(QWidget* widget) { mParentWidget = widget; }
  // The rectangle the object may occupy: its parent's real rectangle, else its surface.
  QRect boundsRect();

  TObjectWindow* GetWindow() const { return mWindow; }
  // Whether a run uses the document of the window that shows the object
  // (what the work gate asks of its context menu's entries).
  bool ARunUsesItsWindowsDocument() const { return mWindow && mWindow->ARunUsesItsDocument(); }
  TObjectSurface* GetDrawingArea() const { return mDrawingArea; }
  // The widget of the drawing area, or null.
  QWidget* GetDrawingWidget() const { return mDrawingArea ? mDrawingArea->SurfaceWidget() : nullptr; }
  QWidget* GetParentWidget() const { return mParentWidget; }
  TObjectInfo* GetInfo() const { return mInfo; }
  TOwnerList* GetOwnerList() const { return mOwnerList; }
  void SetOwnerList(TOwnerList* list) { mOwnerList = list; }

  // Fields, in the documented order.
  QRect mRect;
  QRegion* mClipRegion = nullptr;
  TObjectWindow* mWindow = nullptr;
  TObjectSurface* mDrawingArea = nullptr;
  QWidget* mParentWidget = nullptr;
  TObject* mParentObject = nullptr;
  TOwnerList* mOwnerList = nullptr;
  bool mSelected = false;
  TObjectInfo* mInfo = nullptr;
  float mMagnification = 1.0f;
  uint32_t mType;
  int32_t mDragPart = 0;
  bool mOwnedByList = true;
  bool mFinished = true;
  FRect mRealRect;
  MouseCallback mMouseMoveCallback = nullptr;
  ContextMenuCallback mContextMenuCallback = nullptr;
  MouseCallback mMousePressCallback = nullptr;
  MouseCallback mMouseReleaseCallback = nullptr;
  MouseCallback mMouseDoubleClickCallback = nullptr;
  KeyCallback mKeyPressCallback = nullptr;
  void* mSpareCallback = nullptr;

private:
  void setDefaults();
  void clearCallbacks();
  // The surface conversions go to: the drawing area, else the window, else none.
  TObjectSurface* surface() const;
  QWidget* paintWidget() const;
};
