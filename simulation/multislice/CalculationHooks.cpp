#include "simulation/multislice/CalculationHooks.h"

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "core/numeric/Messages.h"
#include "simulation/multislice/DiffractionPatternRecord.h"

#include <utility>

namespace {

CalculationOptionDialogs& dialogs() {
  static CalculationOptionDialogs d;
  return d;
}

SimulationOutputHooks& outputs() {
  static SimulationOutputHooks h;
  return h;
}

CBEDCalculation& cbedCalculation() {
  static CBEDCalculation c;
  return c;
}

} // namespace

CalculationOptionDialogs SetCalculationOptionDialogs(CalculationOptionDialogs d) {
  CalculationOptionDialogs previous = std::move(dialogs());
  dialogs() = std::move(d);
  return previous;
}

SimulationOutputHooks SetSimulationOutputHooks(SimulationOutputHooks h) {
  SimulationOutputHooks previous = std::move(outputs());
  outputs() = std::move(h);
  return previous;
}

bool EditWPOCalculation(TWPOCalculation& record) {
  return !dialogs().weakPhaseObject || dialogs().weakPhaseObject(record);
}

bool EditIncoherentImageOptions(IncoherentImageOptions& options, const QString& title) {
  return !dialogs().incoherentImages || dialogs().incoherentImages(options, title);
}

bool EditFrozenPhononOptions(FrozenPhononOptions& options, const QString& title) {
  return !dialogs().frozenPhonons || dialogs().frozenPhonons(options, title);
}

bool EditDiffractionPatternRecord(DiffractionPatternRecord& record, const QString& title) {
  if (dialogs().diffractionPattern && !dialogs().diffractionPattern(record, title)) return false;
  // The dialog takes any text (a field that is not a number gives 0): a
  // pattern of no thickness, no reciprocal range or no pixels is refused
  // here, before the calculation divides by them.
  if (!(record.thickness > 0.0f) || !(record.gMax > 0.0f) || record.width <= 0 || record.height <= 0) {
    PutMessage("The integrated diffraction pattern needs a positive thickness, g-max and image size");
    return false;
  }
  return true;
}

bool HasFixedImageSettingsDialog() { return bool(dialogs().fixedImageSettings); }

void EditFixedImageSettings(TDisplaySettings& settings) {
  if (dialogs().fixedImageSettings) dialogs().fixedImageSettings(settings);
}

bool HasMontageDialog() { return bool(dialogs().montage); }

bool HasSTEMInputDialog() { return bool(dialogs().stemInput); }

bool EditSTEMRecord(STEMRecord& record, const QString& title) {
  return dialogs().stemInput && dialogs().stemInput(record, title);
}

bool HasDiffractionPatternOptionsDialog() { return bool(dialogs().diffractionPatternOptions); }

void EditMontageOptions(TSimulation& simulation) {
  if (dialogs().montage) dialogs().montage(simulation);
}

void EditDiffractionPatternOptions(TSimulation& simulation) {
  if (dialogs().diffractionPatternOptions) dialogs().diffractionPatternOptions(simulation);
}

void ShowSimulationImage(TSimulation& simulation, TImage* image) {
  if (!image) return;
  if (outputs().showImage)
    outputs().showImage(simulation, image);
  else
    ShowImportedImage(image);
}

void ShowSimulationStack(TSimulation& simulation, TImageStack* stack) {
  if (!stack) return;
  if (outputs().showStack) return outputs().showStack(simulation, stack);
  ShowStackInOwnWindow(stack);
}

void ShowStackInOwnWindow(TImageStack* stack) {
  if (!stack) return;
  if (TImage* first = stack->GetImage(0))
    ShowImportedImage(first);
  else
    delete stack;
}

void ShowSTEMRingVolumes(TSimulation& simulation, std::vector<TImage3D*> volumes, STEMScanHeld held) {
  if (outputs().showSTEMRings) return outputs().showSTEMRings(simulation, std::move(volumes), std::move(held));
  for (TImage3D* volume : volumes) ShowSimulationVolume(simulation, volume);
}

void ShowSimulationVolumeInOwnWindow(TSimulation& simulation, TImage3D* volume) {
  if (!volume) return;
  if (outputs().showVolumeInOwnWindow) return outputs().showVolumeInOwnWindow(simulation, volume);
  ShowSimulationVolume(simulation, volume);
}

void ShowSimulationVolume(TSimulation& simulation, TImage3D* volume) {
  if (!volume) return;
  if (outputs().showVolume) return outputs().showVolume(simulation, volume);
  auto* stack = new TImageStack(volume);
  stack->SetName(volume->name);
  delete volume;
  ShowSimulationStack(simulation, stack);
}

void BeginWPOMontage(TSimulation& simulation) {
  if (outputs().beginMontage) outputs().beginMontage(simulation);
}

bool PlaceWPOMontageImage(TSimulation& simulation, TImage* image) {
  if (outputs().placeMontageImage) return outputs().placeMontageImage(simulation, image);
  ShowSimulationImage(simulation, image);
  return true;
}

void EndWPOMontage(TSimulation& simulation) {
  if (outputs().endMontage) outputs().endMontage(simulation);
}

CBEDCalculation SetCBEDCalculation(CBEDCalculation calculation) {
  CBEDCalculation previous = std::move(cbedCalculation());
  cbedCalculation() = std::move(calculation);
  return previous;
}

bool HasCBEDCalculation() { return bool(cbedCalculation()); }

bool RunCBEDCalculation(TSimulation& simulation) {
  return cbedCalculation() && cbedCalculation()(simulation);
}

bool EditCBEDParameters(TCBEDSimulation& simulation, CBEDRecord& record) {
  return !dialogs().cbedParameters || dialogs().cbedParameters(simulation, record);
}
