#pragma once
// Two drawable objects of the graph subsystem that other windows place:
// the oval (an ellipse given by its centre, horizontal half-axis and aspect
// ratio, which the user resizes by its outline or its four handles) and the
// circle given in graph coordinates, drawn in the plotting layer's current
// world window.

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"

class TDrawingArea;
class TWindow;

class TOval : public TObject {
public:
  // On a window: the frame is the window's content rectangle, else the
  // given one (when given).
  TOval(float centerX, float centerY, float radius, float aspect, TRGBColor& color, TRect* frame, TWindow* window);
  TOval(float centerX, float centerY, float radius, float aspect, TRGBColor& color, TDrawingArea* area);
  ~TOval() override = default;

  using TObject::Draw;
  void Draw(QPainter& painter) override;
  // Only the outline (within 3 pixels) and the handles hit; the inside does not.
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int flags) override;
  // Any drag resizes the oval until its outline runs through the pointer.
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  bool InHandles(QPoint& p) override;
  bool IsSelected() override { return mSelected; }
  virtual void DrawBaseUnits(QPainter& painter, int part);
  virtual void DrawHandles(QPainter& painter);

  // The bounding rectangle in object coordinates (nearest integers, or truncated).
  QRect ObjectBounds(bool truncated = false) const;

  float mCenterX, mCenterY;
  float mRadius;
  float mAspect;
  TRGBColor mColor;
  bool mFilled = false;
  QRect mFrame;

private:
  void setUp();
  QPointF screenCentre();
};

class TGraphicsCircle : public TObject {
public:
  TGraphicsCircle(float centerX, float centerY, float radius, TRGBColor& color, TWindow* window);
  TGraphicsCircle(float centerX, float centerY, float radius, TRGBColor& color, TDrawingArea* area);
  ~TGraphicsCircle() override = default;
  using TObject::Draw;
  void Draw(QPainter& painter) override;

  float mCenterX, mCenterY, mRadius;
  TRGBColor mColor;
};
