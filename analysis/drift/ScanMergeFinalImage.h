#pragma once
// The final stage of the drift correction: every image's scan lines, at the
// origins the refinement settled, resampled once more onto a grid
// upsamplefactor times finer than the output grid, turned into a kernel
// density estimate, faded to the median of all samples where the image has
// no data, and combined (by Fourier weights that favour each image along its
// scan direction, or by the plain mean).
//
// merge003 is the stage the run uses: it brings the result back to the
// output grid by cropping its spectrum (keeping the scans' intensity scale)
// and leaves the edge weights of every image in the state's imageDensity.
// merge03 is the alternative on the engine's arrays: it fills a result
// record, resamples the result bilinearly and lets the interface handle its
// events between images.
//
// Both need an upsamplefactor of at least 1 and at least one sample; they
// throw std::invalid_argument otherwise.

#include <complex>
#include <memory>
#include <vector>

#include "analysis/drift/NArray.h"
#include "analysis/drift/ScanMergeState.h"

using RealMatrix = std::vector<std::vector<double>>;
using ComplexMatrix = std::vector<std::vector<std::complex<double>>>;
using BoolMatrix = std::vector<std::vector<bool>>;

// n coordinates in transform order: for an even n, k/(d·n) for k < n/2 and
// (k − n)/(d·n) above; for an odd n, (k + 0.5)/(d·(n − 1)) for k ≤ n/2 and
// (k − n + 0.5)/(d·(n − 1)) above.
std::vector<double> makeFourierCoords(int n, double d);

// 2-D transforms of row-major matrices (the row index the slow one). The
// forward one is unscaled; the inverse one keeps the real parts divided by
// rows·columns. The output is replaced.
void fft2d(const RealMatrix& in, ComplexMatrix& out);
void ifft2d(const ComplexMatrix& in, RealMatrix& out);

// Distance of every cell to the nearest true cell along 8-connected paths
// (axis steps 1, diagonal steps √2); 2147483647 everywhere without a true
// cell.
RealMatrix bwdist(const BoolMatrix& mask);

// The final image (columns × rows) on the output grid when the output is
// downsampled (u ≥ 2 and flagDownsampleOutput), else on the working grid;
// imageDensity then holds every image's edge weights at that size. Images
// are handled in parallel on the engine's threads.
std::unique_ptr<NArray2D<double>> merge003(NSMergeStruct& merge);

struct NSmergeReturnData {
  std::unique_ptr<NArray2D<double>> finalImage;  // Co × Ro
  std::unique_ptr<NArray3D<double>> images;      // Cw × Rw × N, resampled and faded
  std::unique_ptr<NArray3D<double>> densities;   // Cw × Rw × N, edge weights
};

// The alternative final stage; replaces (and frees) what the record held.
// The merge state is only read.
void merge03(const NSMergeStruct& merge, NSmergeReturnData& result);

// K and KD (both of the caller's extents) become the spectra of Gaussians of
// widths sK and sD grid cells, truncated at 4σ or half the grid, centred on
// element (0, 0); KD is normalised to sum about 1/u².
void computeKernelAndDensityEstimate(int u, double sK, double sD, NArray2D<double>& K, NArray2D<double>& KD);

// Edge weights: 0 where the density is below 0.05, rising as sin² to 1 at a
// distance a·b from the nearest such element.
NArray2D<double> processDensityArray(const NArray2D<double>& density, double a, double b);
