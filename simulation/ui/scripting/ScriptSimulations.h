#pragma once
// Fills the script interpreter's simulation hooks: the current simulation,
// the simulation of a structure display window by its document name, a
// simulation read from a structure file (kept until the program ends) and
// the slice-by-slice propagation of the current simulation. main calls it
// once.

void InstallScriptSimulations();

// The Simulation class of the script language (its microscope members so
// far); InstallScriptSimulations registers it.
class TVariable;
void call_SimulationMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportSimulationMemberFunctions();
void InstallSimulationMemberFunctions();
