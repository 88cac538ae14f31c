#pragma once
// What a structure refinement run shows and asks through the interface: the
// progress window it posts to, the settings dialog it may ask first, and the
// command that starts a run from the current simulation. The engine holds
// none of the widgets; the interface installs the makers, and tests install
// recording ones.
//
// Lifetime. A refinement lives while its creator (the command, a script
// variable) or a progress window holds it: both hold it by a shared pointer,
// and a running refinement holds itself until its end, so a creator that lets
// go during a run never pulls the record from under it. The experimental
// copy and the working image shown in the window are shared the same way:
// they are the window's once the run has ended and die with it, and a window
// that goes first leaves the run its own reference. The run asks a window
// whether it still exists (its life token) before every call.

#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "analysis/refinement/RefinementProgress.h"

class CCrystal;
class TImage;
class TSimulation;
class TStructureRefinement;

// The live graph's cost is the matching energy.
class StructureRefinementProgress : public RefinementProgress {
public:
  virtual void postIteration(int loops) = 0;
  virtual void postBondPotential(double value) = 0;
  virtual void postBondValenceSum(double value) = 0;
  virtual void setLiveGraphMessage(const QString& text) = 0;
  // The refinement's crystal view (the refinement the window holds owns it).
  virtual void setCrystal(CCrystal* crystal) = 0;
  virtual void updateCrystal() = 0;
  // The window keeps a copy of its own.
  virtual void setSparseImage(const TImage* image) = 0;
  virtual void showModulus() = 0;
  virtual void showPhase() = 0;
};

// Makes and shows the progress window of a refinement, which keeps the
// refinement; the window's own life is the interface's (it goes when it is
// closed). Null: no window.
using StructureRefinementProgressMaker =
    std::function<StructureRefinementProgress*(std::shared_ptr<TStructureRefinement> refinement)>;
StructureRefinementProgressMaker SetStructureRefinementProgressMaker(StructureRefinementProgressMaker maker);

// The settings dialog, modal over the refinement: true when accepted.
// Without one the settings stand as they are.
using StructureRefinementSettingsDialog = std::function<bool(TStructureRefinement& refinement)>;
StructureRefinementSettingsDialog SetStructureRefinementSettingsDialog(StructureRefinementSettingsDialog dialog);

// The force constant of a requested minimisation (prompt, value proposed).
// Without one the proposed value is taken.
using RefinementForceConstantPrompt = std::function<float(const QString& prompt, float value)>;
RefinementForceConstantPrompt SetRefinementForceConstantPrompt(RefinementForceConstantPrompt prompt);

// The simulation of the only structure display window, or null (then the
// simulation that last received a command is taken).
using RefinementSimulationFinder = std::function<TSimulation*()>;
RefinementSimulationFinder SetRefinementSimulationFinder(RefinementSimulationFinder finder);

// The most recent matching energies of a run, newest first, for the trend
// of its rolling average.
class RollingEnergyWindow {
public:
  static constexpr int kSize = 15;
  // A full window drops its oldest value.
  void push(double energy);
  void clear() { mEnergies.clear(); }
  int size() const { return int(mEnergies.size()); }
  bool full() const { return size() == kSize; }
  double mean() const;
  // The least-squares line y = p + q i through a full window (i = 0 the
  // newest): p, the fitted energy at the newest entry.
  double fittedNewest() const;

private:
  std::deque<double> mEnergies;
};

// True while a structure refinement runs: the refinement and comparison
// commands are then disabled (they share the experimental image and the
// comparison settings with the run).
bool StructureRefinementRunning();

// Whether the settings dialog and the progress window are installed, so that
// Refine Structure... can be offered.
bool StructureRefinementWindowsInstalled();

// The simulation a refinement command works on: the only structure display
// window's, else the one that last received a command; null after "No
// Current Simulation".
TSimulation* CurrentRefinementSimulation();

// The command Refine Structure: a refinement of the current simulation (the
// only display window's when there is one), the settings asked for, a run
// with a progress window. False when nothing ran.
bool CompareAndRefine();
