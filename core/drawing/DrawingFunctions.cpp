#include "core/drawing/DrawingFunctions.h"

#include <QFontMetrics>
#include <QLine>
#include <QLineF>
#include <QPainterPath>
#include <QWidget>
#include <optional>

#include "core/drawing/DrawingHelpers.h"
#include "core/numeric/NumericHelpers.h"

namespace {

// Copies the painter's pen, changes its colour (when given) and its width
// (when above 0) and sets the copy; the painter keeps it.
void SetPen(QPainter& p, const QColor* color, float width) {
  if (!color && !(width > 0)) return;
  QPen pen = p.pen();
  if (color) pen.setColor(*color);
  if (width > 0) pen.setWidthF(width);
  p.setPen(pen);
}

// After drawing: the pen width back to 1 when a width was given.
void WidthBackToOne(QPainter& p, float width) {
  if (!(width > 0)) return;
  QPen pen = p.pen();
  pen.setWidthF(1.0);
  p.setPen(pen);
}

template <class C>
QColor ColorOf(C* color) {
  return ToQColor(color);
}

// A colour argument that may be null: the QColor, or nothing.
template <class C>
std::optional<QColor> OptionalColor(C* color) {
  if (!color) return std::nullopt;
  return ToQColor(color);
}

const QColor* Ptr(const std::optional<QColor>& c) { return c ? &*c : nullptr; }

void FrameQRect(QPainter& p, const QRect& r, const QColor* color, float width) {
  SetPen(p, color, width);
  p.drawRects(&r, 1);
}

void FillSolid(QPainter& p, const QRect& r, const QColor& color) { p.fillRect(r, QBrush(color, Qt::SolidPattern)); }
void FillBlack(QPainter& p, const QRectF& r) { p.fillRect(r, QBrush(Qt::SolidPattern)); }

// The box of a centre-radius oval: corner and side rounded separately so that
// the size never depends on the position.
QRect CentreRadiusBox(float x, float y, float radius) {
  const int side = inear(2.0f * radius);
  return QRect(inear(x - radius), inear(y - radius), side, side);
}

void FrameEllipse(QPainter& p, const QRect& r, const QColor* color, float width) {
  SetPen(p, color, width);
  p.drawEllipse(r);
}

void FillEllipse(QPainter& p, const QRectF& r, const QBrush& brush) {
  QPainterPath path;
  path.addEllipse(r);
  p.fillPath(path, brush);
}

QBrush PainterBrushSolid(QPainter& p) {
  QBrush brush = p.brush();
  brush.setStyle(Qt::SolidPattern);
  return brush;
}

void Arc(QPainter& p, const QRect& r, float start, float end) {
  const int a = static_cast<int>(start * 16.0f);
  const int span = static_cast<int>((end - start) * 16.0f);
  p.drawArc(QRectF(r), a, span);
}

// With a colour the arc keeps its pen width.
void ColouredArc(QPainter& p, const QRect& r, float start, float end, const QColor& color, float width) {
  SetPen(p, &color, width);
  Arc(p, r, start, end);
}

void LineTruncated(QPainter& p, float x1, float y1, float x2, float y2) {
  const QLine line(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
  p.drawLines(&line, 1);
}

void LineExact(QPainter& p, const QLineF& line) { p.drawLines(&line, 1); }

// Two-point lines: the width goes on the painter first, then the colour on a
// second copy of the painter's pen.
template <class Line>
void TwoPointLine(QPainter& p, const Line& line, float width, const QColor* color) {
  SetPen(p, nullptr, width);
  SetPen(p, color, 0);
  p.drawLines(&line, 1);
  WidthBackToOne(p, width);
}

void CrossExact(QPainter& p, double x, double y, float s, const QColor* color, float width) {
  SetPen(p, color, width);
  const QLineF horizontal(x - s, y, x + s, y);
  const QLineF vertical(x, y - s, x, y + s);
  p.drawLines(&horizontal, 1);
  p.drawLines(&vertical, 1);
  WidthBackToOne(p, width);
}

void CrossTruncated(QPainter& p, const QPoint& c, float s, const QColor* color, float width) {
  SetPen(p, color, width);
  const float x = float(c.x()), y = float(c.y());
  const QLine horizontal(static_cast<int>(x - s), c.y(), static_cast<int>(x + s), c.y());
  const QLine vertical(c.x(), static_cast<int>(y - s), c.x(), static_cast<int>(y + s));
  p.drawLines(&horizontal, 1);
  p.drawLines(&vertical, 1);
  WidthBackToOne(p, width);
}

void Text(QPainter& p, const QPointF& at, const QString& text, const QColor* color, int pointSize, bool bold) {
  SetPen(p, color, 0);
  if (pointSize != -1) {
    QFont font = p.font();
    font.setPointSize(pointSize);
    if (bold) font.setWeight(QFont::Bold);
    p.setFont(font);
  }
  p.drawText(at, text);
}

QPointF TruncatedPoint(float x, float y) { return QPointF(static_cast<int>(x), static_cast<int>(y)); }

}  // namespace

QRect DrawnRect(const TRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

QRectF FilledRect(const TRect& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); }

QRect TruncatedRect(const QRectF& r) {
  return QRect(QPoint(static_cast<int>(r.x()), static_cast<int>(r.y())),
               QPoint(static_cast<int>(r.x() + r.width()), static_cast<int>(r.y() + r.height())));
}

void RGBForeColor(QPainter& p, TRGBColor* color) {
  const QColor c = ColorOf(color);
  SetPen(p, &c, 0);
}

void RGBForeColor(QPainter& p, CRGBColor* color) {
  const QColor c = ColorOf(color);
  SetPen(p, &c, 0);
}

// ------------------------------------------------------------------ frameRect

void frameRect(QPainter& p, const TRect& r, float width) { FrameQRect(p, DrawnRect(r), nullptr, width); }
void frameRect(QPainter& p, const TRect* r, float width) { frameRect(p, *r, width); }
void frameRect(QPainter& p, const QRect& r, float width) { FrameQRect(p, r, nullptr, width); }
void frameRect(QPainter& p, const QRect* r, float width) { FrameQRect(p, *r, nullptr, width); }
void frameRect(QPainter& p, const QRectF& r, float width) { FrameQRect(p, TruncatedRect(r), nullptr, width); }

void frameRect(QPainter& p, const QRectF* r, float width) {
  SetPen(p, nullptr, width);
  p.drawRects(r, 1);
}

#define QUORIN_FRAME_RECT_COLOURED(Colour)                                                      \
  void frameRect(QPainter& p, const TRect& r, Colour* color, float width) {                     \
    const QColor c = ColorOf(color);                                                            \
    FrameQRect(p, DrawnRect(r), &c, width);                                                     \
  }                                                                                             \
  void frameRect(QPainter& p, const TRect* r, Colour* color, float width) { frameRect(p, *r, color, width); } \
  void frameRect(QPainter& p, const QRect& r, Colour* color, float width) {                     \
    const QColor c = ColorOf(color);                                                            \
    FrameQRect(p, r, &c, width);                                                                \
  }                                                                                             \
  void frameRect(QPainter& p, const QRect* r, Colour* color, float width) { frameRect(p, *r, color, width); } \
  void frameRect(QPainter& p, const QRectF& r, Colour* color, float width) {                    \
    const QColor c = ColorOf(color);                                                            \
    FrameQRect(p, TruncatedRect(r), &c, width);                                                 \
  }                                                                                             \
  void frameRect(QPainter& p, const QRectF* r, Colour* color, float width) { frameRect(p, *r, color, width); }

QUORIN_FRAME_RECT_COLOURED(TRGBColor)
QUORIN_FRAME_RECT_COLOURED(CRGBColor)
#undef QUORIN_FRAME_RECT_COLOURED

// ------------------------------------------------------------------ paintRect

void paintRect(QPainter& p, const TRect& r) { FillBlack(p, FilledRect(r)); }
void paintRect(QPainter& p, const TRect* r) { FillBlack(p, FilledRect(*r)); }
void paintRect(QPainter& p, const QRect& r) { FillBlack(p, QRectF(r)); }
void paintRect(QPainter& p, const QRect* r) { FillBlack(p, QRectF(*r)); }

void paintRect(QPainter& p, const QRectF* r) {
  const QRect t = TruncatedRect(*r);
  FillBlack(p, QRectF(t.left(), t.top(), t.right() - t.left() + 1, t.bottom() - t.top() + 1));
}

#define QUORIN_PAINT_RECT_COLOURED(Colour)                                                                      \
  void paintRect(QPainter& p, const TRect& r, Colour* color) { FillSolid(p, DrawnRect(r), ColorOf(color)); }   \
  void paintRect(QPainter& p, const TRect* r, Colour* color) { paintRect(p, *r, color); }                      \
  void paintRect(QPainter& p, const QRect& r, Colour* color) { FillSolid(p, r, ColorOf(color)); }              \
  void paintRect(QPainter& p, const QRect* r, Colour* color) { paintRect(p, *r, color); }                      \
  void paintRect(QPainter& p, const QRectF& r, Colour* color) { FillSolid(p, TruncatedRect(r), ColorOf(color)); } \
  void paintRect(QPainter& p, const QRectF* r, Colour* color) { paintRect(p, *r, color); }

QUORIN_PAINT_RECT_COLOURED(TRGBColor)
QUORIN_PAINT_RECT_COLOURED(CRGBColor)
#undef QUORIN_PAINT_RECT_COLOURED

void EraseRect(QPainter& p, const TRect& r, TRGBColor* color) { paintRect(p, r, color); }
void EraseRect(QPainter& p, const TRect* r, TRGBColor* color) { paintRect(p, r, color); }
void EraseRect(QPainter& p, const QRect& r, TRGBColor* color) { paintRect(p, r, color); }
void EraseRect(QPainter& p, const QRect* r, TRGBColor* color) { paintRect(p, r, color); }
void EraseRect(QPainter& p, const QRectF& r, TRGBColor* color) { paintRect(p, r, color); }
void EraseRect(QPainter& p, const QRectF* r, TRGBColor* color) { paintRect(p, r, color); }

// ------------------------------------------------------------------ frameOval

void frameOval(QPainter& p, const TRect& r, float width) { FrameEllipse(p, DrawnRect(r), nullptr, width); }
void frameOval(QPainter& p, const TRect* r, float width) { FrameEllipse(p, DrawnRect(*r), nullptr, width); }
void frameOval(QPainter& p, const QRect& r, float width) { FrameEllipse(p, r, nullptr, width); }
void frameOval(QPainter& p, const QRect* r, float width) { FrameEllipse(p, *r, nullptr, width); }

#define QUORIN_FRAME_OVAL_COLOURED(Colour)                                                                   \
  void frameOval(QPainter& p, const TRect* r, Colour* color, float width) {                                  \
    const QColor c = ColorOf(color);                                                                         \
    FrameEllipse(p, DrawnRect(*r), &c, width);                                                               \
  }                                                                                                          \
  void frameOval(QPainter& p, const QRect* r, Colour* color, float width) {                                  \
    const QColor c = ColorOf(color);                                                                         \
    FrameEllipse(p, *r, &c, width);                                                                          \
  }                                                                                                          \
  void frameOval(QPainter& p, float x, float y, float radius, Colour* color, float width) {                  \
    FrameEllipse(p, CentreRadiusBox(x, y, radius), Ptr(OptionalColor(color)), width);                        \
  }                                                                                                          \
  void frameCircle(QPainter& p, float x, float y, float radius, Colour* color, float width) {                \
    frameOval(p, x, y, radius, color, width);                                                                \
  }                                                                                                          \
  void frameCircle(QPainter& p, const FPoint& c, float radius, Colour* color, float width) {                 \
    frameOval(p, float(c.x), float(c.y), radius, color, width);                                              \
  }                                                                                                          \
  void drawCircle(QPainter& p, float x, float y, float radius, Colour* color, float width) {                 \
    frameOval(p, x, y, radius, color, width);                                                                \
  }                                                                                                          \
  void drawCircle(QPainter& p, const FPoint& c, float radius, Colour* color, float width) {                  \
    frameOval(p, float(c.x), float(c.y), radius, color, width);                                              \
  }

QUORIN_FRAME_OVAL_COLOURED(TRGBColor)
QUORIN_FRAME_OVAL_COLOURED(CRGBColor)
#undef QUORIN_FRAME_OVAL_COLOURED

// ------------------------------------------------------------------ paintOval

void paintOval(QPainter& p, const TRect& r) { FillEllipse(p, FilledRect(r), PainterBrushSolid(p)); }
void paintOval(QPainter& p, const TRect* r) { paintOval(p, *r); }
void paintOval(QPainter& p, const QRect& r) { FillEllipse(p, QRectF(r), PainterBrushSolid(p)); }
void paintOval(QPainter& p, const QRect* r) { paintOval(p, *r); }
void paintOval(QPainter& p, const TRect& r, const QColor& color) { FillEllipse(p, FilledRect(r), QBrush(color)); }
void paintOval(QPainter& p, const TRect* r, const QColor& color) { paintOval(p, *r, color); }
void paintOval(QPainter& p, const QRect& r, const QColor& color) { FillEllipse(p, QRectF(r), QBrush(color)); }
void paintOval(QPainter& p, const QRect* r, const QColor& color) { paintOval(p, *r, color); }

#define QUORIN_PAINT_OVAL_COLOURED(Colour)                                                                    \
  void paintOval(QPainter& p, const TRect* r, Colour* color) { paintOval(p, *r, ColorOf(color)); }           \
  void paintOval(QPainter& p, const QRect* r, Colour* color) { paintOval(p, *r, ColorOf(color)); }           \
  void paintOval(QPainter& p, float x, float y, float radius, Colour* color) {                               \
    FillEllipse(p, QRectF(CentreRadiusBox(x, y, radius)), QBrush(ColorOf(color)));                           \
  }                                                                                                           \
  void fillCircle(QPainter& p, float x, float y, float radius, Colour* color) { paintOval(p, x, y, radius, color); } \
  void fillCircle(QPainter& p, const FPoint& c, float radius, Colour* color) {                               \
    paintOval(p, float(c.x), float(c.y), radius, color);                                                     \
  }                                                                                                           \
  void paintCircle(QPainter& p, float x, float y, float radius, Colour* color) { paintOval(p, x, y, radius, color); } \
  void paintCircle(QPainter& p, const FPoint& c, float radius, Colour* color) {                              \
    paintOval(p, float(c.x), float(c.y), radius, color);                                                     \
  }

QUORIN_PAINT_OVAL_COLOURED(TRGBColor)
QUORIN_PAINT_OVAL_COLOURED(CRGBColor)
#undef QUORIN_PAINT_OVAL_COLOURED

// ------------------------------------------------------------------- frameArc

void frameArc(QPainter& p, QRect r, float start, float end, float width) {
  SetPen(p, nullptr, width);
  Arc(p, r, start, end);
  WidthBackToOne(p, width);
}

void frameArc(QPainter& p, const QRect* r, float start, float end, float width) { frameArc(p, *r, start, end, width); }

void frameArc(QPainter& p, const QRect* r, float start, float end, TRGBColor* color, float width) {
  ColouredArc(p, *r, start, end, ColorOf(color), width);
}

void frameArc(QPainter& p, const QRect* r, float start, float end, CRGBColor* color, float width) {
  ColouredArc(p, *r, start, end, ColorOf(color), width);
}

// ------------------------------------------------------------------- drawLine

#define QUORIN_DRAW_LINE_COLOURED(Colour)                                                                      \
  void drawLine(QPainter& p, float x1, float y1, float x2, float y2, Colour* color) {                          \
    const QColor c = ColorOf(color);                                                                           \
    SetPen(p, &c, 0);                                                                                          \
    LineTruncated(p, x1, y1, x2, y2);                                                                          \
  }                                                                                                            \
  void drawLine(QPainter& p, float x1, float y1, float x2, float y2, float width, Colour* color) {             \
    SetPen(p, Ptr(OptionalColor(color)), width);                                                               \
    LineExact(p, QLineF(x1, y1, x2, y2));                                                                      \
    WidthBackToOne(p, width);                                                                                  \
  }                                                                                                            \
  void drawLine(QPainter& p, const QPointF& from, const QPointF& to, float width, Colour* color) {             \
    TwoPointLine(p, QLineF(from, to), width, Ptr(OptionalColor(color)));                                       \
  }                                                                                                            \
  void drawLine(QPainter& p, const QPoint& from, const QPoint& to, float width, Colour* color) {               \
    TwoPointLine(p, QLine(from, to), width, Ptr(OptionalColor(color)));                                        \
  }

QUORIN_DRAW_LINE_COLOURED(TRGBColor)
QUORIN_DRAW_LINE_COLOURED(CRGBColor)
#undef QUORIN_DRAW_LINE_COLOURED

void drawLine(QPainter& p, float x1, float y1, float x2, float y2, float width) {
  SetPen(p, nullptr, width);
  LineTruncated(p, x1, y1, x2, y2);
  WidthBackToOne(p, width);
}

// ------------------------------------------------------------------ drawCross

void drawCross(QPainter& p, const FPoint& c, float s, float width) { CrossExact(p, c.x, c.y, s, nullptr, width); }
void drawCross(QPainter& p, const QPointF& c, float s, float width) { CrossExact(p, c.x(), c.y(), s, nullptr, width); }
void drawCross(QPainter& p, const QPoint& c, float s, float width) { CrossTruncated(p, c, s, nullptr, width); }
void drawCross(QPainter& p, float x, float y, float s, float width) { CrossExact(p, x, y, s, nullptr, width); }

#define QUORIN_DRAW_CROSS_COLOURED(Colour)                                                  \
  void drawCross(QPainter& p, const FPoint& c, Colour* color, float s, float width) {       \
    const QColor q = ColorOf(color);                                                        \
    CrossExact(p, c.x, c.y, s, &q, width);                                                  \
  }                                                                                         \
  void drawCross(QPainter& p, const QPointF& c, Colour* color, float s, float width) {      \
    const QColor q = ColorOf(color);                                                        \
    CrossExact(p, c.x(), c.y(), s, &q, width);                                              \
  }                                                                                         \
  void drawCross(QPainter& p, const QPoint& c, Colour* color, float s, float width) {       \
    const QColor q = ColorOf(color);                                                        \
    CrossTruncated(p, c, s, &q, width);                                                     \
  }                                                                                         \
  void drawCross(QPainter& p, float x, float y, Colour* color, float s, float width) {      \
    const QColor q = ColorOf(color);                                                        \
    CrossExact(p, x, y, s, &q, width);                                                      \
  }

QUORIN_DRAW_CROSS_COLOURED(TRGBColor)
QUORIN_DRAW_CROSS_COLOURED(CRGBColor)
#undef QUORIN_DRAW_CROSS_COLOURED

// ------------------------------------------------------------------- drawText

#define QUORIN_DRAW_TEXT_COLOURED(Colour)                                                                         \
  void drawText(QPainter& p, float x, float y, const char* text, Colour* color, int size, bool bold) {            \
    Text(p, TruncatedPoint(x, y), Utf8(text), Ptr(OptionalColor(color)), size, bold);                             \
  }                                                                                                               \
  void drawText(QPainter& p, float x, float y, const QString& text, Colour* color, int size, bool bold) {         \
    Text(p, TruncatedPoint(x, y), text, Ptr(OptionalColor(color)), size, bold);                                   \
  }                                                                                                               \
  void drawText(QPainter& p, const QPointF& at, const char* text, Colour* color, int size, bool bold) {           \
    Text(p, at, Utf8(text), Ptr(OptionalColor(color)), size, bold);                                               \
  }                                                                                                               \
  void drawText(QPainter& p, const QPointF& at, const QString& text, Colour* color, int size, bool bold) {        \
    Text(p, at, text, Ptr(OptionalColor(color)), size, bold);                                                     \
  }                                                                                                               \
  void drawText(QPainter& p, const QPoint& at, const char* text, Colour* color, int size, bool bold) {            \
    Text(p, QPointF(at), Utf8(text), Ptr(OptionalColor(color)), size, bold);                                      \
  }                                                                                                               \
  void drawText(QPainter& p, const QPoint& at, const QString& text, Colour* color, int size, bool bold) {         \
    Text(p, QPointF(at), text, Ptr(OptionalColor(color)), size, bold);                                            \
  }

QUORIN_DRAW_TEXT_COLOURED(TRGBColor)
QUORIN_DRAW_TEXT_COLOURED(CRGBColor)
#undef QUORIN_DRAW_TEXT_COLOURED

int stringwidth(QPainter& p, const char* text) {
  const QRect box = QFontMetrics(p.font()).boundingRect(Utf8(text));
  return box.right() - box.left() + 1;
}

// ------------------------------------------------------------ widget versions

namespace {

template <class Draw>
void OnWidget(QWidget* w, Draw draw) {
  if (!w) return;
  QPainter p(w);
  if (!p.isActive()) return;
  draw(p);
}

}  // namespace

#define QUORIN_WIDGET_LINE_COLOURED(Colour)                                                                    \
  void drawLine(QWidget* w, const QPointF& from, const QPointF& to, float width, Colour* color) {              \
    OnWidget(w, [&](QPainter& p) { drawLine(p, from, to, width, color); });                                    \
  }                                                                                                            \
  void drawLine(QWidget* w, const QPoint& from, const QPoint& to, float width, Colour* color) {                \
    OnWidget(w, [&](QPainter& p) { drawLine(p, from, to, width, color); });                                    \
  }                                                                                                            \
  void drawLine(QWidget* w, float x1, float y1, float x2, float y2, Colour* color) {                           \
    OnWidget(w, [&](QPainter& p) { drawLine(p, x1, y1, x2, y2, color); });                                     \
  }                                                                                                            \
  void drawLine(QWidget* w, float x1, float y1, float x2, float y2, float width, Colour* color) {              \
    OnWidget(w, [&](QPainter& p) { drawLine(p, x1, y1, x2, y2, width, color); });                              \
  }

QUORIN_WIDGET_LINE_COLOURED(TRGBColor)
QUORIN_WIDGET_LINE_COLOURED(CRGBColor)
#undef QUORIN_WIDGET_LINE_COLOURED

void drawLine(QWidget* w, float x1, float y1, float x2, float y2) {
  OnWidget(w, [&](QPainter& p) { LineExact(p, QLineF(x1, y1, x2, y2)); });
}

void drawCross(QWidget* w, const FPoint& c, float s, float width) {
  OnWidget(w, [&](QPainter& p) { drawCross(p, c, s, width); });
}
void drawCross(QWidget* w, const QPointF& c, float s, float width) {
  OnWidget(w, [&](QPainter& p) { drawCross(p, c, s, width); });
}
void drawCross(QWidget* w, const QPoint& c, float s, float width) {
  OnWidget(w, [&](QPainter& p) { drawCross(p, c, s, width); });
}
void drawCross(QWidget* w, float x, float y, float s, float width) {
  OnWidget(w, [&](QPainter& p) { drawCross(p, x, y, s, width); });
}
