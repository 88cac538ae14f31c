#pragma once
// The simulation's CBED command: a CBED copy of the simulation with its
// record, the parameter dialog (CalculationHooks.h), then the Bloch-wave or
// the multislice pattern.

class TSimulation;

// Runs the command on a simulation. The CBED simulation is freed after
// every run; an accepted record is kept by the simulation, so the next run
// opens with the last set-up. False when the dialog is cancelled or the
// calculation fails.
bool RunCBEDCommand(TSimulation& simulation);

// Installs RunCBEDCommand as the simulation's CBED calculation.
void InstallCBEDCalculation();
