#pragma once
// The small readers: EBN files (16-bit images behind a 14-byte header) and
// raw binary files interpreted as the user describes them.

#include "image/formats/ImageFileData.h"

DecodedImageFile DecodeEBNFile(const FileBytes& bytes, const QString& imageName);
DecodedImageFile DecodeEBNFile(const QString& path);

// The description of a raw file, exchanged with the raw import dialog.
struct RawImageFileRecord {
  QString fileName;       // the file's complete base name (shown)
  int64_t fileLength = 0; // bytes in the file
  int32_t imageWidth = 1024;
  int32_t imageHeight = 1024;
  int32_t imageDepth = 1; // images in the file
  int32_t readFrom = 1;   // first and last image to read, from 1
  int32_t readTo = 1;
  int64_t byteOffset = 0; // bytes before the first image
  float imageAngle = 90.0f;
  int16_t bytesPerPixel = 2;
  ImageDataType dataType = UInt16Data;
  bool swapBytes = false;
  bool rowOrder = true; // false: the data are ordered by columns
};

// The raw-import settings remembered between imports, used as the defaults
// of the next dialog. Read and written on the interface thread.
RawImageFileRecord& RawImportDefaults();

// True when the first value of the data (in host order after any swap) looks
// like a plausible number of its type; false suggests a wrong swap setting.
bool RawByteOrderPlausible(const void* firstValue, ImageDataType type);

// The pixel types a raw file may be read as: the integer, float and complex
// types, 32-bit colour (read as grey) and MRC's complex 16-bit integers.
bool RawDataTypeIsReadable(ImageDataType type);

// Reads the images readFrom..readTo described by the record. When the first
// value fails the plausibility test, byteOrderDoubtful is set in the result
// (the images are still decoded; the caller asks the user).
struct RawDecodeResult : DecodedImageFile {
  bool byteOrderDoubtful = false;
};
RawDecodeResult DecodeRawFile(const FileBytes& bytes, const RawImageFileRecord& record);
RawDecodeResult DecodeRawFile(const QString& path, const RawImageFileRecord& record);

// The first position at or after start where text (without its terminating
// zero) stands completely before end; null when there is none.
char* FindStringInStream(char* start, const char* text, char* end);
