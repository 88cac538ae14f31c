#pragma once
// The simulation's 'stem' command: the STEM record (made on first use, its
// microscope part filled from the simulation's microscope), the STEM input
// dialog on it, and after acceptance one STEM calculation on a STEM copy of
// the simulation, after which the aberrations chosen in the dialog become
// the simulation microscope's. The probe's focus stays in the record: the
// microscope keeps its focus or focal series for the HRTEM images.
//
// This library cannot make the STEM copy: the STEM library installs the
// runner that does (InstallSTEMCalculations), and the dialog comes through
// the option-dialog hooks (CalculationHooks.h). Interface thread only.

#include <functional>

class TSimulation;

// What one accepted STEM set-up computes.
enum class STEMCalculation {
  DifferentialPhaseContrast,  // the Option key was down when the dialog closed, or chosen in it
  FourDimensional,            // the Shift key was down, or chosen in the dialog
  AreaScan,                   // otherwise by the record's scan mode
  LineScan,
  ProbePropagation
};

// Option before Shift before the run kind chosen in the dialog (1 4-D
// STEM, 2 DPC) before the scan mode (0 area, 1 line, 2 position; anything
// else is an area scan).
STEMCalculation ChooseSTEMCalculation(bool optionDown, bool shiftDown, int scanMode, int runKind = 0);

// Runs the calculation on a STEM copy of the simulation and deletes the
// copy. Installing returns the runner installed before.
using STEMCalculationRunner = std::function<void(TSimulation& simulation, STEMCalculation calculation)>;
STEMCalculationRunner SetSTEMCalculationRunner(STEMCalculationRunner runner);
bool HasSTEMCalculationRunner();

// The command after the checks every command makes. Nothing without the
// dialog or the runner, or without a specimen or microscope.
void RunSTEMCommand(TSimulation& simulation);
