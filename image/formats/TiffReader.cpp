#include "image/formats/TiffReader.h"

#include "image/TImage.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <set>

namespace {

constexpr int kMaxPages = 65535;

// Byte size of one value of a TIFF field type (0 for types the reader skips).
int fieldTypeSize(uint16_t type) {
  switch (type) {
  case 1: case 2: case 6: case 7: return 1; // BYTE, ASCII, SBYTE, UNDEFINED
  case 3: case 8: return 2;                 // SHORT, SSHORT
  case 4: case 9: case 11: return 4;        // LONG, SLONG, FLOAT
  case 5: case 10: case 12: return 8;       // RATIONAL, SRATIONAL, DOUBLE
  default: return 0;
  }
}

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  int64_t valuePos = 0; // file position of the 4-byte value field
  uint32_t value = 0;   // SHORT: the first 2 bytes; other types: 32 bits
};

class TiffParser {
public:
  TiffParser(const FileBytes& bytes, const QString& fileName, const TiffReadOptions& options, DecodedImageFile& out)
      : mBytes(bytes), mName(fileName), mOptions(options), mOut(out), mCur(bytes, false) {}

  void Run();

private:
  bool fail(const QString& message) {
    mOut.Fail(message);
    return false;
  }
  bool readEntryValues(const Entry& e, std::vector<uint32_t>& values, const char* item);
  // An ImageDescription that is kFFTOrderLabel.
  bool isFFTOrderMark(const Entry& e) const;
  bool processEntry(const Entry& e);
  bool readDirectory(int64_t offset, int64_t& next);
  int mPageCount = 0;  // directories read so far
  bool makeImage(DecodedImage& image);
  // True when a series too large for memory can be read image by image
  // from the file: equal pages of plain grey samples in one run of strips.
  bool pagesCanStayInFile(const std::vector<TiffRecord>& pages) const;
  bool gatherPixels(std::vector<uint8_t>& pixels, int64_t needed);
  // Strips of one page that overlap each other or another page's strips
  // make the file damaged: honest writers never share data, and shared
  // strips let a tiny file declare any number of full-size pages.
  bool stripsAreDisjoint(const std::vector<TiffRecord>& pages);
  // The decoded pages must fit in memory before any of them is decoded.
  bool pagesFitInMemory(const std::vector<TiffRecord>& pages);
  uint32_t sample(const uint8_t* p, int bytes) const;

  const FileBytes& mBytes;
  QString mName;
  TiffReadOptions mOptions;
  DecodedImageFile& mOut;
  ByteCursor mCur;
  bool mBig = false;
  TiffRecord mRec;
};

bool TiffParser::readEntryValues(const Entry& e, std::vector<uint32_t>& values, const char* item) {
  const int size = fieldTypeSize(e.type);
  if (size != 2 && size != 4) return fail(QStringLiteral("Error reading TIFF %1: unexpected field type %2").arg(item).arg(e.type));
  int64_t bytes;
  if (!CheckedMul(int64_t(e.count), size, bytes)) return fail(QStringLiteral("Error reading TIFF %1").arg(item));
  int64_t pos = e.valuePos;
  if (bytes > 4) {
    ByteCursor at(mBytes, mBig, e.valuePos);
    uint32_t offset = 0;
    at.U32(offset);
    pos = offset;
  }
  if (!mBytes.Contains(pos, bytes))
    return fail(QStringLiteral("Error reading TIFF %1: %2 values at offset %3 lie past the end of the file")
                    .arg(item).arg(e.count).arg(pos));
  values.resize(e.count);
  ByteCursor c(mBytes, mBig, pos);
  for (uint32_t i = 0; i < e.count; ++i) {
    if (size == 2) {
      uint16_t v = 0;
      c.U16(v);
      values[i] = v;
    } else {
      c.U32(values[i]);
    }
  }
  return true;
}

bool TiffParser::isFFTOrderMark(const Entry& e) const {
  // Another description, or one whose text lies past the end, is no mark.
  const QByteArray mark(kFFTOrderLabel);
  if (e.type != 2 || e.count != uint32_t(mark.size()) + 1) return false;
  const auto* text = reinterpret_cast<const char*>(mBytes.At(e.value, e.count));
  return text && QByteArray(text, mark.size()) == mark && text[mark.size()] == '\0';
}

