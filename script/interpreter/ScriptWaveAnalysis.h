#pragma once
// What the wave and peak analysis builtins reach above the language: the
// 3-D model of the flux maxima of a back-propagated wave, the amplitudes of
// a focal stack at the peaks of a list and the column propagation window.
// The analysis windows install them at start-up (InstallScriptWaveAnalysis);
// unset hooks end the builtins that need them with "Wave analysis is not
// available". Interface thread only.

#include <functional>

class TImage;
class TImage3D;
class TPeakList;

struct TScriptWaveAnalysisHooks {
  // Finds the 3-D maxima of the back-propagated wave section by section,
  // builds their model over the volume's extent with the slice parameters
  // (fraction, radius), shows it and opens its crystal in a structure
  // window. The windows own what they show. The number of maxima; none
  // shows nothing.
  std::function<int(TImage3D* volume, float fraction, float radius)> showFluxModel;
  // The amplitude of every section at every peak: a new image owned by the
  // caller (peaks across, sections down), or null.
  std::function<TImage*(TImage3D* volume, TPeakList* peaks)> amplitudesAtPeaks;
  // Opens the column propagation window on a table of column values, the
  // focus step in Å and the wave; the window owns itself.
  std::function<void(TImage* columns, float focusStep, TImage* wave)> openColumnPropagation;
};

TScriptWaveAnalysisHooks& GetScriptWaveAnalysisHooks();
