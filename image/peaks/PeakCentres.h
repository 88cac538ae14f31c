#pragma once
// Peak centre estimators on the pixel array of an image, and the pixel
// amplitude that every lattice-point and diffraction-spot measurement reads.
//
// Pixel amplitude: the value shown at image position (x, y) - the modulus of
// a complex element or the real value - addressed by the array's storage:
// an array in FFT order (a Fourier transform) is read centred, so that its
// zero frequency is at (⌊W/2⌋, ⌊H/2⌋); any other array (images, exit waves)
// is read directly. It is the element the cursor read-out shows.

class TArray;

// The pixel amplitude at (x, y); 0 outside the array.
double PixelAmplitude(const TArray* array, int x, int y);

// Centre of mass of the square window of half-size radius about (x, y),
// clipped to the array, and the bilinear value there (the plain amplitude
// at the truncated centre when it lies on the first or the last two
// columns or rows). A window without rows or of zero sum gives value 0 and
// the window's middle, truncated.
void FindCMPeak(TArray* array, int x, int y, int radius, float& cx, float& cy, float& value);
// The same with indices that wrap around the array (for periodic data); the
// centre is not wrapped.
void FindCMPeakWrapped(TArray* array, int x, int y, int radius, float& cx, float& cy, float& value);
// The pixel itself: cx = x, cy = y and its amplitude; no fit is made.
void FitGaussianPeak(TArray* array, int x, int y, int radius, float& cx, float& cy, float& value);
// Leaves its outputs as they are.
void FitSincPeak(TArray* array, int x, int y, int radius, float& cx, float& cy, float& value);
