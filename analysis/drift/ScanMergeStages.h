#pragma once
// The alignment stages of the drift correction.
//
// merge01 builds the merge state from the scans: the grid, the ideal origin
// of every scan line, the scan directions and the first grid images; it
// aligns every image as a whole to the first and finds the point where the
// aligned images agree best. merge02 then moves the origin of every scan
// line: an initial refinement grows each image outwards from seed lines near
// that point against the image of the most nearly orthogonal scan, and the
// primary refinement probes every line's origin in five directions per
// iteration until the lines stop moving.
//
// The stages run on the calling thread (the interface thread in the
// application) and let the interface handle its events between their steps
// and while the engine's part threads build images and score lines. The
// parallel parts give the results and log lines of a sequential run. They
// stop early when gAbort is set, leaving the state as far as it got.
//
// The per-image operations serve a driver that handles images one at a
// time; the stages are built from the same steps.

#include <string>

#include "analysis/drift/ScanMergeState.h"

// What a run tells its surroundings. The defaults write log lines through
// Report and printed lines to the standard output, and show nothing.
class ScanMergeObserver {
public:
  virtual ~ScanMergeObserver() = default;
  // A progress line (only sent when reportProgress is set).
  virtual void log(const std::string& text);
  // A line for the standard output.
  virtual void print(const std::string& text);
  // The refinement begins: a way to stop it should be shown now.
  virtual void refinementStarted() {}
  // The primary refinement begins; with graph its progress graph replaces
  // the stop control.
  virtual void primaryRefinementStarted(bool graph) {}
  // One scored primary iteration: its number and mean absolute difference.
  virtual void refinementPoint(int iteration, double meanAbsoluteDifference) {}
  // An image rebuilt from its restored origins after the global alignment
  // check undid a shift.
  virtual void imageRebuiltAfterRestore(int image) {}
  // The refinement ended, regularly or stopped through gAbort.
  virtual void refinementEnded(bool cancelled) {}
};

// Initial alignment: scanAngles (N degrees) and scanImages (pixels × lines ×
// N) are copied into the merge state, whose settings the driver has set.
void merge01(const NArray1D<double>& scanAngles, const NArray3D<double>& scanImages, NSMergeStruct& merge,
             ScanMergeObserver* observer = nullptr);
// The scan-line refinement on a state that merge01 filled. numRefinementCycles
// and numInitialGlobalIterations must not be negative.
void merge02(NSMergeStruct& merge, ScanMergeObserver* observer = nullptr);

// sin²(π(i + 1)/(n + 1)) for i = 0 .. n − 1.
std::vector<double> hanningLocal(int n);

// Finds image's seed line (nearest to the line through referencePoint along
// the scan direction) and marks the lines closer than (P + L)/32 to that
// line as trusted. Writes only startLines[image] and column image of
// startingScanLines.
void setStartingScanLines(NSMergeStruct& merge, NArray1D<int>& startLines, int image);

// The image's lines on the ideal raster of its scan angle, its direction,
// and its planes rebuilt.
void setInitialOrigins(NSMergeStruct& merge, int image);
// The image's lines aligned one ring at a time outwards from its seed line
// against the partner image built from its trusted lines.
void performInitialAlignment(NSMergeStruct& merge, NArray1D<int>& startLines, double densityThreshold, int image);
// One pass of the five-point probe over the image's lines against the mean
// of the other images; steps of lines that stay are halved.
void refineScanLines(NSMergeStruct& merge, NArray2D<double>& stepSizes, double densityThreshold, int image);
