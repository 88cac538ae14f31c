#pragma once
// Seeded synthetic STEM scans for the drift correction's tests: an analytic
// texture (plane waves with wavelengths of 8 to 40 px and Gaussian blobs on
// a positive background) sampled along drifted scan lines. The lines follow the
// engine's geometry: image k at angle θ steps (cos(θ + 90°), sin(θ + 90°))
// per pixel, its ideal line origins form the rotated raster centred on the
// grid with line 0 on whole grid units. Each scan drifts smoothly (a linear
// part and a slow sinusoid, a few px in all) and each line jitters along the
// fast axis.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/drift/NArray.h"
#include "tests/support/EngineThreadCount.h"

struct SyntheticScanOptions {
  uint64_t pixels = 256, lines = 256;
  std::vector<double> angles = {0.0, 90.0};
  double paddingScale = 1.25;
  double linearDrift = 4.0;     // px over the whole scan
  double sinusoidDrift = 1.5;   // px amplitude
  double jitter = 0.25;         // px, along the fast axis
  // Added to every origin of image k (a planted whole-image shift).
  std::vector<std::pair<double, double>> shifts;
  double scale = 1.0;           // of the scan values
  unsigned seed = 20261219;
};

struct SyntheticScans {
  NArray1D<double> angles;
  NArray3D<double> scans;         // pixels × lines × images
  NArray3D<double> trueOrigins;   // 2 × lines × images, grid positions
  NArray3D<double> idealOrigins;  // the drift-free raster
  // The texture the scans sample, at grid row x and column y (scaled).
  std::function<double(double, double)> truth;
};

SyntheticScans MakeSyntheticScans(const SyntheticScanOptions& options);

// The scans of MakeSyntheticScans(options) written as float TIFF files
// folder/base1.tif, base2.tif ...: the entries of a drift correction's record.
struct ScanFileEntry;
std::vector<ScanFileEntry> WriteSyntheticScans(const std::string& folder, const std::string& base,
                                               const SyntheticScanOptions& options);