bool TiffParser::processEntry(const Entry& e) {
  switch (e.tag) {
  case 256: mRec.width = e.value; break;
  case 257: mRec.height = e.value; break;
  case 258: {
    // Several samples store their widths at an offset; all are taken equal.
    std::vector<uint32_t> v;
    if (!readEntryValues(e, v, "bits per sample")) return false;
    mRec.samplesPerPixel = uint16_t(e.count);
    mRec.bitsPerSample = v.empty() ? 8 : int16_t(v[0]);
    break;
  }
  case 259: mRec.compression = int16_t(e.value); break;
  case 262: mRec.photometric = int16_t(e.value); break;
  case 273:
    if (!readEntryValues(e, mRec.stripOffsets, "strip offsets")) return false;
    mRec.stripCount = e.count;
    break;
  case 277: mRec.samplesPerPixel = uint16_t(e.value); break;
  case 278: mRec.rowsPerStrip = e.value; break;
  case 279:
    if (!readEntryValues(e, mRec.stripByteCounts, "strip byte counts")) return false;
    mRec.stripCount = e.count;
    break;
  case 282:
  case 283: {
    uint32_t* r = e.tag == 282 ? mRec.xResolution : mRec.yResolution;
    ByteCursor c(mBytes, mBig, e.value);
    if (!c.U32(r[0]) || !c.U32(r[1])) return fail(QStringLiteral("Error reading TIFF resolution"));
    break;
  }
  case 270: mRec.fftOrder = isFFTOrderMark(e); break;
  case 296: mRec.resolutionUnit = uint16_t(e.value); break;
  case 320:
    mRec.colorMapCount = int32_t(e.count / 3);
    mRec.colorMapOffset = e.value;
    break;
  case 339: {
    // SamplesPerPixel alone counts the samples: writers give SampleFormat
    // one value for all of them as often as one per sample.
    std::vector<uint32_t> v;
    if (!readEntryValues(e, v, "sample format")) return false;
    mRec.sampleFormat = v.empty() ? 1 : uint16_t(v[0]);
    break;
  }
  default: break;
  }
  return true;
}

bool TiffParser::readDirectory(int64_t offset, int64_t& next) {
  mRec = TiffRecord();
  ByteCursor c(mBytes, mBig, 0);
  uint16_t count = 0;
  // Which directory, for the messages: the first, or the one after page n.
  const QString which = mPageCount == 0 ? QStringLiteral("its first image directory")
                                        : QStringLiteral("the image directory after page %1").arg(mPageCount);
  if (!c.Seek(offset) || !c.U16(count))
    return fail(QStringLiteral("the file ends before %1 (at byte %2 of a file of %3 bytes)")
                    .arg(which).arg(offset).arg(mBytes.Size()));
  if (!mBytes.Contains(c.Position(), int64_t(count) * 12))
    return fail(QStringLiteral("%1 (at byte %2) lists %3 entries, but the file ends after %4 bytes")
                    .arg(which).arg(offset).arg(count).arg(mBytes.Size()));
  std::vector<Entry> entries(count);
  for (Entry& e : entries) {
    c.U16(e.tag);
    c.U16(e.type);
    c.U32(e.count);
    e.valuePos = c.Position();
    // A SHORT value stands in the first two bytes of the field; more than two
    // SHORTs stand at the offset the field holds.
    if (e.type == 3 && e.count <= 2) {
      uint16_t v = 0;
      c.U16(v);
      c.Skip(2);
      e.value = v;
    } else {
      c.U32(e.value);
    }
  }
  uint32_t nextOffset = 0;
  if (!c.U32(nextOffset))
    return fail(QStringLiteral("the file ends inside %1 (at byte %2), before the offset of the next "
                               "directory")
                    .arg(which).arg(offset));
  next = nextOffset;
  mRec.samplesPerPixel = 1;
  mRec.sampleFormat = 1;
  for (const Entry& e : entries)
    if (!processEntry(e)) return false;

  switch (mRec.photometric) {
  case 4: return fail(QStringLiteral("Quorin does not support Transparency Mask Tiff Files"));
  case 5: return fail(QStringLiteral("Quorin does not support CMYK Tiff Files"));
  case 6: return fail(QStringLiteral("Quorin does not support YCbCr Tiff Files"));
  case 8: return fail(QStringLiteral("Quorin does not support CIELab Tiff Files"));
  default: break;
  }
  if (mRec.compression != 1) {
    mOut.compressed = true;
    return fail(QString());
  }
  if (mRec.photometric == 3 && mRec.colorMapCount > 0) {
    const int n = mRec.colorMapCount;
    ByteCursor m(mBytes, mBig, mRec.colorMapOffset);
    if (!mBytes.Contains(mRec.colorMapOffset, int64_t(n) * 6))
      return fail(QStringLiteral("Error reading TIFF colour map: %1 entries at offset %2 lie past the end of the file")
                      .arg(n).arg(mRec.colorMapOffset));
    std::vector<uint16_t> words(size_t(n) * 3);
    for (uint16_t& w : words) m.U16(w);
    mRec.colorTable.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
      PaletteColor& col = mRec.colorTable[size_t(n - 1 - i)];
      col.red = words[size_t(i)];
      col.green = words[size_t(n + i)];
      col.blue = words[size_t(2 * n + i)];
    }
  }
  return true;
}

