#pragma once
// Wave-optics and profile helpers shared by several subsystems. For now the
// radial (azimuthal) profile of an image; the images made from a profile are
// SetHalfPlane and SetBothPlanes (image/RadialProfilePlanes.h).

// Ring average of a width x height real image (row-major) about the pixel
// (width/2, height/2) into min(width, height)/2 bins of profile: pixel (x, y)
// falls into bin (int)(sqrt(dx^2 + dy^2) + 0.5); pixels whose value is 0 are
// missing data and not counted; a bin without pixels holds 0, and pixels at
// min(width, height)/2 or farther are left out.
void CalculateAzimuthalAverage(const float* image, int width, int height, float* profile);
