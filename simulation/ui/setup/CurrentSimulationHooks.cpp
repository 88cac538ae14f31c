#include "simulation/ui/setup/CurrentSimulationHooks.h"

namespace {
CurrentSimulationHooks gHooks;
}

void SetCurrentSimulationHooks(const CurrentSimulationHooks& hooks) { gHooks = hooks; }
const CurrentSimulationHooks& GetCurrentSimulationHooks() { return gHooks; }
bool HasCurrentSimulation() {
  if (gHooks.exists) return gHooks.exists();
  return gHooks.microscope && gHooks.microscope() != nullptr;
}
