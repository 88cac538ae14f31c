#pragma once
// The system's own reader of uncompressed TIFF files: grey, palette and RGB
// images of 8, 16 and 32 bits, 32-bit float images and complex images (two
// float samples per pixel, or one 64-bit complex sample), in either byte
// order, one or many pages. Compressed files are flagged so that the caller
// can hand them to the toolkit's image reader.

#include "image/formats/ImageFileData.h"

// Initial values of the directory record; everything else starts at 0.
struct TiffRecord {
  uint32_t width = 0;
  uint32_t height = 0;
  int16_t bitsPerSample = 8;
  uint16_t samplesPerPixel = 1;
  int16_t compression = 1;
  int16_t photometric = 1;
  uint16_t sampleFormat = 1;
  std::vector<uint32_t> stripOffsets;
  uint32_t rowsPerStrip = 0;
  uint32_t stripCount = 0;
  std::vector<uint32_t> stripByteCounts;
  uint32_t xResolution[2] = {0, 0};
  uint32_t yResolution[2] = {0, 0};
  uint16_t resolutionUnit = 0;
  bool fftOrder = false; // the ImageDescription is kFFTOrderLabel
  int32_t colorMapCount = 0;
  uint32_t colorMapOffset = 0;
  std::vector<PaletteColor> colorTable;
};

struct TiffReadOptions {
  // A series of plain grey pages (one sample, uncompressed, each page in one
  // run of strips) larger than this many bytes (0: no limit) is left in the
  // file: page 0 is decoded and the result's fileBacked says where the
  // others are.
  int64_t fileBackedBytes = 0;
};

// Reads a TIFF file. fileName names the image in its info text.
DecodedImageFile DecodeTiffFile(const FileBytes& bytes, const QString& fileName, const TiffReadOptions& options = {});
DecodedImageFile DecodeTiffFile(const QString& path, const TiffReadOptions& options = {});
