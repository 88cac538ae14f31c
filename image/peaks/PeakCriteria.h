#pragma once
// The criteria of one peak search (PeakCriteraRecord) and the process-wide
// peak settings that the lattice-point measurements, the motif averages and
// the lattice refinement read. The settings are plain globals with fixed
// start values, read and written on the interface thread only; the
// diffraction quantification replaces most of them at once from its options
// (SetGlobalDiffractionPeakCriteria). Nothing here is saved between runs.

#include <cstdint>

class TImage;
struct TPeakMotifOptions;

struct PeakCriteraRecord {
  // The image the record was last accepted for in the criteria dialog; null
  // for a volume or a record made afresh.
  TImage* image = nullptr;
  // The value window of the extrema taken as candidates.
  float lowerThreshold = 0.0f;
  float upperThreshold = 255.0f;
  // The value range of the data, shown by the dialog and used by its
  // maxima/minima buttons to propose thresholds; the search does not read it.
  float estimatedMin = 0.0f;
  float estimatedMax = 255.0f;
  // Radius (pixels) of the centre-of-mass refinement and of the merging of
  // nearby candidates; 0 turns both off.
  int16_t cmRadius = 5;
  // Candidates closer than this to the region's edge are dropped; 0 keeps
  // all, and so does a value of at least half the region's height (width)
  // for the rows (columns).
  int16_t edgeDistance = 5;
  // Within this radius only the strongest candidate survives; 0 turns it off.
  int16_t minDistance = 8;
  bool findMaxima = true;
  // The dialog's check box; the search refines whenever cmRadius > 0.
  bool useCMRefinement = false;
  // Also show the final candidate mask as "Binary Peak Image".
  bool createBinaryPeakImage = false;
};

// The default criteria. No operation reads or changes it; it is there for
// callers that keep a record of their own between searches.
extern PeakCriteraRecord gPeakCriteraRecord;

// Saturation level: peaks and regions that reach it are not measured.
extern float PeakIsSaturated;
// Square of the largest distance (pixels) between a peak and its lattice point.
extern float PeakOffTol;
// Lowest peak value accepted by the motif averages.
extern float PeakTooLow;
// A spot whose start amplitude is below it is rejected (unless all spots are used).
extern float PeakMuchTooLow;
// Pixel sum of the last averaged peak motif.
extern float MotifSum;
// Fraction of half the shorter lattice vector used as the peak radius.
extern float Psizer;
// Iteration limit of the biweight background fit.
extern int64_t NumbBiwt;
// Fraction of a peak's radius inside which the peak lies (the rest is background).
extern float RadSize;
// Biweight tuning constant, and 1 / Btune² kept with it.
extern float Btune;
extern float Btune2;
extern float BiweightTol;
extern bool UseBiweight;
// How a lattice peak is tested, and how its intensity is measured.
extern int32_t gPeakCriteria;
extern int32_t gIntensityMeasurementMethod;
extern bool QuadraticFit;
extern bool CubicFit;
// Measure every diffraction spot, also those the tests would reject.
extern bool UseAllDiffractionSpots;

// Copies the options into the globals: saturation, tolerance (already a
// squared distance), too-low level, size and radius factors, biweight tuning
// (with Btune2), the quadratic, cubic, biweight and use-all flags, criteria
// and intensity method. The iteration count and zero-background flag are not
// used; NumbBiwt keeps its value.
void SetGlobalDiffractionPeakCriteria(const TPeakMotifOptions& options);
// The off-lattice tolerance as a distance, and its setter from a distance.
float ReturnOffTol();
void SetOffTol(float distance);
bool ReturnQuadFit();
bool ReturnCubicFit();
bool UseZero();
void SetUseZero(bool useAll);
int GetPeakCriteria();
int GetIntensityMeasurementMethod();
