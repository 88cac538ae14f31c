#pragma once
// What scripts reach of the image analysis above the language: the phase
// correlation and the shift measurements between two images. The image
// window library installs them at start-up; unset hooks end the builtins
// that need them with "Image alignment is not available". Interface thread
// only.

#include <functional>

#include "core/numeric/Rectangles.h"

class TImage;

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
};

TScriptAnalysisHooks& GetScriptAnalysisHooks();
