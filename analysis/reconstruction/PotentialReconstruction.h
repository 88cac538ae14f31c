#pragma once
// The projected potential of a thin specimen from its complex exit wave.
// For each number of slices n a phase-only transmission function t, the
// same in every slice, is sought such that a plane wave sent through n
// slices (multiply by t, propagate Δz with a band-limited Fresnel
// propagator) gives the exit wave, and the exit wave sent back through them
// gives the plane wave. t is improved pixel by pixel by a Newton-like update
// of both misfits, kept a pure phase of non-negative angle; the potential is
// arg t / (σΔz). Each n shows "Optimum Potential for %d slices" and, when
// asked, the exit wave of its t, "Optimum EW_%d".

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

class TImage;

struct TPotentialReconstructionRecord {
  TPotentialReconstructionRecord();
  ~TPotentialReconstructionRecord();
  TPotentialReconstructionRecord(const TPotentialReconstructionRecord&) = delete;
  TPotentialReconstructionRecord& operator=(const TPotentialReconstructionRecord&) = delete;

  int16_t maxIterations = 2000;
  int32_t startMode = 1;      // each number of slices starts from t = 1
  int32_t weightingMode = 1;  // the weights stay constant
  int16_t reserved1 = 10;
  float minThickness = 20.0f;   // Å
  float maxThickness = 40.0f;   // Å
  float sliceThickness = 4.0f;  // Å
  bool compareWithExperiment = true;
  bool compareWithPlaneWave = true;
  bool testPhaseObject = false;
  float weightExperiment = 1.0f;
  float weightPlaneWave = 1.0f;
  float reserved2 = 1.0f;
  float voltage = 300.0f;          // kV
  float pixelSize = 0.2f;          // Å, from the input of each run
  float reserved3 = 0.0f;
  float maxSpatialFrequency = 2.0f;  // 1/Å
  float convergencePercent = 0.1f;
  float stepSize = 0.1f;
  bool showExitWaves = true;
  bool reserved4[3] = {false, false, false};
  void* reserved5 = nullptr;
  TImage* inputImage = nullptr;  // owned: the input of the last run
  TImage* reserved6 = nullptr;   // owned
};

extern TPotentialReconstructionRecord gPotentialReconstructionRecord;

// Pixel size in Å of an image: its calibration in Å, ten times it in nm,
// 0.2 Å otherwise.
float PotentialPixelSize(const TImage& image);

// The band-limited propagator exp(−iπλΔz q²)/(nx·ny) for q < min(1/(2a), kmax)
// (0 beyond), in transform storage.
std::vector<std::complex<float>> PotentialPropagator(int nx, int ny, float pixelSize, float wavelength,
                                                    float sliceThickness, float maxSpatialFrequency);

// The exit wave of a plane wave through n slices of t.
std::vector<std::complex<float>> MultisliceThrough(const std::vector<std::complex<float>>& t, int slices, int nx,
                                                  int ny, const std::vector<std::complex<float>>& propagator);

// The result of one number of slices.
struct PotentialForSlices {
  int slices = 0;
  std::vector<float> potential;              // arg t / (σΔz), V
  std::vector<std::complex<float>> exitWave; // the last computed ψ
  std::vector<float> chiSquares;             // one per evaluated iteration
  int iterations = 0;
  bool canceled = false;
};

// The iterations for n slices on the exit wave (nx × ny, row order).
PotentialForSlices ReconstructPotentialForSlices(const TPotentialReconstructionRecord& record,
                                                 const std::vector<std::complex<float>>& exitWave, int nx, int ny,
                                                 int slices);

// The image-window command: takes ownership of the image (normally a complex
// exit wave), runs n = round(min/Δz) … round(max/Δz) and shows the results.
void ReconstructPotential(TImage* image);
