#pragma once
// Export Raw Data As: an image written whole without header in a chosen
// number type (TImage::Export scales integer types that the values would
// not fill or would overflow, and clamps what still falls outside). The
// windows ask for the file (gui/RawExportDialog.h).

#include <QString>

#include <cstdint>

enum ImageDataType : int32_t;
class TImage;

// The number type of an Export Raw Data As item's code ('1Bsn' ... '8BCm');
// false for other codes.
bool RawExportTypeOfCode(unsigned int code, ImageDataType& type);

// The proposed file: the last image folder, the image's name up to its
// last dot (or "untitled") and its size, as in scan512x256.raw.
QString ProposedRawExportPath(const TImage& image);

// Writes the image to the path (".raw" added when it has no suffix); a
// failure is reported as "Error writing <path>: ...". False then.
bool WriteRawExport(TImage& image, QString path, ImageDataType type);
