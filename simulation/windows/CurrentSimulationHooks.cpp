#include "simulation/windows/CurrentSimulationHooks.h"

namespace {
CurrentSimulationHooks gHooks;
}

void SetCurrentSimulationHooks(const CurrentSimulationHooks& hooks) { gHooks = hooks; }
const CurrentSimulationHooks& GetCurrentSimulationHooks() { return gHooks; }
bool HasCurrentSimulation() { return gHooks.microscope && gHooks.microscope() != nullptr; }
