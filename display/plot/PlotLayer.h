#pragma once
// The plotting layer: free drawing functions over a QPainter with one
// current plot in global state. Three coordinate systems: world (the data
// values), normalised device coordinates (NDC, 0..1 over the surface, y up)
// and device pixels (y down). A caller sets the whole state before it draws:
//
//   SetDisplayLimits(w, h); physor(x0, y0); area2d(w, h); drawframe(p, c);
//   graph2d(p, xmin, xmax, ymin, ymax, gridX, gridY, c);  // axes and ticks
//   curve(...); GraphText(...);
//
// World to NDC: X = a·x + b, Y = c·y + d; NDC to pixels: x = inear((W−1)·X),
// y = H − inear((H−1)·Y). Interface thread only; plots are drawn one at a
// time from paint events.

#include <cstdint>

#include "display/plot/GraphProperties.h"

class QPainter;
struct TRGBColor;

// ---- state ----
extern int16_t display_width;
extern int16_t display_height;
extern float world[4];   // x min, x max, y min, y max
extern float window[4];  // copy of the world window kept by graph2d and set_window
extern float view[4];    // viewport in NDC: x0, x1, y0 (bottom), y1
extern float a_wrld_ndc, b_wrld_ndc, c_wrld_ndc, d_wrld_ndc;
extern float _xpos, _ypos;  // current position in device pixels
extern float _TEXT_SIZE;
extern int16_t INSTRUCT;
extern char INSTRUCTION_SYMBOL;
extern int16_t SHIFT;
extern char16_t SHIFT_SYMBOL;
extern char MARKER_SYMBOL;

// ---- state and mapping ----
void SetDisplayLimits(short width, short height);
void physor(float x, float y);   // origin of the plot area in NDC
void area2d(float width, float height);  // size of the plot area in NDC (after physor)
void set_viewport(float x0, float x1, float y0, float y1);
void set_world(float xmin, float xmax, float ymin, float ymax);  // mapping not recomputed
void set_window(float xmin, float xmax, float ymin, float ymax);
// Equal x or y limits are widened first (WidenEqualLimits), so the mapping
// stays finite.
void set_mapping();
// Equal limits widened as a graph's displayed limits are: a zero value to
// -0.05..0.05, any other v to v - 0.05·|v'|..v' with v' = v + 0.05·|v|.
// Different limits are left alone.
void WidenEqualLimits(float& lo, float& hi);
// Sets the world window and the mapping, then draws both axes with their
// ticks, labels and (where asked) grid lines. A null colour: the contrast
// colour of the painter's background.
void graph2d(QPainter& p, float xmin, float xmax, float ymin, float ymax, bool gridX, bool gridY, TRGBColor* color);

// ---- conversions ----
float x_wrld_ndc(float x);
float y_wrld_ndc(float y);
int x_ndc_pdc(float X);
int y_ndc_pdc(float Y);
int x_abs_pdc(float x);
int y_abs_pdc(float y);
float x_pdc_ndc(int ix);
float y_pdc_ndc(int iy);

// ---- moves and lines ----
void MoveTo(float x, float y);
void MoveTo(QPainter& p, float x, float y);
void Move(float dx, float dy);
void LineTo(QPainter& p, float x, float y);  // position unchanged
void move_abs(float x, float y);
void move_ndc(float X, float Y);
void move_pdc(int x, int y);
// World lines clamped to the surface; every line leaves the current position
// at its start point.
void line_abs(QPainter& p, float x1, float y1, float x2, float y2);
void line(QPainter& p, float x1, float y1, float x2, float y2);
void line_ndc(QPainter& p, float X1, float Y1, float X2, float Y2);
void line_pdc(QPainter& p, int x1, int y1, int x2, int y2);
// Current position = (x, y); a zero-length line there.
void write_pixel(QPainter& p, int x, int y);

// ---- rectangles: left, top from the first point, right, bottom from the
// second (pass the upper y first); outlined in the colour with the pen width
// unchanged, or filled. World rectangles are clamped to the surface. ----
void frame_rect_abs(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color);
void frame_rect(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color);
void frame_rect_ndc(QPainter& p, float X0, float Y0, float X1, float Y1, TRGBColor* color);
void frame_rect_pdc(QPainter& p, int x0, int y0, int x1, int y1, TRGBColor* color);
void rect_abs(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color);
void rect(QPainter& p, float x0, float y0, float x1, float y1, TRGBColor* color);
void rect_ndc(QPainter& p, float X0, float Y0, float X1, float Y1, TRGBColor* color);
void rect_pdc(QPainter& p, int x0, int y0, int x1, int y1, TRGBColor* color);

// ---- pens: each changes one attribute of the painter's pen ----
void PenSize(QPainter& p, int width, int height);  // height is ignored
void DoubleLine(QPainter& p);  // width 2
void nrmcrv(QPainter& p);      // width 1
void thkcrv(QPainter& p);      // width 3
void solid(QPainter& p);
void dash(QPainter& p);
void dot(QPainter& p);
void dot_dash(QPainter& p);
void black(QPainter& p);      // the toolkit's black, gray and light gray
void gray(QPainter& p);
void lightgray(QPainter& p);
void color(QPainter& p, short index);  // black whatever the index
void on_data();   // no effect
void off_data();  // no effect

