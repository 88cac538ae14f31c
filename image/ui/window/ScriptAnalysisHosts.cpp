// The image analysis scripts reach through their hooks.

#include "analysis/ImageAlignment.h"
#include "analysis/ImageMatching.h"
#include "analysis/PhaseCorrelation.h"
#include "analysis/WavePropagationHelpers.h"
#include "analysis/gpa/PhaseUnwrapping.h"
#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/window/ImageWindowBusy.h"
#include "image/ui/window/ImageWindows.h"
#include "script/interpreter/ScriptAnalysis.h"

void InstallScriptAnalysisHosts() {
  TScriptAnalysisHooks& hooks = GetScriptAnalysisHooks();
  hooks.phaseCorrelate = [](TImage& first, TImage& second, float cutoff, float focus, float wavelength) {
    return PhaseCorrelate(first, second, static_cast<TRect*>(nullptr), static_cast<TRect*>(nullptr), cutoff, focus,
                          wavelength, false);
  };
  hooks.alignTwoImages = [](TImage* first, TImage* second, int method, float cutoff, float focus, float wavelength) {
    return AlignTwoImages(first, second, method, cutoff, focus, wavelength);
  };
  hooks.imageShift = [](TImage& first, TImage& second, float cutoff, float focus, float wavelength) {
    return CalculateImageShift(first, second, static_cast<TRect*>(nullptr), static_cast<TRect*>(nullptr), cutoff,
                               focus, wavelength);
  };
  hooks.crossCorrelationShift = [](TImage& first, TImage& second, bool fitPeak) {
    return CalculateCCImageShift(first, second, static_cast<TRect*>(nullptr), static_cast<TRect*>(nullptr), fitPeak);
  };
  hooks.shiftImageOrigin = ShiftImageOrigin;
  hooks.azimuthalAverage = CalculateAzimuthalAverage;
  hooks.relativeEntropy = [](TImage* first, TImage* second) { return ComputeRelativeEntropy(first, second, nullptr); };
  hooks.crossEntropy = [](TImage* first, TImage* second) { return ComputeCrossEntropy(first, second, nullptr); };
  hooks.chiSquare = [](TImage* first, TImage* second, TImage* sigma) {
    return ComputeImageChiSquare(first, second, sigma, RealImaginary);
  };
  hooks.unwrapPhase = UnwrapPhase;
  hooks.unwrapPhaseXY = [](TImage* image, int column, int row, float tolerance) {
    TPoint start(column, row);
    return UnwrapPhaseXY(image, start, tolerance);
  };
  hooks.unwrapPhaseYX = [](TImage* image, int column, int row, float tolerance) {
    TPoint start(column, row);
    return UnwrapPhaseYX(image, start, tolerance);
  };
  // A script's stack that it shows is aligned as the menu aligns it: its
  // window busy under the alignment's passes.
  hooks.alignStack = [](TImageStack& stack, int method, float cutoff, float focus, float kiloVolts) {
    const ImageWindowBusy busy(dynamic_cast<TImageWindow*>(stack.mWindow), ImageWindowBusy::kTakesNoStop, QStringLiteral("Align Stack"));
    return AlignImageStack(stack, method, cutoff, focus, kiloVolts);
  };
}
