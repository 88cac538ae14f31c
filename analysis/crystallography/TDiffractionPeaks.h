#pragma once
// The reflections of one crystal image or diffraction pattern, indexed by
// the integer indices (h, k) of a two-dimensional reciprocal lattice, with
// the lattice metric and a copy of the lattice. The store is a complex
// N × N array (N a power of two, at least 128) addressed with wrapping
// indices: amplitude in the real part, phase in radians in the imaginary
// part; an amplitude of exactly 0 means not measured. The plane-group
// residuals, the origin search and the symmetrisation work on one set.
//
// Origins are grid indices (x, y) of the store: moving the origin there
// turns the phase φ of (h, k) into φ + 2π(h·x/N + k·y/N).

#include <cstdint>

#include "core/numeric/Vectors.h"
#include "image/TImage.h"

class TArray;
class TLattice;
class TPeakArray;
class TPeakList;

class TDiffractionPeaks {
public:
  // From the complex Fourier transform of an image (zero frequency shown at
  // the centre) and a lattice on it; metricOnly sets only the metric, the
  // lattice copy and the transform size.
  TDiffractionPeaks(TImage* transform, TLattice* lattice, bool metricOnly);
  // From the spots of a diffraction pattern, phases 0; the calibration
  // arguments are not read (the metric comes from the lattice).
  // friedelFill gives an unmeasured reflection its Friedel mate's amplitude.
  TDiffractionPeaks(TPeakArray* spots, TLattice* lattice, float calibration, CalibrationUnit unit,
                    bool friedelFill);
  explicit TDiffractionPeaks(TDiffractionPeaks* source);
  TDiffractionPeaks& operator=(TDiffractionPeaks& source);
  TDiffractionPeaks(const TDiffractionPeaks&) = delete;
  ~TDiffractionPeaks();

  // Rebuilds the peak list from the store: every element with a positive
  // amplitude and |h| < maxH, |k| < maxK, placed at origin + h·u + k·v.
  void createPeakList();

  // The amplitude residual of a setting (1 to 22): the spread of the
  // amplitudes within the symmetry classes; −1 when the metric does not fit
  // the setting or no reflection takes part. Equalises the lengths for
  // square and hexagonal settings.
  float CalculateAmplitudeResidual(short setting, bool friedel);
  // The number of groups (count 17) or settings (other counts) the metric allows.
  int numPossiblePlaneGroups(int count) const;
  // The origin search of one group or setting with both residuals: the
  // amplitude residual and the phase residual in degrees at the best origin.
  // Returns the phase-residual map (radians, owned by the caller) or null.
  TArray* CalculateResiduals(short group, Cmplx& residuals, short& originX, short& originY, int count);
  // The origin search with the phase residual only (degrees); the map of
  // the winning orientation (owned by the caller) or null.
  TArray* CalculatePhaseResidual(short group, float& residual, short& originX, short& originY, int count);

  // Imposes the group's symmetry at the origin (grid indices of the store)
  // on amplitudes and phases, the phases made relative to that origin; for
  // groups 3 to 9 in the orientation the last origin search recorded.
  // Returns the symmetrised coefficients (complex, owned by the caller),
  // enlarged along the longer cell axis of an elongated cell.
  TArray* Symmetrize(short group, short originX, short originY, int count);
  // Averages the amplitudes of each class of a setting (1 to 22); with
  // useFriedel a reflection without a measured equivalent becomes 0.
  void Symmetrize(short group, bool useFriedel);

  float cellA = 0.0f;
  float cellB = 0.0f;
  float recipA = 0.0f;
  float recipB = 0.0f;
  float gammaStar = 0.0f;
  TLattice* lattice = nullptr;
  CalibrationUnit unit = kPixels;
  int16_t maxH = 0;
  int16_t maxK = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  bool axesSwapped[22] = {};
  TArray* reflections = nullptr;
  TPeakList* peaks = nullptr;

private:
  // yStepRatio: the transform's calibration along y over that along x.
  void setMetric(TLattice* source, double yStepRatio = 1.0);
  void allocateStore(TPeakArray* source);
  void forceMetric(int group, int count);
  TArray* searchOrigin(short group, int count, bool withAmplitudes, float& amplitudeResidual, float& phaseResidual,
                       short& originX, short& originY);
};
