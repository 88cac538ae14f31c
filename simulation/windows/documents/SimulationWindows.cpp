#include "simulation/windows/documents/SimulationWindows.h"

#include "app/TQuorinApplication.h"
#include "simulation/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/windows/CurrentSimulationHooks.h"
#include "simulation/windows/documents/TCTF2DWindow.h"

TCTF2DWindow* OpenCTF2DWindow() {
  const CurrentSimulationHooks& hooks = GetCurrentSimulationHooks();
  const TMicroscope* current = hooks.microscope ? hooks.microscope() : nullptr;
  const TMicroscope fallback;
  auto* window = new TCTF2DWindow(current ? current : &fallback, nullptr);
  window->show();
  return window;
}

void InstallSimulationWindows() {
  SetCTF2DWindowOpener([] { OpenCTF2DWindow(); });
  // The current simulation and its microscope (a simulation of a bare
  // specimen has none). The zone reflections' structure factors and the
  // non-linear imaging window join when the potentials and that window exist.
  CurrentSimulationHooks hooks = GetCurrentSimulationHooks();
  hooks.exists = [] { return gCurrentSimulation != nullptr; };
  hooks.microscope = []() -> const TMicroscope* { return gCurrentSimulation ? gCurrentSimulation->fMicroscope : nullptr; };
  SetCurrentSimulationHooks(hooks);
}
