#pragma once
// What the simulation commands need of the interface and the document,
// without depending on them: the warning of a structure that has no file
// yet, saving the simulation's document after a calculation, showing the
// results, and selecting the palette's first tool. The structure document
// and display window install these; without them the warning goes through
// PutMessage, nothing is saved and nothing is shown.

#include <QString>

#include <functional>

class TSimulation;

// The result sets a successful calculation command shows.
enum class SimulationResultView { Potentials, ExitWaves, Images, ImagePlaneWaves };

struct SimulationCommandHooks {
  // Beep and warning (modal in the application).
  std::function<void(const QString& text)> warn;
  // Saves the document of the simulation (its status word with it).
  std::function<void(TSimulation& simulation)> saveDocument;
  // Shows one result set of the simulation.
  std::function<void(TSimulation& simulation, SimulationResultView view)> show;
};

// Installs the hooks and returns the previous ones.
SimulationCommandHooks SetSimulationCommandHooks(SimulationCommandHooks hooks);

// After a successful calculation command: saves the simulation's document
// and shows the result set (through the hooks).
void SaveAndShowResults(TSimulation& simulation, SimulationResultView view);
// Saves the simulation's document through the hook (nothing without one).
void SaveSimulationDocument(TSimulation& simulation);

// What turns on a simulation command that is off for a reason the user can
// change, as the status tip of its menu items ("" for the others).
const char* SimulationCommandRequirement(unsigned long long code);
