#pragma once
// The microscope-parameter refinement: the settings and running state of one
// annealing of the imaging parameters (thickness, focus, Cs, focus spread,
// divergence, crystal tilt, two- and three-fold astigmatism) of a
// simulation against the loaded experimental image. The record and the
// comparison region live here, in the analysis library, so that the
// comparison-region dialog below the refinement engine can read them; the
// members that simulate (the constructor from a simulation, the trials, the
// run and the save) are the refinement engine's (MicroscopeRefinement.cpp,
// MicroscopeRefinementRun.cpp).
//
// gComparisonRect is the region for every refinement and image comparison
// of the program: fractions of the image height (top, bottom) and width
// (left, right), (0, 0, 1, 1) the entire image; a new refinement starts
// from it.

#include <QString>

#include <cstdint>
#include <memory>

#include "analysis/ImageMatching.h"
#include "core/numeric/Rectangles.h"

class TImage;
class TMicroscope;
class TRefinementSimulation;
class TSimulation;
class TSpecimen;

extern FRect gComparisonRect;
// The settings of the image comparisons, written by their dialogs and kept
// until the program ends: the method of the current or last comparison,
// whether the entire image is compared rather than a selection, the exact
// (complex-product) form of the Fourier-space correlation, and whether its
// amplitude form also estimates the shift.
extern ComparisonMethod gComparisonMethod;
extern bool gCompareEntireImage;
extern bool gCalculateExactFTXCF;
extern bool gEstimateImageShift;
// Mean and standard deviation of the experimental image, stored (rounded to
// single precision) wherever an experimental image is chosen; they keep
// their values after the image is gone.
extern double gMeanOfExperiment;
extern double gSigmaOfExperiment;

// The parameter codes, four characters with the first in the most
// significant byte.
constexpr uint32_t ParameterCode(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
         uint32_t(uint8_t(c[3]));
}
constexpr uint32_t THIC = ParameterCode("THIC");  // thickness, Å; steps in whole slices
constexpr uint32_t DEFO = ParameterCode("DEFO");  // defocus, Å
constexpr uint32_t CS = ParameterCode("CS  ");    // spherical aberration, mm
constexpr uint32_t DEL = ParameterCode("DEL ");   // spread of focus, Å
constexpr uint32_t DIV = ParameterCode("DIV ");   // divergence, mrad
constexpr uint32_t CTLT = ParameterCode("CTLT");  // crystal tilt, mrad (azimuth in degrees)
constexpr uint32_t ASTI = ParameterCode("ASTI");  // two-fold astigmatism, Å and degrees
constexpr uint32_t AST3 = ParameterCode("AST3");  // three-fold astigmatism, Å and degrees

// One refined parameter: bounds, start values and the largest trial change
// in the unit of its code, and its value after the last trial (value2 the
// astigmatism angle or the Laue-circle h, value3 the Laue-circle k).
struct FittingParameter {
  uint32_t code = 0;
  float minValue = 0.0f, maxValue = 0.0f;
  float startValue = 0.0f, startValue2 = 0.0f;
  float step = 0.0f;
  float value = 0.0f, value2 = 0.0f, value3 = 0.0f;
};

// The cost of a trial image.
enum : int32_t {
  kParameterFitXCF = 0,          // 1 - real-space correlation coefficient
  kParameterFitChiSquare = 1,    // chi-square
  kParameterFitFourierXCF = 2,   // 1 - correlation of the Fourier amplitudes, with the shift
};

struct ParameterFittingRecord {
  static constexpr int kMaxParameters = 10;
  int32_t numParameters = 0;
  int32_t comparisonType = kParameterFitXCF;
  FittingParameter parameters[kMaxParameters];
  float startTemperature = 0.01f;
  float endTemperature = 0.0001f;
  float currentTemperature = 0.0f;
  float deltaTemperature = 0.9f;  // cooling factor per temperature step
  int32_t numAttemptsPerTemp = 25;
  int32_t numSuccessfulAttempts = 5;
  float acceptedEnergy = 0.0f;
  float currentEnergy = 0.0f;
  float agreementLimit = 0.0001f;
  int32_t numAttemptsAtTemperature = 0;
  FRect comparisonRect;  // the compared region

  ParameterFittingRecord() { comparisonRect.bottom = comparisonRect.right = 1.0; }
};

class TMicroscopeRefinement : public ParameterFittingRecord,
                              public std::enable_shared_from_this<TMicroscopeRefinement> {
public:
  // A record without a simulation, for the comparison-region dialog.
  TMicroscopeRefinement() { comparisonRect = gComparisonRect; }
  explicit TMicroscopeRefinement(TImage* experimentalImage) : TMicroscopeRefinement() {
    mExperimentalImage = experimentalImage;
  }
  // On a copy of the simulation (its refinement simulation); the output
  // folder is the simulation file's. Throws std::bad_alloc when the
  // simulation's arrays cannot be had (reported first).
  explicit TMicroscopeRefinement(TSimulation* simulation);
  TMicroscopeRefinement(const TMicroscopeRefinement&) = delete;
  TMicroscopeRefinement& operator=(const TMicroscopeRefinement&) = delete;

  // One trial change of a parameter drawn at random; *index is the changed
  // entry, or -1 when the trial changes nothing (a thickness step rounding
  // to no slice).
  void ModifyParameter(int32_t* index);
  // The image of the current parameters into calculated, scored against the
  // experiment by the record's cost and tested by the Metropolis rule; an
  // accepted trial's image on the experiment's grid goes into accepted. An
  // image whose calculation failed or was stopped is never accepted.
  bool AcceptNewParameter(TImage* experimental, TImage* deviation, TImage* calculated, TImage* accepted);
  // The record's cost of an image on the experiment's grid (the Fourier
  // form also finds the shift of the best match).
  float Cost(TImage* experimental, TImage* deviation, TImage* image);
  // The dialog, the checks and the annealing run (MicroscopeRefinementRun.cpp);
  // false when refused or cancelled before the run (the message shown). A
  // progress window opens only for a refinement held by a shared pointer.
  bool execute();
  // Asks for a file name and writes the structure with the refined
  // parameters as a structure text file; false when cancelled or failed.
  bool SaveRefinedParameters();
  // The entry's value, value2 and value3 again from the model (after a
  // restore).
  void ReloadParameter(int index);
  // The tilt (mrad) of the refinement simulation's Laue-circle centre.
  float CurrentTilt() const;

  TRefinementSimulation* refinementSimulation() const { return mRefinementSimulation.get(); }

  TImage* mExperimentalImage = nullptr;  // the run's copy, or the loaded image for the region dialog
  std::shared_ptr<TRefinementSimulation> mRefinementSimulation;
  TSpecimen* mSpecimen = nullptr;      // the refinement simulation's
  TMicroscope* mMicroscope = nullptr;  // the refinement simulation's
  TImage* mDeviationImage = nullptr;   // the run's copy, not owned here
  float mExperimentalSampling = 0.0f;  // Å per pixel of the experimental copy
  QString mStartTimeText;              // "dd_MM_yyyy__hh_mm", in output file names
  QString mOutputDirectory;            // the simulation file's folder
  bool mWriteLog = false;
  bool mRecordMovie = false;
  bool mStopRequested = false;
  double mLastAcceptedEnergy = 0.0;
  int32_t mMovieFrameInterval = 1;  // seconds
  int32_t mShiftX = 0, mShiftY = 0;  // of the last Fourier-space comparison
  int32_t mLastParameterIndex = -1;
  // The last accepted image of the last run, at the experiment's size.
  std::shared_ptr<TImage> mFinalImage;
};
