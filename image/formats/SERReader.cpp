#include "image/formats/SERReader.h"

#include "image/TImage.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

ImageDataType SERDataType(int16_t serType) {
  switch (serType) {
  case 1: return UInt8Data;
  case 2: return UInt16Data;
  case 3: return UInt32Data;
  case 4: return Int8Data;
  case 5: return Int16Data;
  case 6: return Int32Data;
  case 7: return FloatData;
  case 8: return DoubleData;
  default: return FloatData;
  }
}

namespace {

constexpr int32_t kSeries1D = 0x4120;
constexpr int32_t kSeries2D = 0x4122;
constexpr int32_t kTagTime = 0x4152;
constexpr int32_t kTagTimePosition = 0x4142;

struct SerParser {
  const FileBytes& bytes;
  QString baseName;
  DecodedImageFile& out;
  SerReadOptions options;
  bool big = false;
  ImportMemoryBudget budget;

  // The layout of a 2-D element: pixel type, size and data position.
  struct Layout {
    int16_t type = 0;
    int32_t sx = 0, sy = 0;
    int64_t data = 0;
  };
  bool layout(int64_t offset, int elementNo, Layout& l) {
    ByteCursor c(bytes, big);
    if (!c.Seek(offset) || !c.Skip(2 * (8 + 8 + 4)) || !c.I16(l.type) || !c.I32(l.sx) || !c.I32(l.sy))
      return fail(QStringLiteral("Error reading SER element %1: the file ends inside its header").arg(elementNo));
    l.data = c.Position();
    int64_t n;
    if (l.sx < 0 || l.sy < 0 || !CheckedMul(l.sx, l.sy, BytesPerPixel(SERDataType(l.type)), n) || !bytes.Contains(l.data, n))
      return fail(QStringLiteral("Error reading SER element %1: its %2 x %3 values run past the end of the file")
                      .arg(elementNo).arg(l.sx).arg(l.sy));
    return true;
  }

  // A large series of images stays in the file when every element has the
  // size and type of the first; true when it was set up (or failed).
  bool leaveInFile(const std::vector<int64_t>& offsets, int32_t valid) {
    if (options.fileBackedBytes <= 0 || valid < 2) return false;
    Layout first;
    int firstNo = 0;
    for (int32_t e = 0; e < valid && firstNo == 0; ++e)
      if (offsets[size_t(e)] != 0) {
        if (!layout(offsets[size_t(e)], e + 1, first)) return true;
        firstNo = e + 1;
      }
    if (firstNo == 0 || first.sx == 0 || first.sy == 0) return false;
    // What the images would take in memory decides, not their bytes in the file.
    if (DecodedPagesBytes(first.sx, first.sy, valid, false) <= options.fileBackedBytes) return false;
    FileBackedPages& fb = out.fileBacked;
    for (int32_t e = 0; e < valid; ++e) {
      if (offsets[size_t(e)] == 0) continue;
      Layout l;
      if (!layout(offsets[size_t(e)], e + 1, l)) return true;
      if (l.type != first.type || l.sx != first.sx || l.sy != first.sy) {
        fb = FileBackedPages();
        return false; // mixed elements: read them all
      }
      fb.offsets.push_back(l.data);
    }
    if (!readElement(kSeries2D, offsets[size_t(firstNo - 1)], firstNo)) return true;
    fb.active = true;
    fb.type = SERDataType(first.type);
    fb.swap = big == HostIsLittleEndian();
    fb.width = first.sx;
    fb.height = first.sy;
    fb.rowsReversed = true;
    return true;
  }

  bool fail(const QString& m) {
    out.Fail(m);
    return false;
  }

  // Reads count values of the element type at the cursor into floats.
  bool readValues(ByteCursor& c, int16_t serType, int64_t count, DecodedImage& im, int elementNo) {
    const ImageDataType type = SERDataType(serType);
    const int size = BytesPerPixel(type);
    int64_t n;
    if (!CheckedMul(count, size, n) || !bytes.Contains(c.Position(), n))
      return fail(QStringLiteral("Error reading SER element %1: its %2 values run past the end of the file")
                      .arg(elementNo).arg(count));
    if (!budget.Take(DecodedPagesBytes(im.width, im.height, 1, false))) return fail(OutOfMemoryMessage(baseName));
    im.Allocate(im.width, im.height, false);
    std::vector<char> raw(static_cast<size_t>(n));
    c.Bytes(raw.data(), n);
    if (big == HostIsLittleEndian()) SwapBytes(raw.data(), long(count), type);
    ConvertToFloat(raw.data(), count, type, im.pixels.data());
    im.fileType = type;
    return true;
  }

