#include "display/plot/PlotLayer.h"

#include <QLine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"

int16_t display_width = 0;
int16_t display_height = 0;
float world[4] = {0, 0, 0, 0};
float window[4] = {0, 0, 0, 0};
float view[4] = {0, 0, 0, 0};
float a_wrld_ndc = 0, b_wrld_ndc = 0, c_wrld_ndc = 0, d_wrld_ndc = 0;
float _xpos = 0, _ypos = 0;
float _TEXT_SIZE = 1.0f;
int16_t INSTRUCT = 0;
char INSTRUCTION_SYMBOL = 0;
int16_t SHIFT = 0;
char16_t SHIFT_SYMBOL = 0;
char MARKER_SYMBOL = 0;

namespace {

int W() { return display_width; }
int H() { return display_height; }

// A device coordinate truncated to a pixel; one far off the page stops at
// int's range instead of being an undefined conversion.
int devicePixel(float v) {
  if (!(v > -2147483648.0f)) return v != v ? 0 : std::numeric_limits<int>::min();
  if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
  return int(v);
}

void drawDeviceLine(QPainter& p, float x1, float y1, float x2, float y2) {
  p.drawLine(QLine(devicePixel(x1), devicePixel(y1), devicePixel(x2), devicePixel(y2)));
}

template <typename Change>
void changePen(QPainter& p, Change change) {
  QPen pen = p.pen();
  change(pen);
  p.setPen(pen);
}

void setPenColor(QPainter& p, const QColor& color) {
  changePen(p, [&](QPen& pen) { pen.setColor(color); });
}

QColor contrastColor(QPainter& p) { return PainterBackgroundIsDark(p) ? QColor(Qt::white) : QColor(Qt::black); }

QColor colorOrContrast(QPainter& p, TRGBColor* color) { return color ? ToQColor(color) : contrastColor(p); }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The power of ten at or just below a positive range.
double decadeOf(float range) {
  const double e = std::log10(double(range));
  return std::pow(10.0, e < 0.0 ? std::trunc(e - 1.0) : std::trunc(e));
}

// The exponent of the label and exponent texts for a largest magnitude m.
int labelExponent(float m) {
  const float f = std::log10(m);
  const float t = std::trunc(f);
  int e = int(t);
  if (f < 0.0f && std::fabs(f - t) >= 0.001f) e -= 1;
  if (f >= 0.0f && std::fabs(f - t) > 0.999f) e += 1;
  return e;
}

void gridColors(QPainter& p, bool light) { setPenColor(p, light ? QColor(Qt::darkGray) : QColor(Qt::gray)); }

void afterGrid(QPainter& p, bool light) {
  solid(p);
  setPenColor(p, light ? QColor(Qt::black) : QColor(Qt::white));
}

bool lightBackground(QPainter& p, TRGBColor* color) { return !PainterBackgroundIsDark(p) || (color && color->red == 0.0f); }

} // namespace

// ---- state and mapping ----

void SetDisplayLimits(short width, short height) {
  display_width = width;
  display_height = height;
}

void physor(float x, float y) {
  view[0] = x;
  view[2] = y;
}

void area2d(float width, float height) {
  view[1] = view[0] + width;
  view[3] = view[2] + height;
}

void set_viewport(float x0, float x1, float y0, float y1) {
  view[0] = x0;
  view[1] = x1;
  view[2] = y0;
  view[3] = y1;
}

void set_world(float xmin, float xmax, float ymin, float ymax) {
  world[0] = xmin;
  world[1] = xmax;
  world[2] = ymin;
  world[3] = ymax;
}

void set_window(float xmin, float xmax, float ymin, float ymax) {
  window[0] = xmin;
  window[1] = xmax;
  window[2] = ymin;
  window[3] = ymax;
}

void WidenEqualLimits(float& lo, float& hi) {
  if (lo != hi) return;
  if (lo == 0.0f) {
    lo = -0.05f;
    hi = 0.05f;
    return;
  }
  hi = hi + 0.05f * std::fabs(hi);
  lo = lo - 0.05f * std::fabs(hi);
}

void set_mapping() {
  WidenEqualLimits(world[0], world[1]);
  WidenEqualLimits(world[2], world[3]);
  a_wrld_ndc = (view[1] - view[0]) / (world[1] - world[0]);
  b_wrld_ndc = view[0] - a_wrld_ndc * world[0];
  c_wrld_ndc = (view[3] - view[2]) / (world[3] - world[2]);
  d_wrld_ndc = view[2] - c_wrld_ndc * world[2];
}

