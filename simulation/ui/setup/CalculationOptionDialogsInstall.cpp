#include "simulation/ui/setup/CalculationOptionDialogsInstall.h"

#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/multislice/TWPOCalculation.h"
#include "simulation/ui/output/TFixedImageSettingsDialog.h"
#include "simulation/ui/output/TMontageDialog.h"
#include "simulation/ui/output/ImageSummationDialogs.h"
#include "simulation/ui/diffraction/TDiffractionPatternParameterDialog.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/diffraction/TDPDialog.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/ui/setup/TWPODialog.h"

bool RunFrozenPhononsDialog(FrozenPhononOptions& options, const QString& title, QWidget* parent) {
  TFrozenPhononsDialog dialog(parent);
  dialog.setWindowTitle(title);
  if (dialog.exec() != QDialog::Accepted) return false;
  options.numConfigurations = dialog.numConfigurations();
  options.showAveragePotential = dialog.showAveragePotential();
  options.showIndividualPotentials = dialog.showIndividualPotentials();
  options.showExitWaves = dialog.showExitWaves();
  return true;
}

bool RunIncoherentImagesDialog(IncoherentImageOptions& options, const QString& title, QWidget* parent) {
  TIncoherentImagesDialog dialog(parent);
  dialog.setWindowTitle(title);
  if (dialog.exec() != QDialog::Accepted) return false;
  options.numTiltBins = dialog.numTiltBins();
  options.numFocusConfigs = dialog.numFocusConfigs();
  options.nX = dialog.nX();
  options.nY = dialog.nY();
  return true;
}

// The weak-phase-object dialog opens on its own, without a parent window.
bool RunWPODialog(TWPOCalculation& record) {
  TWPODialog dialog(&record, nullptr);
  return dialog.exec() == QDialog::Accepted;
}

void RunDiffractionPatternOptionsDialog(TSimulation& simulation, QWidget* parent) {
  if (!simulation.fDPDataObject) return;
  TDPDialog dialog(simulation.fDPDataObject, parent);
  dialog.setWindowTitle(QStringLiteral("Set Diffraction Pattern Options for ") + simulation.fName);
  dialog.exec();
}

bool RunFourierTransformOptionsDialog(TDPDataObject& options, QWidget* parent, bool* minIntensityChanged) {
  TEditDiffractionPatternOptionsDialog dialog(&options, parent);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (minIntensityChanged) *minIntensityChanged = accepted && dialog.mMinIntensityChanged;
  return accepted;
}

void InstallCalculationOptionDialogs(std::function<QWidget*()> parent) {
  CalculationOptionDialogs dialogs = SetCalculationOptionDialogs({});
  dialogs.frozenPhonons = [parent](FrozenPhononOptions& options, const QString& title) {
    return RunFrozenPhononsDialog(options, title, parent ? parent() : nullptr);
  };
  dialogs.incoherentImages = [parent](IncoherentImageOptions& options, const QString& title) {
    return RunIncoherentImagesDialog(options, title, parent ? parent() : nullptr);
  };
  dialogs.weakPhaseObject = &RunWPODialog;
  // The layered simulation asks with no title: its dialog opens on its own.
  dialogs.diffractionPattern = [parent](DiffractionPatternRecord& record, const QString& title) {
    return RunDiffractionPatternParameterDialog(record, title, title.isEmpty() || !parent ? nullptr : parent());
  };
  dialogs.fixedImageSettings = [parent](TDisplaySettings& settings) {
    RunFixedImageSettingsDialog(settings, parent ? parent() : nullptr);
  };
  dialogs.diffractionPatternOptions = [parent](TSimulation& simulation) {
    RunDiffractionPatternOptionsDialog(simulation, parent ? parent() : nullptr);
  };
  dialogs.montage = [parent](TSimulation& simulation) { RunMontageDialog(simulation, parent ? parent() : nullptr); };
  SetCalculationOptionDialogs(std::move(dialogs));
  SetDiffractionPatternOptionsDialog(&RunFourierTransformOptionsDialog);
}
