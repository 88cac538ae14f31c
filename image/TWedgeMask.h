#pragma once
// TWedgeMask: passes (or, opaque, blocks) the frequencies whose direction
// from the image centre lies between two directions, with the opposite
// sector: a double sector through the centre. It has a hard edge only (the
// edge width is not used). The two directions end in handles that drag them.

#include "image/TMask.h"

class TWedgeMask : public TMask {
public:
  // Part codes of the hit test.
  enum Part : uint16_t { kBody = 1, kDirection1Handle = 10, kDirection2Handle = 11 };

  // Centred on the image (the owner's when null), with the directions
  // (cx/4, −cy/8) and (cx/8, −cy/4); shows the info text.
  explicit TWedgeMask(TObjectWindow* window, TImage* image = nullptr);
  explicit TWedgeMask(TObjectSurface* area, TImage* image = nullptr);
  TWedgeMask(const TWedgeMask& other) = default;

  // A pixel is in the sector when its angles to both directions are at most
  // the angle between them (the centre pixel never is); it and its twin get
  // the inside value. A zero direction gives no sector.
  TArray* GetMask(TImage* image) override;
  bool InMask(QPoint& p) override;
  bool InHandles(QPoint& p) override;
  // Drags the handle that the hit test found.
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  void Draw(QPainter& painter) override;
  // Part 0: both arrows; 10 or 11: the arrow of that direction.
  void DrawBaseUnits(QPainter& painter, int32_t part) override;
  void DrawHandles(QPainter& painter) override;
  // "Wedge Mask: \nGa1 = .. Deg \nGa2 = .. Deg", whatever the image's unit.
  void GetObjectInfoText(char* buffer) override;
  TObject* Copy() override { return new TWedgeMask(*this); }

  TVector direction1;  // first bounding direction from the centre, image pixels (x, y)
  TVector direction2;  // second bounding direction

private:
  void initWedge(TImage* image);
  // The screen point of centre + (x, y).
  QPointF screenPoint(double x, double y);
};
