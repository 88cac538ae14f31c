#pragma once
// CCrystalWidget: the drawing area that shows one projected view (CCrystal)
// in a dialog and turns the mouse into actions on it by the palette's
// current tool: hand pans, rotate turns (Shift: about the viewing axis),
// zoom magnifies (Shift: by 2), ruler and angle measure, the question mark
// asks about an atom; Option-drag pans with any tool; a double click resets
// the view; the wheel zooms when the owner switches mZoomEnabled on. The
// view is not owned.
//
// So far it serves the specimen-bounds dialog; the area, line and point
// marks of the STEM set-up and the refinement's choice of atoms are not
// built yet (those tools fall to the drawing area's own handling).

#include "image/ui/dialogs/TDrawingArea.h"

class CCrystal;
struct TVector;

class CCrystalWidget : public TDrawingArea {
  Q_OBJECT

public:
  explicit CCrystalWidget(QWidget* parent = nullptr);

  // Shows the view, which repaints this widget from now on, sized to it.
  void setCrystal(CCrystal* crystal);
  CCrystal* getCrystal() const { return crystal; }
  // The view along the direction at magnification 1, repainted.
  void setZone(TVector& zone);

  int32_t selectionMode = 0;  // written by owners that place marks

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
  CCrystal* crystal = nullptr;  // not owned
  QPoint pressPoint;
};
