#pragma once
// Free drawing functions over QPainter in the manner of a classic 2-D drawing
// library: outlines and fills of rectangles, ovals, circles and arcs, lines,
// crosses and text, over the system's rectangle and point types and its two
// colour types.
//
// Painter state that callers rely on:
// - A function that takes a colour sets it as the pen colour and the painter
//   keeps it; the fills (paintRect, EraseRect, paintOval, fillCircle,
//   paintCircle) use their own brush and leave pen and brush alone.
// - A width above 0 sets the pen width (0 or less keeps the current one).
//   frameRect, frameOval, the circle outlines and frameArc with a colour keep
//   that width; the other functions that take a width set it back to 1 after
//   drawing.
// - A TRect covers columns left .. right-1 and rows top .. bottom-1: it is
//   drawn as the QRect with corners (left, top) and (right-1, bottom-1). A
//   QRectF given by reference is drawn with truncated corners.
// - Colour pointers must not be null unless noted ("may be null"); a null
//   colour keeps the pen colour.

#include <QFont>
#include <QPainter>
#include <QString>

#include "core/drawing/Colors.h"
#include "core/numeric/Rectangles.h"

class QWidget;

// The QRect a TRect is drawn as, and the QRectF it fills.
QRect DrawnRect(const TRect& r);
QRectF FilledRect(const TRect& r);
// The QRect of a QRectF's corners truncated toward zero.
QRect TruncatedRect(const QRectF& r);

void RGBForeColor(QPainter& p, TRGBColor* color);
void RGBForeColor(QPainter& p, CRGBColor* color);

void frameRect(QPainter& p, const TRect& r, float width = 0);
void frameRect(QPainter& p, const TRect* r, float width = 0);
void frameRect(QPainter& p, const QRect& r, float width = 0);
void frameRect(QPainter& p, const QRect* r, float width = 0);
void frameRect(QPainter& p, const QRectF& r, float width = 0);  // truncated corners
void frameRect(QPainter& p, const QRectF* r, float width = 0);  // unrounded
void frameRect(QPainter& p, const TRect& r, TRGBColor* color, float width);
void frameRect(QPainter& p, const TRect* r, TRGBColor* color, float width);
void frameRect(QPainter& p, const TRect& r, CRGBColor* color, float width);
void frameRect(QPainter& p, const TRect* r, CRGBColor* color, float width);
void frameRect(QPainter& p, const QRect& r, TRGBColor* color, float width);
void frameRect(QPainter& p, const QRect* r, TRGBColor* color, float width);
void frameRect(QPainter& p, const QRect& r, CRGBColor* color, float width);
void frameRect(QPainter& p, const QRect* r, CRGBColor* color, float width);
void frameRect(QPainter& p, const QRectF& r, TRGBColor* color, float width);  // truncated corners
void frameRect(QPainter& p, const QRectF* r, TRGBColor* color, float width);  // truncated corners
void frameRect(QPainter& p, const QRectF& r, CRGBColor* color, float width);
void frameRect(QPainter& p, const QRectF* r, CRGBColor* color, float width);

// Without a colour: solid black, whatever the painter's brush is.
void paintRect(QPainter& p, const TRect& r);
void paintRect(QPainter& p, const TRect* r);
void paintRect(QPainter& p, const QRect& r);
void paintRect(QPainter& p, const QRect* r);
void paintRect(QPainter& p, const QRectF* r);  // truncated corners, far ones inclusive
void paintRect(QPainter& p, const TRect& r, TRGBColor* color);
void paintRect(QPainter& p, const TRect* r, TRGBColor* color);
void paintRect(QPainter& p, const TRect& r, CRGBColor* color);
void paintRect(QPainter& p, const TRect* r, CRGBColor* color);
void paintRect(QPainter& p, const QRect& r, TRGBColor* color);
void paintRect(QPainter& p, const QRect* r, TRGBColor* color);
void paintRect(QPainter& p, const QRect& r, CRGBColor* color);
void paintRect(QPainter& p, const QRect* r, CRGBColor* color);
void paintRect(QPainter& p, const QRectF& r, TRGBColor* color);  // truncated corners
void paintRect(QPainter& p, const QRectF* r, TRGBColor* color);
void paintRect(QPainter& p, const QRectF& r, CRGBColor* color);
void paintRect(QPainter& p, const QRectF* r, CRGBColor* color);

