#pragma once
// Images written as HDF5 files: the plain HDF5 image file (kind 9) and the
// MATLAB version 7.3 MAT-file (kind 11), which is an HDF5 file behind a
// 512-byte MAT-file header in its user block, one dataset per variable.
//
// HDF5 image file: a group "/" + the file's complete base name holding the
// dataset "data" (32-bit floats, dimensions (height, width) over the rows of
// the image, row 0 first, so that every HDF5 reader sees the image as it is;
// a complex image has a trailing dimension of 2 holding the real and the
// imaginary part), the group attributes "data_order" ("row-major"), "unit"
// ("intensity") and "calibration_unit" ("nm" or "px"), and the dataset
// "calibration" (x and y sampling as doubles).
//
// MAT-file variable: the image's name made a valid MATLAB name, dimensions
// (width, height) over the pixels column by column, so that MATLAB reads a
// matrix of height rows and width columns equal to the image; real images
// are 32-bit floats, complex images the compound {real, imag} of MATLAB's
// complex single; the attribute "MATLAB_class" is "single".
//
// The writers return false after a message when they wrote nothing (an
// existing file is then left as it was); errors of the library never leave
// them as exceptions. The library builds each file in memory and the writer
// puts the bytes on the disk, so a failed write (a full disk) leaves nothing
// open in the library: later HDF5 calls and quitting stay safe.

#include <QString>

#include <cstdint>

class TImage;

bool SaveAsHDFfile(TImage* image, const QString& path);
// Creates the MAT-file anew with the image as its only variable.
bool SaveAsMATLABfile(TImage* image, const QString& path);
// Adds the image to an existing MAT-file; refused with a message when the
// file is not HDF5 or already has a variable of that name.
bool appendToMATLABfile(TImage* image, const QString& path);

// The internal steps, also used by tests.
// pixels: width x height floats (pairs when complex), row 0 first.
bool SaveHDFImageFile(const QString& path, const QString& groupName, const float* pixels, int width, int height,
                      bool complex, const QString& unitString, const double calibration[2]);
// The calibration of the HDF5 image file from a calibration-unit code:
// "nm" with the sampling in nm for Angstrom and nm, else "px" with 1, 1
// (pixels) or 0, 0 (reciprocal units and eV).
void HDFCalibrationOf(int32_t unit, float calibrationX, float calibrationY, QString* unitString, double calibration[2]);
// A valid MATLAB variable name: a letter first, then letters, digits and
// "_", at most 63 characters.
QString MATLABVariableName(const QString& name);
// The 128 bytes of the MAT-file header text, subsystem offset, version 0x0200
// and the endian indicator of this host.
QByteArray MATLABFileHeader();
