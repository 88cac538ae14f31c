#pragma once
// A colour taken apart into fractions from 0 to 1: hue, saturation and value,
// or red, green and blue, in that order. Graph hosts spread distinct colours
// over their curves by stepping the hue of a first colour.

#include <QColor>

struct TRGBColor;

void getHsv(QColor color, float* hue, float* saturation, float* value);
void getRgb(QColor color, float* red, float* green, float* blue);

// The colours of n graphs: colour 0 is the base colour, colour k the hue of
// the base stepped on by k/n (reduced by 1 whenever it exceeds 1) at the
// base's saturation and value. Only red, green and blue of colors[0 .. n-1]
// are written: each keeps its opacity.
void SpreadGraphColors(const TRGBColor& base, TRGBColor* colors, int n);