bool TiffParser::gatherPixels(std::vector<uint8_t>& pixels, int64_t needed) {
  const size_t strips = mRec.stripOffsets.size();
  if (strips == 0 || mRec.stripByteCounts.size() != strips)
    return fail(QStringLiteral("Error reading TIFF strips: %1 strip offsets against %2 strip byte counts")
                    .arg(strips).arg(mRec.stripByteCounts.size()));
  int64_t total = 0;
  for (size_t i = 0; i < strips; ++i) {
    if (!mBytes.Contains(mRec.stripOffsets[i], mRec.stripByteCounts[i]))
      return fail(QStringLiteral("Error reading TIFF strip %1: %2 bytes at offset %3 lie past the end of the file")
                      .arg(i + 1).arg(mRec.stripByteCounts[i]).arg(mRec.stripOffsets[i]));
    total += mRec.stripByteCounts[i];
  }
  if (total < needed)
    return fail(QStringLiteral("Error reading TIFF image data: the strips hold %1 bytes, the image needs %2")
                    .arg(total).arg(needed));
  pixels.resize(size_t(needed));
  int64_t at = 0;
  for (size_t i = 0; i < strips && at < needed; ++i) {
    const int64_t n = std::min<int64_t>(mRec.stripByteCounts[i], needed - at);
    mBytes.Read(mRec.stripOffsets[i], pixels.data() + at, n);
    at += n;
  }
  return true;
}

