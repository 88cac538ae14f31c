#pragma once
// Installs the simulation set-up dialogs that the specimen and the engine
// reach through their hooks: the slicing options of 'slic' (and the file
// chooser it and the mono-layer export need, unless one is installed), the
// tilt-series dialog of 'tilt' and the specimen-bounds dialog of
// "Modify Specimen Bounds...".
// InstallSimulationWindows calls it; tests may call it themselves.

void InstallSimulationSetupDialogs();
