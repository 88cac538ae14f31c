#pragma once
// The microscope-parameter refinement, so far as much of it as the image
// comparison region dialog needs: the experimental image it compares with
// simulated images and the compared region. gComparisonRect is the region
// for every refinement and image comparison of the program: fractions of
// the image height (top, bottom) and width (left, right), (0, 0, 1, 1) the
// entire image; a new refinement starts from it. The refinement engine
// completes this class.

#include "core/numeric/Rectangles.h"

class TImage;

extern FRect gComparisonRect;

class TMicroscopeRefinement {
public:
  TMicroscopeRefinement() : mComparisonRect(gComparisonRect) {}
  explicit TMicroscopeRefinement(TImage* experimentalImage)
      : mExperimentalImage(experimentalImage), mComparisonRect(gComparisonRect) {}

  TImage* mExperimentalImage = nullptr;  // not owned; may be absent
  FRect mComparisonRect;
};
