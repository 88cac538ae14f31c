#pragma once
// The phase correlation of two real-space images, as the alignment of image
// series and the image window's Phase Correlation command use it.
//
// Both areas (equal sizes; the whole image for a null area) are transformed;
// both transforms lose their zero frequency and every frequency beyond the
// cut-off. The cut-off is a fraction of the highest frequency of the area
// (half a cycle per pixel) for images calibrated in pixels, and a spatial
// frequency in the image's reciprocal unit for calibrated images. For a
// focus difference Δf (Å) the conjugated first transform is weighted by
// cos(π λ Δf g²), g in 1/Å (1/pixel for uncalibrated images). The product
// conj(F1)·F2 is divided by its modulus plus 0.01 and transformed back; the
// result is real and arranged like the correlation images of
// image/ImagePairs.h, so that zero shift lies at (width/2, height/2) and a
// second image that is the first moved by (sx, sy) pixels gives its maximum
// at column width/2 + sx, row height/2 − sy.
//
// Refused with "Images need to have the same dimensions" or "Images need to
// be real" (null result). The focus search (the last flag) belongs to the
// reconstruction's alignment of focal series and is not part of this
// function: with the flag set it reports that and returns null.

#include "core/numeric/Rectangles.h"

class TImage;

TImage* PhaseCorrelate(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool searchFocus);