void graph2d(QPainter& p, float xmin, float xmax, float ymin, float ymax, bool gridX, bool gridY, TRGBColor* color) {
  set_world(xmin, xmax, ymin, ymax);
  set_mapping();
  set_window(world[0], world[1], world[2], world[3]);
  axes(p, gridX, gridY, color);
}

// ---- conversions ----

float x_wrld_ndc(float x) { return a_wrld_ndc * x + b_wrld_ndc; }
float y_wrld_ndc(float y) { return c_wrld_ndc * y + d_wrld_ndc; }
int x_ndc_pdc(float X) { return inear(float(W() - 1) * X); }
int y_ndc_pdc(float Y) { return H() - inear(float(H() - 1) * Y); }
int x_abs_pdc(float x) { return x_ndc_pdc(x_wrld_ndc(x)); }
int y_abs_pdc(float y) { return y_ndc_pdc(y_wrld_ndc(y)); }
float x_pdc_ndc(int ix) { return float(ix) / float(W() - 1); }
float y_pdc_ndc(int iy) { return float(iy) / float(H() - 1); }

// ---- moves and lines ----

void MoveTo(float x, float y) {
  _xpos = x;
  _ypos = y;
}
void MoveTo(QPainter&, float x, float y) { MoveTo(x, y); }
void Move(float dx, float dy) {
  _xpos += dx;
  _ypos += dy;
}
void LineTo(QPainter& p, float x, float y) { drawDeviceLine(p, _xpos, _ypos, x, y); }
void move_abs(float x, float y) { MoveTo(float(x_abs_pdc(x)), float(y_abs_pdc(y))); }
void move_ndc(float X, float Y) { MoveTo(float(x_ndc_pdc(X)), float(y_ndc_pdc(Y))); }
void move_pdc(int x, int y) { MoveTo(float(x), float(y)); }

void line_abs(QPainter& p, float x1, float y1, float x2, float y2) {
  line_ndc(p, clamp01(x_wrld_ndc(x1)), clamp01(y_wrld_ndc(y1)), clamp01(x_wrld_ndc(x2)), clamp01(y_wrld_ndc(y2)));
}
void line(QPainter& p, float x1, float y1, float x2, float y2) { line_abs(p, x1, y1, x2, y2); }

void line_ndc(QPainter& p, float X1, float Y1, float X2, float Y2) {
  line_pdc(p, x_ndc_pdc(X1), y_ndc_pdc(Y1), x_ndc_pdc(X2), y_ndc_pdc(Y2));
}

void line_pdc(QPainter& p, int x1, int y1, int x2, int y2) {
  move_pdc(x1, y1);
  drawDeviceLine(p, float(x1), float(y1), float(x2), float(y2));
}

void write_pixel(QPainter& p, int x, int y) { line_pdc(p, x, y, x, y); }

// ---- rectangles ----

namespace {
TRect deviceRect(int x0, int y0, int x1, int y1) { return TRect(x0, y0, x1, y1); }
TRect clampedWorldRect(float x0, float y0, float x1, float y1) {
  return deviceRect(x_ndc_pdc(clamp01(x_wrld_ndc(x0))), y_ndc_pdc(clamp01(y_wrld_ndc(y0))),
                    x_ndc_pdc(clamp01(x_wrld_ndc(x1))), y_ndc_pdc(clamp01(y_wrld_ndc(y1))));
}
TRect ndcRect(float X0, float Y0, float X1, float Y1) {
  return deviceRect(x_ndc_pdc(X0), y_ndc_pdc(Y0), x_ndc_pdc(X1), y_ndc_pdc(Y1));
}
}  // namespace

void frame_rect_abs(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color) {
  frameRect(p, clampedWorldRect(x0, y0, x1, y1), color, -1.0f);
}
void frame_rect(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color) {
  frame_rect_abs(p, x0, y0, x1, y1, color);
}
void frame_rect_ndc(QPainter& p, float X0, float Y0, float X1, float Y1, TRGBColor* color) {
  frameRect(p, ndcRect(X0, Y0, X1, Y1), color, -1.0f);
}
void frame_rect_pdc(QPainter& p, int x0, int y0, int x1, int y1, TRGBColor* color) {
  frameRect(p, deviceRect(x0, y0, x1, y1), color, -1.0f);
}
void rect_abs(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color) {
  paintRect(p, clampedWorldRect(x0, y0, x1, y1), color);
}
void rect(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color) { rect_abs(p, x0, y0, x1, y1, color); }
void rect_ndc(QPainter& p, float X0, float Y0, float X1, float Y1, TRGBColor* color) {
  paintRect(p, ndcRect(X0, Y0, X1, Y1), color);
}
void rect_pdc(QPainter& p, int x0, int y0, int x1, int y1, TRGBColor* color) {
  paintRect(p, deviceRect(x0, y0, x1, y1), color);
}

