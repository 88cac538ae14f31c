// The wave optics and the aberration search scripts reach through their hooks.

#include "analysis/reconstruction/AberrationMinimizer.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "analysis/reconstruction/WavePropagation.h"
#include "image/ui/window/ImageWindows.h"
#include "script/interpreter/ScriptWaveOptics.h"

void InstallScriptWaveOpticsHosts() {
  TScriptWaveOpticsHooks& hooks = GetScriptWaveOpticsHooks();
  hooks.imageFromWave = CalculateImageFromWaveFunction;
  hooks.transferFunction = CalculateCTF;
  hooks.applyFocusPlate = ApplyFocusPlate;
  hooks.propagateExitWave = PropagateExitWave;
  hooks.propagateScatteredIntensity = PropagateSWaveModulusSquare;
  hooks.shiftWaveFocus = [](TImage* wave, float focus, float voltage, float samplingX, float samplingY) {
    ShiftWaveFocus(wave, focus, voltage, samplingX, samplingY);
  };
  hooks.findAberrations = findAberrations;
}
