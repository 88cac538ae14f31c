#pragma once
// The integrated diffraction pattern (TSimulation::CalculateIntegratedDiffractionPattern):
// multislice runs over a disc of incident tilts, the disc a convergent probe
// of the given semi-angle fills, every tilt's beams placed into one pattern
// so that each reflection becomes a disc whose pixels are the incident
// directions. Complex values of all tilts are summed before the intensity is
// taken, so overlapping discs interfere.
//
// The tilts run in parallel over the whole disc: each worker keeps one
// multislice run (wave and propagator) and its own partial pattern, made on
// the worker at its first tilt, and the partial patterns are summed, rows
// shared out to the part threads, once all tilts are done.

#include <cstdint>
#include <vector>

class MultisliceRun;
class TArray;
class TImage;
class TSimulation;

// One tilt of the disc: its offset in pattern pixels (j across, J up).
struct PatternTilt {
  int column = 0, row = 0;
};

// The disc radius in pattern pixels, t = the integer nearest to
// (width/2)·(diskSize·0.001)/(λ·gMax), and its tilts: every (j, J) in
// [-t, t]² with j² + J² ≤ t², rows J outer.
int IntegratedPatternDiscRadius(int64_t width, float diskSizeMrad, double wavelength, float gMax);
std::vector<PatternTilt> IntegratedPatternTilts(int radius);

// The pattern's calibration: square pixels of 2·gMax/width 1/Å, the
// pattern's full width spanning −gMax to gMax.
void CalibrateIntegratedPattern(TImage& image, float gMax);

// One tilt's task.
struct TMultiSliceThreadInfo2 {
  TSimulation* simulation = nullptr;          // grid, slice thickness, wavelength, specimen, fGMax (read only)
  const std::vector<const TArray*>* gratings = nullptr;  // the l phase gratings of the cell
  float patternGMax = 0.0f;                   // gMax of the pattern (1/Å)
  float tilt[2] = {0.0f, 0.0f};               // Laue-circle centre in units of a* and b*
  int32_t tiltColumn = 0;                     // offset of the tilt in pattern pixels (j)
  int32_t tiltRow = 0;                        // (J)
  int32_t numSlices = 0;                      // slices to run
  TArray* pattern = nullptr;                  // complex width × height; the beams are added here
  // The untilted propagator of the run (FillPropagator at t = 0), shared by
  // the tilts; null makes each tilt's propagator from scratch.
  const TArray* untiltedPropagator = nullptr;
};

// Runs one tilt on the run's wave and propagator (the propagator of the
// tilt, |g − t|² − |t|², slice s through grating s mod l) and adds the
// beams of the exit wave's spectrum to the pattern, beam g at the pattern
// position of g − t. The pattern belongs to the caller's worker.
bool runMultiSliceThread2(TMultiSliceThreadInfo2* info, MultisliceRun& run);

// Adds the beams of an exit wave's spectrum (unscaled forward transform,
// fNx x fNy) to the pattern at the positions of g - t for the tilt's offset
// in pattern pixels: complex values into a complex pattern, or, with
// intensities, |value|² into a real pattern (inner pixels only, the first
// row and column left out).
void AddPatternBeams(const TSimulation& simulation, const TArray& spectrum, float patternGMax, int tiltColumn,
                     int tiltRow, TArray& pattern, bool intensities);
