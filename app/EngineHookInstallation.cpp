#include "app/EngineHookInstallation.h"

#include "app/QuorinGlobals.h"
#include "simulation/progress/EngineHooks.h"
#include "simulation/windows/TProgressDialog.h"

void InstallEngineHooks() {
  EngineHooks hooks;
  hooks.processEvents = [] { ProcessEvents(); };
  hooks.idealThreadCount = [] { return int(gIdealThreadCount); };
  hooks.optionKeyDown = [] { return OptionKeyDown(); };
  hooks.shiftKeyDown = [] { return ShiftKeyDown(); };
  SetEngineHooks(std::move(hooks));
  // Long calculations show their progress in the progress dialog, over the
  // structure display window unless they name a parent.
  SetProgressDisplayMaker([](const QString& title, const QString& message, QWidget* parent) -> TProgressIndicator* {
    return new TProgressDialog(title, message, parent ? parent : gDisplayWindow);
  });
}