// ---- pens ----

void PenSize(QPainter& p, int width, int) {
  changePen(p, [&](QPen& pen) { pen.setWidth(width); });
}
void DoubleLine(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setWidthF(2.0); });
}
void nrmcrv(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setWidthF(1.0); });
}
void thkcrv(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setWidthF(3.0); });
}
void solid(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setStyle(Qt::SolidLine); });
}
void dash(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setStyle(Qt::DashLine); });
}
void dot(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setStyle(Qt::DotLine); });
}
void dot_dash(QPainter& p) {
  changePen(p, [](QPen& pen) { pen.setStyle(Qt::DashDotLine); });
}
void black(QPainter& p) { setPenColor(p, QColor(Qt::black)); }
void gray(QPainter& p) { setPenColor(p, QColor(Qt::gray)); }
void lightgray(QPainter& p) { setPenColor(p, QColor(Qt::lightGray)); }
void color(QPainter& p, short) { RGBForeColor(p, &RGBblack); }
void on_data() {}
void off_data() {}

// ---- text ----

void drawstring(QPainter& p, const char* text) {
  p.drawText(QPoint(devicePixel(_xpos), devicePixel(_ypos)), QString::fromUtf8(text ? text : ""));
}

void DrawChar(QPainter& p, char c) {
  const char text[2] = {c, 0};
  drawstring(p, text);
  _xpos += 4.0f;
}

void TextSize(QPainter&, int) {}

void GraphText(QPainter& p, float x, float y, const char* text, TextJustType justification) {
  const int px = inear(float(W() - 1) * (a_wrld_ndc * x + b_wrld_ndc));
  const int py = inear(float(H() - 1) * (c_wrld_ndc * y + d_wrld_ndc));
  const int w = stringwidth(p, text ? text : "");
  switch (justification) {
  case kJustifyLeft: MoveTo(float(px), float(H() - py)); break;
  case kJustifyCentre: MoveTo(float(px - w / 2), float(H() - py)); break;
  case kJustifyRight: MoveTo(float(px - w), float(H() - py)); break;
  default: break;
  }
  drawstring(p, text);
}

namespace {

// The painter's font with its point size scaled by the factor.
void scaleFont(QPainter& p, const QFont& original, float factor) {
  QFont font = original;
  if (font.pointSizeF() > 0 && factor > 0.0f) font.setPointSizeF(font.pointSizeF() * double(factor));
  p.setFont(font);
}

// Moves the cursor one character on, never past the text's end.
void advance(const char** cursor) {
  if (**cursor) ++*cursor;
}

} // namespace

// In instruction mode an instruction symbol starts a code that raises or
// lowers the following characters and changes their size; otherwise the text
// is drawn as it stands.
void write_legend(QPainter& p, float X, float Y, float size, float, const char* text) {
  char kept[9] = {};
  if (text) std::strncpy(kept, text, 8);
  const int px = inear(float(W() - 1) * X), py = inear(float(H() - 1) * Y);
  if (px < 0 || H() - py < 0) return;
  MoveTo(float(px), float(H() - py));
  _TEXT_SIZE = size;
  const float baseline = _ypos;
  const QFont original = p.font();
  int shift = 0;
  float characterSize = size;
  for (const char* c = kept; *c;) {
    if (INSTRUCT && INSTRUCTION_SYMBOL && *c == INSTRUCTION_SYMBOL) {
      ++c;
      decode_instruction(&c, &shift, size, &characterSize);
      _ypos = baseline - float(shift);
      scaleFont(p, original, size > 0.0f ? characterSize / size : 1.0f);
      continue;
    }
    DrawChar(p, *c++);
  }
  _ypos = baseline;
  p.setFont(original);
}

void marker(char c) { MARKER_SYMBOL = c; }

void instrct(char c) {
  INSTRUCT = 1;
  INSTRUCTION_SYMBOL = c;
}

void eushft(char c) {
  SHIFT = 1;
  SHIFT_SYMBOL = char16_t(static_cast<unsigned char>(c));
}

