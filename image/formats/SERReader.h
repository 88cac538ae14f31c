#pragma once
// SER series files of the microscope vendor's imaging software: a header, a
// table of element offsets and a sequence of data elements, each a spectrum
// (1-D, calibrated in eV) or an image (2-D, calibrated in nm), with a time
// tag per element. One valid element gives an image, several an image stack.

#include <functional>

#include "image/formats/ImageFileData.h"

// The ImageDataType of a SER element data type (7 for types outside 1-8).
ImageDataType SERDataType(int16_t serType);

struct SerReadOptions {
  // A series of images whose data exceed this many bytes (0: no limit) is
  // left in the file: image 0 is decoded and the result's fileBacked says
  // where the others are.
  int64_t fileBackedBytes = 0;
  // Told the percentage read after each element of a series; when it
  // answers false the read ends with no result and no message (the user
  // stopped it).
  std::function<bool(int percent)> progress;
};

DecodedImageFile DecodeSERFile(const FileBytes& bytes, const QString& baseName, const SerReadOptions& options = {});
DecodedImageFile DecodeSERFile(const QString& path, const SerReadOptions& options = {});