// Exactly paintRect with the same rectangle and colour.
void EraseRect(QPainter& p, const TRect& r, TRGBColor* color);
void EraseRect(QPainter& p, const TRect* r, TRGBColor* color);
void EraseRect(QPainter& p, const QRect& r, TRGBColor* color);
void EraseRect(QPainter& p, const QRect* r, TRGBColor* color);
void EraseRect(QPainter& p, const QRectF& r, TRGBColor* color);
void EraseRect(QPainter& p, const QRectF* r, TRGBColor* color);

void frameOval(QPainter& p, const TRect& r, float width = 0);
void frameOval(QPainter& p, const TRect* r, float width = 0);
void frameOval(QPainter& p, const QRect& r, float width = 0);
void frameOval(QPainter& p, const QRect* r, float width = 0);
void frameOval(QPainter& p, const TRect* r, TRGBColor* color, float width);
void frameOval(QPainter& p, const QRect* r, TRGBColor* color, float width);
void frameOval(QPainter& p, const TRect* r, CRGBColor* color, float width);
void frameOval(QPainter& p, const QRect* r, CRGBColor* color, float width);
// Centre and radius: the box at (R(x - r), R(y - r)) with side R(2r), R
// rounding half away from zero. The colour may be null.
void frameOval(QPainter& p, float x, float y, float radius, TRGBColor* color, float width);
void frameOval(QPainter& p, float x, float y, float radius, CRGBColor* color, float width);
void frameCircle(QPainter& p, float x, float y, float radius, TRGBColor* color, float width);
void frameCircle(QPainter& p, float x, float y, float radius, CRGBColor* color, float width);
void frameCircle(QPainter& p, const FPoint& centre, float radius, TRGBColor* color, float width);
void frameCircle(QPainter& p, const FPoint& centre, float radius, CRGBColor* color, float width);
void drawCircle(QPainter& p, float x, float y, float radius, TRGBColor* color, float width);
void drawCircle(QPainter& p, float x, float y, float radius, CRGBColor* color, float width);
void drawCircle(QPainter& p, const FPoint& centre, float radius, TRGBColor* color, float width);
void drawCircle(QPainter& p, const FPoint& centre, float radius, CRGBColor* color, float width);

// Without a colour: the painter's brush colour, solid. The painter's brush is
// never changed.
void paintOval(QPainter& p, const TRect& r);
void paintOval(QPainter& p, const TRect* r);
void paintOval(QPainter& p, const QRect& r);
void paintOval(QPainter& p, const QRect* r);
void paintOval(QPainter& p, const TRect& r, const QColor& color);  // the QColor's own alpha
void paintOval(QPainter& p, const TRect* r, const QColor& color);
void paintOval(QPainter& p, const QRect& r, const QColor& color);
void paintOval(QPainter& p, const QRect* r, const QColor& color);
void paintOval(QPainter& p, const TRect* r, TRGBColor* color);
void paintOval(QPainter& p, const QRect* r, TRGBColor* color);
void paintOval(QPainter& p, const TRect* r, CRGBColor* color);
void paintOval(QPainter& p, const QRect* r, CRGBColor* color);
void paintOval(QPainter& p, float x, float y, float radius, TRGBColor* color);
void paintOval(QPainter& p, float x, float y, float radius, CRGBColor* color);
void fillCircle(QPainter& p, float x, float y, float radius, TRGBColor* color);
void fillCircle(QPainter& p, float x, float y, float radius, CRGBColor* color);
void fillCircle(QPainter& p, const FPoint& centre, float radius, TRGBColor* color);
void fillCircle(QPainter& p, const FPoint& centre, float radius, CRGBColor* color);
void paintCircle(QPainter& p, float x, float y, float radius, TRGBColor* color);
void paintCircle(QPainter& p, float x, float y, float radius, CRGBColor* color);
void paintCircle(QPainter& p, const FPoint& centre, float radius, TRGBColor* color);
void paintCircle(QPainter& p, const FPoint& centre, float radius, CRGBColor* color);

// Arc of the ellipse in r from start to end, degrees counter-clockwise from
// three o'clock. Without a colour the width goes back to 1 after drawing.
void frameArc(QPainter& p, QRect r, float start, float end, float width);
void frameArc(QPainter& p, const QRect* r, float start, float end, float width);
void frameArc(QPainter& p, const QRect* r, float start, float end, TRGBColor* color, float width);
void frameArc(QPainter& p, const QRect* r, float start, float end, CRGBColor* color, float width);