void decode_instruction(const char** cursor, int* shift, float size, float* newSize) {
  const auto is = [&](char letter) { return std::toupper(static_cast<unsigned char>(**cursor)) == letter; };
  if (is('E'))
    *shift = 8;
  else if (is('L'))
    *shift = -3;
  advance(cursor);
  if (is('X')) {
    *shift = 0;
    advance(cursor);
  }
  if (is('H')) {
    advance(cursor);
    if (is('X')) {
      *newSize = size;
    } else {
      advance(cursor);
      if (std::isdigit(static_cast<unsigned char>(**cursor))) *newSize = size * float(**cursor - '0') / 10.0f;
    }
  }
  advance(cursor);
}

void messag(QPainter& p, float X, float Y, float size, float extra, const char* text, TRGBColor* color) {
  char kept[9] = {};
  if (text) std::strncpy(kept, text, 8);
  if (color) setPenColor(p, ToQColor(color));
  if (char* dollar = std::strchr(kept, '$')) *dollar = 0;
  write_legend(p, X, Y, size, extra, kept);
}

// ---- frames, axes and ticks ----

void drawframe(QPainter& p, TRGBColor* color) {
  const QColor c = colorOrContrast(p, color);
  changePen(p, [&](QPen& pen) {
    pen.setColor(c);
    pen.setWidthF(2.0);
  });
  const int x0 = x_ndc_pdc(view[0]), x1 = x_ndc_pdc(view[1]);
  const int y0 = y_ndc_pdc(view[2]), y1 = y_ndc_pdc(view[3]);
  line_pdc(p, x0, y0, x1, y0);
  line_pdc(p, x1, y0, x1, y1);
  line_pdc(p, x1, y1, x0, y1);
  line_pdc(p, x0, y1, x0, y0);
  nrmcrv(p);
}

void axes(QPainter& p, bool gridX, bool gridY, TRGBColor* color) {
  const QColor c = colorOrContrast(p, color);
  changePen(p, [&](QPen& pen) {
    pen.setColor(c);
    pen.setWidthF(2.0);
  });
  line_abs(p, world[0], world[2], world[1], world[2]);
  line_abs(p, world[0], world[2], world[0], world[3]);
  ticks_x(p, world[0], world[1], gridX, color);
  ticks_y(p, world[2], world[3], gridY, color);
  nrmcrv(p);
}

namespace {

// The ticks of one axis: the decade of the range, the step chosen from the
// decade's length n along the axis, and the first multiple of the step not
// below lo.
struct TickPlan {
  double decade;
  double step;
  float first;
};

TickPlan planTicks(float lo, float range, int n, const TickStepLengths& lengths) {
  TickPlan plan;
  plan.decade = decadeOf(range);
  plan.step = plan.decade;
  if (n >= lengths.tenth)
    plan.step = plan.decade / 10.0;
  else if (n >= lengths.fifth)
    plan.step = plan.decade / 5.0;
  else if (n >= lengths.half)
    plan.step = plan.decade / 2.0;
  plan.first = float(std::trunc(lo / plan.step) * plan.step);
  if (plan.first < lo) plan.first += float(plan.step);
  return plan;
}

// Walks the tick values of lo..hi. position is the NDC coordinate of the
// first tick along the axis, ndcStep the distance between ticks; majors
// (multiples of the decade) are labelled, minors only when further apart
// than minorLabelSpacing. The loop stops when adding the step no longer
// changes the value.
template <typename Tick, typename Grid, typename Label>
void walkTicks(const TickPlan& plan, float hi, float range, float position, float ndcStep, float minorLabelSpacing,
               Tick drawTick, Grid drawGrid, Label drawLabel) {
  const float end = hi + range / 10000.0f;
  float v = plan.first;
  while (v <= end) {
    const double q = double(v) / plan.decade;
    const double r = std::fabs(q - std::trunc(q));
    float next;
    drawGrid(position);
    if (r < 0.05 || r > 0.95) {
      const float labelValue = std::fabs(v) < plan.decade * 0.1 ? 0.0f : v;
      drawTick(position, true);
      drawLabel(position, labelValue);
      next = labelValue + float(plan.step);
    } else {
      drawTick(position, false);
      if (ndcStep > minorLabelSpacing) drawLabel(position, v);
      next = v + float(plan.step);
    }
    if (!(next > v)) break;
    v = next;
    position += ndcStep;
  }
}

} // namespace

namespace {
bool gLabelTicksX = true;
bool gLabelTicksY = true;
TickStepLengths gStepLengthsX, gStepLengthsY;
} // namespace

