#pragma once
// Small helpers of the drawing sources. For source files only.

#include <QString>

#include "core/numeric/Rectangles.h"

// The text of a C string; a null pointer gives a null QString.
inline QString Utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// The bounds of an object that has no window or drawing area to keep to.
inline FRect UnboundedRect() {
  FRect r;
  r.top = r.left = -32767.0;
  r.bottom = r.right = 32767.0;
  return r;
}
