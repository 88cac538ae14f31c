#pragma once
// The background under a peak as a plane a·x + b·y + z0, fitted to the
// pixels of a ring around the peak (least squares, then a Tukey-biweight
// refit) and subtracted, and FitRamp, which writes the fitted slope into an
// image.
//
// A region is a real image whose pixels are overwritten in place; the mask
// is a float image of the same size: a pixel takes part in the fit when its
// mask value is above 0.001, and lies inside the peak (for the masked
// forms) when it is below 0.9. A region and mask of different sizes are
// refused (nothing changes; FitAndSubtractPeakBackground answers false).
// A singular plane system is shown by the solver's message.
//
// The biweight fit leaves its plane in Bfita, Bfitb, Bfitc and reads the
// peak settings of PeakCriteria.h (NumbBiwt, Btune, Btune2, BiweightTol,
// UseBiweight, UseAllDiffractionSpots). Interface thread only.

class TImage;

extern float Bfita;
extern float Bfitb;
extern float Bfitc;

// False when some pixel exceeds PeakIsSaturated (nothing changed); else the
// plane is subtracted from every pixel (nothing when it cannot be solved).
bool FitAndSubtractPeakBackground(TImage* region, TImage* mask);
// Inside the hole the plane is subtracted, the ring becomes 0.
void FitAndSubtractPeakBackMask(TImage* region, TImage* mask);
// Inside the hole the positive remainders stay, everything else becomes 0.
void FitAndSubtractPeakBackZeroMask(TImage* region, TImage* mask);
// Every pixel becomes max(value − plane, 0).
void FitAndSubtractPeakBackZero(TImage* region, TImage* mask);
// Iteratively reweighted plane fit; fills Bfita, Bfitb, Bfitc.
void FitBiweightBackground(TImage* region, TImage* mask);
// output(x, y) = a·x + b·y of the plane fitted to the image's masked pixels
// (every pixel without a mask); false when the plane cannot be solved or
// the sizes differ (output untouched). The plane's constant term goes to
// *constant when given (0 when nothing was fitted).
bool FitRamp(TImage* image, TImage* mask, TImage* output, float* constant = nullptr);