void set_tick_step_lengths(const TickStepLengths& x, const TickStepLengths& y) {
  gStepLengthsX = x;
  gStepLengthsY = y;
}

void set_tick_labels(bool x, bool y) {
  gLabelTicksX = x;
  gLabelTicksY = y;
}

void ticks_x(QPainter& p, float lo, float hi, bool grid, TRGBColor* color) {
  const bool light = lightBackground(p, color);
  const float range = hi - lo;
  if (!(range > 0.0f) || !std::isfinite(range)) return;
  const float vw = view[1] - view[0];
  const int n = inear(float(W() - 1) * float(double(vw) * decadeOf(range) / range));
  const TickPlan plan = planTicks(lo, range, n, gStepLengthsX);
  const float yb = view[2];
  const float g = 2.0f / float(H() - 1);
  const float ndcStep = float(vw * plan.step / range);
  walkTicks(
      plan, hi, range, x_wrld_ndc(plan.first), ndcStep, 50.0f / float(W() - 1),
      [&](float X, bool major) { line_ndc(p, X, yb, X, yb + (major ? 0.015f : 0.01f)); },
      [&](float X) {
        if (!grid || !(view[0] < X && X < view[1])) return;
        gridColors(p, light);
        dash(p);
        line_ndc(p, X, yb + g, X, view[3] - g);
        afterGrid(p, light);
      },
      [&](float X, float value) {
        if (gLabelTicksX) label(p, X, yb, value, 1);
      });
  const float m = std::fabs(hi) > std::fabs(lo) ? std::fabs(hi) : std::fabs(lo);
  if (gLabelTicksX && (m > 10000.0f || m < 0.001f)) {
    char text[64];
    std::snprintf(text, sizeof text, "* 10 ** %d", labelExponent(m));
    const int w = stringwidth(p, text);
    MoveTo(float(inear(float(W() - 1) * (a_wrld_ndc * hi + b_wrld_ndc)) - w - 4),
           float(H() - inear(float(H() - 1) * (c_wrld_ndc * (yb - 0.03f) + d_wrld_ndc)) + 6));
    drawstring(p, text);
  }
}

void ticks_y(QPainter& p, float lo, float hi, bool grid, TRGBColor* color) {
  INSTRUCT = 0;
  const bool light = lightBackground(p, color);
  const float range = hi - lo;
  if (!(range > 0.0f) || !std::isfinite(range)) return;
  const float vh = view[3] - view[2];
  // The step thresholds compare H minus the decade's length in pixels.
  const int n = H() - inear(float(H() - 1) * float(double(vh) * decadeOf(range) / range));
  const TickPlan plan = planTicks(lo, range, n, gStepLengthsY);
  const float xl = view[0];
  const float g = 2.0f / float(W() - 1);
  const float ndcStep = float(vh * plan.step / range);
  walkTicks(
      plan, hi, range, y_wrld_ndc(plan.first), ndcStep, 30.0f / float(H() - 1),
      [&](float Y, bool major) { line_ndc(p, xl, Y, xl + (major ? 0.0105f : 0.007f), Y); },
      [&](float Y) {
        if (!grid || !(view[2] < Y && Y < view[3])) return;
        gridColors(p, light);
        dash(p);
        line_ndc(p, xl + g, Y, view[1] - g, Y);
        afterGrid(p, light);
      },
      [&](float Y, float value) {
        if (gLabelTicksY) label(p, xl, Y, value, 2);
      });
  const float m = std::fabs(hi) > std::fabs(lo) ? std::fabs(hi) : std::fabs(lo);
  if (gLabelTicksY && (m > 10000.0f || m < 0.001f)) {
    char text[64];
    std::snprintf(text, sizeof text, "*10**%d", labelExponent(m));
    const int w = stringwidth(p, text);
    MoveTo(float(inear(float(W() - 1) * xl) - w + 8),
           float(H() - inear(float(H() - 1) * (c_wrld_ndc * (hi * 1.02f) + d_wrld_ndc)) - 6));
    drawstring(p, text);
  }
}

void FormatTickLabel(float value, float m, char* text, int size) {
  if (value == 0.0f) {
    std::snprintf(text, size_t(size), "0");
    return;
  }
  const int e = labelExponent(m);
  if (e == 0) {
    std::snprintf(text, size_t(size), "%5.2f", double(value));
  } else if (e >= 1 && e <= 3) {
    std::snprintf(text, size_t(size), "%.0f", double(value));
  } else if (e >= -3 && e <= -1) {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", 1 - e);
    std::snprintf(text, size_t(size), format, double(value));
  } else {
    std::snprintf(text, size_t(size), "%.2f", double(value) / std::pow(10.0, e));
  }
}

