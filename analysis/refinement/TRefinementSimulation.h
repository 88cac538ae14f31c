#pragma once
// The multislice simulation a structure refinement re-runs thousands of
// times: one thickness (the simulation's first output thickness) and one
// focus (its first focus value), with every array of the calculation kept
// between trials. After one atom group moved, the single-slice potential is
// updated by that group's contribution alone, and so are the slices of a
// 3-D potential (the slab means of the volume, as in every simulation: the
// slab means of the change are added to the accepted ones); several 2-D
// slices are recomputed whole by the engine's routes. Phase gratings are
// remade only when the potential changed and the propagator only when the
// microscope or tilt did; an image after a focus or aberration change needs
// no multislice step at all.
//
// The simulation always matches one structure: a stop during a propagation
// keeps every array (the next call starts again from the plane wave), and
// RestorePotential brings back the potentials and the slice gratings of the
// last accepted structure.

#include <QList>

#include <memory>
#include <vector>

#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"

class FFTWFloatPlanPair;
class TArray;
class TArray3D;
class TImage;
enum class ExitWaveMode : int;
class TRefinementSpecimen;
class TStructureRefinement;

class TRefinementSimulation : public TSimulation {
public:
  // A copy of the source with a refinement specimen for the refinement (its
  // own copy of the specimen and microscope), all arrays of the calculation
  // allocated. Throws std::bad_alloc ("Out of Memory while allocating the
  // refinement's arrays" reported first) when they cannot be had.
  TRefinementSimulation(TSimulation* source, TStructureRefinement* refinement);
  ~TRefinementSimulation() override;
  TRefinementSimulation(const TRefinementSimulation&) = delete;
  TRefinementSimulation& operator=(const TRefinementSimulation&) = delete;

  // The potential of the current structure, kept as the accepted one, and
  // the phase gratings marked stale. False after a message when it cannot
  // be calculated.
  bool CalculateInitialPotential();
  // The whole potential of the current structure into the slice potentials.
  bool CalculatePotential(bool report) override;
  // The whole potential again after a change (symmetry moves, several
  // slices, 3-D).
  bool CalculateNewPotential();
  // The potential after one group took its trial changes (x, y, z
  // fractional, B, occupancy): incremental for one 2-D slice, whole
  // otherwise. The phase gratings are marked stale.
  bool CalculateNewPotential(int group, float dx, float dy, float dz, float dB, float dOcc);

  // The exit wave at the image thickness from the plane wave, left as its
  // unscaled forward transform in fWaveFunction. False when stopped (every
  // array kept) or on failure.
  bool CalculateNewExitWaveFunction() override;
  // The same; also keeps the wave as the saved one.
  bool CalculateInitialExitWaveFunction();
  // The image of the current exit wave at fCurrentFocus (real, nx x ny, the
  // pixels the engine's image files hold), kept until the next image. False
  // when stopped.
  bool CalculateNewImage();
  const TArray* Image() const { return mImage.get(); }
  // The same put into an image (RefinementSimulationImages.cpp): nx x ny
  // pixels over the cell (an image of another size is made anew), the
  // cell's angle, flipped to be drawn the right way up.
  bool CalculateNewImage(TImage* image);
  // The exit wave of the current structure put into an image as its
  // amplitude, phase or complex values, the same way.
  bool CalculateNewExitWaveFunction(TImage* image, ExitWaveMode mode);

  // The potential of the accepted structure: kept after an accepted trial,
  // brought back (with the slice gratings) after a rejected one.
  void SavePotential();
  void RestorePotential();
  void SaveWavefunction();
  void RestoreExitWavefunction();
  // The Laue-circle centre, image thickness and focus and the microscope.
  void SaveParameters();
  void RestoreParameters();

  // The image thickness of the microscope-parameter refinement: the exit
  // wave is propagated through the whole slices nearest to it (at least one).
  void SetImageThickness(float thickness);

  // The propagator must be remade (after a tilt or voltage change).
  void MarkPropagatorStale() { mPropagatorStale = true; }
  // Slices propagated since construction (each multislice step counts one).
  long SlicesPropagated() const { return mSlicesPropagated; }
  // Slices in the repeat unit and slices propagated to the image thickness.
  int SliceCount() const { return int(mSlicePotentials.size()); }
  int PropagatedSlices() const { return mPropagatedSlices; }
  // The phase grating slice s of a propagation goes through.
  const TArray* GratingOfSlice(int s) const;

  TRefinementSpecimen* mRefinementSpecimen = nullptr;  // fSpecimen, owned by the base
  TStructureRefinement* mStructureRefinement = nullptr;  // not owned
  QString mName;
  TMicroscope mSavedMicroscope;
  TVector mSavedLaueCircleCentre;
  float mSavedThickness = 0.0f, mSavedFocus = 0.0f;
  bool mPhaseGratingsStale = false;
  bool mPropagatorStale = true;

private:
  void allocateArrays();
  bool wholePotential();
  bool wholeVolumePotential();
  bool allocateVolumes(int planes);
  bool volumeToSlices();
  bool ensureSliceArrays(int n);
  bool refreshGratings();
  void copySlices(const QList<TArray*>& from, QList<TArray*>& to);
  int slicesToImageThickness() const;
  int slicesTo(float thickness) const;

  // Current and accepted potentials of every slice of the repeat unit (each
  // carrying its task record), the gratings made from the current ones, the
  // accepted exit wave and the plans of the grid.
  QList<TArray*> mSlicePotentials, mSavedPotentials, mSliceList;
  std::unique_ptr<TArray> mSavedExitWave, mImage;
  std::unique_ptr<FFTWFloatPlanPair> mPlans;
  // 3-D: the volume a whole calculation makes its slab means from (a trial
  // updates the slab means themselves).
  std::unique_ptr<TArray3D> m3DPotential;
  int mPropagatedSlices = 1;
  long mSlicesPropagated = 0;
};
