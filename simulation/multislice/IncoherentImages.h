#pragma once
// Incoherent summation of linear images over a disc of beam tilts and over
// focus values (TSimulation::CalculateIncoherentlySummedImages): the tilt
// disc, the focus draws and the sum itself, shared by the one-image form,
// the command form and CalculateImages with an active phase plate.

#include <cstdint>
#include <memory>
#include <vector>

class FFTWFloatPlanPair;
class TArray;
class TImage;
class TSimulation;

// One tilt of the disc in steps of the tilt increment.
struct TiltPoint {
  int u = 0, v = 0;
};

// The integer points (u, v) with u² + v² ≤ N², u outer and v inner from -N
// to N; a single (0, 0) for N = 1 (149 points for N = 7). N is at most
// kMostIncoherentTiltRings (ImageSummationOptions.h).
std::vector<TiltPoint> IncoherentTiltPoints(int rings);

// The tilt disc of a simulation: the step α/(Nλ) (1/Å), the cell's skew
// β = γ − 90° and the points; OpticAxis gives the optic-axis centre of a
// point in frequency pixels.
struct TiltDisc {
  double step = 0.0;
  double cosBeta = 1.0, tanBeta = 0.0;
  double aStar = 0.0, bStar = 0.0;
  std::vector<TiltPoint> points{TiltPoint{}};
  void OpticAxis(const TiltPoint& p, double* h0, double* k0) const;
};

// A focus of the spread: f0 + Δ/√(2 ln 2)·x with x a standard normal deviate
// (Δ the half width at half maximum); f0 itself when Δ is 0.
double IncoherentFocusValue(double nominalFocus, double focusSpread);

// Physical size (Å) and pixel size of a simulated image of one cell.
void CalibrateSimulationImage(TImage& image, float width, float height);

// The calculation cell of a simulation: a·sin β wide and b·sin α high (Å),
// and its angle γ (degrees); 1 × 1 Å at 90° without a specimen.
struct SimulationCell {
  float width = 1.0f, height = 1.0f, gamma = 90.0f;
};
SimulationCell SimulationCellOf(const TSimulation& simulation);

// One incoherent sum on a simulation whose fWaveFunction holds the wave
// spectrum and whose fImage and image-beam lists exist. Begin changes the
// microscope (focus spread 0 when F > 1, convergence 0 when N ≥ 2) and the
// imaging route; End (or the destructor) puts them back.
class IncoherentSum {
public:
  IncoherentSum(TSimulation& simulation, int tiltRings, int focusValues);
  ~IncoherentSum();
  IncoherentSum(const IncoherentSum&) = delete;
  IncoherentSum& operator=(const IncoherentSum&) = delete;

  bool Begin();
  void End();
  // Adds the intensities of every tilt and focus term at the nominal focus
  // to the real accumulator; false when stopped. showProgress (the command's
  // run) writes the status of every term and adds a progress cycle per tilt.
  bool Accumulate(TArray& accumulator, const FFTWFloatPlanPair& plans, float nominalFocus, int imageNumber,
                  int totalImages, bool showProgress);
  int64_t Terms() const;

private:
  struct Restore;
  TSimulation& sim;
  int rings, focusCount;
  float spread = 0.0f;
  bool plate = false;
  TiltDisc disc;
  std::unique_ptr<TArray> spectrum;
  std::unique_ptr<Restore> restore;
};

// The working arrays of a command that sums images (image, spectrum, beam
// lists, plans, an accumulator), freed with the exit-wave file on every way
// out.
struct ImageSumArrays {
  explicit ImageSumArrays(TSimulation& s);
  ~ImageSumArrays();
  ImageSumArrays(const ImageSumArrays&) = delete;
  ImageSumArrays& operator=(const ImageSumArrays&) = delete;
  bool allocate();

  TSimulation& sim;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  std::unique_ptr<TArray> accumulator;
};
