#pragma once
// The image window's change-origin operation: asks with TChangeOriginDialog
// how the origin is to be placed and moves it, by a given translation or by
// the plane-group origin search.

#include <cstdint>

#include "image/OriginSearch.h"

class TImage;

// The group of the last accepted automatic search; the dialog starts from it.
extern PlaneGroup gMotifPlaneGroup;
// Set by GetPlaneGroup on acceptance: true when the user gave a position,
// false when the user asked for the automatic search.
extern bool gTranslateOrigin;

// Runs the dialog for an image of nx by ny pixels. True when accepted; then
// either the translation in pixels (through x and y) or the group is written.
bool GetPlaneGroup(PlaneGroup* group, float* x, float* y, int64_t nx, int64_t ny);

// The translation that the dialog's answer stands for (fractional choice 0
// to 7, or an absolute position where negative values count from the far
// edge). Mode 0 (automatic) gives (0, 0).
void OriginTranslation(int mode, int fractionChoice, double typedX, double typedY, int64_t nx, int64_t ny,
                       float* x, float* y);

// The whole operation on an image in real space; the image is changed in
// place and redrawn, unless the dialog is cancelled.
void SetMotifOrigin(TImage* image);
