#pragma once
// One drift correction from a filled settings record: the scans gathered
// into one array (a stack, a numbered file series or a list of files), shown
// as "Starting Images", aligned (merge01), refined (merge02) and merged
// (merge003), with the results shown: "finalImage", optionally the corrected
// images and density maps, the crop of the well-covered area
// "croppedFinalImage" and its Wiener-filtered square.
//
// The run refuses, with a message and before any stage, input the stages
// cannot use (CheckDriftCorrectionInput). Files that cannot be read end the
// run with "Unable to open '...'. Aborting!".

#include <memory>
#include <string>
#include <vector>

#include "analysis/drift/NArray.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"

class ScanMergeObserver;
class TImage;
class TImage3D;
class TImageStack;
struct TRect;

// Where the run's images go; each call hands over the object. The defaults
// display it (in its window, when the windows are installed).
class DriftCorrectionDisplay {
public:
  virtual ~DriftCorrectionDisplay() = default;
  virtual void showStack(TImageStack* stack);
  virtual void showVolume(TImage3D* volume);
  virtual void showImage(TImage* image);
};

// The first reason the record's input cannot be corrected, as a message, or
// an empty text. Reads the sizes of a stack; files are checked while they
// are read.
std::string CheckDriftCorrectionInput(const STEMdriftCorrectionRecord& record);

// The crop of the final image: the largest rectangle where the images' mean
// edge weight (density is columns × rows × images) is at least 0.9, as the
// crop takes it (right and bottom exclusive, so the rectangle's last column
// and row stay out); right or bottom −1 when there is none.
TRect WellCoveredRectangle(const NArray3D<double>& density);

// What the refinement did to each image, one log line per image: the range
// of the shifts of its scan lines from where the initial alignment put them
// (start), along the scan lines and across them (in grid pixels).
std::vector<std::string> DriftFoundLines(const NArray3D<double>& start, const NArray3D<double>& refined,
                                         const NArray2D<double>& directions, const NArray1D<double>& angles);

// Runs one correction; the record is only read. Returns false when the run
// was refused, a file could not be read or the user stopped it.
bool runSTEM_DriftCorrection(const STEMdriftCorrectionRecord& record, ScanMergeObserver* observer = nullptr,
                             DriftCorrectionDisplay* display = nullptr);

// Converters of the engine's arrays (first index the column) to images of
// the system, real unless the array is complex; the caller owns the result.
TImage* makeImageFromArray(const NArray2D<double>& a);
TImageStack* makeImageStackFromArray(const NArray3D<double>& a);
TImage3D* makeImage3DFromArray(const NArray3D<double>& a);
// Rows of the array: element (i, j) goes to row j, position i.
std::vector<std::vector<double>> stdVector(const NArray2D<double>& a);
