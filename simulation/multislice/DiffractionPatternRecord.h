#pragma once
// The options of the integrated diffraction pattern: the thickness, the
// convergence disc, the largest reciprocal vector shown and the pattern's
// size. The calculation fills the defaults from the simulation; the options
// dialog edits them through the dialog hook of the simulation
// (simulation/multislice/CalculationHooks.h).

#include <cstdint>

// The largest pattern side the calculation makes (pixels).
inline constexpr int64_t kLargestIntegratedPattern = 16384;

struct DiffractionPatternRecord {
  float thickness = 0.0f;   // specimen thickness, Å
  float gMax = 0.0f;        // largest reciprocal vector shown, 1/Å (half the pattern's width)
  float diskSize = 0.0f;    // convergence semi-angle, mrad
  float wavelength = 0.0f;  // electron wavelength, Å (the dialog shows the disc radius diskSize·0.001/wavelength)
  int64_t width = 512, height = 512;  // pattern size in pixels

  // What a run of the simulation can do, so that the options dialog
  // refuses what the run would (0: not known, nothing refused for it).
  float sliceThickness = 0.0f;  // Å; a run takes at most kMaxTotalSlices of them
  int cellSlices = 1;           // the slices of one cell, the least thickness
  float potentialGMax = 0.0f;   // the potential's g-max, beyond which no beam is known (1/Å)
  int patternsAtOnce = 1;       // the complex width x height patterns a run holds at once
};
