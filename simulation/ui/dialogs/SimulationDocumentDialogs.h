#pragma once
// The structure document's parameter dialogs, which edit the document and so
// live above it: Main Simulation Parameters of an HRTEM document
// (TSimulationParametersDialog) and of a layered one
// (TLayeredSimulationParametersDialog). Installed in front of
// the set installed before, which answers every other dialog of the
// document. InstallSimulationWindows calls it; calling it again does nothing.

void InstallSimulationDocumentDialogs();
