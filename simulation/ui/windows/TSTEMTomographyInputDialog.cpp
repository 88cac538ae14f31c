#include "simulation/ui/windows/TSTEMTomographyInputDialog.h"

#include "simulation/multislice/STEMRecord.h"
#include "simulation/ui/setup/TCalculateTiltSeriesDialog.h"

TSTEMTomographyInputDialog::TSTEMTomographyInputDialog(STEMRecord* record, QWidget* parent)
    : TSTEMInputDialog(record, parent, true) {}

bool RunSTEMTomographyInputDialog(STEMRecord& record, QWidget* parent) {
  // The dialog writes as the controls change; Cancel puts the record back.
  const STEMRecord opening(record);
  TSTEMTomographyInputDialog dialog(&record, parent);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (!accepted) record = opening;
  return accepted;
}

void InstallSTEMTomographyInputDialog() {
  SetSTEMTomographyEditor(
      [](STEMRecord& record, QWidget* parent) { return RunSTEMTomographyInputDialog(record, parent); });
}
