#pragma once
// The settings and input of one STEM drift correction: what the scans are
// (a numbered file series, one multi-image file, a displayed stack or a list
// of files with their scan angles), the scan geometry, the merge engine's
// tuning values and switches, and the outputs asked for. One instance,
// gStemRecord, lives as long as the program; clear() resets the input
// description only, so the tuning values a user typed persist between uses.
// Nothing of it is stored in the settings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"

class TImage;
class TImageStack;

struct ScanFileEntry {
  std::string fileName;
  double scanAngle = 0.0;
};

struct STEMdriftCorrectionRecord {
  STEMdriftCorrectionRecord();
  ~STEMdriftCorrectionRecord();
  STEMdriftCorrectionRecord(const STEMdriftCorrectionRecord&) = delete;
  STEMdriftCorrectionRecord& operator=(const STEMdriftCorrectionRecord&) = delete;

  // Forgets the input: the stack is deleted, the file list emptied, the
  // input kind, scan angles and calibration reset and inputReady cleared.
  void clear();

  // The fixed-size name fields, always NUL-terminated, cut to their size.
  void setBaseName(const std::string& text);
  void setFileExtension(const std::string& text);
  // The pixel size of the scans from an image's calibration: in Angstrom
  // from a calibration in Angstrom or nanometres (calibrated then), else
  // 1 and not calibrated.
  void calibrateFrom(const TImage& image);

  bool inputReady = false;
  std::string fileName;
  std::string imageDirectory;
  bool useImageStack = false;
  bool displayedImageStack = false;
  bool useFileSeries = false;
  TImageStack* imageStack = nullptr;  // owned
  int32_t imageWidth = 512;
  int32_t imageHeight = 512;
  int32_t startingNumber = 0;
  int32_t endingNumber = 1;
  int32_t numImages = 2;
  double startingScanAngle = 0.0;
  double scanIncrement = 90.0;
  // The engine's ten values, in the order the merge state copies them.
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
  bool flagGlobalShiftIncrease = false;
  bool flagGlobalShift = true;
  bool flagPointOrder = true;
  bool flagFourierWeighting = true;
  bool flagDownsampleOutput = true;
  bool showIntermediateImages = false;
  bool showIntermediateDensities = false;
  std::vector<ScanFileEntry> scanFiles;
  char baseName[256] = " -";
  char fileExtension[16] = "";
  int32_t numberFormat = 0;
  int32_t increment = 1;
  int32_t calibrated = 0;
  double sampling = 1.0;
  int32_t numInitialGlobalIterations = 8;
  int32_t numRefinementCycles = 24;
  int32_t upsamplefactor = 2;
  bool extractRectangularSection = true;
  bool performWienerFilter = true;
  bool reportProgress = true;
  bool graphProgress = true;
  int32_t alignPhaseCorrelation = 1;
  double phaseCorrelationCutoff = 0.2;
  int32_t imageFileType = 0;
  int32_t rawDataType = FloatData;
  int64_t rawHeaderOffset = 0;
  bool rawSwapBytes = false;
  bool rawRowOrder = false;
};

extern STEMdriftCorrectionRecord gStemRecord;

// The first engine value the stages cannot use, as a message naming its
// field ("KDEsigma must be above 0."), or an empty text when all are usable.
// The scan size (pixels per line, lines) decides whether paddingScale gives a
// grid at least as large as the scans.
std::string CheckDriftCorrectionSettings(const STEMdriftCorrectionRecord& record, int32_t pixelsPerLine,
                                         int32_t numLines);
// The same for the record's own image size.
std::string CheckDriftCorrectionSettings(const STEMdriftCorrectionRecord& record);

// The grid extent for n scan pixels: 4·round(paddingScale·n/4), halves away
// from zero.
int32_t MergeGridExtent(double paddingScale, int32_t n);
