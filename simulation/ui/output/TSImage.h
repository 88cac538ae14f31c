#pragma once
// A simulated image: an image (TImage) that remembers how it was made, so
// that live microscope control can recompute it in place. Its information
// record (SimulationObjectInfo.h) tells what it shows (exit wave, image,
// image-plane wave, diffraction pattern, potential), its number in its
// series and its thickness and focus. Under live control it owns a private
// copy of the simulation that made it; the live control window writes the
// microscope, tilt or thickness of that copy and calls the three updates.
//
// It can draw the projected atoms of the simulation's specimen over its
// pixels (the overlay, mOverlayAtoms) and is magnified about its centre with
// the height following the physical aspect ratio, not the pixel one.
//
// Interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "image/TImage.h"
#include "simulation/multislice/TSimulation.h"

class QMouseEvent;
class QPainter;
class TMicroscope;
class TSpecimen;

// Where an image without cell counts (mUnitCellsX 0) takes them when it
// draws its overlay: the "# Unit Cells" fields of the output control window,
// which installs the source. Without one the counts become 1 and 1.
using UnitCellCountSource = std::function<void(int& nx, int& ny)>;
void SetUnitCellCountSource(UnitCellCountSource source);

// The message that ends a display (or a live update) whose repeat, zoom,
// shear or resampling failed.
extern const char* const kOutputPreparationFailed;

class TSImage : public TImage {
public:
  // The image of a copy of the array with the lattice angle gamma (degrees);
  // calibrated in Å with one unit per pixel until its creator sets the size.
  TSImage(TArray* array, float gamma);
  // A copy of the source (or of the part inside the rectangle) with its
  // information record, overlay flag, cell counts and zoom, but never its
  // live simulation.
  TSImage(TSImage* source, TRect* rect);
  // Detaches itself from the live control window, then ends live control on
  // its simulation and deletes it.
  ~TSImage() override;

  using TImage::Display;
  using TImage::Draw;

  // The image's drawing, then the atoms when the overlay is on. Drawing into
  // a rectangle makes it the on-screen rectangle (mDisplayRect).
  void Draw(QPainter& painter) override;
  void Draw(QPainter& painter, TRect& destination, bool fit) override;
  void Draw(QPainter& painter, TRect& source, TRect& destination, bool fit) override;
  // A copy of this image (see the copy constructor).
  TObject* Copy() override;
  // "%s:\nWidth=%d\nHeight=%d" with the information text; empty without one.
  void GetObjectInfoText(char* buffer) override;
  void Shift(int dx, int dy) override;
  void Update(bool survey) override;
  // Each stores its factor or counts, whether or not the resampling worked.
  bool AdjustZoom(float zoom) override;
  bool AdjustNumberOfUnits(int nx, int ny) override;
  // Magnifies about the centre; the height follows the physical aspect
  // ratio (mAspectRatio), so the shape on screen stays true.
  void ChangeMagnification(float factor) override;
  // The installed callback answers; otherwise mode 0 shows a named copy in
  // a window of its own (reported as not handled), any other mode is
  // handled without doing anything.
  bool mouseDoubleClickEvent(QMouseEvent* event, int mode) override;
  void Display(TObjectWindow* window, TRect* rect) override;

  // Outlines the specimen's atoms (occupancy above 0) at their projected
  // positions over every repeated cell, one cell more each way for an
  // oblique cell; the pixels are not touched. The specimen is the current
  // simulation's at the first call; nothing without one.
  void OverLayAtoms(QPainter& painter);
  // The outlines the overlay draws: the cell (i, j), the atom's index in
  // the specimen's list and the rectangle its ellipse is inscribed in.
  struct AtomOutline {
    int cellI, cellJ, atom;
    TRect rect;
  };
  std::vector<AtomOutline> AtomOverlayOutlines();

  // The repeat of nx by ny cells and the zoom in the order that keeps
  // detail (a reduction before the repeat, an enlargement after it), then
  // the shear to right angles and equal sampling along x and y. False when
  // a step failed; the image is then not fit to be shown.
  bool RepeatZoomAndSquare(int nx, int ny, float zoom);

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