void label(QPainter& p, float X, float Y, float value, int axis) {
  const float m = axis == 1 ? std::max(std::fabs(world[0]), std::fabs(world[1]))
                            : std::max(std::fabs(world[2]), std::fabs(world[3]));
  char text[64];
  FormatTickLabel(value, m, text, sizeof text);
  const int px = inear(float(W() - 1) * X), py = inear(float(H() - 1) * Y);
  const int w = stringwidth(p, text);
  if (axis == 1)
    MoveTo(float(px - w / 2), float(H() - py + 15));
  else
    MoveTo(float(px - w - 4), float(H() - py + 6));
  drawstring(p, text);
}

void xname(QPainter& p, const char* name, float factor, TRGBColor* color) {
  const QFont original = p.font();
  scaleFont(p, original, factor);
  const int w = stringwidth(p, name ? name : "");
  const int x = inear(float(W() - 1) * (view[0] + view[1]) / 2.0f) - w / 2;
  const int y = H() - inear(float(H() - 1) * view[2]) + 30;
  drawText(p, float(x), float(y), name ? name : "", color);
  p.setFont(original);
}

namespace {

// The number of characters the centring of a y title or heading counts: up
// to the first '$'; an instruction symbol hides itself and the four
// characters after it, and a character followed by the shift symbol is not
// counted (so, with no shift symbol set, neither is the last of a title).
int titleCount(const char* title) {
  int n = 0;
  for (const char* c = title; *c && *c != '$';) {
    if (INSTRUCTION_SYMBOL && *c == INSTRUCTION_SYMBOL) {
      for (int skip = 0; skip < 5 && *c; ++skip) ++c;
      continue;
    }
    if (char16_t(static_cast<unsigned char>(c[1])) != SHIFT_SYMBOL) ++n;
    ++c;
  }
  return n;
}

// A title written as a legend at an NDC point found from its count.
template <typename Place>
void writeTitle(QPainter& p, const char* title, float factor, TRGBColor* color, Place place) {
  const char* text = title ? title : "";
  const QFont original = p.font();
  scaleFont(p, original, factor);
  if (color) setPenColor(p, ToQColor(color));
  const float width = float(titleCount(text)) * 6.0f * factor;
  float X = 0, Y = 0;
  place(width, X, Y);
  write_legend(p, X, Y, factor, 0.0f, text);
  p.setFont(original);
}

} // namespace

void yname(QPainter& p, const char* name, float factor, TRGBColor* color) {
  writeTitle(p, name, factor, color, [&](float width, float& X, float& Y) {
    X = view[0] - 0.04f * factor;
    Y = (view[2] + view[3]) / 2.0f - width / float(H()) / 2.0f;
  });
}

void headin(QPainter& p, const char* name, float factor, TRGBColor* color) {
  writeTitle(p, name, factor, color, [&](float width, float& X, float& Y) {
    X = (view[0] + view[1]) / 2.0f - width / float(W()) / 2.0f;
    Y = view[3] + 0.05f;
  });
}

// ---- curves ----

namespace {

// The world window in device pixels.
QRect worldWindowRect() {
  return QRect(QPoint(x_abs_pdc(world[0]), y_abs_pdc(world[3])), QPoint(x_abs_pdc(world[1]), y_abs_pdc(world[2])));
}

struct SavedClip {
  bool clipped;
  QRegion region;
};

SavedClip clipToWorldWindow(QPainter& p) {
  SavedClip saved{p.hasClipping(), p.clipRegion()};
  p.setClipRect(worldWindowRect(), Qt::ReplaceClip);
  return saved;
}

// Puts the clip found back and leaves the pen black.
void endCurve(QPainter& p, const SavedClip& saved) {
  if (saved.clipped)
    p.setClipRegion(saved.region, Qt::ReplaceClip);
  else
    p.setClipping(false);
  setPenColor(p, QColor(Qt::black));
}

// A point with a missing (not finite) coordinate is a gap in its curve: no
// line reaches it and it gets no column or marker.
bool isFinitePoint(const float* x, const float* y, int i) { return std::isfinite(x[i]) && std::isfinite(y[i]); }

// Clamped world lines from point to point; every markEvery-th point (none
// for 0) gets the marker symbol just below it.
void curveLine(QPainter& p, const float* x, const float* y, int n, int markEvery) {
  const char symbol[2] = {MARKER_SYMBOL, 0};
  for (int i = 1; i < n; ++i) {
    if (!isFinitePoint(x, y, i)) continue;
    if (markEvery != 0 && i % markEvery == 0)
      write_legend(p, x_wrld_ndc(x[i]), y_wrld_ndc(y[i]) - 0.005f, 1.0f, 0.0f, symbol);
    if (isFinitePoint(x, y, i - 1)) line_abs(p, x[i - 1], y[i - 1], x[i], y[i]);
  }
}

bool hasColumns(GraphStyle style) { return style == kGraphFilled || style == kGraphFilledLine; }
bool hasLine(GraphStyle style) { return style == kGraphLine || style == kGraphFilledLine || style == kGraphPointsLine; }
bool hasPoints(GraphStyle style) { return style == kGraphPoints || style == kGraphPointsLine; }

} // namespace

