#pragma once
// The mouse of the complex-plane plots: the palette's pointer, zoom and
// hand tools, the wheel and the double click back to the home view, on the
// view range of the plot widget (a drawing area). The widgets differ in
// what a pointer press hits and whether a pointer drag pans; they say so
// through the hooks.

#include <functional>

#include <QPoint>

#include "analysis/ui/ComplexPlaneView.h"

class QMouseEvent;
class QWheelEvent;
class TDrawingArea;

class ComplexPlaneMouse {
public:
  struct Hooks {
    std::function<void(double px, double py, double& x, double& y)> toGraph;
    std::function<TRect()> plotRect;
    // A press at graph (x, y) for the window's click-to-set; true when taken.
    std::function<bool(double x, double y)> clickToSet;
    // The pointer's peak hit test after the selection object had its turn.
    std::function<void(QPoint p)> pointerPress;
    // A pointer drag on empty plot pans.
    bool pointerPans = false;
  };

  // home: largest and smallest real part, largest and smallest imaginary part.
  ComplexPlaneMouse(TDrawingArea* area, ComplexPlaneRange view, float* home[4], bool& dragX, bool& dragY,
                    Hooks hooks);

  void press(QMouseEvent* event);
  // A move with the button held (the peaks plot shows the cursor's graph
  // point otherwise).
  void move(QMouseEvent* event);
  void release(QMouseEvent* event);
  // Home view, magnification 1, no pan, equal scales.
  void doubleClick();
  void wheel(QWheelEvent* event);

private:
  void magnify(QPoint p);
  void handDown(QPoint p);
  void handDrag(QPoint p);

  TDrawingArea* mArea;
  ComplexPlaneRange mView;
  float* mHome[4];
  bool& mDragX;
  bool& mDragY;
  Hooks mHooks;
};
