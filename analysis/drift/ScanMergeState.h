#pragma once
// The state one drift correction's stages share, and the building of one
// scan image's grid image and sampling density from its lines.
//
// Geometry: on the output grid, x runs across the scan lines (grid rows) and
// y along them (grid columns). A grid array stores the column fastest, so
// grid element (x, y) is array element (y, x). Pixel t of line l of image k
// lies at scanOrigins(·, l, k) + t·scanDirections(·, k).

#include <memory>
#include <mutex>

#include "analysis/drift/NArray.h"

struct NSMergeStruct {
  int32_t numImages = 0;
  int32_t edgeWidth = 16;
  int32_t imageSize[2] = {0, 0};       // rows (x), columns (y)
  int32_t referencePoint[2] = {0, 0};  // row, column
  int32_t numInitialGlobalIterations = 8;
  int32_t numRefinementCycles = 24;
  int32_t upsamplefactor = 2;
  double phaseCorrelationCutoff = 0.2;
  double sigmaDensity = 8.0;
  double KDEsigma = 0.5;
  double paddingScale = 1.25;
  double densityCutoff = 0.8;
  double initialShiftMaximum = 0.25;
  double refineInitialStep = 0.5;
  double pixelsMovedThreshold = 0.1;
  double stepSizeReduce = 0.5;
  double minGlobalShift = 4.0;
  double originWindowAverage = 0.0;
  double sampling = 1.0;
  bool alignPhaseCorrelation = true;
  bool reportProgress = true;
  bool graphProgress = true;
  bool extractRectangularSection = true;
  bool performWienerFilter = true;
  bool showIntermediateImages = false;
  bool showIntermediateDensities = false;
  bool flagGlobalShiftIncrease = false;
  bool flagGlobalShift = true;
  bool flagPointOrder = true;
  bool flagFourierWeighting = true;
  bool flagDownsampleOutput = true;
  int32_t calibrated = 0;

  // Owned; null until the stage that fills them first.
  std::unique_ptr<NArray1D<double>> scanAngles;        // degrees, per image
  std::unique_ptr<NArray3D<double>> scanLines;         // (pixels, lines, images)
  std::unique_ptr<NArray3D<double>> scanOrigins;       // (2, lines, images): x, y
  std::unique_ptr<NArray2D<double>> scanDirections;    // (2, images): dx, dy
  std::unique_ptr<NArray3D<double>> imageTransform;    // (columns, rows, images)
  std::unique_ptr<NArray3D<double>> imageDensity;      // (columns, rows, images)
  std::unique_ptr<NArray2D<bool>> startingScanLines;   // (lines, images)
  std::unique_ptr<NArray2D<double>> refinementStats;   // (2, cycles + 2)
  std::unique_ptr<NArray2D<double>> referenceImage;    // optional

  // Taken by image builders that run at once on several threads while they
  // write their planes back.
  std::mutex planesMutex;

  uint64_t pixelsPerLine() const { return scanLines ? scanLines->nx : 0; }
  uint64_t numLines() const { return scanLines ? scanLines->ny : 0; }
};

// Rebuilds plane `image` of imageTransform and imageDensity from the lines
// selected by activeLines (one flag per line; null: all lines): the samples
// are splatted bilinearly onto the grid (positions clamped to it), signal
// and weight are smoothed by a Gaussian of KDEsigma, the signal divided by
// the weight where the weight exceeds 1e-4, and the density rises as a
// quarter sine² from 0 on elements without data to 1 at edgeWidth elements
// from them (the grid's outermost rows and columns never count as empty).
// Throws std::invalid_argument for a grid of fewer than 2 rows or columns.
void makeImage(NSMergeStruct& merge, int image, const NArray1D<bool>* activeLines);
// The same, safe to run on several threads at once for different images:
// it only reads the merge state until it writes its two planes back, which
// it does under the state's planesMutex.
void makeImageConcurrent(NSMergeStruct& merge, int image, const NArray1D<bool>* activeLines);

// The samples of the selected lines splatted bilinearly onto the grid, as a
// complex grid: the signal in the real parts, the weight in the imaginary
// parts. Positions are clamped to rows 0 .. rows - 2 and columns
// 0 .. columns - 2.
NArray2D<double> splatScanLines(const NSMergeStruct& merge, int image, const NArray1D<bool>* activeLines);

// Frees every owned array of the state.
void destroyMergeState(NSMergeStruct& merge);