// Coordinates truncated, colour required, width unchanged.
void drawLine(QPainter& p, float x1, float y1, float x2, float y2, TRGBColor* color);
void drawLine(QPainter& p, float x1, float y1, float x2, float y2, CRGBColor* color);
// Exact coordinates; the colour may be null; width back to 1.
void drawLine(QPainter& p, float x1, float y1, float x2, float y2, float width, TRGBColor* color);
void drawLine(QPainter& p, float x1, float y1, float x2, float y2, float width, CRGBColor* color);
// Truncated coordinates, current colour; width back to 1.
void drawLine(QPainter& p, float x1, float y1, float x2, float y2, float width);
// Between two points; the colour may be null; width back to 1.
void drawLine(QPainter& p, const QPointF& from, const QPointF& to, float width, TRGBColor* color);
void drawLine(QPainter& p, const QPointF& from, const QPointF& to, float width, CRGBColor* color);
void drawLine(QPainter& p, const QPoint& from, const QPoint& to, float width, TRGBColor* color);
void drawLine(QPainter& p, const QPoint& from, const QPoint& to, float width, CRGBColor* color);

// A plus sign of half-size s: horizontal line first, then vertical. Width
// back to 1. A QPoint centre gives ends truncated toward zero.
void drawCross(QPainter& p, const FPoint& centre, float s, float width);
void drawCross(QPainter& p, const QPointF& centre, float s, float width);
void drawCross(QPainter& p, const QPoint& centre, float s, float width);
void drawCross(QPainter& p, float x, float y, float s, float width);
void drawCross(QPainter& p, const FPoint& centre, TRGBColor* color, float s, float width);
void drawCross(QPainter& p, const QPointF& centre, TRGBColor* color, float s, float width);
void drawCross(QPainter& p, const QPoint& centre, TRGBColor* color, float s, float width);
void drawCross(QPainter& p, float x, float y, TRGBColor* color, float s, float width);
void drawCross(QPainter& p, const FPoint& centre, CRGBColor* color, float s, float width);
void drawCross(QPainter& p, const QPointF& centre, CRGBColor* color, float s, float width);
void drawCross(QPainter& p, const QPoint& centre, CRGBColor* color, float s, float width);
void drawCross(QPainter& p, float x, float y, CRGBColor* color, float s, float width);

// Text with its baseline starting at the point. The colour may be null. A
// point size other than -1 sets the painter's font size (and weight bold when
// bold is true), which the painter keeps. A null text draws nothing.
void drawText(QPainter& p, float x, float y, const char* text, TRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, float x, float y, const QString& text, TRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPointF& at, const char* text, TRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPointF& at, const QString& text, TRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPoint& at, const char* text, TRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPoint& at, const QString& text, TRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, float x, float y, const char* text, CRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, float x, float y, const QString& text, CRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPointF& at, const char* text, CRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPointF& at, const QString& text, CRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPoint& at, const char* text, CRGBColor* color, int pointSize = -1, bool bold = false);
void drawText(QPainter& p, const QPoint& at, const QString& text, CRGBColor* color, int pointSize = -1, bool bold = false);

// Width in pixels of the text's bounding rectangle in the painter's font.
int stringwidth(QPainter& p, const char* text);

// The same lines and crosses on a widget: each opens its own painter, so
// nothing of its state outlives the call. Call them from a paint event.
void drawLine(QWidget* w, const QPointF& from, const QPointF& to, float width, TRGBColor* color);
void drawLine(QWidget* w, const QPointF& from, const QPointF& to, float width, CRGBColor* color);
void drawLine(QWidget* w, const QPoint& from, const QPoint& to, float width, TRGBColor* color);
void drawLine(QWidget* w, const QPoint& from, const QPoint& to, float width, CRGBColor* color);
void drawLine(QWidget* w, float x1, float y1, float x2, float y2, TRGBColor* color);
void drawLine(QWidget* w, float x1, float y1, float x2, float y2, CRGBColor* color);
void drawLine(QWidget* w, float x1, float y1, float x2, float y2, float width, TRGBColor* color);
void drawLine(QWidget* w, float x1, float y1, float x2, float y2, float width, CRGBColor* color);
void drawLine(QWidget* w, float x1, float y1, float x2, float y2);  // the painter's default pen
void drawCross(QWidget* w, const FPoint& centre, float s, float width);
void drawCross(QWidget* w, const QPointF& centre, float s, float width);
void drawCross(QWidget* w, const QPoint& centre, float s, float width);
void drawCross(QWidget* w, float x, float y, float s, float width);
