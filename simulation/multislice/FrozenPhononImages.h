#pragma once
// Frozen-phonon images (TSimulation::CalculateFrozenPhononImages): the
// output schedule shared by the configurations.

#include <QString>

#include <cstdint>
#include <vector>

#include "simulation/multislice/ImageSummationOptions.h"

class TSimulation;

// The slices after which a configuration's exit wave is imaged: those whose
// thickness (s + 1)·Δz is an output thickness of the series (half a slice
// of tolerance, each output once), and always the last slice. Leaves the
// simulation's output state as it was.
std::vector<int> FrozenPhononOutputSlices(TSimulation& simulation);

// What a frozen-phonon run holds at once: per worker its specimen copy, wave,
// propagator and slice potential; per result waiting in the ring its
// spectra and what is shown of it; the accumulators and the image arrays;
// and what it shows of every configuration (exit waves, slice potentials,
// average potentials), which stays on screen.
struct FrozenPhononRunSize {
  int nx = 0, ny = 0;
  int configurations = 0, workers = 1, entries = 1;
  int outputs = 0, focus = 1, slices = 0, atoms = 0;
  FrozenPhononOptions options;
};
int64_t FrozenPhononRunBytes(const FrozenPhononRunSize& size);
