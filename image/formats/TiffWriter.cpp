#include "image/formats/TiffWriter.h"

#include <QFile>
#include <QIODevice>

#include <bit>
#include <cstring>

#include "core/drawing/Colors.h"
#include "image/ImagePalette.h"

namespace {

constexpr uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5;

void put16(QByteArray& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
void put32(QByteArray& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

// The 4-byte value field of an entry: a SHORT of count 1 stands in the first
// two bytes in the file, which on a big-endian host is the upper half.
uint32_t valueField(uint16_t type, uint32_t count, uint32_t value) {
  if (type == kShort && count == 1 && std::endian::native == std::endian::big) return value << 16;
  return value;
}

void putEntry(QByteArray& out, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  put16(out, tag);
  put16(out, type);
  put32(out, count);
  put32(out, valueField(type, count, value));
}

struct Layout {
  uint16_t bits;
  uint16_t photometric;
  uint16_t samples; // 0: no SamplesPerPixel entry
  bool sampleFormat;
  uint32_t bytesPerPixel;
  int entries;
};

bool layoutOf(int type, Layout& l) {
  switch (type) {
  case kTiffGray8: l = {8, 1, 0, false, 1, 12}; return true;
  case kTiffGray16: l = {16, 1, 0, false, 2, 12}; return true;
  case kTiffPalette8: l = {8, 3, 0, false, 1, 13}; return true;
  case kTiffRGB8: l = {8, 2, 3, false, 3, 13}; return true;
  case kTiffFloat32: l = {32, 1, 1, true, 4, 14}; return true;
  case kTiffComplex64: l = {32, 1, 2, true, 8, 14}; return true;
  default: return false;
  }
}

bool writeAll(FILE* file, const QByteArray& bytes) {
  return file && fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
}

bool writeAll(QIODevice& device, const QByteArray& bytes) { return device.write(bytes) == bytes.size(); }

} // namespace

uint16_t HostTiffByteOrder() { return std::endian::native == std::endian::little ? 0x4949 : 0x4D4D; }

int TiffEntryCount(int type) {
  Layout l;
  return layoutOf(type, l) ? l.entries : 0;
}

uint32_t TiffPixelOffset(int type) {
  Layout l;
  if (!layoutOf(type, l)) return 0;
  return 30 + 12 * uint32_t(l.entries) + (type == kTiffPalette8 ? 1536 : 0);
}

uint64_t TiffStripBytes(int type, uint32_t width, uint32_t height) {
  Layout l;
  if (!layoutOf(type, l)) return 0;
  return uint64_t(l.bytesPerPixel) * width * height;
}

QByteArray TiffDirectoryBytes(int type, uint32_t width, uint32_t height, int resolutionUnit,
                              const uint32_t xResolution[2], const uint32_t yResolution[2], const QByteArray& description) {
  Layout l;
  QByteArray out;
  if (!layoutOf(type, l)) return out;
  // The description (ImageDescription, ASCII with its closing zero) follows
  // the resolutions, before the colour map and the pixels; the field holds
  // it when it fits, else its offset.
  const bool described = !description.isEmpty();
  const uint32_t textCount = described ? uint32_t(description.size()) + 1 : 0;
  const uint32_t textBytes = textCount > 4 ? (textCount + 1) & ~1u : 0;
  const uint32_t n = uint32_t(l.entries) + (described ? 1 : 0);
  const uint32_t xOffset = 14 + 12 * n, yOffset = xOffset + 8, textOffset = yOffset + 8;
  const uint32_t colourMap = textOffset + textBytes;
  const uint32_t pixels = colourMap + (type == kTiffPalette8 ? 1536 : 0);
  // The strip count is a LONG; a larger strip cannot be described.
  const uint64_t stripBytes = TiffStripBytes(type, width, height);
  out.reserve(int(pixels));

  put16(out, HostTiffByteOrder());
  put16(out, 42);
  put32(out, 8);
  put16(out, uint16_t(n));
  putEntry(out, 254, kLong, 1, 0);
  putEntry(out, 256, kLong, 1, width);
  putEntry(out, 257, kLong, 1, height);
  if (type == kTiffComplex64) {
    // Two 32-bit samples: 32 in both halves of the value field.
    put16(out, 258);
    put16(out, kShort);
    put32(out, 1);
    put16(out, 32);
    put16(out, 32);
  } else {
    putEntry(out, 258, kShort, 1, l.bits);
  }
  putEntry(out, 259, kShort, 1, 1);
  putEntry(out, 262, kShort, 1, l.photometric);
  if (described) {
    put16(out, 270);
    put16(out, kAscii);
    put32(out, textCount);
    if (textBytes == 0) out.append(description.leftJustified(4, '\0', true));
    else put32(out, textOffset);
  }
  // SampleFormat stands before SamplesPerPixel, out of tag order: the reader
  // takes the samples per pixel from whichever of the two stands last.
  if (l.sampleFormat) putEntry(out, 339, kShort, 1, 3);
  if (l.samples) putEntry(out, 277, kShort, 1, l.samples);
  putEntry(out, 273, kLong, 1, pixels);
  putEntry(out, 278, kLong, 1, height);
  putEntry(out, 279, kLong, 1, uint32_t(stripBytes));
  putEntry(out, 282, kRational, 1, xOffset);
  putEntry(out, 283, kRational, 1, yOffset);
  putEntry(out, 296, kShort, 1, uint32_t(uint16_t(resolutionUnit)));
  if (type == kTiffPalette8) putEntry(out, 320, kShort, 768, colourMap);
  put32(out, 0);
  put32(out, xResolution[0]);
  put32(out, xResolution[1]);
  put32(out, yResolution[0]);
  put32(out, yResolution[1]);
  if (textBytes > 0) out.append(description.leftJustified(int(textBytes), '\0'));
  return out;
}

QByteArray TiffPaletteBytes(const PaletteColor* colors, int count) {
  QByteArray out;
  out.reserve(1536);
  for (int component = 0; component < 3; ++component) {
    for (int i = 0; i < 256; ++i) {
      uint16_t v = 0;
      if (colors && i < count) {
        const PaletteColor& c = colors[i];
        v = component == 0 ? c.red : component == 1 ? c.green : c.blue;
      }
      put16(out, v);
    }
  }
  return out;
}

FILE* CreateTiffFile(const QString& path) {
  // The name is encoded as the file system expects it (UTF-8 here), in the
  // form the caller gave: a file system that does not normalise names would
  // otherwise make a second file beside one named in composed form.
  const QByteArray name = QFile::encodeName(path);
  return fopen(name.constData(), "wb");
}

bool WriteTiffDirectory(FILE* file, int type, uint32_t width, uint32_t height, int resolutionUnit,
                        const uint32_t xResolution[2], const uint32_t yResolution[2]) {
  return writeAll(file, TiffDirectoryBytes(type, width, height, resolutionUnit, xResolution, yResolution));
}

bool WriteTiffPalette(FILE* file, const PaletteColor* colors, int count) {
  return writeAll(file, TiffPaletteBytes(colors, count));
}

bool WriteTiffPalette(FILE* file, const TPalette* palette) {
  return palette ? WriteTiffPalette(file, palette->entries, palette->count) : WriteTiffPalette(file, nullptr, 0);
}

bool WriteTiffStrip(FILE* file, const void* data, uint32_t length) {
  return file && (length == 0 || fwrite(data, 1, length, file) == length);
}

int CloseTiffFile(FILE* file) { return file ? fclose(file) : EOF; }

bool writeTiffDirectory(QIODevice& device, int type, uint32_t width, uint32_t height, int resolutionUnit,
                        const uint32_t xResolution[2], const uint32_t yResolution[2]) {
  return writeAll(device, TiffDirectoryBytes(type, width, height, resolutionUnit, xResolution, yResolution));
}

bool writeTiffPalette(QIODevice& device, const PaletteColor* colors, int count) {
  return writeAll(device, TiffPaletteBytes(colors, count));
}

bool writeTiffStrip(QIODevice& device, const void* data, uint32_t length) {
  return length == 0 || device.write(static_cast<const char*>(data), length) == int64_t(length);
}

IFD CreateTiffIFD(short capacity) {
  IFD ifd;
  ifd.capacity = capacity > 0 ? capacity : 0;
  ifd.entries.reserve(size_t(ifd.capacity) * 12);
  return ifd;
}

int AddTiffTag(IFD& ifd, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  if (ifd.entryCount >= ifd.capacity) return ifd.entryCount;
  QByteArray e;
  putEntry(e, tag, type, count, value);
  ifd.entries.insert(ifd.entries.end(), e.begin(), e.end());
  return ++ifd.entryCount;
}

bool WriteTiffIFD(FILE* file, const IFD& ifd) {
  QByteArray out;
  put16(out, uint16_t(ifd.entryCount));
  out.append(reinterpret_cast<const char*>(ifd.entries.data()), qsizetype(ifd.entries.size()));
  put32(out, 0);
  return writeAll(file, out);
}

bool WriteTiffHeader(FILE* file) {
  QByteArray out;
  put16(out, HostTiffByteOrder());
  put16(out, 42);
  put32(out, 8);
  return writeAll(file, out);
}
