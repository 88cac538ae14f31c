#pragma once
// The measuring line users draw over images with the line and ruler tools,
// and the drawable segment other parts build by program. It keeps its ends in
// object coordinates (image pixels over an image) and in screen coordinates,
// reports its length and angle (calibrated when the image it lies on is),
// moves as a whole or by either end (Shift keeps it at 0, 45 or 90 degrees),
// draws itself with handles, and has a small context menu.
//
//   TLine        type 'line'
//   TArrow       'arow'  a line with an open arrow head at end 2
//   TLineVector  'vect'  a directed line (angle over the full circle) whose
//                        menu rotates the image to align it
//   TRuler       'rulr'  a line with its own stored defaults, "Ruler=" texts
//
// Drag parts: 0 nothing held, 1 the whole line, 10 end 1, 11 end 2.
// The movement bounds are the real rectangle (screen coordinates).
//
// Stored defaults (QSettings, float values): "LineWidth", "LineHandleSize",
// "LineColorRed/Green/Blue", "LineHandleColorRed/Green/Blue", and the same
// eight with "Ruler" for rulers. They are read at construction and written
// only when the user ticks "set globally" in the options dialog.
//
// Interface thread only.

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"

class TLineImageSource;

class TLine : public TObject {
public:
  // Ends in object coordinates; finished and selected when they differ.
  TLine(int x1, int y1, int x2, int y2, TObjectWindow* window, QRect* bounds);
  // Ends in screen coordinates; end 2 held for the following moves.
  TLine(int x1, int y1, int x2, int y2, TObjectSurface* area, QRect* bounds);
  // Born at a press point (screen): both ends there, end 2 held. The colour,
  // when given, replaces red before the stored defaults are read.
  TLine(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds);
  TLine(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds);
  // Inside an image object (the parent object converts the coordinates).
  TLine(QPoint& p, TObject* image);
  // Screen ends.
  TLine(TPoint& a, TPoint& b, TObjectWindow* window, QRect* bounds);
  TLine(TPoint& a, TPoint& b, TObjectSurface* area, QRect* bounds);
  // Object ends.
  TLine(FPoint& a, FPoint& b, TObjectWindow* window, QRect* bounds);
  TLine(FPoint& a, FPoint& b, TObjectSurface* area, QRect* bounds);
  explicit TLine(TLine* other);
  ~TLine() override = default;

  void Draw(QPainter& painter) override;
  void Shift(int dx, int dy) override;
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int tool) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  void ShowInfo() override;
  bool InHandles(QPoint& p) override;
  void SetWindow(TObjectWindow* window) override;
  void GetObjectInfoText(char* text) override;
  TObject* Copy() override;
  virtual float GetLength();
  virtual float GetAngle();

  // Sets the object ends only.
  void Set(int x1, int y1, int x2, int y2);
  // The point with the smaller x (b for equal x) becomes end 1.
  void SetScreenPoints(FPoint& a, FPoint& b);
  // Moves the whole line so that the anchor follows the pointer.
  void Drag(QPoint& p);
  void WriteLineInfo();

  // The options dialog on the line's width, handle size and colours; when it
  // is accepted with "set globally" ticked the values become the stored
  // defaults of the class.
  void EditProperties();
  // Writes the line's drawing properties as the stored defaults ("Line..."
  // keys, or "Ruler..." keys for a ruler).
  void StoreDefaults();
  // Reads the stored defaults with the line's current values as defaults.
  void ReadDefaults(const char* prefix);

  // The image the line lies on, through its window or drawing area; null
  // when it is shown elsewhere.
  TLineImageSource* ImageSource() const;

  FPoint mEnd1;
  FPoint mEnd2;
  float mWidth = 2.0f;
  float mHandleSize = 4.0f;
  TRGBColor mColor{1.0f, 0.0f, 0.0f, 1.0f};
  TRGBColor mHandleColor{0.0f, 1.0f, 0.0f, 1.0f};
  int32_t mCalibrationUnit = 0;
  float mCalibrationFactor = 1.0f;
  FPoint mAnchor;
  FPoint mScreenEnd1;
  FPoint mScreenEnd2;

protected:
  // The menu's entries that the classes share, by action text.
  bool runMenuChoice(const QString& choice);
  // The prefix of the stored defaults: "Line" or "Ruler".
  virtual const char* defaultsPrefix() const { return "Line"; }
  virtual const char* infoPrefix() const { return "Line="; }
  void refreshScreenEnds();
  void refreshObjectEnds();
  // Moves screen end 2 (held) with the pointer, Shift constraining it.
  bool dragEnd(const QPoint& p, bool shift);
  // Holds the end whose handle square of half side s is under p (drag part
  // 10 or 11, the other end the anchor); false when neither is.
  bool holdHandleAt(const QPoint& p, double s);

