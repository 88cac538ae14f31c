#pragma once
// A colour taken apart into fractions from 0 to 1: hue, saturation and value,
// or red, green and blue, in that order. Graph hosts spread distinct colours
// over their curves by stepping the hue of a first colour.

#include <QColor>

void getHsv(QColor color, float* hue, float* saturation, float* value);
void getRgb(QColor color, float* red, float* green, float* blue);
