#pragma once
// TAnnularDetector: the ring that marks the inner and outer radius of an
// annular STEM detector over a diffraction pattern or power spectrum. The
// user drags either circle (or one of its four handles) to a new radius;
// after every drag step the detector sends 'aDet' to its listeners with the
// two radii (data: two floats, inner then outer, valid while the listeners
// run). The owner turns them into detector angles, and sets the radii
// directly when the user enters angles there.
//
// Centre and radii are in the pixels of the surface that shows the
// detector, the coordinates of its mouse points and of its painter; the
// detector converts nothing. An inner radius dragged below 2 pixels becomes
// 0 (a disc). Nothing keeps the inner radius below the outer one: both are
// stored and sent as dragged.
//
// It filters nothing, has no info text and no property window. Interface
// thread only; the listeners run inside mouseMoveEvent.

#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"

class TAnnularDetector : public TObject, public TCommander {
public:
  // Which circle a drag changes (the drag part).
  enum Part : int32_t { kNoCircle = 0, kInnerCircle = 10, kOuterCircle = 11 };

  // Centred on the image of the window (its pixel array's halves), else on
  // the window's widget; inner radius centre.x / 8, outer centre.x / 4.
  explicit TAnnularDetector(TObjectWindow* window);
  // The same, centred on the halves of the area's (width - 1, height - 1).
  explicit TAnnularDetector(TObjectSurface* area);
  // The same ring on the same owner, not selected and without listeners;
  // it drags the circle grabbed on the original.
  TAnnularDetector(const TAnnularDetector& other);
  TAnnularDetector& operator=(const TAnnularDetector&) = delete;
  ~TAnnularDetector() override = default;

  // Both circles in red, the handles in green while selected.
  void Draw(QPainter& painter) override;
  // Only the circle being dragged (both when none is).
  void DrawBaseUnits(QPainter& painter);
  void DrawHandles(QPainter& painter);
  // The handles (left, right, top, bottom of the inner circle, then of the
  // outer), each hit within 5 pixels; sets the drag part.
  bool InHandles(QPoint& p) override;
  // A handle, else within 6 pixels of a circle (the inner one first); sets
  // the drag part.
  bool InObject(QPoint& p) override;
  // Selects the detector, so that its owner drags it.
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  // The grabbed circle through the pointer, then 'aDet'.
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  TObject* Copy() override;

  float center[2] = {0.0f, 0.0f};
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;

private:
  void centreOn(float width, float height);
  // The eight handle points (the handle squares are about them rounded).
  void handlePoints(QPointF points[8]) const;
  void sendRadii();
};