void curve(QPainter& p, const float* x, const float* y, int n, int markEvery, GraphStyle style, TRGBColor* color) {
  const SavedClip saved = clipToWorldWindow(p);
  TRGBColor darkBlue{0.0f, 0.0f, 0.5f, 1.0f};
  TRGBColor* c = color ? color : &darkBlue;
  setPenColor(p, ToQColor(c));
  if (hasColumns(style) && n >= 2) {
    for (int i = 0; i + 1 < n; ++i) {
      if (!isFinitePoint(x, y, i) || !std::isfinite(x[i + 1])) continue;
      int columnTop, columnBottom;
      if (y[i] < 0.0f) {
        columnTop = y_abs_pdc(std::min(0.0f, world[3]));
        columnBottom = y_abs_pdc(std::max(world[2], y[i]));
      } else {
        columnTop = y_abs_pdc(std::min(world[3], y[i]));
        columnBottom = y_abs_pdc(std::max(0.0f, world[2]));
      }
      paintRect(p, TRect(x_abs_pdc(x[i]), columnTop, x_abs_pdc(x[i + 1]), columnBottom), c);
    }
  }
  if (hasLine(style)) curveLine(p, x, y, n, markEvery);
  if (hasPoints(style)) {
    for (int i = 0; i < n; ++i) {
      if (!isFinitePoint(x, y, i)) continue;
      const int px = x_abs_pdc(x[i]), py = y_abs_pdc(y[i]);
      frameRect(p, TRect(px - 2, py - 2, px + 2, py + 2), c, -1.0f);
    }
  }
  endCurve(p, saved);
}

namespace {

// The x extent of the column of a point whose spacing to the next is w.
void columnSpan(const GraphProperties& properties, float x, float w, float& from, float& to) {
  if (properties.mDrawColumns) {
    from = x - properties.mColumnWidth * w / 2.0f;
    to = x + properties.mColumnWidth * w / 2.0f;
  } else if (properties.mCenterColumns) {
    from = x - w / 2.0f;
    to = x + w / 2.0f;
  } else {
    from = x;
    to = x + w;
  }
}

// One column per point between the curve and zero; the last point repeats
// the width before it, a single point takes the window's width less 0.1.
void propertyColumns(QPainter& p, const float* x, const float* y, int n, const GraphProperties& properties,
                     TRGBColor* color) {
  const float zl = std::max(0.0f, world[2]), zh = std::min(0.0f, world[3]);
  float w = world[1] - world[0] - 0.1f;
  if (w < 0.0f) w = 0.1f;
  for (int i = 1; i <= n; ++i) {
    if (i < n) w = x[i] - x[i - 1];
    if (!isFinitePoint(x, y, i - 1) || !std::isfinite(w)) continue;
    float from, to;
    columnSpan(properties, x[i - 1], w, from, to);
    const float v = y[i - 1];
    const int top = y_abs_pdc(v < 0.0f ? zh : v), bottom = y_abs_pdc(v < 0.0f ? v : zl);
    paintRect(p, TRect(x_abs_pdc(from), top, x_abs_pdc(to), bottom), color);
  }
}

void propertyPoints(QPainter& p, const float* x, const float* y, int n, const GraphProperties& properties,
                    TRGBColor* color) {
  const int s = properties.mMarkerSize;
  for (int i = 0; i < n; ++i) {
    if (!isFinitePoint(x, y, i)) continue;
    const int px = x_abs_pdc(x[i]), py = y_abs_pdc(y[i]);
    const TRect box(px - s, py - s, px + s, py + s);
    switch (properties.mPointStyle) {
    case 0:
      if (properties.mMarkersFilled)
        paintRect(p, box, color);
      else
        frameRect(p, box, color, -1.0f);
      break;
    case 1:
      line_pdc(p, px - s, py, px + s, py);
      line_pdc(p, px, py - s, px, py + s);
      break;
    case 2:
      if (properties.mMarkersFilled)
        paintOval(p, &box, color);
      else
        frameOval(p, &box, color, -1.0f);
      break;
    default: break;
    }
  }
}

// The circle's outline in the colour with the pen width given, then pen
// width 1 and black; the clip to the world window stays.
void outlineCircle(QPainter& p, float x, float y, float r, TRGBColor color, int width) {
  p.setClipRect(worldWindowRect(), Qt::ReplaceClip);
  PenSize(p, width, width);
  const int cx = x_abs_pdc(x), cy = y_abs_pdc(y);
  const int R = std::abs(inear(float(H() - 1) * y_wrld_ndc(y)) - inear(float(H() - 1) * y_wrld_ndc(y + r)));
  const TRect box(cx - R, cy - R, cx + R, cy + R);
  frameOval(p, &box, &color, -1.0f);
  PenSize(p, 1, 1);
  setPenColor(p, QColor(Qt::black));
}

} // namespace

