#pragma once
// The multislice CBED run of a TCBEDSimulation, in its stages: Prepare sets
// the run up (name, voltage and parametrisation for the run, the checks,
// slicing, output image, output reflections, potential slices and phase
// gratings), RunDirections runs the beam directions of the disk on the
// engine's part threads, and the destructor frees what the run made and puts the
// simulation's name, the microscope's voltage and the specimen's
// parametrisation and slicing back.
//
// Each direction is a multislice run from the unit plane wave through
// TotalSlices() slices (slice s through grating s mod SlicesPerCell()) with
// the direction's Laue-circle propagator (CBEDGeometry.h), made from the
// untilted one by TiltPropagator; its result is the intensity of every output
// reflection, |ψ(g)|² of the unit incident wave.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/numeric/Vectors.h"
#include "simulation/cbed/CBEDGeometry.h"
#include "simulation/multislice/Propagator.h"

class CellSlices;
class FFTWFloatPlanPair;
class TArray;
class TCBEDSimulation;

// A reflection of the calculation grid whose disk meets the output image:
// its grid column and row and the output pixel of its disk centre.
struct CBEDOutputReflection {
  int32_t column = 0, row = 0;
  int32_t px = 0, py = 0;
};

class MultisliceCBEDRun {
public:
  explicit MultisliceCBEDRun(TCBEDSimulation& simulation);
  ~MultisliceCBEDRun();
  MultisliceCBEDRun(const MultisliceCBEDRun&) = delete;
  MultisliceCBEDRun& operator=(const MultisliceCBEDRun&) = delete;

  // Everything before the directions; false after the refusal's message or
  // on a failure or a stop.
  bool Prepare();

  const CBEDFrame& Frame() const { return *mFrame; }
  int OutputWidth() const { return mWidth; }
  int OutputHeight() const { return mHeight; }
  int SlicesPerCell() const { return mSlicesPerCell; }
  int TotalSlices() const { return mTotalSlices; }
  double Wavelength() const { return mWavelength; }
  const std::vector<CBEDOutputReflection>& Reflections() const { return mReflections; }
  const std::vector<CBEDBeamDirection>& Directions() const { return mDirections; }

  // Runs every direction on `workers` workers on the engine's part threads (at least
  // one, at most the directions), the interface kept live; take(worker,
  // direction, intensities) receives the intensities of the output
  // reflections on the worker's thread, so it may add into state of its
  // worker without a lock. False when stopped or on a failure.
  using IntensityTaker = std::function<void(int worker, int direction, const std::vector<float>& intensities)>;
  bool RunDirections(int workers, const IntensityTaker& take);

private:
  bool checkZoneAxis() const;
  bool chooseOutputImage();
  // False after the message when the thickness needs more slices than one
  // run may calculate (kMaxTotalSlices).
  bool chooseSlicing();
  bool findOutputReflections();
  bool loadGratings();

  TCBEDSimulation& mSimulation;
  // What is put back at the end.
  QString mName;
  float mVoltage = 0.0f;
  bool mElectronParametrisation = false;
  int mSpecimenSlices = 1;
  bool mSpecimenFull3D = false;
  bool mPrepared = false;

  std::unique_ptr<CBEDFrame> mFrame;
  double mWavelength = 0.0;
  int mWidth = 0, mHeight = 0;
  int mSlicesPerCell = 1, mTotalSlices = 1;
  std::vector<CBEDOutputReflection> mReflections;
  std::vector<CBEDBeamDirection> mDirections;
  std::unique_ptr<CellSlices> mCell;
  std::vector<const TArray*> mGratings;
  PropagatorSettings mPropagation;
};
