#pragma once
// Fills the script interpreter's simulation hooks: the current simulation,
// the simulation of a structure display window by its document name, a
// simulation read from a structure file (kept until the program ends) and
// the slice-by-slice propagation of the current simulation. main calls it
// once.

void InstallScriptSimulations();
