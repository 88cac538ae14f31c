#include "simulation/cbed/CBEDCommand.h"

#include <memory>

#include "crystal/CBEDRecord.h"
#include "simulation/cbed/TCBEDSimulation.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "core/progress/EngineHooks.h"

namespace {

// A record for a simulation that has none: the defaults, along the
// simulation's zone axis at its microscope's voltage.
CBEDRecord* newCBEDRecordFor(const TSimulation& simulation) {
  auto* record = new CBEDRecord;
  record->zoneAxis = simulation.fZoneAxis;
  record->surfaceNormal = record->zoneAxis;
  if (simulation.fMicroscope) record->voltage = simulation.fMicroscope->voltage;
  return record;
}

} // namespace

bool RunCBEDCommand(TSimulation& simulation) {
  // Option (Alt) held with the command, or still held at OK, runs multislice.
  const bool optionWithCommand = EngineOptionKeyDown();
  auto cbed = std::make_unique<TCBEDSimulation>(&simulation);
  if (!cbed->fCBEDRecord) cbed->fCBEDRecord = newCBEDRecordFor(simulation);
  CBEDRecord& record = *cbed->fCBEDRecord;
  if (!EditCBEDParameters(*cbed, record)) return false;
  // The set-up stays with the simulation for its next run.
  delete simulation.fCBEDRecord;
  simulation.fCBEDRecord = new CBEDRecord(record);
  const bool multislice = record.useBlochWave != 1 || optionWithCommand || EngineOptionKeyDown();
  return multislice ? cbed->CalculateMultisliceCBEDPattern() : cbed->CalculateBlochWaveCBEDPattern();
}

void InstallCBEDCalculation() { SetCBEDCalculation(&RunCBEDCommand); }
