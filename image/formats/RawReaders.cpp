#include "image/formats/RawReaders.h"

#include <QFileInfo>

DecodedImageFile DecodeEBNFile(const FileBytes& bytes, const QString& imageName) {
  DecodedImageFile out;
  out.sourceFormat = EBNSourceFormat;
  if (bytes.Size() < 14) {
    out.Fail(QStringLiteral("Error reading EBN header: the file is shorter than 14 bytes"));
    return out;
  }
  // The header is little-endian.
  ByteCursor c(bytes, false, 2);
  int32_t w = 0, h = 0, d = 0;
  c.I32(w);
  c.I32(h);
  c.I32(d);
  int64_t need;
  if (!PixelCountFits(w, h) || !CheckedMul(2, w, h, need)) {
    out.Fail(QStringLiteral("Error reading EBN header of %1: invalid size %2 x %3").arg(imageName).arg(w).arg(h));
    return out;
  }
  if (bytes.Size() < need) {
    out.Fail(QStringLiteral("File does not contain sufficient data. Is this really a .ebn file?"));
    return out;
  }
  if (d < 0 || bytes.Size() < d) {
    out.Fail(QStringLiteral("Specified Data offset is past the end of the file. Is this really a .ebn file?"));
    return out;
  }
  if (!bytes.Contains(d, need)) {
    out.Fail(QStringLiteral("Requested to read past the end of the file. Is this really a .ebn file?"));
    return out;
  }
  if (!DecodedPagesFit(w, h, 1, false)) {
    out.Fail(OutOfMemoryMessage(imageName));
    return out;
  }
  try {
    DecodedImage im;
    im.Allocate(w, h, false);
    std::vector<char> raw(static_cast<size_t>(need));
    bytes.Read(d, raw.data(), need);
    if (!HostIsLittleEndian()) SwapBytes(raw.data(), long(int64_t(w) * h), UInt16Data);
    ConvertToFloat(raw.data(), int64_t(w) * h, UInt16Data, im.pixels.data());
    im.fileType = UInt16Data;
    im.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(imageName).arg(w).arg(h);
    out.images.push_back(std::move(im));
  } catch (const std::bad_alloc&) {
    out.Fail(OutOfMemoryMessage(imageName));
    return out;
  }
  out.ok = true;
  return out;
}

DecodedImageFile DecodeEBNFile(const QString& path) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    DecodedImageFile out;
    out.Fail(QStringLiteral("Unable to open file: ") + bytes.ErrorText());
    return out;
  }
  return DecodeEBNFile(bytes, QFileInfo(path).completeBaseName());
}

RawImageFileRecord& RawImportDefaults() {
  static RawImageFileRecord defaults;
  return defaults;
}

bool RawByteOrderPlausible(const void* p, ImageDataType type) {
  switch (static_cast<int>(type)) {
  case 3: case 4: {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return (v >> 8) < 0x80;
  }
  case 5: case 6: case 13: {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v <= 65535;
  }
  case 7: {
    float v;
    std::memcpy(&v, p, 4);
    return !(v > 100000.0f);
  }
  case 8: {
    double v;
    std::memcpy(&v, p, 8);
    return !(v > 100000.0);
  }
  case 9: {
    float v[2];
    std::memcpy(v, p, 8);
    return !(v[0] < 0 || v[0] > 65535 || v[1] < 0 || v[1] > 65535);
  }
  case 10: {
    double v[2];
    std::memcpy(v, p, 16);
    return !(v[0] < 0 || v[0] > 65535 || v[1] < 0 || v[1] > 65535);
  }
  default: return true;
  }
}

bool RawDataTypeIsReadable(ImageDataType type) {
  switch (static_cast<int>(type)) {
  case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 13: case 14: return true;
  default: return false;
  }
}

