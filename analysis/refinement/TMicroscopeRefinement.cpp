#include "analysis/refinement/TMicroscopeRefinement.h"

namespace {

FRect EntireImage() {
  FRect r;
  r.top = 0.0, r.left = 0.0, r.bottom = 1.0, r.right = 1.0;
  return r;
}

}  // namespace

FRect gComparisonRect = EntireImage();
ComparisonMethod gComparisonMethod = XcfRealSpace;
bool gCompareEntireImage = true;
bool gCalculateExactFTXCF = true;
bool gEstimateImageShift = false;
double gMeanOfExperiment = 0.0;
double gSigmaOfExperiment = 0.0;
