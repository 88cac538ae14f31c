#pragma once
// What scripts reach of wave optics and the tools above the language: image
// formation from an exit wave, the transfer function as an image, Fresnel
// propagation of a wave (by one focus, through a range, by a focus map), the
// aberration search of an exit wave and the vector map of a displacement
// field. The image window library installs the optics and the aberration
// search at start-up, the crystallographic windows the vector map; a builtin
// whose hook is unset ends the run with "Wave optics is not available".
// Interface thread only.

#include <functional>

#include "script/interpreter/ScriptErrors.h"

class TArray;
class TImage;
class TImage3D;
class TMicroscope;
struct TRGBColor;

struct TScriptWaveOpticsHooks {
  // The linear (true) or non-linear image of a complex wave through the
  // microscope at the sampling (Å per pixel) into image (the wave's size);
  // false when it could not be formed.
  std::function<bool(const TArray* wave, const TMicroscope* microscope, float sampling, TArray* image, bool linear)>
      imageFromWave;
  // Fills the image with the microscope's transfer function (centred).
  std::function<void(TImage* image, const TMicroscope* microscope, float sampling)> transferFunction;
  // A new complex wave propagated by the per-pixel focus of the real focus
  // map (voltage in kV, samplings in Å), or null after its own message.
  std::function<TImage*(const TImage* wave, const TImage* focusMap, float voltage, float samplingX, float samplingY)>
      applyFocusPlate;
  // The focal stack from start to end focus, one plane per step, as complex
  // waves or as the intensity of the scattered wave |ψ − 1|²; null after
  // its own message.
  std::function<TImage3D*(const TImage* wave, float start, float end, float step, float voltage, float samplingX,
                          float samplingY)>
      propagateExitWave;
  std::function<TImage3D*(const TImage* wave, float start, float end, float step, float voltage, float samplingX,
                          float samplingY)>
      propagateScatteredIntensity;
  // Propagates the complex wave in place by the focus change.
  std::function<void(TImage* wave, float focus, float voltage, float samplingX, float samplingY)> shiftWaveFocus;
  // The annealing search for the low-order aberrations of a complex wave
  // (over its window's selection), reporting in the log; returns when done.
  std::function<void(TImage* wave, float voltage, float sampling)> findAberrations;
  // Opens the window "VectorMap" with the arrows of the field (ux, uy).
  std::function<void(TImage* ux, TImage* uy, short samplingX, short samplingY, float magnification, TRGBColor* color)>
      createVectorMap;
};

TScriptWaveOpticsHooks& GetScriptWaveOpticsHooks();

// A wave calibrated in Å or nm brings its own sampling in Å per pixel, which
// replaces samplingX and samplingY; for any other unit they stay.
void TakeWaveSampling(const TImage& wave, float& samplingX, float& samplingY);
// Ends the run unless the voltage and both samplings are above 0 (the
// optics would form nothing from them).
void RequirePositiveOptics(float voltage, float samplingX, float samplingY);

// The hook when it is installed; otherwise the run ends.
template <typename Hook>
const Hook& InstalledWaveOptics(const Hook& hook) {
  if (!hook) ScriptExecutionError("Wave optics is not available");
  return hook;
}
