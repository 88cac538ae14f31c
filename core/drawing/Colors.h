#pragma once
// The colour types of the drawing layer and their conversions to and from
// QColor. TRGBColor holds floats from 0 to 1 (its alpha is kept for callers;
// the drawing functions always draw opaque), CRGBColor and PaletteColor 16-bit
// components from 0 to 65535. Every conversion to QColor gives alpha 1.

#include <QColor>

class QPainter;

struct TRGBColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 1.0f;
};

struct CRGBColor {
  unsigned short red = 0;
  unsigned short green = 0;
  unsigned short blue = 0;
};

// One entry of an image palette: the three components, then three words that
// the colour conversions neither read nor write.
struct PaletteColor {
  unsigned short red = 0;
  unsigned short green = 0;
  unsigned short blue = 0;
  unsigned short reserved[3] = {0, 0, 0};
};

// The named colours, all opaque. They are ordinary globals so that they can
// be handed to the functions that take a TRGBColor*.
extern TRGBColor RGBwhite;
extern TRGBColor RGBblack;
extern TRGBColor RGBred;
extern TRGBColor RGBgreen;
extern TRGBColor RGBblue;
extern TRGBColor RGByellow;
extern TRGBColor RGBpink;
extern TRGBColor RGBcyan;
extern TRGBColor RGBorange;
extern TRGBColor RGBdarkred;
extern TRGBColor RGBmoss;
extern TRGBColor RGBpurple;
extern TRGBColor RGBGrey;

// A red above 1 is clamped to 1 in the result and written back into *rgb;
// green, blue and a negative red pass to QColor unchanged (QColor then holds
// them as extended RGB). Alpha of the result is 1.
void ConvertRGBColorToQColor(TRGBColor* rgb, QColor* color);
void ConvertRGBColorToQColor(CRGBColor* rgb, QColor* color);
void ConvertPaletteColorToQColor(PaletteColor* entry, QColor* color);
// Alpha of *rgb is left as it was.
void ConvertQColorToRGBColor(QColor* color, TRGBColor* rgb);
// Components × 65535 in single precision, truncated.
void ConvertQColorToRGBColor(QColor* color, CRGBColor* rgb);
// Components × 65535 in double precision, truncated; the reserved words stay.
void ConvertQColorToPaletteColor(QColor* color, PaletteColor* entry);

// The QColor of a colour argument of the drawing functions (with the
// write-back of a red above 1 for TRGBColor).
QColor ToQColor(TRGBColor* rgb);
QColor ToQColor(CRGBColor* rgb);

// The luminance 0.3 R + 0.59 G + 0.11 B (0..1) of a colour; a ground below
// kDarkLuminance counts as dark, and what is drawn on it is drawn light.
double Luminance(const QColor& color);
constexpr double kDarkLuminance = 0.4;
// Whether the painter's background colour is dark.
bool PainterBackgroundIsDark(const QPainter& painter);
