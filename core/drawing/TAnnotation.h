#pragma once
// Annotations: the marks a user or a script puts over an image window or a
// drawing area (lines, arrows, double arrows, rectangles, circles, ovals,
// texts, boxed texts, scale bars). Every annotation has the type tag 'anot'
// and a kind telling which sort it is:
//
//   'anln' TAnnotationLine        'anbx' TAnnotationRect      (AnnotationShapes.h)
//   'arw1' TAnnotationArrow       'ancr' TAnnotationCircle
//   'arw2' TAnnotationDoubleArrow 'acrf' TFilledAnnotationCircle
//   'mrkr' TScaleMarker           'anov' TAnnotationOval
//   (TScaleMarker.h)              'antx' TAnnotationText(Edit) (AnnotationTexts.h)
//                                 'atxr' TAnnotationTextRect
//
// A selected annotation draws in the inverse of its colour; handles are
// green. Moves and resizes stay inside the movement bounds (the real
// rectangle, screen coordinates: the content of the window or drawing area).
// A copy takes the kind, colour, filled flag and ten times the annotation ID,
// and is never selected. Drag parts: 0 nothing, 1 body, 2/4/8/6 corners
// top-left/top-right/bottom-left/bottom-right, 3/9/7/5 sides top/left/
// bottom/right, 10/11 the ends of a line.
//
// Interface thread only.

#include <QPoint>
#include <cstdint>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"

class TAnnotation : public TObject {
public:
  TAnnotation();
  ~TAnnotation() override = default;

  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  // Shows the info text in the info panel.
  void ShowInfo() override;
  void SetWindow(TObjectWindow* window) override;
  void SetDrawingArea(TObjectSurface* area) override;
  TObject* Copy() override;
  virtual void SetColor(TRGBColor& newColor);
  // Moves the whole geometry by dx, dy object units (image pixels on an image
  // window), whatever the zoom, and not held inside the movement bounds: the
  // annotation may leave the image. Shift moves by screen pixels and stays
  // inside. The base moves the object rectangle only.
  virtual void ShiftInObject(int dx, int dy);

  // The movement bounds: the drawing area's or window's content rectangle
  // (also stored as the real rectangle), else the ±32767 rectangle.
  FRect boundsRect();
  // The colour drawn in: the colour, inverted while selected.
  TRGBColor DrawingColor() const;
  // Asks the user for a new colour (the base menu's "Set Color..."); true
  // when the colour dialog was accepted.
  bool ChooseColor(TRGBColor& colour, QWidget* parent, const QPoint& at);

  TRGBColor mColor{0.0f, 1.0f, 0.0f, 1.0f};
  bool mFilled = false;
  int32_t mAnnotationID = 0;
  uint32_t mKind = 0;
  TPoint mAnchor;

protected:
  // The copy rule: a fresh object part; kind, colour, filled flag, type tag
  // and ten times the ID taken over; anchor (0, 0), not selected.
  explicit TAnnotation(const TAnnotation* other);
  // The base menu: "Set Color...".
  bool runColorMenu(QContextMenuEvent* event);
};

// The inverse of a colour (alpha 1), the colour of selected annotations.
TRGBColor InvertedColor(const TRGBColor& c);
// The green handle square of half side 4 around a screen point.
QRect AnnotationHandle(double x, double y);
// A mouse position rounded to whole pixels, halves away from zero.
QPoint RoundedEventPosition(QMouseEvent* event);
// The zoom of a surface: how many screen pixels ten object units span.
float ObjectZoom(TObject* object);

class TAnnotationLine : public TAnnotation {
public:
  TAnnotationLine(int x1, int y1, int x2, int y2, TRGBColor* color);

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  void ShiftInObject(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  void SetObjectRect(TRect* r) override;
  using TObject::SetObjectRect;
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  bool InHandles(QPoint& p) override;
  TObject* Copy() override;

  // Sets both ends and the length.
  void Set(int x1, int y1, int x2, int y2);
  float GetLength();
  // Moves the whole line so that the anchor follows the pointer.
  void Drag(QPoint& p);

  FPoint mEnd1;
  FPoint mEnd2;
  int32_t mLineWidth = 2;
  float mLength = 0.0f;
  FPoint mScreenEnd1;
  FPoint mScreenEnd2;

protected:
  explicit TAnnotationLine(const TAnnotationLine* other);
  void refreshScreenEnds();
  void refreshEnds();
  void updateLength();
  // The shaft and its selection handles in the drawing colour.
  void drawLineAndHandles(QPainter& painter, TRGBColor& colour);
  // The object rectangle: the screen ends' box grown by 4.
  void setRectFromScreenEnds();
};

class TAnnotationArrow : public TAnnotationLine {
public:
  TAnnotationArrow(int x1, int y1, int x2, int y2, TRGBColor* color);
  void Draw(QPainter& painter) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;

protected:
  explicit TAnnotationArrow(const TAnnotationArrow* other) : TAnnotationLine(other) {}
};

class TAnnotationDoubleArrow : public TAnnotationLine {
public:
  TAnnotationDoubleArrow(int x1, int y1, int x2, int y2, TRGBColor* color);
  void Draw(QPainter& painter) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;

protected:
  explicit TAnnotationDoubleArrow(const TAnnotationDoubleArrow* other) : TAnnotationLine(other) {}
};

// An open arrow head at tip for a shaft from tail, 8 pixels long and wide.
void DrawArrowHead(QPainter& painter, const FPoint& tail, const FPoint& tip, float width, TRGBColor* colour);