bool CurveExtentX(const float* x, int n, const GraphProperties& properties, float& from, float& to) {
  int first = 0, last = n - 1;
  while (first < n && !std::isfinite(x[first])) ++first;
  while (last >= first && !std::isfinite(x[last])) --last;
  if (first > last) return false;
  from = x[first];
  to = x[last];
  if (!hasColumns(properties.mGraphStyle) || n < 2) return true;
  float a, b;
  if (first + 1 < n && std::isfinite(x[first + 1]) && x[first + 1] != x[first]) {
    columnSpan(properties, x[first], x[first + 1] - x[first], a, b);
    from = std::min({from, a, b});
  }
  if (last >= 1 && std::isfinite(x[last - 1]) && x[last] != x[last - 1]) {
    columnSpan(properties, x[last], x[last] - x[last - 1], a, b);
    to = std::max({to, a, b});
  }
  return true;
}

void curve(QPainter& p, const float* x, const float* y, int n, const GraphProperties& properties) {
  const SavedClip saved = clipToWorldWindow(p);
  TRGBColor c = properties.mColor;
  setPenColor(p, ToQColor(&c));
  if (hasColumns(properties.mGraphStyle) && n >= 1) propertyColumns(p, x, y, n, properties, &c);
  if (hasLine(properties.mGraphStyle) && n >= 2) curveLine(p, x, y, n, properties.mMarkerInterval);
  if (hasPoints(properties.mGraphStyle)) propertyPoints(p, x, y, n, properties, &c);
  endCurve(p, saved);
}

void circle(QPainter& p, float x, float y, float r, const GraphProperties& properties) {
  outlineCircle(p, x, y, r, properties.mColor, properties.mLineWidth);
}

void circle(QPainter& p, float x, float y, float r, TRGBColor& color, float width) {
  outlineCircle(p, x, y, r, color, int(width));
}

// ---- square markers ----

namespace {
// The marker's rectangle: half its size in pixels measured along y.
TRect squareAt(float X, float Y, float size) {
  const int cx = inear(float(W() - 1) * X), cy = H() - inear(float(H() - 1) * Y);
  const int half = std::abs(inear(float(H() - 1) * (Y + size / 2.0f)) - inear(float(H() - 1) * Y));
  return TRect(cx - half, cy - half, cx + half, cy + half);
}
void endSquare(QPainter& p) {
  PenSize(p, 1, 1);
  setPenColor(p, QColor(Qt::black));
}
}  // namespace

void filled_square(QPainter& p, float X, float Y, float size, TRGBColor& color, float width) {
  PenSize(p, int(width), int(width));
  paintRect(p, squareAt(X, Y, size), &color);
  endSquare(p);
}

void framed_square(QPainter& p, float X, float Y, float size, TRGBColor& color, float width) {
  PenSize(p, int(width), int(width));
  frameRect(p, squareAt(X, Y, size), &color, -1.0f);
  endSquare(p);
}

void framed_filled_square(QPainter& p, float X, float Y, float size, TRGBColor& color, float width) {
  PenSize(p, int(width), int(width));
  const TRect r = squareAt(X, Y, size);
  paintRect(p, r, &color);
  frameRect(p, r, &RGBblack, -1.0f);
  endSquare(p);
}
