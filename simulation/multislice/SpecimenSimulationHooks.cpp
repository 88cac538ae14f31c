#include "simulation/multislice/SpecimenSimulationHooks.h"

#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"

bool CalculateSlabPotential(TSpecimen* slab, const QString& path, TSimulation* sliced) {
  if (slab == nullptr) return false;
  slab->mSimulation = nullptr;
  TSimulation simulation(slab);
  if (sliced && sliced->fMicroscope) simulation.fMicroscope = new TMicroscope(sliced->fMicroscope);
  simulation.SetFilePath(path);
  const bool written = simulation.CalculatePotential(true);
  // A simulation without a document deletes its specimen with its
  // microscope; the slab is the slicer's.
  simulation.fSpecimen = nullptr;
  slab->mSimulation = nullptr;
  return written;
}

void InstallSpecimenSimulationHooks() {
  SpecimenHooks hooks = GetSpecimenHooks();
  hooks.simulationMicroscope = [](TSimulation* simulation) -> const TMicroscope* { return simulation->fMicroscope; };
  hooks.simulationLinearImaging = [](TSimulation* simulation) { return int(simulation->fKinematicalImaging); };
  hooks.simulationFilePath = [](TSimulation* simulation) { return simulation->fFilePath; };
  // The end of the thickness series: the last thickness written stays 0
  // until a multislice run has reached one.
  hooks.simulationLastThickness = [](TSimulation* simulation) {
    return simulation->fThicknessEnd > 0.0f ? simulation->fThicknessEnd : simulation->fLastOutputThickness;
  };
  hooks.calculateSlabPotential = CalculateSlabPotential;
  // The specimen changed under the simulation (the mono layer switched on
  // or off): grid, slices and series are taken anew and nothing stored
  // counts as calculated.
  hooks.invalidateSimulation = [](TSimulation* simulation) {
    simulation->Update();
    simulation->fStatus = kStatusNothing;
  };
  SetSpecimenHooks(hooks);
}
