#pragma once
// The options of the two image calculations that sum intensities: the
// incoherent summation over beam tilts and focus values, and the frozen-phonon
// average over specimen configurations. Plain records with the defaults the
// dialogs start from; the dialogs edit them through the dialog hook of the
// simulation (simulation/multislice/CalculationHooks.h).

#include <cstdint>

// The most tilt rings a sum takes: π·1000² ≈ 3.1 million tilts, each an
// image per focus value, is far finer than any useful sampling of the beam
// spread (a few tens of rings), and beyond it the tilt list and its counts
// outgrow the memory and the 32-bit counts (u² + v² overflows above 32767).
constexpr int32_t kMostIncoherentTiltRings = 1000;
// The most focus values a sum takes per tilt: a Gaussian spread of focus is
// sampled well by a few tens, and each value is an image per tilt.
constexpr int32_t kMostIncoherentFocusValues = 10000;
// The most unit cells an image of a sum or an average repeats across or
// down: beyond it the repeated image outgrows what a display holds.
constexpr int32_t kMostDisplayedUnitCells = 100;
// The most specimen configurations a frozen-phonon average takes, as the
// STEM dialog takes them.
constexpr int32_t kMostFrozenPhononConfigurations = 10000;

struct IncoherentImageOptions {
  int32_t numTiltBins = 7;        // tilt rings across the convergence radius (N)
  int32_t numFocusConfigs = 100;  // focus values per tilt across the focus spread (F)
  int32_t nX = 2, nY = 2;         // unit cells shown across and down each image
};

struct FrozenPhononOptions {
  int32_t numConfigurations = 10;
  bool showAveragePotential = false;      // per configuration, the mean of its slice potentials
  bool showIndividualPotentials = false;  // per configuration, a stack of its slice potentials
  bool showExitWaves = false;             // per output thickness, a stack of the configurations' exit waves
};
