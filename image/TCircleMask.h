#pragma once
// TCircleMask: the ring about the image centre that passes (or, opaque,
// blocks) the frequencies between an inner and an outer radius, with a
// cosine-squared rim on both boundaries when soft. An inner radius of 0
// makes it a disc, the usual low-pass filter of a transform. Its centre is
// fixed; only the radii are dragged.
//
// Parts (partCode): 10 the inner circle, 11 the outer circle (a handle or
// within 6 pixels of the circle).

#include "image/TMask.h"

class TCircleMask : public TMask {
public:
  // center from the image (the owner's when image is null), radii
  // center.x / 8 and center.x / 4; selected; the info text shown.
  explicit TCircleMask(TObjectWindow* window, TImage* image = nullptr);
  explicit TCircleMask(TObjectSurface* area, TImage* image = nullptr);
  TCircleMask(const TCircleMask& other);

  // ---- mask ----
  void DrawBaseUnits(QPainter& painter, int32_t part) override;
  bool InMask(QPoint& p) override;
  // An inner radius below 3 becomes 0 (and stays so) first.
  TArray* GetMask(TImage* image) override;
  void DrawHandles(QPainter& painter) override;

  // ---- TObject ----
  void Draw(QPainter& painter) override;
  bool InHandles(QPoint& p) override;
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  // "Circular Mask: \nR1 = … Px \nR2 = … Px" in the image's unit.
  void GetObjectInfoText(char* buffer) override;
  TObject* Copy() override { return new TCircleMask(*this); }

  // The centre on the owner's widget (exact).
  QPointF CentreOnScreen();

  float innerRadius = 0.0f;  // image pixels; a drag below 2 sets 0
  float outerRadius = 0.0f;

private:
  void initialise(TImage* image);
  void drawCircleOf(QPainter& painter, float radius);
  void handlesOf(float radius, QPointF handles[4]);
};
