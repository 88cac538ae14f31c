#pragma once
// TPolygonSelection: a free polygonal region of interest. The user places
// its vertices one press at a time and closes it by pressing within about
// 5.5 pixels of the first vertex (or by a double click of the owner); then
// single vertices can be dragged, a vertex inserted into an edge
// (AddAnchorPoint), and the polygon moved by its edges or, when selected,
// its inside. The inherited selection rectangle is the bounding box of the
// vertices and carries moves and shifts. Type tag 'psel'.

#include <QPolygonF>
#include <vector>

#include "image/TSelection.h"

class TPolygonSelection : public TSelection {
public:
  // The first vertex at the press point.
  TPolygonSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectWindow* window);
  TPolygonSelection(QPoint start, QFlags<Qt::KeyboardModifier>& modifiers, TObjectSurface* area);
  // Without vertices.
  TPolygonSelection(TObjectWindow* window, TRect* limit);
  TPolygonSelection(TRect& r, TObjectWindow* window);
  ~TPolygonSelection() override = default;

  // Closes the polygon (the second flag is ignored).
  void SetDefined(bool defined, bool) override;
  // Adds a vertex at the press point (widget pixels), or closes the polygon
  // when the point lies within about 5.5 pixels of the first vertex.
  void DoMouseDown(QPoint& p) override;
  using TSelection::IsInSelection;
  using TSelection::IsInside;
  bool IsInSelection(QPointF& p, bool screen) override;
  // Inserts a vertex into the first edge near the point (closed polygons).
  void AddAnchorPoint(QPointF& p, bool screen) override;
  void RemoveAnchorPoint(QPointF&, bool) override {}
  bool IsInside(QPointF& p, bool screen) override;
  // Drags the grabbed vertex.
  void DragCorner(TPoint& p, QFlags<Qt::KeyboardModifier>& modifiers) override;
  void Drag(TPoint& p) override;
  void SetActiveHandles() override { SetVerticies(); }
  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;

  // Moves the vertices so that their bounding box starts at the selection
  // rectangle's top-left corner and rewrites both outlines.
  void SetVerticies();
  FPoint GetVertex(long index) const;
  int VertexCount() const { return int(vertices.size()); }

  std::vector<FPoint> vertices; // selection coordinates, drawing order
  QPolygonF outline;            // selection coordinates; closed: repeats the first
  QPolygonF screenOutline;      // widget pixels
  int32_t activeVertex = -1;

private:
  void initPolygon();
  void appendVertex(QPoint p);
  FPoint vertexOnScreen(size_t i);
  // Rewrites both outlines from the vertices (closed when defined).
  void rewriteOutlines();
  // Bounding box of the vertices, in single precision.
  FRect vertexBounds() const;
};
