#pragma once
// The closed-shape annotations: rectangle ('anbx'), circle ('ancr') with its
// filled form ('acrf'), and axis-aligned oval ('anov'). Each keeps its extent
// as a rectangle in object coordinates, draws in screen coordinates with four
// green handles while selected, moves whole or is reshaped by its handles,
// and is clamped to the movement bounds (the circle's side drag excepted).

#include "core/drawing/TAnnotation.h"

class TAnnotationRect : public TAnnotation {
public:
  TAnnotationRect(int left, int top, int right, int bottom, TRGBColor* color);
  TAnnotationRect(TRect* r, TRGBColor* color);

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  void ShiftInObject(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  bool InHandles(QPoint& p) override;
  TObject* Copy() override;

  // The handles around the screen corners (zero without extent).
  void SetActiveHandles();
  void Drag(TPoint& p);
  // Moves the held corner; the opposite corner (the anchor) stays.
  void DragCorner(TPoint& p);

  // Top-left, top-right, bottom-left, bottom-right, screen coordinates.
  TRect mHandles[4];
  FRect mObjectRect;
  FRect mScreenRect;

protected:
  explicit TAnnotationRect(const TAnnotationRect* other);
};

class TAnnotationCircle : public TAnnotation {
public:
  TAnnotationCircle(int h, int v, int radius, TRGBColor* color);

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  void ShiftInObject(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  bool InHandles(QPoint& p) override;
  TObject* Copy() override;

  void SetActiveHandles();
  void Drag(TPoint& p);
  // Moves the held side; the shape stays a circle about the opposite side.
  void DragMidPoint(TPoint& p, Qt::KeyboardModifiers modifiers);

  // Top, left, bottom, right side middles, screen coordinates.
  TRect mHandles[4];
  FRect mObjectRect;

protected:
  explicit TAnnotationCircle(const TAnnotationCircle* other);
  // The circle's square on screen.
  FRect screenSquare();
  // The square on screen as whole pixels.
  TRect screenRect();
};

class TFilledAnnotationCircle : public TAnnotationCircle {
public:
  TFilledAnnotationCircle(int h, int v, int radius, TRGBColor* color);
  void Draw(QPainter& painter) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  TObject* Copy() override;

protected:
  explicit TFilledAnnotationCircle(const TFilledAnnotationCircle* other) : TAnnotationCircle(other) {}
};

class TAnnotationOval : public TAnnotation {
public:
  TAnnotationOval(int left, int top, int right, int bottom, TRGBColor* color);

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  void ShiftInObject(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  // Selects the oval and takes the press.
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  bool InHandles(QPoint& p) override;
  TObject* Copy() override;

  void SetActiveHandles();
  void Drag(TPoint& p);
  // Moves the held side; with Alt or Meta the oval grows or shrinks
  // symmetrically about its centre.
  void DragMidPoint(TPoint& p, Qt::KeyboardModifiers modifiers);
  // Reached through the corner drag parts an owner may set: resizes an oval
  // with equal semi-axes from the anchor to the pointer, turns any other
  // about its centre.
  void DragCorner(TPoint& p);
  void Rotate(TPoint& p);

  TRect mHandles[4];
  FRect mObjectRect;
  FRect mScreenRect;
  // The rotation state the corner drags keep.
  double mCentreX = 0.0, mCentreY = 0.0;
  float mRotation = 0.0f;
  float mSemiAxisA = 0.0f, mSemiAxisB = 0.0f;
  // Coefficients of A x² + B xy + C y² = 1 about the centre.
  double mEllipseA = 0.0, mEllipseB = 0.0, mEllipseC = 0.0;

protected:
  explicit TAnnotationOval(const TAnnotationOval* other);
  void updateEllipse();
};
