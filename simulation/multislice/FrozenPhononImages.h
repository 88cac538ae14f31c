#pragma once
// Frozen-phonon images (TSimulation::CalculateFrozenPhononImages): the
// output schedule shared by the configurations.

#include <vector>

class TSimulation;

// The slices after which a configuration's exit wave is imaged: those whose
// thickness (s + 1)·Δz is an output thickness of the series (half a slice
// of tolerance, each output once), and always the last slice. Leaves the
// simulation's output state as it was.
std::vector<int> FrozenPhononOutputSlices(TSimulation& simulation);
