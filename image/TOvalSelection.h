#pragma once
// TOvalSelection: an elliptical region of interest. It is dragged out like a
// rectangular selection (the ellipse inscribed in the rectangle); once
// defined it has its own centre, two semi-axes and a rotation: the corner
// handles rotate it (a circle has none), the mid-point handles change one
// axis (both for a circle or with Shift), and its outline band or, when
// selected, its inside moves it. Containment is decided by an outline
// polygon sampled every 2 degrees. Type tag 'osel'.

#include <QPolygonF>

#include "image/TSelection.h"

class TOvalSelection : public TSelection {
public:
  TOvalSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectWindow* window);
  TOvalSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectSurface* area);
  TOvalSelection(TObjectWindow* window, TRect* limit);
  TOvalSelection(TRect& r, TObjectWindow* window);
  ~TOvalSelection() override = default;

  // Defines the ellipse inscribed in the dragged rectangle; circle makes it
  // a circle (the shorter side wins).
  void SetDefined(bool defined, bool circle) override;
  void DoMouseDown(QPoint&) override {}
  using TSelection::IsInSelection;
  using TSelection::IsInside;
  bool IsInSelection(QPointF& p, bool screen) override;
  bool IsInside(QPointF& p, bool screen) override;
  void DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) override;
  void DragMidPoint(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) override;
  void Drag(TPoint& p) override;
  void SetActiveHandles() override;
  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;

  // Turns the ellipse by the pointer's angle about the centre since the last step.
  void Rotate(TPoint& p);
  using TObject::Rotate;
  // Samples the outline (181 points, the last repeating the first) and sets
  // the rectangles to its bounding box.
  void SetEnclosingRectangle();
  bool IsCircle() const { return semiAxisX == semiAxisY; }

  bool outlineBuilt = false;
  QPolygonF outline;       // selection coordinates
  QPolygonF screenOutline; // widget pixels
  FPoint ovalCenter;       // selection coordinates
  float rotation = 0.0f;   // degrees, clockwise on screen
  float semiAxisX = 0.0f;  // selection units
  float semiAxisY = 0.0f;

private:
  void initOval();
  // The ellipse point at parameter t (radians) in screen pixels.
  QPointF ellipsePoint(float t) const;
  void centreFromScreen();
};
