#pragma once
// The system's TIFF writer: one image per file, one uncompressed strip, in
// six fixed layouts. The writer lays down the header, the image file
// directory, the two resolution values and, for palette images, the colour
// map; the caller then writes the pixel bytes as the strip (in one or more
// pieces, in file order) and closes the file.
//
// Numbers are written in the host's byte order, which the header declares
// ("II" on little-endian hosts). Two forms write the same bytes: one over the
// platform's buffered file streams (FILE*) and one over any QIODevice (a
// QSaveFile for safe saving, a QBuffer in tests).
//
// Offsets of a file of layout n: resolutions at 158/166 and pixels at 174 for
// layouts 1 and 2; resolutions at 170/178, colour map at 186 and pixels at
// 1722 for layout 3; resolutions at 170/178 and pixels at 186 for layout 4;
// resolutions at 182/190 and pixels at 198 for layouts 5 and 6.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

struct PaletteColor;
class TPalette;
class QIODevice;

enum TiffImageType : int32_t {
  kTiffGray8 = 1,
  kTiffGray16 = 2,
  kTiffPalette8 = 3,
  kTiffRGB8 = 4,
  kTiffFloat32 = 5,
  kTiffComplex64 = 6
};

// Byte-order word of the host as stored in memory (0x4949 "II" little-endian,
// 0x4D4D "MM" big-endian).
uint16_t HostTiffByteOrder();

// Entries of the directory of a layout (0 for a layout the writer does not know).
int TiffEntryCount(int type);
// Offset of the pixel strip of a layout without a description (0 for an
// unknown layout).
uint32_t TiffPixelOffset(int type);
// Bytes of the strip of a layout for width x height pixels.
uint64_t TiffStripBytes(int type, uint32_t width, uint32_t height);

// Header, directory, next-directory word and resolutions of a layout as bytes;
// empty for an unknown layout. Resolutions are {numerator, denominator}. A
// description adds an ImageDescription entry, its text stored after the
// resolutions, which moves the colour map and the pixels by its length
// rounded to even (and the resolutions by the one entry).
QByteArray TiffDirectoryBytes(int type, uint32_t width, uint32_t height, int resolutionUnit, const uint32_t xResolution[2],
                              const uint32_t yResolution[2], const QByteArray& description = {});
// The colour map: 256 red, 256 green, 256 blue 16-bit words; records from
// count on are written as 0.
QByteArray TiffPaletteBytes(const PaletteColor* colors, int count);

// ---- stream form ----
// Opens the path (in the file system's encoding, UTF-8) for binary writing,
// truncating an existing file; null when it cannot be created.
FILE* CreateTiffFile(const QString& path);
// Writes the header and directory of the layout (nothing for an unknown one).
// False on a short write.
bool WriteTiffDirectory(FILE* file, int type, uint32_t width, uint32_t height, int resolutionUnit,
                        const uint32_t xResolution[2], const uint32_t yResolution[2]);
bool WriteTiffPalette(FILE* file, const PaletteColor* colors, int count);
bool WriteTiffPalette(FILE* file, const TPalette* palette);
bool WriteTiffStrip(FILE* file, const void* data, uint32_t length);
int CloseTiffFile(FILE* file);

// ---- device form ----
bool writeTiffDirectory(QIODevice& device, int type, uint32_t width, uint32_t height, int resolutionUnit,
                        const uint32_t xResolution[2], const uint32_t yResolution[2]);
bool writeTiffPalette(QIODevice& device, const PaletteColor* colors, int count);
bool writeTiffStrip(QIODevice& device, const void* data, uint32_t length);

// ---- general directories, for callers that build their own ----
struct IFD {
  int16_t entryCount = 0;
  int16_t capacity = 0;
  std::vector<uint8_t> entries; // 12 bytes per entry
  uint32_t nextOffset = 0;
};
IFD CreateTiffIFD(short capacity);
// Appends an entry (a SHORT of count 1 stands in the first two bytes of the
// value field in the file); returns the new entry count, or the old one when
// the directory is full.
int AddTiffTag(IFD& ifd, uint16_t tag, uint16_t type, uint32_t count, uint32_t value);
bool WriteTiffIFD(FILE* file, const IFD& ifd);
bool WriteTiffHeader(FILE* file);
