#include "analysis/ui/crystallography/CrystallographicWindows.h"

#include "analysis/ui/crystallography/GeometricPhaseVectorMap.h"
#include "analysis/ui/crystallography/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/crystallography/TCrystallographicImageProcessingWindow.h"
#include "analysis/ui/crystallography/TGeometricPhaseAnalysisWindow.h"
#include "analysis/ui/crystallography/TPhaseAlignImageStackWindow.h"
#include "analysis/ui/crystallography/TQuantifyDiffractionPatternWindow.h"
#include "image/ui/window/ImageWindows.h"
#include "script/interpreter/ScriptWaveOptics.h"

void InstallCrystallographicWindows() {
  CrystallographicWindowOpeners openers;
  // The window shows itself and closes (deleting itself) with its image.
  openers.fourierAnalysis = [](TImage* copy) { new TCrystallographicFourierAnalysisWindow(copy, nullptr); };
  openers.imageProcessing = [](TImage* copy) { new TCrystallographicImageProcessingWindow(copy, nullptr); };
  // The phase analysis window works on copies of its own and deletes
  // itself when closed.
  openers.geometricPhaseAnalysis = [](TImage* copy) {
    auto* window = new TGeometricPhaseAnalysisWindow(copy, nullptr);
    window->show();
  };
  // The quantification window copies the image and deletes itself when closed.
  openers.diffractionQuantification = [](TImage* image) { new TQuantifyDiffractionPatternWindow(image, nullptr); };
  openers.phaseAlignStack = [](TImageStack* stack) { new TPhaseAlignImageStackWindow(stack, nullptr); };
  SetCrystallographicWindowOpeners(openers);
  GetScriptWaveOpticsHooks().createVectorMap = [](TImage* ux, TImage* uy, short samplingX, short samplingY,
                                                  float magnification, TRGBColor* color) {
    CreateVectorMap(ux, uy, samplingX, samplingY, magnification, color);
  };
}
