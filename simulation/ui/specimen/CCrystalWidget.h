#pragma once
// CCrystalWidget: the drawing area that shows one projected view (CCrystal)
// in a dialog and turns the mouse into actions on it by the palette's
// current tool: hand pans, rotate turns (Shift: about the viewing axis),
// zoom magnifies (Shift: by 2), ruler and angle measure, the question mark
// asks about an atom; Option-drag pans with any tool; a double click resets
// the view; the wheel zooms when the owner switches mZoomEnabled on. The
// view is not owned.
//
// Scan marks (the STEM set-up): at most one rectangle, one line and one
// point, held in fractions (u, v) of the projected cell along a and b (v
// up, the cell's origin at (0, 0)), so a mark on an oblique cell is the
// parallelogram or line that those fractions span. The rectangle, line and
// point tools of the palette draw a new mark in place of the old ones; the
// pointer drags the current one. When a drag ends the widget broadcasts
// 'SRct', 'SLin' or 'SPnt' (data: the widget) to its listeners; an area is
// announced first by 'CSel' (data: the widget, or null when a click without
// extent discarded it; a newly drawn area returns the palette to the
// pointer) and followed by 'RfAc'. The add- and remove-atom tools mark the
// atoms to refine, asking first when a refinement list exists.

#include "image/ui/dialogs/TDrawingArea.h"

class CCrystal;
struct TVector;

// A position in fractions of the projected cell (v along b).
struct CellFraction {
  double u = 0.0, v = 0.0;
};

class CCrystalWidget : public TDrawingArea {
  Q_OBJECT

public:
  explicit CCrystalWidget(QWidget* parent = nullptr);

  // Shows the view, which repaints this widget from now on, sized to it.
  void setCrystal(CCrystal* crystal);
  CCrystal* getCrystal() const { return crystal; }
  // The view along the direction at magnification 1, repainted.
  void setZone(TVector& zone);

  int32_t selectionMode = 0;  // 1 area, 2 line, 3 point; written by the owner
  // The OK/Cancel question before the add- and remove-atom tools start a new
  // list of atoms to refine (the tests replace it).
  using Question = bool (*)(const QString& question);
  static Question sQuestion;
  // Off: the mark tools draw nothing here (a view that only shows the cell).
  bool marksAllowed = true;

  // ---- scan marks ----
  // A rectangle over the whole projected cell; the line and point go.
  void selectCrystal();
  // The rectangle spanned by the cell corners (1, 0) and (0, 1), that is
  // the whole cell (drawn along the cell's edges); the line and point go.
  void setSelectionRect();
  // The line from (0, 0.5) to (1, 0.5) of the cell, alone.
  void setSelectionLine();
  // The point at the cell centre, alone.
  void setSelectionPoint();
  // Replaces every mark by the one given (corners in any order).
  void setSelectionRect(CellFraction a, CellFraction b);
  void setSelectionLine(CellFraction start, CellFraction end);
  void setSelectionPoint(CellFraction at);
  void clearSelections();

  bool hasSelectionRect() const { return mHasRect; }
  bool hasSelectionLine() const { return mHasLine; }
  bool hasSelectionPoint() const { return mHasPoint; }
  // The rectangle's corners with lo <= hi in both fractions.
  CellFraction selectionRectLow() const { return mRectLow; }
  CellFraction selectionRectHigh() const { return mRectHigh; }
  CellFraction selectionLineStart() const { return mLineStart; }
  CellFraction selectionLineEnd() const { return mLineEnd; }
  CellFraction selectionPoint() const { return mPoint; }

  // The cell fraction under a drawing-area point (on the cell's plane), and
  // back; (0, 0) both ways without a view.
  CellFraction fractionAt(QPointF areaPoint) const;
  QPointF areaPointOf(CellFraction f) const;

public Q_SLOTS:
  void selectPointerTool();
  void selectHandTool();
  void selectRotateTool();
  void selectZoomTool();
  void selectMeasureTool();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  enum class Drag { None, Rect, Line, Point, Move };
  void drawMarks(QPainter& painter) const;
  void moveMarks(CellFraction by);
  // A released mark ends within the cell: the area on its edges, the line
  // clipped to them (an end inside stays), the point on the nearest place.
  void fitMarksIntoCell();
  // The add- and remove-atom tools; false when the user declined.
  bool startNewRefinementList();

  CCrystal* crystal = nullptr;  // not owned
  QPoint pressPoint;
  Drag drag = Drag::None;
  CellFraction dragFrom;
  bool mHasRect = false, mHasLine = false, mHasPoint = false;
  CellFraction mRectLow, mRectHigh{1.0, 1.0};
  CellFraction mLineStart{0.0, 0.5}, mLineEnd{1.0, 0.5};
  CellFraction mPoint{0.5, 0.5};
};
