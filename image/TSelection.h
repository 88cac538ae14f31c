#pragma once
// TSelection: the region of interest drawn over an image or any drawing
// surface. A rectangle (or a parallelogram whose slanted sides make
// sideAngle degrees with the horizontal) that the user drags out, moves by
// its edge band or (when selected) its inside, and resizes by eight handles
// with keyboard constraints (Shift: square; Alt: power-of-two square, or
// symmetric for the derived selections; Shift-Alt: square about the centre;
// Meta on an edge: symmetric about the centre).
//
// The selection keeps its rectangle twice: selectionRect in the owner's
// object coordinates (image pixels on an image view or image window), the
// one that counts, and displayRect in the owner's widget pixels, recomputed
// from it before every draw and hit test and written back after every drag
// step. The owner is a drawing surface (drawing area or image view), else a
// document window; without either both coincide.
//
// Owners call InObject with a press, forward the moves and the release, and
// call SetDefined when a newly drawn selection is released with a size. The
// oval and polygon selections derive from it. Interface thread only.

#include <QFlags>
#include <QPointF>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"

// Constraint of a corner drag.
enum SelectionConstraint : int32_t {
  kFreeSelection = 0,
  kSquareFromCorner = 1,
  kSymmetricAboutCentre = 2,
  kSquareAboutCentre = 3,
  kPowerOfTwoSquare = 4,
};

class TSelection : public TObject {
public:
  // A selection started by a press at start (the modifiers are not used):
  // degenerate at the point, not defined; the moves that follow drag its
  // bottom-right corner.
  TSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectWindow* window, float angle);
  TSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectSurface* area, float angle);
  // A defined selection covering r (object coordinates of the owner).
  TSelection(TRect& r, TObjectWindow* window, float angle);
  TSelection(FRect& r, TObjectWindow* window, float angle);
  TSelection(TRect& r, TObjectSurface* area, float angle);
  TSelection(FRect& r, TObjectSurface* area, float angle);
  // Covering *r, or the whole area when r is null.
  TSelection(TObjectSurface* area, TRect* r, float angle);
  // Empty and defined, kept within *limit (else the window's content).
  TSelection(TObjectWindow* window, TRect* limit, float angle);
  // For a plain widget: the creator fills in the rectangle; no info record.
  TSelection(QWidget* widget, TRect* limit, float angle);
  // A defined upright selection without an owner (selection and screen
  // coordinates coincide): for image operations and tests.
  explicit TSelection(const FRect& r);
  ~TSelection() override = default;

  // ---- operations the derived selections override ----
  // Marks the selection accepted; square makes its sides equal, the shorter
  // one winning.
  virtual void SetDefined(bool defined, bool square);
  virtual void DoMouseDown(QPoint&) {}
  virtual void DoConstrainedMouseDown(QPoint&, SelectionConstraint) {}
  virtual void Pan(int dx, int dy) { Shift(dx, dy); }
  // Press hit test: sets the drag part (mDragPart) and the drag anchor and
  // selects the selection on a hit. screen tells whether p is a widget point.
  virtual bool IsInSelection(QPointF& p, bool screen);
  virtual bool IsInSelection(QPoint& p, bool screen);
  virtual void AddAnchorPoint(QPointF&, bool) {}
  virtual void RemoveAnchorPoint(QPointF&, bool) {}
  virtual void DrawHandles(QPainter& painter);
  // Whether p lies inside the selection proper: an upright rectangle shrunk
  // by 4 units on every side (edges included), else the slanted region.
  virtual bool IsInside(QPointF& p, bool screen);
  virtual bool IsInside(QPoint& p, bool screen);
  virtual void DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers);
  virtual void DragMidPoint(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers);
  virtual void Drag(TPoint& p);
  // Handles, region and object rectangle from the screen rectangle.
  virtual void SetActiveHandles();
  virtual void WriteInfo();

  // ---- TObject ----
  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool InObject(QPoint& p) override { return IsInSelection(p, true); }
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  void mouseReleaseEvent(QMouseEvent* event, int tool) override;
  void ShowInfo() override { WriteInfo(); }
  void SetWindow(TObjectWindow* window) override;
  // "Selection: \nW=%d H=%d\nRect(T,L,B,R):\n%d,%d,%d,%d", rounded.
  void GetObjectInfoText(char* buffer) override;

  // Rectangle conversions through the drawing area, else the window.
  void ScreenToSelection(FRect& r);
  void SelectionToScreen(FRect& r);
  // Refreshes the screen rectangle from selectionRect and copies it.
  void GetScreenRect(FRect& r);
  // The rectangle the selection must stay in (screen pixels), from the
  // owner's content; stored in mRealRect when there is an owner.
  FRect boundsRect();
  // mRealRect := the owner widget's rectangle.
  void setBoundsRect();
  float getMagnification() { return GetMagnification(); }
  bool IsDefined() const { return isDefined; }
  const FRect& GetBounds() const { return mRealRect; }

  FRect selectionRect;
  FRect displayRect;
  FPoint center;
  TRect handles[8];
  float sideAngle = 90.0f;
  float sideSlope = 0.0f; // tan(90° − sideAngle)
  TRGBColor selectedColor;
  TRGBColor unselectedColor;
  TRGBColor handleColor;
  float penWidth = 2.0f;
  int32_t constraintMode = kFreeSelection;
  TPoint dragAnchor;
  bool isDefined = false;
  bool altDown = false;
  bool shiftDown = false;
  bool isDragging = false;
  bool hasMoved = false;

protected:
  // Shared by the constructors: type, info, colours, angle, empty region.
  void initialise(float angle, bool withInfo = true);
  // The press forms: degenerate rectangle at p, drag part 6.
  void startAt(QPoint p);
  // The rectangle forms: selection rectangle r, everything derived.
  void coverRect(const FRect& r);
  // The part of the corner drag shared with the oval: modes 0 to 4.
  void dragRectCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers);
  // The rectangular move and shift shared with the derived selections.
  void moveRect(TPoint& p);
  void shiftRect(int dx, int dy);
  // Point conversion used by the hit tests (rounded to whole pixels).
  TPoint toScreen(const QPointF& p, bool screen);
  friend class TPolygonSelection;
};

// The mid-point of a rectangle's top-left and bottom-right corners.
inline FPoint RectCentre(const FRect& r) { return FPoint{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; }
