#pragma once
// The phase correlation of two real-space images, as the alignment of image
// series and the image window's Phase Correlation command use it.
//
// Both areas (equal sizes; the whole image for a null area) are transformed;
// both transforms lose their zero frequency and every frequency beyond the
// cut-off. The frequency steps come from the calibration of the first image,
// else of the second: images in Å or nm have the cut-off in 1/Å; images
// whose units are neither (but set) are not masked; uncalibrated images have
// the cut-off as a fraction of the highest frequency of the area (half a
// cycle per pixel). For a focus difference Δf (Å) the conjugated first
// transform is weighted by cos(π λ Δf g²) inside the cut-off. The product
// conj(F1)·F2 is divided by its modulus plus 0.01 and transformed back; the
// result is real and arranged like the correlation images of
// image/ImagePairs.h, so that zero shift lies at (width/2, height/2) and a
// second image that is the first moved by (sx, sy) pixels gives its maximum
// at column width/2 + sx, row height/2 − sy.
//
// Refused with "Images need to have the same dimensions" or "Images need to
// be real" (null result). With the focus flag set the two areas go through
// FindPhaseCorrelationFocusDifference instead and the result is null.

#include "core/numeric/Rectangles.h"

class TArray;
class TImage;

TImage* PhaseCorrelate(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus);
// The same over pixel rectangles (null: the whole image).
TImage* PhaseCorrelate(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus);

// The phase correlation of two images of one object at different focus,
// refused and masked as PhaseCorrelate is (no focus weight), with the phase
// of every frequency of conj(F1)·F2 doubled. A focus change multiplies each
// frequency of an image by a real factor of either sign (the sine and
// cosine of the wave aberration, symmetric about the axis), which turns the
// product's phase by 0 or π; a shift s turns it by 2π g·s. Doubled, the
// contrast reversals between the images drop out and the shift stays: the
// maximum lies at twice the shift, column width/2 + 2 sx, row
// height/2 − 2 sy (shifts below a quarter of the area's width and height).
// Given a shift near the true one, the products are instead turned by π on
// every ring of frequencies (one frequency pixel wide) where they point away
// from the products of that shift, taken together: the reversals, which
// focus makes ring by ring, drop out as well, the phase noise is not
// doubled, and the maximum lies at the shift itself, as in PhaseCorrelate.
TImage* PhaseCorrelateAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                                  const FPoint* near = nullptr);

// The phase correlation of two arrays of equal size (null otherwise), both
// spectra cut off at one third of a cycle per pixel: a new real array in
// centred order that the caller owns.
TArray* PhaseCorrelate(TArray& first, TArray& second);

// Checks the areas as PhaseCorrelate does (same messages), transforms them
// and masks the zero frequency and the frequencies past the cut-off. The
// search for a focus difference goes no further: there is no result, and
// neither image changes.
void FindPhaseCorrelationFocusDifference(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                         float cutoff);
