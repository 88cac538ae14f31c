#pragma once
// One peak in a small region of an image, its position refined by a peak
// form, and the amplitude and phase of a Fourier peak.
//
// Peak forms: 0 the maximum pixel; 1 FitGaussianPeak (the maximum pixel and
// its amplitude, as 0); 3 the centre of mass about the extremum; 4 the
// interpolation of a spectral peak of a Hann-windowed Fourier transform
// about the maximum (sub-pixel position and corrected amplitude). No
// estimator exists for 2 and for values above 4: the searches give 0 with
// the region's centre.
//
// Pixels are pixel amplitudes (PeakCentres.h). gPeakForm (start value 1) is
// the form of the rectangle search and of the Fourier-peak operations; it
// is a process-wide setting of the interface thread.

#include <cstdint>

#include "core/numeric/Rectangles.h"

class TArray;
class TImage;

enum PeakForm : int32_t {
  kMaximumPixelPeak = 0,
  kGaussianPeak = 1,
  kUndefinedPeakForm = 2,
  kCentreOfMassPeak = 3,
  kFourierPeak = 4
};

extern PeakForm gPeakForm;

// The region (edges included) must lie in the image; the point receives the
// peak position, or the region's centre when there is none (result 0). With
// testMean a region whose mean lies below the image mean gives 0. Form 4
// values are multiplied by 8. Stores the image mean in the image's mean.
float FindPeak(TImage* image, TRect* region, FPoint* point, bool testMean);
// The square of half-size s about the point: a maximum when the centre lies
// above the square's mean, else a minimum, refined by the form. A square
// that leaves the image gives 0 and leaves the point; s = 0 gives the
// centre's amplitude.
float FindPeak(TImage* image, FPoint* point, short s, PeakForm form);
// Maximum-only variant of the point form against the image mean.
float FindPeakInNeighborhood(TImage* image, FPoint* point, short s, PeakForm form);

// The Fourier-peak interpolation about the maximum (mx, my) of amplitude m:
// the offsets dx, dy and the amplitude corrections fx, fy (1 for offsets at
// or below the threshold).
struct FourierPeakEstimate {
  double dx = 0.0, dy = 0.0, fx = 1.0, fy = 1.0;
};
FourierPeakEstimate InterpolateFourierPeak(const TArray* array, int mx, int my, double m, double threshold);

// The amplitude and phase (radians) of the Fourier peak near (x, y) by
// gPeakForm: 0 the sum of the 3 × 3 complex values; 4 the interpolated
// amplitude (× 8) and the phase at the maximum less π(dx + dy); others the
// maximum of the 3 × 3 square and its phase. Positions wrap around complex
// arrays and arrays in FFT order.
void ExtractAmplitudePhase(TArray* array, int x, int y, float& amplitude, float& phase);
// From a fractional position with a noise level: forms other than 4 take
// Wiener-weighted sums; form 4 interpolates about the maximum of the 5 × 5
// square and moves (x, y) to the interpolated position. windowType is not
// read.
void ExtractAmplitudePhaseT(TArray* array, float& x, float& y, float& amplitude, float& phase, float noise,
                            int32_t windowType = 0);
