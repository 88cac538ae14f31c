#pragma once
// The STEM parameters of a simulation: the probe-forming microscope (the
// record's own TMicroscope part: voltage, focus and aberrations), the probe
// window, the scan, the treatment of the specimen, the detector and the
// source-size point spread. A simulation owns at most one
// (TSimulation::fSTEMRecord), made on its first STEM set-up and kept for its
// life, so the choices persist between runs; copying a simulation copies it
// bound to the copy. The STEM engine (simulation/stem/) reads it; the fields
// a run derives (sampling, ring layout) are written into the run's own copy.

#include <cstdint>

#include "core/numeric/Rectangles.h"
#include "image/microscope/TMicroscope.h"

class TSimulation;

// The kind of calculation of a STEM run.
enum STEMScanMode : int32_t {
  AreaScan = 0,       // images over mScanArea
  LineScan = 1,       // a line from mScanLineStart to mScanLineEnd
  ProbePosition = 2   // the probe propagated at mScanLineStart
};

struct STEMRecord : public TMicroscope {
  // The defaults below; with a simulation, its microscope becomes the
  // record's microscope part.
  explicit STEMRecord(TSimulation* simulation);
  // A copy of every field, bound to another simulation.
  STEMRecord(const STEMRecord& other, TSimulation* simulation);
  STEMRecord(const STEMRecord& other) = default;
  STEMRecord& operator=(const STEMRecord& other) = default;
  ~STEMRecord() override = default;

  TSimulation* mSimulation = nullptr;  // the owning simulation, not owned
  // Fractions of the projected cell; in ProbePosition mode the start is the
  // probe position.
  double mScanLineStart[2] = {0.0, 0.5};
  double mScanLineEnd[2] = {1.0, 0.5};
  FRect mScanArea;  // top, left, bottom, right: (0, 0, 1, 1)
  int32_t mNumSlices = 1;           // slices per cell along the beam
  int32_t mNumPotentialSlices = 1;  // distinct potentials per cell
  int32_t mNumCellsWide = 1;
  int32_t mNumCellsHigh = 1;
  int32_t mExtendCellsWide = 1;     // repetitions along a when mExtendSpecimen
  int32_t mExtendCellsHigh = 1;     // repetitions along b
  int32_t mOversampleFactor = 4;    // output pixels per scan step when mOversampleImage
  int32_t mNumConfigurations = 5;   // frozen-phonon configurations
  int32_t mProbeSize = 128;         // probe window N x N pixels
  int32_t mScanIncrement = 4;       // scan step in pixels of the potential grid
  int32_t mNumDetectorRings = 30;   // written by the runs
  float mSampling[2] = {0.0625f, 0.0625f};           // dx, dy of the run's grid (Å/pixel)
  float mReciprocalSampling[2] = {0.125f, 0.125f};   // du, dv of the probe window (1/Å)
  float mDetectorRingWidth = 0.1f;  // 1/Å, written by the runs
  float mProbeSampling = 0.0625f;   // Å/pixel
  float mProbeWidth = 8.0f;         // Å, mProbeSize x mProbeSampling
  float mProbeAngle = 23.0f;        // convergence semi-angle (mrad)
  float mPointSpreadFunction = 0.7f;  // FWHM of the source image (Å); 0: none
  float mInnerAperture = 30.0f;     // detector, mrad
  float mOuterAperture = 200.0f;    // detector, mrad
  bool mUseFrozenPhonons = false;
  bool mExtendSpecimen = false;
  bool mSubslicePotential = false;
  bool mOversampleImage = true;
  bool mShowEachPotential = false;
  bool mAdjustImageAngle = true;    // resample images of oblique cells to 90°
  bool mDynamicCalculation = true;  // ring-resolved detector
  // Set when a set-up is accepted: the detector it chose (the angles and
  // the ring-resolved choice) then stays for the next opening, which
  // otherwise starts from 1000 λ/0.45 mrad and ring-resolved.
  bool mDetectorChosen = false;
  bool mUsePartialOccupancy = false;
  bool mShowAveragePotential = false;  // the mean potential of each configuration
  bool mPotentialStack = false;        // the slice potentials collected in one stack
  int32_t mScanMode = AreaScan;     // STEMScanMode
  // What the accepted set-up runs when no modifier key is held: 0 the scan
  // of mScanMode, 1 the 4-D STEM data set, 2 the DPC segment images (chosen
  // in the dialog; kept for the next opening, not written to files).
  int32_t mRunKind = 0;
};