// ---- text ----
enum TextJustType : int32_t { kJustifyLeft = 0, kJustifyCentre = 1, kJustifyRight = 2 };
// The text (UTF-8) with its baseline starting at the current position.
void drawstring(QPainter& p, const char* text);
// One character, then the position moves 4 pixels right.
void DrawChar(QPainter& p, char c);
void TextSize(QPainter& p, int size);  // no effect
// Text at a world point: left end (0), centred (1) or right end (2) there.
void GraphText(QPainter& p, float x, float y, const char* text, TextJustType justification);
// At most 8 characters at an NDC point, one every 4 pixels; nothing when the
// point lies left of or below the surface.
void write_legend(QPainter& p, float X, float Y, float size, float extra, const char* text);
void marker(char c);
// Instruction mode on, with the character that starts a code.
void instrct(char c);
// The shift symbol used by the title centring count of yname and headin.
void eushft(char c);
// Parses one instruction code at the cursor (letters in either case) and
// moves the cursor past it: E raises by 8 (shift 8), L lowers by 3 (shift
// -3), X after it goes back to the base line (shift 0); H then X gives the
// normal size, H and any character and a digit d the size × d/10. Without an
// H, newSize is not written. The text must hold the code's characters.
void decode_instruction(const char** cursor, int* shift, float size, float* newSize);
// write_legend of at most 8 characters of the text, cut at its first '$';
// a colour given becomes the pen colour and stays so after the call.
void messag(QPainter& p, float X, float Y, float size, float extra, const char* text, TRGBColor* color);

// ---- frames, axes and ticks ----
void drawframe(QPainter& p, TRGBColor* color);
void axes(QPainter& p, bool gridX, bool gridY, TRGBColor* color);
// Whether ticks_x and ticks_y label their ticks (both on until changed).
void set_tick_labels(bool x, bool y);
// The pixel lengths of one decade along an axis at which its ticks step by a
// tenth, a fifth or a half of the decade (for the y axis the lengths are
// compared as the display height minus the decade's length). Graph widgets
// and windows set their own while they draw; TickStepLengths() are the free
// routines' lengths.
struct TickStepLengths {
  int tenth = 101, fifth = 51, half = 26;
};
void set_tick_step_lengths(const TickStepLengths& x, const TickStepLengths& y);
// Sets the lengths for its lifetime (a graph window's or widget's drawing)
// and gives the free routines theirs back.
struct ScopedTickStepLengths {
  ScopedTickStepLengths(const TickStepLengths& x, const TickStepLengths& y) { set_tick_step_lengths(x, y); }
  ~ScopedTickStepLengths() { set_tick_step_lengths({}, {}); }
  ScopedTickStepLengths(const ScopedTickStepLengths&) = delete;
  ScopedTickStepLengths& operator=(const ScopedTickStepLengths&) = delete;
};
void ticks_x(QPainter& p, float lo, float hi, bool grid, TRGBColor* color);
void ticks_y(QPainter& p, float lo, float hi, bool grid, TRGBColor* color);
// One tick label at an NDC point; axis 1 is x, any other value y.
void label(QPainter& p, float X, float Y, float value, int axis);
// The x-axis title centred 30 pixels below the viewport, the font's point
// size scaled by the factor for it; a colour given becomes the pen colour.
void xname(QPainter& p, const char* name, float factor, TRGBColor* color);
// The y-axis title at most 8 characters long, written as a legend left of the
// viewport's middle; the heading likewise centred above the viewport. The
// font's point size is scaled by the factor for it; a colour given becomes
// the pen colour.
void yname(QPainter& p, const char* name, float factor, TRGBColor* color);
void headin(QPainter& p, const char* name, float factor, TRGBColor* color);
// The label text of a tick value for a world range whose largest magnitude
// is m (the format follows the decade of m).
void FormatTickLabel(float value, float m, char* text, int size);

// ---- curves ----
// n points in world coordinates: style 0 fills a column from each point to
// the next between the curve and y = 0, style 1 draws the line, 2 both,
// 3 point squares, 4 squares and line; clipped to the world window. A null
// colour draws dark blue. markEvery writes the marker symbol at every N-th
// point of a line (0: none).
void curve(QPainter& p, const float* x, const float* y, int n, int markEvery, GraphStyle style, TRGBColor* color);
// n points drawn as the properties say (columns, line, point markers),
// clipped to the world window; the clip found is restored and the pen left
// black.
void curve(QPainter& p, const float* x, const float* y, int n, const GraphProperties& properties);
// The x extent (from, to) over which that curve draws: from its first to its
// last point, and past them as far as its columns reach (the last point's
// column repeats the step before it). False for no finite point.
bool CurveExtentX(const float* x, int n, const GraphProperties& properties, float& from, float& to);
// The outline of a circle of world radius r (a length along y) at a world
// point, clipped to the world window (the clip stays); the pen width is the
// properties' line width, or the integer part of width, and 1 afterwards with
// the pen black.
void circle(QPainter& p, float x, float y, float r, const GraphProperties& properties);
void circle(QPainter& p, float x, float y, float r, TRGBColor& color, float width);

// Square markers centred at an NDC point, size a fraction of the device
// height: filled with the colour, outlined in it, or filled and outlined in
// black; the pen width is the integer part of width, 1 afterwards, and the
// pen black.
void filled_square(QPainter& p, float X, float Y, float size, TRGBColor& color, float width);
void framed_square(QPainter& p, float X, float Y, float size, TRGBColor& color, float width);
void framed_filled_square(QPainter& p, float X, float Y, float size, TRGBColor& color, float width);
