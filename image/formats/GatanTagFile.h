#pragma once
// DigitalMicrograph tag files, version 3 (".dm3") and version 4 (".dm4").
//
// The reader walks the file's tag tree once, from the first byte to the last,
// keeps the tags that describe the stored images (data position and size,
// data type, dimensions, calibration) and then decodes the pixel data of
// every image record. Pixel arrays are skipped during the walk and read
// afterwards. Every count, size, offset and nesting level is checked against
// the file before use; a damaged file gives "Error reading ..." and no image.
// Version 4 files use 64-bit counts, sizes and offsets throughout.
//
// The reader can also produce the tag dump: one line per tag, "path.name =
// value", which the caller may write beside the file (path + "_tags.txt").

#include <functional>

#include "image/formats/ImageFileData.h"

struct GatanReadOptions {
  bool makeTagDump = false;
  // A stack whose pixel data exceed this many bytes (0: no limit) is left in
  // the file: only its first image is decoded, and fileBacked describes where
  // the others are.
  int64_t fileBackedStackBytes = 0;
  // Told the percentage of a stack's images read after each one; when it
  // answers false the read ends with no result and no message (the user
  // stopped it).
  std::function<bool(int percent)> progress;
};

struct GatanDecodedFile : DecodedImageFile {
  QString tagDump; // one line per tag, each ending in "\n" (when asked for)
  // Set on images whose pixels are the packed half-plane of a Fourier
  // transform as the camera software stores it (3: version 3 layout, 4:
  // version 4 layout); the pixels then hold the packed values as they stand.
  std::vector<int> packedComplexLayout;
};

GatanDecodedFile DecodeGatanFile(const FileBytes& bytes, int version, const QString& fileName,
                                 const GatanReadOptions& options = {});
GatanDecodedFile DecodeGatanDM3File(const QString& path, const GatanReadOptions& options = {});
GatanDecodedFile DecodeGatanDM4File(const QString& path, const GatanReadOptions& options = {});

// The name of a DigitalMicrograph data-type code ("int16", "float32", ...;
// empty for codes without a name).
QString GatanPrecisionString(int code);
