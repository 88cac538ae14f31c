#include "simulation/ui/setup/SetupDialogHooks.h"

#include <QApplication>
#include <QFileDialog>

#include "simulation/multislice/TiltSeries.h"
#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/ui/setup/TCalculateTiltSeriesDialog.h"
#include "simulation/ui/setup/TChangeSpecimenBoundsDialog.h"
#include "simulation/ui/setup/TSliceUnitCellDialog.h"

void InstallSimulationSetupDialogs() {
  SpecimenHooks hooks = GetSpecimenHooks();
  // The dialogs sit over the window that asked for them (the structure
  // display window whose command this is).
  hooks.editSliceUnitCellOptions = [](TSpecimen* specimen, SliceUnitCellOptions& options) {
    TSliceUnitCellDialog dialog(specimen, &options, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  };
  // Modify Specimen Bounds...: a change only when accepted after Apply, a
  // Reset or a turn.
  hooks.changeSpecimenBounds = [](TSpecimen* specimen) {
    TChangeSpecimenBoundsDialog dialog(specimen, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted && dialog.boundsChanged;
  };
  if (!hooks.chooseSaveStructureFile)
    hooks.chooseSaveStructureFile = [](const QString& prompt, const QString& proposed) {
      return QFileDialog::getSaveFileName(QApplication::activeWindow(), prompt, proposed,
                                          QStringLiteral("Structure Files (*.at)"));
    };
  SetSpecimenHooks(hooks);

  // The tilt-series dialog of 'tilt'; the STEM series keeps its own hook.
  TiltSeriesHooks tilt = SetTiltSeriesHooks({});
  tilt.dialog = [](TSpecimen* specimen, TTiltSeriesRecord* record) {
    TCalculateTiltSeriesDialog dialog(specimen, record, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
  };
  SetTiltSeriesHooks(tilt);
}