  void Run() {
    out.sourceFormat = SERSourceFormat;
    ByteCursor c(bytes, false);
    uint16_t order = 0;
    if (!c.U16(order)) {
      fail(QStringLiteral("Error reading SER header: the file is empty"));
      return;
    }
    // 0x4949 ("II") marks little-endian files; other words big-endian ones.
    big = order != 0x4949;
    c.SetBigEndian(big);
    int16_t seriesId = 0, version = 0;
    int32_t dataTypeId = 0, tagTypeId = 0, total = 0, valid = 0, dimensions = 0;
    int64_t offsetArray = 0;
    c.I16(seriesId);
    c.I16(version);
    c.I32(dataTypeId);
    c.I32(tagTypeId);
    c.I32(total);
    c.I32(valid);
    const bool wide = uint16_t(version) >= 0x220;
    if (wide) {
      c.I64(offsetArray);
    } else {
      int32_t o = 0;
      c.I32(o);
      offsetArray = uint32_t(o);
    }
    c.I32(dimensions);
    if (!c.Ok()) {
      fail(QStringLiteral("Error reading SER header: the file ends inside it"));
      return;
    }
    if (total < 0 || valid < 0 || valid > total) {
      fail(QStringLiteral("Error reading SER header: %1 valid of %2 elements").arg(valid).arg(total));
      return;
    }
    if (valid == 0) {
      fail(QStringLiteral("Error reading SER file: it holds no valid element"));
      return;
    }
    // A dimension record takes at least 32 bytes (two empty texts).
    if (dimensions < 0 || int64_t(dimensions) * 32 > c.Remaining()) {
      fail(QStringLiteral("Error reading SER dimension records: %1 dimensions").arg(dimensions));
      return;
    }
    for (int32_t d = 0; d < dimensions; ++d) {
      int32_t size, element, descLength, unitsLength;
      double offset, delta;
      c.I32(size);
      c.F64(offset);
      c.F64(delta);
      c.I32(element);
      c.I32(descLength);
      if (!c.Ok() || descLength < 0 || !c.Skip(descLength) || !c.I32(unitsLength) || unitsLength < 0 ||
          !c.Skip(unitsLength)) {
        fail(QStringLiteral("Error reading SER dimension record %1").arg(d + 1));
        return;
      }
    }
    const int offsetSize = wide ? 8 : 4;
    if (!bytes.Contains(offsetArray, int64_t(total) * 2 * offsetSize)) {
      fail(QStringLiteral("Error reading SER offset table: %1 elements at offset %2 lie past the end of the file")
               .arg(total).arg(offsetArray));
      return;
    }
    std::vector<int64_t> dataOffsets(static_cast<size_t>(total)), tagOffsets(static_cast<size_t>(total));
    ByteCursor t(bytes, big, offsetArray);
    for (int which = 0; which < 2; ++which) {
      auto& table = which == 0 ? dataOffsets : tagOffsets;
      for (int64_t& o : table) {
        if (wide) {
          t.I64(o);
        } else {
          uint32_t v = 0;
          t.U32(v);
          o = v;
        }
      }
    }

    if (dataTypeId != kSeries1D && dataTypeId != kSeries2D) {
      fail(QStringLiteral("Error reading SER file: unknown data type identifier 0x%1").arg(dataTypeId, 0, 16));
      return;
    }
    // Two elements at one data offset are a damaged table: a small file
    // could otherwise declare any number of full-size images.
    {
      std::vector<std::pair<int64_t, int32_t>> used;
      for (int32_t e = 0; e < valid; ++e)
        if (dataOffsets[size_t(e)] != 0) used.push_back({dataOffsets[size_t(e)], e});
      std::sort(used.begin(), used.end());
      for (size_t i = 1; i < used.size(); ++i)
        if (used[i].first == used[i - 1].first) {
          const int32_t a = std::min(used[i].second, used[i - 1].second), b = std::max(used[i].second, used[i - 1].second);
          fail(QStringLiteral("Error reading SER element %1 of %2: its data offset %3 is that of element %4")
                   .arg(b + 1).arg(baseName).arg(used[i].first).arg(a + 1));
          return;
        }
    }
    try {
      if (dataTypeId == kSeries2D && leaveInFile(dataOffsets, valid)) {
        if (!out.error.isEmpty()) return;
      } else {
        for (int32_t e = 0; e < valid; ++e) {
          if (!readElement(dataTypeId, dataOffsets[size_t(e)], e + 1)) return;
          if (valid > 1 && options.progress && !options.progress(int(int64_t(e + 1) * 100 / valid))) {
            fail(QString());
            return;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      fail(OutOfMemoryMessage(baseName));
      return;
    }
    if (out.images.empty()) {
      fail(QStringLiteral("Error reading SER file: none of its elements holds an image"));
      return;
    }

    // The time tags carry nothing the images keep; unknown kinds are logged.
    if (tagTypeId != kTagTime && tagTypeId != kTagTimePosition)
      out.log += QStringLiteral("Unknown time tag type %1 in %2\n").arg(tagTypeId).arg(baseName);
    out.log += QStringLiteral("Total elements read: %1 in %2\n").arg(valid).arg(baseName);
    out.stack = out.images.size() > 1 || out.fileBacked.active;
    out.ok = true;
  }

  bool readElement(int32_t kind, int64_t offset, int elementNo) {
    ByteCursor c(bytes, big);
    if (kind == kSeries2D && offset == 0) return true;
    if (!c.Seek(offset)) return fail(QStringLiteral("Error reading SER element %1: offset %2 lies past the end of the file").arg(elementNo).arg(offset));
    DecodedImage im;
    if (kind == kSeries1D) {
      double calOffset = 0, delta = 0;
      int32_t calElement = 0, length = 0;
      int16_t type = 0;
      c.F64(calOffset);
      c.F64(delta);
      c.I32(calElement);
      c.I16(type);
      c.I32(length);
      if (!c.Ok()) return fail(QStringLiteral("Error reading SER element %1: the file ends inside its header").arg(elementNo));
      if (length <= 0) return fail(QStringLiteral("Invalid Image Dimension - (%1,1)").arg(length));
      im.width = length;
      im.height = 1;
      if (!readValues(c, type, length, im, elementNo)) return false;
      im.spectrum = true;
      im.calibrated = true;
      im.originX = float(calOffset - calElement * delta);
      im.samplingX = float(delta);
      im.samplingY = 1.0f;
      im.unitCode = kElectronVolt;
      im.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(baseName).arg(length).arg(1);
    } else {
      double offX = 0, deltaX = 0, offY = 0, deltaY = 0;
      int32_t elX = 0, elY = 0, sx = 0, sy = 0;
      int16_t type = 0;
      c.F64(offX);
      c.F64(deltaX);
      c.I32(elX);
      c.F64(offY);
      c.F64(deltaY);
      c.I32(elY);
      c.I16(type);
      c.I32(sx);
      c.I32(sy);
      if (!c.Ok()) return fail(QStringLiteral("Error reading SER element %1: the file ends inside its header").arg(elementNo));
      if (sx == 0 || sy == 0) return true; // empty element: skipped
      if (!PixelCountFits(sx, sy))
        return fail(QStringLiteral("Error reading SER element %1 of %2: invalid size %3 x %4").arg(elementNo).arg(baseName).arg(sx).arg(sy));
      im.width = sx;
      im.height = sy;
      if (!readValues(c, type, int64_t(sx) * sy, im, elementNo)) return false;
      // The file stores an image's bottom row first: the image keeps its
      // top row first, the way up the acquisition program shows it.
      ReverseRows(im.pixels.data(), sx, sy);
      // Metres per pixel to nanometres; a delta of 0 counts as 1.
      if (deltaX == 0) deltaX = 1;
      if (deltaY == 0) deltaY = 1;
      im.calibrated = true;
      im.samplingX = float(deltaX * 1e9);
      im.samplingY = float(deltaY * 1e9);
      im.unitCode = kNanometer;
      im.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(baseName).arg(sx).arg(sy);
    }
    out.images.push_back(std::move(im));
    return true;
  }
};

} // namespace

DecodedImageFile DecodeSERFile(const FileBytes& bytes, const QString& baseName, const SerReadOptions& options) {
  DecodedImageFile out;
  SerParser{bytes, baseName, out, options, false, ImportMemoryBudget()}.Run();
  return out;
}

DecodedImageFile DecodeSERFile(const QString& path, const SerReadOptions& options) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    DecodedImageFile out;
    out.Fail(QStringLiteral("Failed to open the file"));
    return out;
  }
  return DecodeSERFile(bytes, QFileInfo(path).completeBaseName(), options);
}
