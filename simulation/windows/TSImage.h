#pragma once
// A simulated image: an image (TImage) that remembers how it was made, so
// that live microscope control can recompute it in place. Its information
// record (SimulationObjectInfo.h) tells what it shows (exit wave, image,
// image-plane wave, diffraction pattern, potential), its number in its
// series and its thickness and focus. Under live control it owns a private
// copy of the simulation that made it; the live control window writes the
// microscope, tilt or thickness of that copy and calls the three updates.
//
// So far: construction, the live updates and activation, the information
// text and the bookkeeping of zoom and cell repeats. The atom overlay and
// magnification about the centre come with the simulation's output windows.
//
// Interface thread only.

#include <cstdint>

#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "simulation/multislice/TSimulation.h"

class TMicroscope;
class TSpecimen;

class TSImage : public TImage {
public:
  // The image of a copy of the array with the lattice angle gamma (degrees);
  // calibrated in Å with one unit per pixel until its creator sets the size.
  TSImage(TArray* array, float gamma);
  // A copy of the source (or of the part inside the rectangle) with its
  // overlay flag, cell counts and zoom, but never its live simulation.
  TSImage(TSImage* source, TRect* rect);
  // Detaches itself from the live control window, then ends live control on
  // its simulation and deletes it.
  ~TSImage() override;

  TObject* Copy() override;
  // "%s:\nWidth=%d\nHeight=%d" with the information text; empty without one.
  void GetObjectInfoText(char* buffer) override;
  void Shift(int dx, int dy) override;
  void Update(bool survey) override;
  bool AdjustZoom(float zoom) override;
  bool AdjustNumberOfUnits(int nx, int ny) override;

  // Replaces the pixels by a copy of the array (one unit per pixel, real
  // space, display limits recomputed, zoom 1).
  void ResetImage(TArray* array, float gamma);

  // Live updates: the simulation copy recomputes, the image takes the new
  // pixels and keeps its place and size on screen.
  void UpdateWithNewTiltParameters(TVector& tilt);
  void UpdateWithNewThickness(float thickness);
  void UpdateWithNewMicroscopeParameters();
  // Puts the image under live control: a private copy of the current
  // simulation prepared for this image (nothing without a current
  // simulation, or when the preparation fails), then the live control
  // window attached to it, shown and raised. True when the image is under
  // live control afterwards.
  bool ActivateLiveControlWindow();

  // What the engine needs to find the picture's stored wave again.
  LivePictureInfo LivePicture() const;
  TSimulation* LiveSimulation() const { return mLiveSimulation; }

  // ---- fields, in the documented order ----
  int32_t mUnitCellsX = 1;
  int32_t mUnitCellsY = 1;
  float mZoom = 1.0f;
  TSpecimen* mSpecimen = nullptr;        // not owned
  TSimulation* mLiveSimulation = nullptr;  // owned
  TMicroscope* mLiveMicroscope = nullptr;  // the live simulation's
  FRect mDisplayRect;
  float mAspectRatio = 1.0f;
  bool mOverlayAtoms = false;

private:
  void initialiseSimulated();
  void setDisplayRectFromObjectRect();
  // The common end of every live update, with the operation's own change
  // of the information record.
  template <class InfoUpdate>
  void takeLiveResult(InfoUpdate updateInfo);
};
