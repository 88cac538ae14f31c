#include "simulation/multislice/STEMCommand.h"

#include <QString>

#include <utility>

#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"

namespace {

STEMCalculationRunner& stemRunner() {
  static STEMCalculationRunner runner;
  return runner;
}

// The aberrations chosen for the probe become the microscope's; the probe's
// focus stays in the STEM record and the microscope keeps its own focus or
// focal series, so the HRTEM images are made at the focus values typed for
// them.
void TakeProbeAberrations(const STEMRecord& record, TMicroscope& microscope) {
  const float focus = microscope.focus, focusStep = microscope.focusStep, focusEnd = microscope.focusEnd;
  microscope.TMicroscope::operator=(record);
  microscope.focus = focus;
  microscope.focusStep = focusStep;
  microscope.focusEnd = focusEnd;
}

}  // namespace

STEMCalculation ChooseSTEMCalculation(bool optionDown, bool shiftDown, int scanMode, int runKind) {
  if (optionDown) return STEMCalculation::DifferentialPhaseContrast;
  if (shiftDown) return STEMCalculation::FourDimensional;
  if (runKind == 1) return STEMCalculation::FourDimensional;
  if (runKind == 2) return STEMCalculation::DifferentialPhaseContrast;
  if (scanMode == LineScan) return STEMCalculation::LineScan;
  if (scanMode == ProbePosition) return STEMCalculation::ProbePropagation;
  return STEMCalculation::AreaScan;
}

STEMCalculationRunner SetSTEMCalculationRunner(STEMCalculationRunner runner) {
  STEMCalculationRunner previous = std::move(stemRunner());
  stemRunner() = std::move(runner);
  return previous;
}

bool HasSTEMCalculationRunner() { return bool(stemRunner()); }

void RunSTEMCommand(TSimulation& simulation) {
  if (!HasSTEMInputDialog() || !stemRunner() || !simulation.fMicroscope || !simulation.fSpecimen) return;
  if (!simulation.fSTEMRecord) simulation.fSTEMRecord = new STEMRecord(nullptr);
  STEMRecord& record = *simulation.fSTEMRecord;
  record.TMicroscope::operator=(*simulation.fMicroscope);
  record.mSimulation = &simulation;
  if (!EditSTEMRecord(record, QStringLiteral("Calculate STEM Images for ") + simulation.fName)) return;
  // The keys as they are when the dialog has closed.
  const STEMCalculation calculation = ChooseSTEMCalculation(EngineOptionKeyDown(), EngineShiftKeyDown(),
                                                            record.mScanMode, record.mRunKind);
  stemRunner()(simulation, calculation);
  TakeProbeAberrations(record, *simulation.fMicroscope);
}
