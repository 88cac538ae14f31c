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
// at column width/2 + sx, row height/2 + sy (numpy's fftshift of
// ifft2(conj(fft2(a)) · fft2(b)) so weighted).
//
// Refused with "Images need to have the same dimensions" or "Images need to
// be real" (null result). With the focus flag set the two areas go through
// FindPhaseCorrelationFocusDifference instead and the result is null.

#include <optional>

#include "core/numeric/Rectangles.h"

class TArray;
class TImage;

TImage* PhaseCorrelate(TImage& first, TImage& second, FRect* firstArea, FRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus);
// The same over pixel rectangles (null: the whole image).
TImage* PhaseCorrelate(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea, float cutoff,
                       float focusDifference, float wavelength, bool findFocus);

// The phase correlation of two images of one object at different focus,
// refused as PhaseCorrelate is (null), arranged like it: its maximum lies at
// the shift of the second image against the first. Focus multiplies each
// frequency of an image by a real factor of either sign, the same all
// round a ring of frequencies (the aberrations are symmetric about the
// axis), so the products conj(F1)·F2 of a shift s lie at 2π g·s or that
// plus π, ring by ring; noise turns single products at random. Each
// product counts by how much its ring carries in both images: from the
// rings' powers, the noise of each image being white and its least ring
// power, the weight is √(S1·S2)·γ²/(1 − γ²) with γ² = S1·S2/(P1·P2) (S = P − N
// the ring's signal). The shift is the one whose turned-back products,
// summed ring by ring, agree most (the moduli of the rings' sums added),
// found by Newton steps from three starts: the maximum of the correlation
// with the products' phases doubled (the reversals drop out; it lies at
// twice the shift), that of the plain correlation (a series whose focus
// steps reverse little), and no shift. The products turned to unit modulus,
// each ring turned by π where its sum points away from that shift, are
// transformed back.
TImage* PhaseCorrelateAcrossFocus(TImage& first, TImage& second, TRect* firstArea, TRect* secondArea,
                                  float cutoff);
// A shift read off a correlation (pixels) and how far its peak stands out
// of the correlation's noise (in standard deviations of the noise; a
// shift the images do not hold stands at about 4 to 5, the largest of the
// many values noise gives).
struct CorrelationShift {
  FPoint shift;
  double significance = 0.0;
};

// The shift that search finds (columns, rows; x right, y down), itself:
// what the maximum of that correlation shows to a pixel, to a small
// fraction of one; its significance is the agreement of the products with
// it against their agreement with shifts spread over the area. Nothing
// where PhaseCorrelateAcrossFocus refuses.
std::optional<CorrelationShift> AcrossFocusShift(TImage& first, TImage& second, TRect* firstArea,
                                                 TRect* secondArea, float cutoff);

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
