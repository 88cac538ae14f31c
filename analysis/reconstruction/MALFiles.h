#pragma once
// The MAL focal-series parameter file (".mal"): 29 fixed-layout text lines
// that describe a series of headerless 16-bit image files ("<name>_001.dat",
// ...) with the microscope and the focus values, as written for a simulated
// through-focus series. Also the options of such an export, which the
// dialog TMalOptionsDialog (image/ui/analysis/) edits.

#include <QString>

#include <cstdint>

class TImage;
struct TIERecord;

// The values of one MAL file to be written.
struct MALParameterRecord {
  uint8_t pcLineEndings = 1;   // 1: "\r\n" and swap attribute 1; 0: "\n" and 0
  int16_t imageSize = 512;     // edge of the square images, pixels
  float sampling = 0.0061f;    // nm per pixel
  float energy = 300.0f;       // keV
  float cs = 0.6f;             // mm
  float convergence = 0.2f;    // semi-convergence angle, mrad
  float defocusSpread = 3.0f;  // nm
  float aperture = 12.5f;      // objective aperture radius, 1/nm
  float vibration = 0.0f;      // nm
  int16_t numberOfImages = 20;
  float firstDefocus = -230.0f;  // defocus of image file 1, nm
  float focalIncrement = -2.6f;  // nm, under-focus negative
};
extern MALParameterRecord gMALParameterRecord;

// The options of a MAL export (the last accepted dialog's values).
struct MalOptionsRecord {
  bool pcLineEndings = true;
  int16_t imageSize = 1024;  // 256, 512 or 1024
  float sampling = 0.02f;    // nm per pixel
  float scalingK = 5000.0f;  // y = kx + b
  float scalingB = 0.0f;
  bool createMalFile = true;
  int16_t sequenceNumber = 1;  // the number of a single written image
  QString fileName;            // directory and base name of the files, no suffix
  QString baseName;            // base name of the files
  bool series = false;         // several images, numbered automatically
};
extern MalOptionsRecord gMalOptionsRecord;

// Writes the MAL file of the record. ".mal" is appended to the path (and
// the caller's string) unless its suffix contains "mal" in any case. False
// when the file could not be written (nothing is left behind then).
bool WriteMALParameterFile(QString& path, MALParameterRecord* record);

// Fills *record from a MAL file for a reconstruction: the directory, the
// sampling (Å per pixel), the microscope (kV, mm, mrad, Å, 1/Å, the
// vibration on both axes), the number of images and their focus values
// (image i at the focus of the first used image + i steps), the first index
// F, the numbered raw 16-bit files "<series>_<suffix>F.dat" and their
// layout, and the choices of lines 25 and 26 when the file holds them
// ("WEAK" switches non-linear imaging off; "OFF" means simulated images,
// neither aligned nor focus-searched; "ON" the reverse). Returns the first
// image (owned by the caller). Null, the record unchanged: silently when the
// file cannot be opened, after "Error reading ..." naming the file and line
// for a damaged file. Null after "The file ... can not be found at this
// location" when the image is missing (the record then holds the series).
TImage* ReadImageSeriesFromMALFile(const QString& path, TIERecord** record);
