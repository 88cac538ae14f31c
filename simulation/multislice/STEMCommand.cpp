#include "simulation/multislice/STEMCommand.h"

#include <QString>

#include <utility>

#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"

namespace {

STEMCalculationRunner& stemRunner() {
  static STEMCalculationRunner runner;
  return runner;
}

// The probe focus goes back into the microscope as its one focus: a focal
// series that began elsewhere would keep its step and end about a begin
// nobody typed. The log says what the series was.
void TakeProbeFocus(STEMRecord& record, const TMicroscope& microscope) {
  if (record.focus == microscope.focus) return;
  Report(QString::fromUtf8("The microscope takes the STEM probe's focus of %1 Å in place of its focus series "
                           "%2, %3, %4 Å (begin, step, end)\n")
             .arg(double(record.focus))
             .arg(double(microscope.focus))
             .arg(double(microscope.focusStep))
             .arg(double(microscope.focusEnd)));
  record.focusEnd = record.focus;
  record.focusStep = 0.0f;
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
  TakeProbeFocus(record, *simulation.fMicroscope);
  simulation.fMicroscope->TMicroscope::operator=(record);
}
