#pragma once
// The record of a focal-series reconstruction and image alignment: where the
// images come from, their raw layout, the microscope, the sampling, the focus
// of every image, the alignment, the pre- and post-processing, the areas and
// the iteration counts. The application's own record gTIERecord keeps its
// settings from one run of a reconstruction to the next; the other commands
// work on fresh records.

#include <QString>

#include <cstdint>

#include "core/numeric/Rectangles.h"
#include "image/microscope/TMicroscope.h"

class TImage;
class TImageStack;

// How two images are aligned: 0 cross-correlation, 1 phase correlation.
using AlignmentMethod = int;

struct TIEImageShift {
  double x = 0.0, y = 0.0;  // pixels
};

struct TIERecord {
  TIERecord();
  // Copies hold neither the starting exit wave nor the image stack: both
  // belong to the record they were read into. A copy is not input-ready;
  // assignment copies the input-ready flag.
  TIERecord(const TIERecord& other);
  TIERecord& operator=(const TIERecord& other);
  ~TIERecord();

  // Frees the per-image arrays and allocates the focus values and locks of n
  // images (nothing for n < 0), both focus values of image i set to its
  // default focus, locks cleared, no image shifts.
  void allocateArrays(int n);
  // Frees the per-image arrays; the counts stay.
  void clearArrays();
  // Forgets the input of the previous series (files, exit wave, stack,
  // arrays, areas); directory, counts, microscope and choices stay.
  void resetStartingData();

  // The nominal focus of image i (0-based among the images used):
  // microscope.focus + i × increment × microscope.focusStep.
  float defaultFocus(int i) const;
  // The images numbered firstIndex, firstIndex + increment, … up to
  // lastIndex; 0 when the last is below the first or the increment is below 1.
  int imagesInRange() const;

  // ---- the input ----
  bool inputValid = false;            // a series has been chosen and verified
  QString imagePath;                  // the first file or the multi-image file, with its folder
  QString directory;                  // folder of the numbered files
  QString exitWavePath;
  TImage* startingExitWave = nullptr; // owned, complex; may be none
  int64_t imageWidth = 256, imageHeight = 256;
  int32_t firstIndex = 0;             // file number, or 0-based position in a multi-image file
  int32_t lastIndex = 9;
  int32_t numImages = 10;             // length of the per-image arrays
  int32_t numImagesToUse = 10;

  // ---- per image (owned; numImages entries while arraysAllocated) ----
  bool arraysAllocated = false;
  float* startFocus = nullptr;        // nominal focus, Å
  float* focus = nullptr;             // found focus, Å
  bool* focusLocked = nullptr;
  TIEImageShift* imageShifts = nullptr;  // may be absent

  float regularization = 0.001f;      // ε of the full-resolution transport-of-intensity path
  QString baseName = QStringLiteral(" -");  // the file name part before the number
  QString extension;                  // with its point while the dialog is open, without it after
  int32_t numberFormat = 0;           // 0 "%d", 1 "%02d", 2 "%03d"
  int32_t increment = 1;

  // The microscope of the reconstruction, in the units the user edits:
  // voltage kV, Cs and Cs5 in mm, focus spread Å, divergence mrad,
  // aperture 1/Å (unlike gMicroscope, which keeps Å and rad). Its focus is
  // the focus of the first image, its focus step the focus interval.
  TMicroscope microscope;
  float sampling = 0.2f;              // sampling per pixel, in the unit below
  int32_t isCalibrated = 1;           // unit of the sampling: 0 pixels, 1 Å, 2 nm

  int32_t iterationsPerCycle = 10;
  int32_t numCycles = 3;
  float changeInFitLimit = 0.001f;
  bool showIntermediateWaves = false;
  bool showTransferFunctions = false;
  bool imagesAreSimulated = false;
  FRect reconstructionRect;           // fractions of the image size
  FRect alignmentRect;
  FRect normalizationRect;
  bool searchForFocus = true;
  bool nonLinearImaging = false;
  bool alignImages = true;

  // Alignment of the images of a series.
  bool useFocusShift = false;
  AlignmentMethod alignmentMethod = 1;
  float phaseCorrelationCutoff = 2.0f / 3.0f;  // the phase correlation's frequency cut-off, 1/Å
  float alignmentFocusShift = 0.0f;   // focus difference between neighbours (Å)

  // The raw layout of the image files.
  int32_t imageFileFormat = 0;        // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
  int32_t imageDataType = 7;
  int64_t dataOffset = 0;
  bool byteSwap = false;

  bool showImagePlaneWaves = false;
  float wienerConstant = 0.01f;
  bool normalize = true;
  bool normalizeEachImage = true;
  bool exportImageShifts = false;
  bool preProcessing = false;
  bool subtractBackground = false;
  float backgroundValue = 0.0f;
  bool wienerFilter = false;
  bool highFrequencyFilter = false;
  float lowFrequencyCutoff = 0.1f;    // 1/Å
  bool lowFrequencyFilter = false;
  float highFrequencyCutoff = 1.5f;   // 1/Å
  bool fadeToMean = true;
  int32_t fadeWidth = 16;             // pixels
  bool postProcessing = false;
  bool postLowFrequencyFilter = false;
  float postLowFrequencyCutoff = 0.1f;
  bool applyCTFDamping = false;
  bool showAverageCTF = false;
  bool showAverage2DCTF = false;
  bool customFocus = false;
  bool liveUpdate = false;  // show the wave after each iteration (both reconstruction paths)
  bool integerPixelShifts = false;
  bool showAlignedImages = false;
  bool saveAlignedImages = false;
  bool useExistingExitWave = false;
  bool exitWaveSelected = false;
  bool focusFromFile = false;
  bool isMultiImageFile = false;      // one multi-image file or an image stack
  TImageStack* imageStack = nullptr;  // owned

private:
  void copyFrom(const TIERecord& other);
  void resetRectangles();
};

extern TIERecord gTIERecord;

// A record's microscope (Cs and C5 in mm, divergence in mrad) in the units
// of image formation (Å, rad).
TMicroscope RecordMicroscopeInImagingUnits(const TMicroscope& edited);