RawDecodeResult DecodeRawFile(const FileBytes& bytes, const RawImageFileRecord& r) {
  RawDecodeResult out;
  const int32_t w = r.imageWidth, h = r.imageHeight;
  const int bpp = BytesPerPixel(r.dataType);
  int64_t len;
  if (!PixelCountFits(w, h) || !CheckedMul(w, h, bpp, len)) {
    out.Fail(QStringLiteral("Error reading raw file %1: invalid image size %2 x %3").arg(r.fileName).arg(w).arg(h));
    return out;
  }
  if (!RawDataTypeIsReadable(r.dataType)) {
    out.Fail(QStringLiteral("Error reading raw file %1: data type %2 cannot be read").arg(r.fileName).arg(int(r.dataType)));
    return out;
  }
  // MRC's complex 16-bit integers are complex too: two values per pixel.
  const bool complex = r.dataType == ComplexFloatData || r.dataType == ComplexDoubleData || r.dataType == ComplexInt16Data;
  const bool series = r.imageDepth > 1 && r.readFrom != r.readTo;
  const int32_t from = r.imageDepth > 1 ? r.readFrom : 1;
  const int32_t to = series ? r.readTo : from;
  if (r.byteOffset < 0 || from < 1 || to < from || (r.imageDepth > 1 && to > r.imageDepth)) {
    out.Fail(QStringLiteral("Error positioning the file"));
    return out;
  }
  int64_t start;
  if (!CheckedMul(len, from - 1, start) || r.byteOffset > bytes.Size() || start > bytes.Size() - r.byteOffset) {
    out.Fail(QStringLiteral("Error positioning the file"));
    return out;
  }
  start += r.byteOffset;
  if (!bytes.Contains(start, len)) {
    out.Fail(QStringLiteral("Error Reading the requested number of bytes from the file"));
    return out;
  }
  // Only the images the file holds are read: a series stops at its end.
  const int64_t inFile = (bytes.Size() - start) / len;
  if (!DecodedPagesFit(w, h, std::min<int64_t>(int64_t(to) - from + 1, inFile), complex)) {
    out.Fail(OutOfMemoryMessage(r.fileName));
    return out;
  }
  try {
    std::vector<char> raw(static_cast<size_t>(len));
    for (int32_t k = from; k <= to; ++k) {
      const int64_t at = start + int64_t(k - from) * len;
      // A series stops early at the end of the file.
      if (!bytes.Read(at, raw.data(), len)) break;
      if (r.swapBytes) SwapBytes(raw.data(), long(int64_t(w) * h), r.dataType);
      if (k == from) out.byteOrderDoubtful = !RawByteOrderPlausible(raw.data(), r.dataType);
      DecodedImage im;
      im.Allocate(w, h, complex);
      if (r.rowOrder) {
        ConvertToFloat(raw.data(), int64_t(w) * h, r.dataType, im.pixels.data());
      } else {
        // Column order: pixel (x, y) is value x * h + y.
        std::vector<float> tmp(im.pixels.size());
        ConvertToFloat(raw.data(), int64_t(w) * h, r.dataType, tmp.data());
        const int comps = complex ? 2 : 1;
        for (int32_t x = 0; x < w; ++x)
          for (int32_t y = 0; y < h; ++y)
            for (int c = 0; c < comps; ++c)
              im.pixels[(size_t(y) * w + x) * comps + c] = tmp[(size_t(x) * h + y) * comps + c];
      }
      im.fileType = r.dataType;
      if (!series) im.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(r.fileName).arg(w).arg(h);
      out.images.push_back(std::move(im));
    }
  } catch (const std::bad_alloc&) {
    out.Fail(OutOfMemoryMessage(r.fileName));
    return out;
  }
  out.stack = series;
  out.ok = true;
  return out;
}

RawDecodeResult DecodeRawFile(const QString& path, const RawImageFileRecord& record) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    RawDecodeResult out;
    out.Fail(QStringLiteral("Unable to open file: ") + bytes.ErrorText());
    return out;
  }
  return DecodeRawFile(bytes, record);
}

char* FindStringInStream(char* start, const char* text, char* end) {
  const size_t n = std::strlen(text);
  if (start == nullptr || end == nullptr || end < start || size_t(end - start) < n) return nullptr;
  for (char* p = start; p + n <= end; ++p)
    if (std::memcmp(p, text, n) == 0) return p;
  return nullptr;
}
