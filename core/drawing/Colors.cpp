#include "core/drawing/Colors.h"

#include <QPainter>

TRGBColor RGBwhite{1.0f, 1.0f, 1.0f, 1.0f};
TRGBColor RGBblack{0.0f, 0.0f, 0.0f, 1.0f};
TRGBColor RGBred{1.0f, 0.0f, 0.0f, 1.0f};
TRGBColor RGBgreen{0.0f, 1.0f, 0.0f, 1.0f};
TRGBColor RGBblue{0.0f, 0.0f, 1.0f, 1.0f};
TRGBColor RGByellow{1.0f, 1.0f, 0.0f, 1.0f};
TRGBColor RGBpink{1.0f, 0.0f, 1.0f, 1.0f};
TRGBColor RGBcyan{0.0f, 1.0f, 1.0f, 1.0f};
TRGBColor RGBorange{1.0f, 0.5f, 0.0f, 1.0f};
TRGBColor RGBdarkred{0.5f, 0.0f, 0.0f, 1.0f};
TRGBColor RGBmoss{0.5f, 0.5f, 0.0f, 1.0f};
TRGBColor RGBpurple{0.5f, 0.0f, 1.0f, 1.0f};
TRGBColor RGBGrey{0.6f, 0.6f, 0.6f, 1.0f};

namespace {

// An opaque colour from float components, each passed to QColor's setter as
// it is (values outside 0..1 make QColor switch to extended RGB).
void SetOpaqueRgbF(QColor* color, float red, float green, float blue) {
  *color = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f);
  color->setRedF(red);
  color->setGreenF(green);
  color->setBlueF(blue);
  color->setAlphaF(1.0f);
}

float From16Bit(unsigned short value) { return float(double(value) / 65535.0); }

// Truncates a scaled component into 16 bits. Extended-RGB components outside
// 0..1 are clamped, since a conversion out of range would be undefined.
unsigned short To16Bit(double scaled) {
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 65535.0) return 65535;
  return static_cast<unsigned short>(scaled);
}

}  // namespace

void ConvertRGBColorToQColor(TRGBColor* rgb, QColor* color) {
  if (rgb->red > 1.0f) rgb->red = 1.0f;
  SetOpaqueRgbF(color, rgb->red, rgb->green, rgb->blue);
}

void ConvertRGBColorToQColor(CRGBColor* rgb, QColor* color) {
  SetOpaqueRgbF(color, From16Bit(rgb->red), From16Bit(rgb->green), From16Bit(rgb->blue));
}

void ConvertPaletteColorToQColor(PaletteColor* entry, QColor* color) {
  SetOpaqueRgbF(color, From16Bit(entry->red), From16Bit(entry->green), From16Bit(entry->blue));
}

void ConvertQColorToRGBColor(QColor* color, TRGBColor* rgb) {
  rgb->red = color->redF();
  rgb->green = color->greenF();
  rgb->blue = color->blueF();
}

void ConvertQColorToRGBColor(QColor* color, CRGBColor* rgb) {
  rgb->red = To16Bit(color->redF() * 65535.0f);
  rgb->green = To16Bit(color->greenF() * 65535.0f);
  rgb->blue = To16Bit(color->blueF() * 65535.0f);
}

void ConvertQColorToPaletteColor(QColor* color, PaletteColor* entry) {
  entry->red = To16Bit(double(color->redF()) * 65535.0);
  entry->green = To16Bit(double(color->greenF()) * 65535.0);
  entry->blue = To16Bit(double(color->blueF()) * 65535.0);
}

QColor ToQColor(TRGBColor* rgb) {
  QColor color;
  ConvertRGBColorToQColor(rgb, &color);
  return color;
}

QColor ToQColor(CRGBColor* rgb) {
  QColor color;
  ConvertRGBColorToQColor(rgb, &color);
  return color;
}

double Luminance(const QColor& color) { return 0.3 * color.redF() + 0.59 * color.greenF() + 0.11 * color.blueF(); }

bool PainterBackgroundIsDark(const QPainter& painter) {
  return Luminance(painter.background().color()) < kDarkLuminance;
}
