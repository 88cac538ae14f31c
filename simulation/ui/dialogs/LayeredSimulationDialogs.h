#pragma once
// The dialogs of layered simulations, installed into the engine's
// LayeredSimulationHooks: the define-layers and stacking dialogs over the
// structure display window, the potential-file chooser and the "Slice
// Thickness:" prompt. InstallSimulationWindows calls it.

void InstallLayeredSimulationDialogs();
