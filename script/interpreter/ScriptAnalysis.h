#pragma once
// What scripts reach of the image analysis above the language: the phase
// correlation and the shift measurements between two images, the rotational
// average, the entropies and chi-square of two images, phase unwrapping and
// the alignment of a stack's images. The image window library installs them
// at start-up; unset hooks end the builtins that need them with "Image
// analysis is not available". Interface thread only.

#include <functional>

#include "core/numeric/Rectangles.h"

class TImage;
class TImageStack;

struct TScriptAnalysisHooks {
  // The phase correlation of the whole images (cut-off, focus difference,
  // wavelength in Å), or null after its own message.
  std::function<TImage*(TImage& first, TImage& second, float cutoff, float focus, float wavelength)> phaseCorrelate;
  // Measures the shift of second against first (method 0 cross-, 1 phase
  // correlation, any other none) and moves second by it.
  std::function<FPoint(TImage* first, TImage* second, int method, float cutoff, float focus, float wavelength)>
      alignTwoImages;
  // The shift from the phase correlation, nothing moved.
  std::function<FPoint(TImage& first, TImage& second, float cutoff, float focus, float wavelength)> imageShift;
  // The shift from the cross-correlation, the peak fitted when asked.
  std::function<FPoint(TImage& first, TImage& second, bool fitPeak)> crossCorrelationShift;
  // Moves the image's origin by whole pixels and refreshes it.
  std::function<void(TImage* image, float dx, float dy)> shiftImageOrigin;
  // The rotational average about (width/2, height/2) of real pixels into
  // profile (zero pixels left out).
  std::function<void(const float* pixels, int width, int height, float* profile)> azimuthalAverage;
  // Relative and cross entropy of two real images as distributions, and the
  // chi-square of the first mapped onto the second (sigma may be null).
  std::function<double(TImage* first, TImage* second)> relativeEntropy;
  std::function<double(TImage* first, TImage* second)> crossEntropy;
  std::function<float(TImage* first, TImage* second, TImage* sigma)> chiSquare;
  // Phase unwrapping into a new image the caller owns: the first row from
  // the start column outwards, or the whole map from the start pixel, rows
  // first (XY) or columns first (YX); null after the message that the start
  // lies outside the image.
  std::function<TImage*(TImage* image, int startColumn, float tolerance)> unwrapPhase;
  std::function<TImage*(TImage* image, int startColumn, int startRow, float tolerance)> unwrapPhaseXY;
  std::function<TImage*(TImage* image, int startColumn, int startRow, float tolerance)> unwrapPhaseYX;
  // Aligns the stack's images in place, each to the one before it (method 1
  // phase correlation, else cross-correlation; the voltage in kV); refuses a
  // stack kept in its file, with a message.
  std::function<bool(TImageStack& stack, int method, float cutoff, float focus, float kiloVolts)> alignStack;
};

TScriptAnalysisHooks& GetScriptAnalysisHooks();
