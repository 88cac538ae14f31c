#pragma once
// Boxes over the peaks of a peak list that show the user's verdict on each
// peak (its mark): yellow none, green accepted, red rejected. A click on a
// box writes the position the peak had when the boxes were made to the log.
// The boxes cannot be moved. Analysis windows that let the user accept and
// reject peaks rebuild the boxes after every change.

#include <cstdint>
#include <vector>

#include "core/drawing/AnnotationShapes.h"

class QPainter;
class TObjectSurface;
class TObjectWindow;
class TPeakAnnotations;
class TPeakList;

class TPeakAnnotationRect : public TAnnotationRect {
public:
  TPeakAnnotationRect(int left, int top, int right, int bottom, TRGBColor* color, TPeakAnnotations* owner);
  void Shift(int, int) override {}
  // On a hit: selected, and the owner is told the box's centre; false in
  // both cases, so the press stays with the window.
  bool mousePressEvent(QMouseEvent* event, int flags) override;
  bool mouseMoveEvent(QMouseEvent*, int) override { return true; }

  TPeakAnnotations* owner;
};

class TPeakAnnotations {
public:
  // halfSize: half the side of a box in image pixels.
  TPeakAnnotations(TObjectWindow* window, TPeakList* list, int halfSize);
  TPeakAnnotations(TObjectSurface* area, TPeakList* list, int halfSize);
  ~TPeakAnnotations();
  TPeakAnnotations(const TPeakAnnotations&) = delete;
  TPeakAnnotations& operator=(const TPeakAnnotations&) = delete;

  void Draw(QPainter& painter);
  // "Peak at %.2f, %.2f" of the first copied peak within 4 pixels of (x, y).
  void mousePressed(int x, int y);

  int32_t count = 0;
  std::vector<TPeakAnnotationRect*> boxes;  // owned
  TPeakList* peaks = nullptr;                // an owned copy of the list

private:
  void build(TObjectWindow* window, TObjectSurface* area, TPeakList* list, int halfSize);
};
