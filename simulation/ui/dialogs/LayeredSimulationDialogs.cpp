#include "simulation/ui/dialogs/LayeredSimulationDialogs.h"

#include <QFileDialog>

#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/ui/dialogs/TDefineLayersDialog.h"
#include "simulation/ui/dialogs/TStackingDialog.h"

void InstallLayeredSimulationDialogs() {
  LayeredSimulationHooks hooks;
  hooks.defineLayers = [](TLayeredSimulation* simulation) {
    TDefineLayersDialog dialog(simulation, gDisplayWindow);
    return dialog.exec() == QDialog::Accepted;
  };
  hooks.stacking = [](TStackingInfo* stacking) {
    TStackingDialog dialog(stacking, gDisplayWindow);
    return dialog.exec() == QDialog::Accepted;
  };
  hooks.choosePotentialFile = [](const QString& startFolder) {
    return QFileDialog::getOpenFileName(gDisplayWindow, "Choose a Potential File", startFolder,
                                        "Structure Files (*.pout)");
  };
  hooks.sliceThickness = [](float* thickness) {
    return GetRealNumber("", "Slice Thickness:", *thickness, gDisplayWindow);
  };
  SetLayeredSimulationHooks(hooks);
}