private:
  void initLine(TRGBColor* colour);
  // The bodies the window and drawing-area constructors share. From screen
  // ends: end 2 held for the following moves. From object ends: the caller
  // finishes the line.
  void initFromScreenEnds(const FPoint& end1, const FPoint& end2, TRGBColor* colour, QRect* bounds);
  void initFromObjectEnds(const FPoint& end1, const FPoint& end2, QRect* bounds);
  void takeCalibration();
  void setBounds(QRect* bounds);
  void finishPressLine();
  void finishObjectLine();
};

class TArrow : public TLine {
public:
  TArrow(int x1, int y1, int x2, int y2, TObjectWindow* window, QRect* bounds);
  TArrow(int x1, int y1, int x2, int y2, TObjectSurface* area, QRect* bounds);
  TArrow(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds);
  TArrow(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds);
  TArrow(FPoint& a, FPoint& b, TObjectWindow* window, QRect* bounds);
  TArrow(FPoint& a, FPoint& b, TObjectSurface* area, QRect* bounds);
  explicit TArrow(TLine* other);
  void Draw(QPainter& painter) override;
  TObject* Copy() override;
};

class TLineVector : public TLine {
public:
  TLineVector(int x1, int y1, int x2, int y2, TObjectWindow* window, QRect* bounds);
  TLineVector(int x1, int y1, int x2, int y2, TObjectSurface* area, QRect* bounds);
  TLineVector(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds);
  TLineVector(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds);
  TLineVector(FPoint& a, FPoint& b, TObjectWindow* window, QRect* bounds);
  TLineVector(FPoint& a, FPoint& b, TObjectSurface* area, QRect* bounds);
  explicit TLineVector(TLine* other);
  void Draw(QPainter& painter) override;
  bool mouseMoveEvent(QMouseEvent* event, int tool) override;
  bool contextMenuEvent(QContextMenuEvent* event) override;
  bool InHandles(QPoint& p) override;
  TObject* Copy() override;
  // In degrees, (-180, 180]: 0 pointing right, 90 pointing up, from end 1 to end 2.
  float GetAngle() override;

  // The clockwise rotation that makes the vector horizontal or vertical.
  float HorizontalAlignmentAngle();
  float VerticalAlignmentAngle();
  // "Rotate Image aligning Line to Horizontal/Vertical" on the image the
  // vector lies on; false when it lies on none or no crop was made.
  bool RotateImageAligningLine(bool toHorizontal);
};

class TRuler : public TLine {
public:
  TRuler(QPoint& p, TObjectWindow* window, TRGBColor* colour, QRect* bounds);
  TRuler(QPoint& p, TObjectSurface* area, TRGBColor* colour, QRect* bounds);
  explicit TRuler(TLine* other);
  bool contextMenuEvent(QContextMenuEvent* event) override;
  void GetObjectInfoText(char* text) override;
  TObject* Copy() override;

protected:
  const char* defaultsPrefix() const override { return "Ruler"; }
  const char* infoPrefix() const override { return "Ruler="; }

private:
  void initRuler();
};

// The two base points of an open arrow head at tip for a shaft from tail:
// 8 pixels back along the shaft, 4 pixels to either side. False for a shaft
// of no length.
bool ArrowHeadBase(double tailX, double tailY, double tipX, double tipY, FPoint& base1, FPoint& base2);

// The pointer geometry the measuring lines and the line annotations share,
// all in screen coordinates.
//
// Whether p lies on the segment from a to b: less than 4 pixels from its
// line and inside its bounding box grown by 4. A segment of no length is
// never hit.
bool PointOnSegment(const FPoint& a, const FPoint& b, const QPoint& p);
// The end whose handle square (half side s, corners rounded to pixels)
// holds p: 1 for a, else 2 for b, 0 for neither.
int HandleAt(const FPoint& a, const FPoint& b, const QPoint& p, double s);
// Where an end dragged from the anchor to the pointer goes with Shift held:
// straight above or below the anchor for a drag steeper than 1.5 (or of no
// width), level with it for one flatter than 0.5, else on the diagonal
// through the anchor at the pointer's width. Diagonal, when given, tells
// whether the last case applied.
FPoint ConstrainedEnd(const FPoint& anchor, const FPoint& pointer, bool* diagonal = nullptr);
// Moves both ends by (dx, dy) when both stay inside the bounds (edges
// included); false, and neither moved, otherwise.
bool MoveEndsInside(FPoint& end1, FPoint& end2, double dx, double dy, const FRect& bounds);
