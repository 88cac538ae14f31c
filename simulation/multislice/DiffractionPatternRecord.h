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
};
