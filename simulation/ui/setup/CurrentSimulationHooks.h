#pragma once
// What the transfer-function windows need of the current simulation (the
// simulation of the front structure document). The simulation code installs
// these; until it does, every hook is null and the windows behave as with no
// current simulation: the 2-D window opens on a default microscope, the
// zone-axis reflections cannot be marked and Non-linear Analysis stays off.

class TMicroscope;

struct CurrentSimulationHooks {
  // Whether a current simulation exists; without this hook, whether the
  // microscope hook answers.
  bool (*exists)() = nullptr;
  // The microscope of the current simulation; null when there is none.
  const TMicroscope* (*microscope)() = nullptr;
  // Fills the zone-reflection table (gHKL, gVectorsSquared, gNumGVectors)
  // for the current simulation's specimen and factors[i] with the structure
  // factor of reflection i, up to capacity entries and stopping after the
  // first reflection at 2 1/Å or beyond. False when there is no current
  // simulation.
  bool (*zoneStructureFactors)(float* factors, int capacity) = nullptr;
  // Opens the non-linear imaging window of the current simulation.
  void (*openNonLinearImaging)() = nullptr;
};

void SetCurrentSimulationHooks(const CurrentSimulationHooks& hooks);
const CurrentSimulationHooks& GetCurrentSimulationHooks();
// Whether a current simulation exists.
bool HasCurrentSimulation();
