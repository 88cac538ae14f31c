#include "simulation/windows/SetupDialogHooks.h"

#include <QApplication>
#include <QFileDialog>

#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/windows/TSliceUnitCellDialog.h"

void InstallSimulationSetupDialogs() {
  SpecimenHooks hooks = GetSpecimenHooks();
  // The dialogs sit over the window that asked for them (the structure
  // display window whose command this is).
  hooks.editSliceUnitCellOptions = [](TSpecimen* specimen, SliceUnitCellOptions& options) {
    TSliceUnitCellDialog dialog(specimen, &options, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  };
  if (!hooks.chooseSaveStructureFile)
    hooks.chooseSaveStructureFile = [](const QString& prompt, const QString& proposed) {
      return QFileDialog::getSaveFileName(QApplication::activeWindow(), prompt, proposed,
                                          QStringLiteral("Structure Files (*.at)"));
    };
  SetSpecimenHooks(hooks);
}
