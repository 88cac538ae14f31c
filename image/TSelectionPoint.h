#pragma once
// TSelectionPoint: a single marked position over a drawing surface (the
// scan position of a STEM calculation on its crystal view). It is made at a
// press, or from a stored position, and dragged by the pointer: every move
// puts the point under the pointer. It is drawn as three nested crosses
// (red, black, red) and hit within a small box around it.
//
// Like the rectangular selection it keeps its place twice: point and
// selectionBox in the owner's object coordinates (the ones that count, and
// what the owner reads), screenPoint and screenBox in the owner widget's
// pixels. The owner is a drawing surface, else a document window; without
// either the two coincide. A box made at a press is 8 screen pixels wide at
// the magnification of the moment; one made from a stored position is 8
// object units wide, so it grows with the magnification. The box scales
// with later zooms and follows pans.
//
// Type tag 'Psel', info record "SelectionPoint". It sends no messages: the
// owner reads point after a drag. Interface thread only.

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"

class TSelectionPoint : public TObject {
public:
  // Made at a press at p (screen pixels of the owner).
  TSelectionPoint(QPoint p, TObjectWindow* window);
  TSelectionPoint(QPoint p, TObjectSurface* area);
  // Made at q (object coordinates of the owner).
  TSelectionPoint(FPoint q, TObjectWindow* window);
  TSelectionPoint(FPoint q, TObjectSurface* area);
  // The same point on the same owner, not selected.
  TSelectionPoint(const TSelectionPoint& other);
  TSelectionPoint& operator=(const TSelectionPoint&) = delete;
  ~TSelectionPoint() override = default;

  void Draw(QPainter& painter) override;
  // Moves the point by (dx, dy) screen pixels, whatever the magnification.
  void Shift(int dx, int dy) override;
  // Whether the screen point p lies in the hit box, edges included.
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  // Puts the point under the pointer (rounded to whole pixels).
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  void SetWindow(TObjectWindow* window) override;
  TObject* Copy() override;

  // Conversions through the drawing area, else the window (exact).
  void ScreenToSelection(FRect& r);
  void SelectionToScreen(FRect& r);
  // Point conversions through the object's own (to the screen rounded).
  void ScreenToSelection(FPoint& p) { ScreenToObject(p); }
  void SelectionToScreen(FPoint& p) { ObjectToScreen(p); }
  // The rectangle of the owner's content (screen pixels), stored in
  // mRealRect; unbounded without an owner.
  FRect boundsRect();

  FPoint point;
  FRect selectionBox;
  TRGBColor pointColor;
  TRGBColor handleColor;
  FPoint screenPoint;
  FRect screenBox;

private:
  void initialise();
  // The press forms: everything from the screen point p.
  void placeAtScreen(const FPoint& p);
  // The position forms: everything from the object point q.
  void placeAtObject(const FPoint& q);
  // screenBox from selectionBox at the owner's present zoom and pan.
  void refreshScreenBox();
};
