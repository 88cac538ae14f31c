#pragma once
// What scripts reach of the simulations: the interpreter holds simulation
// values as plain pointers and asks the structure documents through these
// hooks, which the library of the structure display fills (main installs
// it). A value never owns the simulation it refers to. Unset hooks answer
// with no simulation.

#include <QString>
#include <functional>

class TImage3D;

struct TScriptSimulationHooks {
  // The current simulation, or null.
  std::function<void*()> current;
  // The simulation of the open structure display window titled
  // "Simulation: " + name (letters in any case), or null.
  std::function<void*(const QString& name)> find;
  // Reads a structure file into a new simulation, which becomes the current
  // one; null (after its message) when the file cannot be read.
  std::function<void*(const QString& path)> open;
  // The wave after every slice of the current simulation up to the
  // thickness (Å), or null.
  std::function<TImage3D*(float thickness)> propagate;
  // The image grid of a simulation: its calculation size and the sampling
  // of its specimen cell along x and y (Å); false without a specimen.
  std::function<bool(void* simulation, int& nx, float& dx, int& ny, float& dy)> grid;
};

TScriptSimulationHooks& GetScriptSimulationHooks();

// Every value of the running script (global, local and the pending result)
// that refers to the simulation refers to none from now on, so that its next
// use ends the run with "The simulation ... does not exist". Called as a
// simulation goes; nothing off the interface thread (a worker's copy of a
// simulation is no script's) or without a run.
void ForgetSimulationValues(const void* simulation);
