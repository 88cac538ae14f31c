#pragma once
// The record of a focal-series reconstruction and image alignment, and the
// application's own record gTIERecord, which keeps its settings from one
// run of a reconstruction to the next. For now it holds what the stored
// default microscope and the image readers fill in; the reconstruction
// code adds its settings here.

#include <QString>

#include <cstdint>

#include "simulation/microscope/TMicroscope.h"

class TImageStack;

// How two images are aligned: 0 cross-correlation, 1 phase correlation.
using AlignmentMethod = int;

struct TIERecord {
  TIERecord() = default;
  // A copy holds no stack: the stack belongs to the record it was read into.
  TIERecord(const TIERecord& other);
  TIERecord& operator=(const TIERecord& other);
  ~TIERecord();
  // Forgets the chosen input (the series files and the stack read from them).
  void resetStartingData();

  // The microscope of the reconstruction, in the units the user edits:
  // voltage kV, Cs and Cs5 in mm, focus spread Å, divergence mrad,
  // aperture 1/Å (unlike gMicroscope, which keeps Å and rad).
  TMicroscope microscope;
  float sampling = 1.0f;          // sampling per pixel, in the unit below
  int32_t samplingUnit = 0;       // 0 pixels, 1 Å, 2 nm
  int32_t numberOfImages = 10;    // images of the series

  // Alignment of the images of a series.
  AlignmentMethod alignmentMethod = 1;
  float alignmentCutoff = 0.5f;       // the correlation's frequency cut-off
  float alignmentFocusShift = 0.0f;   // focus difference between neighbours (Å)
  bool useAlignmentFocusShift = false;

  // The numbered series of image files a stack is read from.
  bool inputChosen = false;
  QString fileName;                   // the first file, with its folder
  QString directory;                  // its absolute folder
  int64_t imageWidth = 256, imageHeight = 256;
  int32_t firstImageNumber = 0;
  QString baseName;                   // the file name part before the number
  QString extension;                  // with its point while the dialog is open, without it after
  int32_t numberFormat = 0;           // 0 "%d", 1 "%02d", 2 "%03d"
  int32_t numberIncrement = 1;
  int32_t fileType = 0;               // the image file kind of the first file
  int32_t rawDataType = 7;
  int64_t rawOffset = 0;
  bool rawSwapBytes = false;
  bool focusFromFile = false;
  bool stackInput = false;
  TImageStack* imageStack = nullptr;  // owned
};

extern TIERecord gTIERecord;
