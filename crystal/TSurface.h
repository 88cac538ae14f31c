#pragma once
// TSurface: the screen atoms of a crystal view turned into a voxel volume
// (0.25 A voxels) in which every voxel on the thin shell just outside an
// atom's sphere holds that atom's radius (the first atom in view order wins
// where shells overlap). The volume is shown as a 3-D image named "Crystal
// Surface" through the volume display the program installs; the object's own
// painting does nothing. Interface thread only.

#include <functional>

#include "core/drawing/TObject.h"

class TArray3D;
class TCrystal;
class TImage3D;

class TSurface : public TObject {
public:
  // Builds the volume from the crystal's screen atoms and hands a 3-D image
  // of it to the volume display.
  explicit TSurface(TCrystal* crystal);
  ~TSurface() override;
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  // Builds mVolume; a view without screen atoms, or one whose volume would
  // be too large, makes none and says so.
  void CreateFromCrystal();
  void Draw(QPainter&) override {}

  TArray3D* mVolume = nullptr;
  TCrystal* mCrystal = nullptr;
  float mMinimum[3] = {0.0f, 0.0f, 0.0f};
  float mMaximum[3] = {0.0f, 0.0f, 0.0f};
  float mGridStep = 0.25f;
};

// What shows the surface's 3-D image (it takes the image). Without one the
// image is described in the log and released.
void SetCrystalSurfaceDisplay(std::function<void(TImage3D*)> display);
