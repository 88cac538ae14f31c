#include "display/plot/ColorComponents.h"

#include "core/drawing/Colors.h"

void getHsv(QColor color, float* hue, float* saturation, float* value) {
  float h = 0, s = 0, v = 0;
  color.getHsvF(&h, &s, &v);
  // An achromatic colour has no hue (Qt answers -1): take red's.
  if (h < 0) h = 0;
  if (hue) *hue = h;
  if (saturation) *saturation = s;
  if (value) *value = v;
}

void getRgb(QColor color, float* red, float* green, float* blue) {
  float r = 0, g = 0, b = 0;
  color.getRgbF(&r, &g, &b);
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

void SpreadGraphColors(const TRGBColor& base, TRGBColor* colors, int n) {
  if (!colors || n <= 0) return;
  TRGBColor first = base;
  float hue, saturation, value;
  getHsv(ToQColor(&first), &hue, &saturation, &value);
  colors[0].red = first.red;
  colors[0].green = first.green;
  colors[0].blue = first.blue;
  for (int k = 1; k < n; ++k) {
    hue += 1.0f / float(n);
    if (hue > 1.0f) hue -= 1.0f;
    QColor color = QColor::fromHsvF(hue, saturation, value);
    ConvertQColorToRGBColor(&color, &colors[k]);
  }
}
