#pragma once
// The settings of the focus search and the focal series it runs on, kept in
// one program-wide record (gFocusImageSeriesRecord) that both focus dialogs
// edit, so every opening shows the previous use. Units: Å, 1/Å, kV, mm, mrad.
//
// A numbered series names image i (from 0) baseName + number + nameSuffix,
// number = firstImageNumber + i * numberIncrement, written plain, as two or
// as three digits (numberFormat 0, 1, 2), in seriesFolder. A series may also
// be a stack (imageStack), which the record owns. Interface thread only.

#include <QString>

#include <cstdint>

#include "core/numeric/TArray.h"

class TImage;
class TImageStack;

// The kind of file a series image was read from; it chooses the reader of
// every further image of a numbered series.
enum ImageSourceKind : int32_t {
  kSourceRaw = 0,
  kSourceTiff = 1,
  kSourceDM3 = 2,
  kSourceDM4 = 3,
  kSourceEBN = 4,
  kSourceMRC = 5,
  kSourceHDF = 6, // HDF5 or MATLAB: not readable as part of a series
  kSourceSER = 7,
};
// The kind of an image file judged by its suffix (HDF5 for anything the
// image readers do not take one by one).
ImageSourceKind ImageSourceKindOfPath(const QString& path);

struct TFocusImageSeriesRecord {
  TFocusImageSeriesRecord() = default;
  ~TFocusImageSeriesRecord();
  TFocusImageSeriesRecord(const TFocusImageSeriesRecord&) = delete;
  TFocusImageSeriesRecord& operator=(const TFocusImageSeriesRecord&) = delete;

  // Takes the stack (null drops it); the previous one is deleted.
  void SetImageStack(TImageStack* stack);
  // Hands the stack over to the caller; the record no longer has one.
  TImageStack* ReleaseImageStack();

  bool seriesReady = false;
  QString filePath;
  QString seriesFolder;
  char baseName[256] = " -";
  char nameSuffix[16] = "";
  int32_t imageWidth = 1024;
  int32_t imageHeight = 1024;
  int32_t firstImageNumber = 0;
  int32_t numImages = 20;
  int32_t numberFormat = 0;
  int32_t numberIncrement = 1;
  float voltage = 300.0f;
  float cs = 0.6f;
  float delta = 20.0f;
  float divergence = 0.2f;
  float focusStart = -2400.0f;
  float focusStep = 20.0f;
  float focusVariance = 75.0f;
  float calibration = 0.2f;
  bool stackFromFile = false;
  TImageStack* imageStack = nullptr;
  bool reportData = false;
  bool useCenterOfMass = true;
  bool removeInnerPeak = true;
  bool useSuggestedFocusValues = false;
  int32_t numMaxRingsToUse = 3;
  float centerOfMassRadius = 0.015f;
  float exclusionRadius = 0.02f;
  float maxFocus = -600.0f;
  float minFocus = -2400.0f;
  int32_t fileKind = kSourceRaw;
  ImageDataType rawDataType = FloatData;
  int32_t rawHeaderOffset = 0;
  bool rawSwapBytes = false;
};

extern TFocusImageSeriesRecord gFocusImageSeriesRecord;

// Copies at most 255 (or 15) Latin-1 characters into the record's fields.
void SetSeriesBaseName(TFocusImageSeriesRecord& record, const QString& text);
void SetSeriesNameSuffix(TFocusImageSeriesRecord& record, const QString& text);

// The file name of series image i and its path in seriesFolder; the index
// and the number are 16-bit values, as the browsing counts them.
QString SeriesImageName(const TFocusImageSeriesRecord& record, int index);
QString SeriesImagePath(const TFocusImageSeriesRecord& record, int index);

// Finds the image number in a file name after the record's base name:
// numberFormat (1 for a two-digit run with a leading 0, 2 for such a
// three-digit run, else 0), firstImageNumber and nameSuffix (the rest of the
// name). False, with nothing changed, when no digit follows the base name.
bool DetectSeriesNumbering(const QString& fileName, TFocusImageSeriesRecord& record);

// Reads one image of the series by the record's file kind (raw files with
// the record's raw settings); null after the reader's message, or for a kind
// that cannot be read one by one.
TImage* ReadSeriesImage(const TFocusImageSeriesRecord& record, const QString& path);

// Fills the record from a MAL focal-series file: series folder, calibration,
// microscope, image count and focus series, the raw settings of its 16-bit
// images and the numbering of its files (series name + "_" + suffix word,
// from the first image number the file names, format 0, increment 1). The
// raw-import settings take the file's layout. Returns the first image to be
// used (owned by the caller) or null: silently when the file cannot be
// opened, with "Error reading ..." for a file that is cut short, holds a
// value that is no number or names its series with a folder (the record is
// then left as it was), and with a message when the image is missing.
TImage* ReadImageSeriesFromMALFile(const QString& path, TFocusImageSeriesRecord** record);

// The microscope and focus-series lines of a MAL file (scale, voltage, Cs,
// divergence, spread of focus, image count, first focus and step, the focus
// start moved to the first image the file names), without its layout or
// names; false when the file cannot be opened, and false after "Error
// reading ..." when it is cut short or holds a value that is no number (the
// record is then left as it was).
bool ReadMALSeriesSettings(const QString& path, TFocusImageSeriesRecord& record);
