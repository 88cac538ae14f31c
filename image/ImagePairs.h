#pragma once
// Operations that combine two images, and the polar map used to compare
// them: dot products and correlation coefficients, correlation images,
// convolution and deconvolution with a point-spread function, pixel-wise
// minimum and maximum, and the rotation angle between two images.
//
// None of them changes or takes over its arguments; every image returned is
// new and owned by the caller. Images that do not fit are refused with
// "Images need to have the same dimensions" or "Images need to be real"
// (through PutMessage) and 0 or null.

#include "core/numeric/Rectangles.h"

class TArray;
class TImage;

// Σ a·b in double precision; normalised, divided by ‖a‖·‖b‖.
double DotProduct(TImage* a, TImage* b, bool normalise);
// The normalised dot product, or with subtractMean the Pearson coefficient.
double crossCorrelationCoefficent(TImage* a, TImage* b, bool subtractMean);
// corr(r) = Σp a(p)·b(p + r), zero shift at pixel (0, 0), unnormalised.
TImage* CrossCorrelationImage(TImage* a, TImage* b);
// The correlation normalised by ‖a‖·‖b‖, its array converted to storage
// mode 1 (TArray::ConvertStorage): zero shift at (w/2, h/2) and the shift
// (sx, sy) of b against a at (w/2 + sx, h/2 + sy), as numpy's fftshift of
// ifft2(conj(fft2(a)) · fft2(b)) / (‖a‖·‖b‖).
TImage* Correlate(TImage* a, TImage* b);
// The normalised correlation of two arrays of equal size as a new real
// array in centred order (zero shift at (w/2, h/2)); null for unequal sizes.
TArray* CrossCorrelate(TArray& a, TArray& b);
// Correlate of two rectangles (null: the whole image) of equal size.
TImage* CrossCorrelate(TImage* a, TImage* b, TRect* rectA, TRect* rectB);
// Periodic convolution with a point-spread function no larger than the
// image (padded centred with zeros); centre moves the function's centre to
// the origin so that the result is not displaced.
TImage* Convolve(TImage* image, TImage* psf, bool centre);
// Wiener-type deconvolution IFFT(X·conj(Y) / (|Y|² + epsilon)).
TImage* DeConvolve(TImage* image, TImage* psf, bool centre, float epsilon);
// Pixel-wise minimum and maximum of real values; null (no message) for
// different sizes.
TImage* Min(TImage* a, TImage* b);
TImage* Max(TImage* a, TImage* b);
// Polar map: width w/2 (radius), height n (angle), each pixel the sum of the
// values (moduli of complex values) that fall into it.
TImage* polar(TImage* image, int angles, bool halfPlane);
// Rotation between two images in degrees (0 to 90), from the angular shift
// of their power spectra.
float angleOfRotation(TImage* a, TImage* b);
