#include "app/EngineHookInstallation.h"

#include "app/QuorinGlobals.h"
#include "simulation/progress/EngineHooks.h"

void InstallEngineHooks() {
  EngineHooks hooks;
  hooks.processEvents = [] { ProcessEvents(); };
  hooks.idealThreadCount = [] { return int(gIdealThreadCount); };
  hooks.optionKeyDown = [] { return OptionKeyDown(); };
  hooks.shiftKeyDown = [] { return ShiftKeyDown(); };
  SetEngineHooks(std::move(hooks));
}
