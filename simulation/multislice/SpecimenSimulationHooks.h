#pragma once
// The specimen reaches its simulation (microscope, imaging flag, file path,
// last output thickness) and the potential calculation of slab files through
// SpecimenHooks; this installs the simulation's answers. The application
// calls it once at start-up.

#include <QString>

class TSimulation;
class TSpecimen;

void InstallSpecimenSimulationHooks();

// The projected potential of a slab specimen written to the ".pout" beside
// its structure file at the path, by a simulation of the slab with a copy of
// the microscope of `sliced` (the sliced specimen's simulation, may be null).
// The slab stays its caller's.
bool CalculateSlabPotential(TSpecimen* slab, const QString& path, TSimulation* sliced);
