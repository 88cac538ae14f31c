// The STEM calculations of the 'stem' command, installed for the
// simulation's command table: one STEM copy per run, deleted afterwards.
#include <memory>

#include "simulation/multislice/STEMCommand.h"
#include "simulation/stem/TSTEMSimulation.h"

void InstallSTEMCalculations() {
  SetSTEMCalculationRunner([](TSimulation& simulation, STEMCalculation calculation) {
    auto stem = std::make_unique<TSTEMSimulation>(&simulation);
    if (!stem->TakeLayers(simulation)) return;
    switch (calculation) {
    case STEMCalculation::DifferentialPhaseContrast: stem->CalculateMultisliceDPC_STEMImage(); break;
    case STEMCalculation::FourDimensional: stem->CalculateConcurrentMultislice4DSTEMImage(); break;
    case STEMCalculation::LineScan: stem->CalculateConcurrentMultisliceLineScanSTEMImage(); break;
    case STEMCalculation::ProbePropagation: stem->CalculateConcurrentMultisliceSTEMProbePropagation(); break;
    case STEMCalculation::AreaScan: stem->CalculateConcurrentMultisliceSTEMImage(); break;
    }
  });
}
