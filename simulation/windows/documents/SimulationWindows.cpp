#include "simulation/windows/documents/SimulationWindows.h"

#include "app/TQuorinApplication.h"
#include "simulation/microscope/TMicroscope.h"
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
}
