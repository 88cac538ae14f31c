#pragma once
// Radial profiles written back into images: a profile of w/2 values indexed
// by the distance (in pixels) from the centre element (w/2, h/2), linearly
// interpolated between neighbouring whole radii. Used to show a noise or
// background profile beside (or instead of) the power spectrum it came from.

// Fills columns w/2 .. w-1 of every row from the profile; pixels farther than
// w/2 - 1 from the centre become 0; columns 0 .. w/2 - 1 are left alone.
void SetHalfPlane(float* image, int w, int h, const float* profile);

// Fills every pixel from the profile; beyond radius w/2 - 1 the pixel takes
// the profile's last value when extend is set, else 0.
void SetBothPlanes(float* image, int w, int h, const float* profile, bool extend);