uint32_t TiffParser::sample(const uint8_t* p, int bytes) const {
  uint32_t v = 0;
  if (mBig)
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  else
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool TiffParser::makeImage(DecodedImage& image) {
  const TiffRecord& r = mRec;
  if (!PixelCountFits(r.width, r.height))
    return fail(QStringLiteral("Error reading TIFF image size %1 x %2").arg(r.width).arg(r.height));
  const int64_t pixelsCount = int64_t(r.width) * r.height;
  const int spp = std::max<int>(1, r.samplesPerPixel);
  const int bits = r.bitsPerSample;
  bool complex = false;
  if (r.samplesPerPixel == 2) {
    switch (r.sampleFormat) {
    case 1: case 2: case 4: break;
    case 3: case 5: case 6: complex = true; break;
    default: return fail(QStringLiteral("Error Setting the Image Data"));
    }
  }
  // One 64-bit complex float sample per pixel (sample format 6) is read as
  // a complex float image rather than left empty.
  const bool complexSample = r.samplesPerPixel == 1 && r.sampleFormat == 6 && bits == 64;
  if (complexSample) complex = true;

  int64_t pixelBytes;
  int sampleBytes = bits / 8;
  if (r.photometric == 2) {
    if (bits != 8 || spp < 3) return fail(QStringLiteral("Error reading TIFF file: RGB with %1 bits and %2 samples is not supported").arg(bits).arg(spp));
    pixelBytes = spp == 4 ? 4 : 3;
    mOut.log += QStringLiteral("RGB Tiff File will be converted to Grayscale\n");
  } else {
    const bool intFormat = r.sampleFormat == 1 || r.sampleFormat == 2 || r.sampleFormat == 4;
    const bool supported = (intFormat && (bits == 8 || bits == 16 || bits == 32)) ||
                           (r.sampleFormat == 3 && bits == 32 && spp <= 2) || complexSample;
    if (!supported)
      return fail(QStringLiteral("Error reading TIFF file: %1 bits per sample of sample format %2 are not supported")
                      .arg(bits).arg(r.sampleFormat));
    pixelBytes = int64_t(sampleBytes) * spp;
  }
  int64_t needed;
  if (!CheckedMul(pixelsCount, pixelBytes, needed)) return fail(QStringLiteral("Error reading TIFF image size"));
  std::vector<uint8_t> data;
  if (!gatherPixels(data, needed)) return false;

  image.Allocate(int32_t(r.width), int32_t(r.height), complex);
  float* out = image.pixels.data();
  const uint8_t* p = data.data();
  // Plain samples, one per pixel and not inverted: swap the whole buffer to
  // host order and convert it in one pass.
  const ImageDataType plain = r.samplesPerPixel != 1 || r.photometric == 2 || r.photometric == 0 || complexSample
                                  ? static_cast<ImageDataType>(0)
                              : r.sampleFormat == 3 ? FloatData
                              : r.sampleFormat == 2 ? (sampleBytes == 1 ? Int8Data : sampleBytes == 2 ? Int16Data : Int32Data)
                                                    : (sampleBytes == 1 ? UInt8Data : sampleBytes == 2 ? UInt16Data : UInt32Data);
  if (plain != 0) {
    if (mBig == HostIsLittleEndian()) SwapBytes(reinterpret_cast<char*>(data.data()), long(pixelsCount), plain);
    ConvertToFloat(data.data(), pixelsCount, plain, out);
  } else if (r.photometric == 2) {
    for (int64_t i = 0; i < pixelsCount; ++i, p += pixelBytes)
      out[i] = float(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
  } else if (r.sampleFormat == 3 || complexSample) {
    for (int64_t i = 0; i < pixelsCount; ++i, p += pixelBytes) {
      const uint32_t re = sample(p, 4);
      std::memcpy(&out[complex ? 2 * i : i], &re, 4);
      if (complex) {
        const uint32_t im = sample(p + 4, 4);
        std::memcpy(&out[2 * i + 1], &im, 4);
      }
    }
  } else {
    const bool invert = r.photometric == 0;
    const size_t stride = complex ? 2 : 1;
    for (int64_t i = 0; i < pixelsCount; ++i, p += pixelBytes) {
      const uint32_t v = sample(p, sampleBytes);
      float f;
      if (r.sampleFormat == 2) {
        f = sampleBytes == 1 ? float(int8_t(v)) : sampleBytes == 2 ? float(int16_t(v)) : float(int32_t(v));
      } else if (sampleBytes == 1) {
        f = float(invert ? 255 - v : v);
      } else if (sampleBytes == 2) {
        f = float(invert ? 65535 - v : v);
      } else {
        f = float(v);
      }
      out[size_t(i) * stride] = f;
    }
  }
  image.fileType = complex ? ComplexFloatData : FloatData;

  // Calibration from the resolution (pixels per unit).
  auto calibrate = [&](const uint32_t res[2], uint32_t pixels, float& sampling) -> bool {
    if (res[0] == 0 || res[1] == 0) return false;
    const double resolution = double(res[0]) / double(res[1]);
    switch (r.resolutionUnit) {
    case 3: sampling = float(1e8 / resolution); return true;
    case 4: sampling = float(1e4 / resolution); return true;
    case 5: sampling = float(resolution / (1e4 * pixels)); return true;
    default: return false;
    }
  };
  if (r.resolutionUnit >= 3 && r.resolutionUnit <= 5) {
    float sx = 1.0f, sy = 1.0f;
    if (calibrate(r.xResolution, r.width, sx) && calibrate(r.yResolution, r.height, sy)) {
      image.calibrated = true;
      image.samplingX = sx;
      image.samplingY = sy;
      image.unitCode = r.resolutionUnit == 5 ? kInverseAngstrom : kAngstrom;
      image.reciprocalSpace = r.resolutionUnit == 5;
    }
  }
  if (r.fftOrder) {
    image.reciprocalSpace = true;
    // The transform of an image in pixels, whose frequency step is one
    // period over the image.
    if (!image.calibrated) {
      image.calibrated = true;
      image.samplingX = 1.0f / float(r.width);
      image.samplingY = 1.0f / float(r.height);
      image.unitCode = kInversePixels;
    }
  }
  return true;
}

bool TiffParser::pagesCanStayInFile(const std::vector<TiffRecord>& pages) const {
  if (mOptions.fileBackedBytes <= 0 || pages.size() < 2) return false;
  const TiffRecord& f = pages.front();
  const int bytes = f.bitsPerSample / 8;
  for (const TiffRecord& p : pages) {
    if (p.width != f.width || p.height != f.height || p.bitsPerSample != f.bitsPerSample || p.sampleFormat != f.sampleFormat ||
        p.samplesPerPixel != 1 || p.photometric != 1 || p.compression != 1 || p.stripOffsets.empty() ||
        p.stripOffsets.size() != p.stripByteCounts.size())
      return false;
    if (!(bytes == 1 || bytes == 2 || bytes == 4) || p.bitsPerSample % 8 != 0 || p.sampleFormat < 1 || p.sampleFormat > 3 ||
        (p.sampleFormat == 3 && bytes != 4))
      return false;
    // The strips of a page must follow each other and hold the whole page.
    const int64_t need = int64_t(p.width) * p.height * bytes;
    int64_t at = p.stripOffsets.front(), held = 0;
    for (size_t k = 0; k < p.stripOffsets.size(); ++k) {
      if (p.stripOffsets[k] != at) return false;
      at += p.stripByteCounts[k];
      held += p.stripByteCounts[k];
    }
    if (held < need || !mBytes.Contains(p.stripOffsets.front(), need)) return false;
  }
  // What the pages would take in memory decides, not their bytes in the file.
  return DecodedPagesBytes(f.width, f.height, int64_t(pages.size()), false) > mOptions.fileBackedBytes;
}

bool TiffParser::stripsAreDisjoint(const std::vector<TiffRecord>& pages) {
  struct Run {
    int64_t start, end;
    size_t page, strip;
  };
  std::vector<Run> runs;
  for (size_t p = 0; p < pages.size(); ++p) {
    const TiffRecord& r = pages[p];
    const size_t n = std::min(r.stripOffsets.size(), r.stripByteCounts.size());
    for (size_t k = 0; k < n; ++k)
      if (r.stripByteCounts[k] > 0) runs.push_back({r.stripOffsets[k], int64_t(r.stripOffsets[k]) + r.stripByteCounts[k], p, k});
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  for (size_t i = 1; i < runs.size(); ++i) {
    if (runs[i].start >= runs[i - 1].end) continue;
    const Run& a = runs[i - 1];
    const Run& b = runs[i];
    const QString where = a.page == b.page ? QStringLiteral("another strip of its page")
                                           : QStringLiteral("strip %1 of page %2").arg(a.strip + 1).arg(a.page + 1);
    return fail(QStringLiteral("Error reading TIFF strip %1 of page %2 in %3: its data overlap %4")
                    .arg(b.strip + 1).arg(b.page + 1).arg(mName, where));
  }
  return true;
}

bool TiffParser::pagesFitInMemory(const std::vector<TiffRecord>& pages) {
  int64_t total = 0;
  for (const TiffRecord& r : pages) {
    const bool complex = r.samplesPerPixel == 2 || r.bitsPerSample == 64;
    const int64_t bytes = DecodedPagesBytes(r.width, r.height, 1, complex);
    if (bytes > std::numeric_limits<int64_t>::max() - total) return fail(OutOfMemoryMessage(mName));
    total += bytes;
  }
  if (total > ImportMemoryLimitBytes()) return fail(OutOfMemoryMessage(mName));
  return true;
}

void TiffParser::Run() {
  mOut.sourceFormat = TiffSourceFormat;
  uint8_t head[2] = {0, 0};
  if (!mBytes.Read(0, head, 2) || mBytes.Size() < 8) {
    fail(QStringLiteral("Error Reading Tiff Header"));
    return;
  }
  if (head[0] == 'I' && head[1] == 'I')
    mBig = false;
  else if (head[0] == 'M' && head[1] == 'M')
    mBig = true;
  else {
    fail(QStringLiteral("Error Reading Tiff Header: the file does not start with a TIFF byte-order mark"));
    return;
  }
  ByteCursor c(mBytes, mBig, 2);
  uint16_t version = 0;
  uint32_t first = 0;
  c.U16(version);
  c.U32(first);
  if (version != 42) {
    fail(QStringLiteral("Error Reading Tiff Header: version %1 is not a classic TIFF file").arg(version));
    return;
  }
  if (first == 0) {
    fail(QStringLiteral("Error reading TIFF file: it holds no image directory"));
    return;
  }
  // All directories first, so that a long series can be left in the file.
  std::set<int64_t> visited;
  std::vector<TiffRecord> pages;
  int64_t offset = first;
  while (offset != 0) {
    if (!visited.insert(offset).second) {
      fail(QStringLiteral("Error reading TIFF directory at offset %1: the directory chain loops").arg(offset));
      return;
    }
    if (int(visited.size()) > kMaxPages) {
      fail(QStringLiteral("Error reading TIFF file: more than %1 directories").arg(kMaxPages));
      return;
    }
    int64_t next = 0;
    if (!readDirectory(offset, next)) return;
    pages.push_back(std::move(mRec));
    mPageCount = int(pages.size());
    offset = next;
  }
  for (size_t p = 0; p < pages.size(); ++p)
    if (!PixelCountFits(pages[p].width, pages[p].height)) {
      fail(QStringLiteral("Error reading TIFF image size %1 x %2 of page %3 in %4")
               .arg(pages[p].width).arg(pages[p].height).arg(p + 1).arg(mName));
      return;
    }
  if (!stripsAreDisjoint(pages)) return;
  const bool leaveInFile = pagesCanStayInFile(pages);
  if (!leaveInFile && !pagesFitInMemory(pages)) return;
  std::vector<PaletteColor> palette;
  for (size_t i = 0; i < (leaveInFile ? 1 : pages.size()); ++i) {
    mRec = pages[i];
    DecodedImage image;
    try {
      if (!makeImage(image)) return;
    } catch (const std::bad_alloc&) {
      fail(OutOfMemoryMessage(mName));
      return;
    }
    if (palette.empty() && !mRec.colorTable.empty()) {
      const size_t n = mRec.colorTable.size();
      if (n == 256)
        for (size_t k = 0; k < 256; k += 2) palette.push_back(mRec.colorTable[k]);
      else
        palette.assign(mRec.colorTable.begin(), mRec.colorTable.begin() + std::min<size_t>(n, 128));
    }
    mOut.images.push_back(std::move(image));
  }
  if (leaveInFile) {
    FileBackedPages& fb = mOut.fileBacked;
    fb.active = true;
    const TiffRecord& r = pages.front();
    const int bytes = r.bitsPerSample / 8;
    fb.type = r.sampleFormat == 3 ? FloatData
              : r.sampleFormat == 2 ? (bytes == 1 ? Int8Data : bytes == 2 ? Int16Data : Int32Data)
                                    : (bytes == 1 ? UInt8Data : bytes == 2 ? UInt16Data : UInt32Data);
    fb.swap = mBig == HostIsLittleEndian();
    fb.width = int32_t(r.width);
    fb.height = int32_t(r.height);
    for (const TiffRecord& p : pages) fb.offsets.push_back(p.stripOffsets.front());
    mOut.stack = true;
    mOut.palette = std::move(palette);
    mOut.ok = true;
    return;
  }
  if (mOut.images.size() == 1) {
    const DecodedImage& im = mOut.images[0];
    mOut.images[0].info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(mName).arg(im.width).arg(im.height);
  }
  mOut.stack = mOut.images.size() > 1;
  mOut.palette = std::move(palette);
  mOut.ok = true;
}

} // namespace

DecodedImageFile DecodeTiffFile(const FileBytes& bytes, const QString& fileName, const TiffReadOptions& options) {
  DecodedImageFile out;
  TiffParser(bytes, fileName, options, out).Run();
  return out;
}

DecodedImageFile DecodeTiffFile(const QString& path, const TiffReadOptions& options) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    DecodedImageFile out;
    out.Fail(QStringLiteral("Unable to open the file ") + QFileInfo(path).fileName());
    return out;
  }
  return DecodeTiffFile(bytes, QFileInfo(path).fileName(), options);
}
