#pragma once
// Fills the script interpreter's simulation hooks: the current simulation,
// the simulation of a structure display window by its document name, a
// simulation read from a structure file (kept until it is shown, closed or
// the program ends) and the slice-by-slice propagation of the current
// simulation. main calls it once.

void InstallScriptSimulations();

// The Simulation class of the script language; InstallScriptSimulations
// registers it.
class TSimulation;
class TVariable;
void call_SimulationMemberFunction(TVariable* object, const char* member, TVariable* result);
void ReportSimulationMemberFunctions();
void InstallSimulationMemberFunctions();

namespace scriptSimulations {

// A simulation a script read: from now on its document owns it (and a
// display window the document); nothing for any other simulation.
void HandOverToWindow(TSimulation* simulation);
// Frees a simulation a script read and no window shows; nothing for any
// other simulation.
void CloseOpened(TSimulation* simulation);

}  // namespace scriptSimulations
