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

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class TImage;
class TMicroscopeRefinement;

class ParameterRefinementProgress {
public:
  ParameterRefinementProgress();
  virtual ~ParameterRefinementProgress();
  ParameterRefinementProgress(const ParameterRefinementProgress&) = delete;
  ParameterRefinementProgress& operator=(const ParameterRefinementProgress&) = delete;

  std::weak_ptr<const int> lifeToken() const { return mLife; }

  virtual void setWindowTitle(const QString& title) = 0;
  virtual void setRunning() = 0;
  virtual void setStatus(const QString& text) = 0;
  virtual void postTemperature(const QString& text) = 0;
  virtual void setEnergy(const QString& text) = 0;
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
  // Point n of the live graph of the cost.
  virtual void postChiSquare(int n, double value) = 0;
  virtual void setExperimentalImage(std::shared_ptr<TImage> image) = 0;
  virtual void setCalculatedImage(std::shared_ptr<TImage> image) = 0;
  virtual void updateCalculatedImage() = 0;
  // Full paths; the window shows the file names.
  virtual void setLogFileName(const QString& path) = 0;
  virtual void setMovieFileName(const QString& path) = 0;
  // A run that ended by itself: "Finished".
  virtual void setStopped() = 0;
  // Every run's last call, stopped or not: the window may close from now on.
  virtual void runEnded() = 0;
  // The window as a picture: the next frame of the run's movie.
  virtual QImage grabFrame() = 0;

private:
  std::shared_ptr<const int> mLife;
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
