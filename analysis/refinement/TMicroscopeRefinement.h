#pragma once
// The microscope-parameter refinement, so far as much of it as the image
// comparison region dialog needs: the experimental image it compares with
// simulated images and the compared region. gComparisonRect is the region
// for every refinement and image comparison of the program: fractions of
// the image height (top, bottom) and width (left, right), (0, 0, 1, 1) the
// entire image; a new refinement starts from it. The refinement engine
// completes this class.

#include "analysis/ImageMatching.h"
#include "core/numeric/Rectangles.h"

class TImage;

extern FRect gComparisonRect;
// The settings of the image comparisons, written by their dialogs and kept
// until the program ends: the method of the current or last comparison,
// whether the entire image is compared rather than a selection, the exact
// (complex-product) form of the Fourier-space correlation, and whether its
// amplitude form also estimates the shift.
extern ComparisonMethod gComparisonMethod;
extern bool gCompareEntireImage;
extern bool gCalculateExactFTXCF;
extern bool gEstimateImageShift;
// Mean and standard deviation of the experimental image, stored (rounded to
// single precision) wherever an experimental image is chosen; they keep
// their values after the image is gone.
extern double gMeanOfExperiment;
extern double gSigmaOfExperiment;

class TMicroscopeRefinement {
public:
  TMicroscopeRefinement() : mComparisonRect(gComparisonRect) {}
  explicit TMicroscopeRefinement(TImage* experimentalImage)
      : mExperimentalImage(experimentalImage), mComparisonRect(gComparisonRect) {}

  TImage* mExperimentalImage = nullptr;  // not owned; may be absent
  FRect mComparisonRect;
};
