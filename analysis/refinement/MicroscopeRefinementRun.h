#pragma once
// What a microscope-parameter refinement run shows and asks through the
// interface: the settings dialog before it, the progress window it posts to,
// and the command that starts it on the current simulation. The engine holds
// none of the widgets; the interface installs the makers, tests install
// recording ones.
//
// Lifetime. The command and the progress window hold the refinement by a
// shared pointer and the run holds it until its end; the images the window
// shows are shared the same way. The run asks the window whether it still
// exists (its life token) before every call, and always tells it when it
// has ended.

#include <QString>

#include <functional>
#include <memory>

#include "analysis/refinement/RefinementProgress.h"

class TMicroscopeRefinement;

// A run that ends by itself shows "Finished" (setStopped).
class ParameterRefinementProgress : public RefinementProgress {
public:
  virtual void setThickness(const QString& text) = 0;
  virtual void setFocus(const QString& text) = 0;
  virtual void setCs(const QString& text) = 0;
  virtual void setDivergence(const QString& text) = 0;
  virtual void setSpreadOfFocus(const QString& text) = 0;
  virtual void setCrystalTilt(const QString& text) = 0;
  virtual void setLaueHK(const QString& text) = 0;
  virtual void setLaueHKL(const QString& text) = 0;
  virtual void setTwoFoldAstigmatismMagnitude(const QString& text) = 0;
  virtual void setTwoFoldAstigmatismAngle(const QString& text) = 0;
  virtual void setThreeFoldAstigmatismMagnitude(const QString& text) = 0;
  virtual void setThreeFoldAstigmatismAngle(const QString& text) = 0;
  // Every run's last call, stopped or not: the window may close from now on.
  virtual void runEnded() = 0;
};

// Makes and shows the progress window, which keeps the refinement. Null:
// no window.
using ParameterRefinementProgressMaker =
    std::function<ParameterRefinementProgress*(std::shared_ptr<TMicroscopeRefinement> refinement)>;
ParameterRefinementProgressMaker SetParameterRefinementProgressMaker(ParameterRefinementProgressMaker maker);

// The settings dialog, modal over the refinement: true when accepted.
// Without one the settings stand as they are.
using ParameterRefinementSettingsDialog = std::function<bool(TMicroscopeRefinement& refinement)>;
ParameterRefinementSettingsDialog SetParameterRefinementSettingsDialog(ParameterRefinementSettingsDialog dialog);

// Whether the dialog and the window are installed, so that Refine
// Parameters... can be offered.
bool ParameterRefinementWindowsInstalled();
// True while a microscope-parameter refinement runs.
bool ParameterRefinementRunning();

// The command Refine Parameters: a refinement of the current simulation
// (the only display window's when there is one), its settings asked for, a
// run with a progress window. False when nothing was refined.
bool CompareAndRefineParameters();
