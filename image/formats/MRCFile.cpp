#include "image/formats/MRCFile.h"

#include "image/TImage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "core/numeric/Messages.h"
#include "image/formats/ImageWriters.h"

namespace {

uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int32_t rawInt(const unsigned char* b, int offset, bool swap) {
  uint32_t v;
  std::memcpy(&v, b + offset, 4);
  if (swap) v = swap32(v);
  return int32_t(v);
}

float rawFloat(const unsigned char* b, int offset, bool swap) {
  const uint32_t v = uint32_t(rawInt(b, offset, swap));
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

bool knownMode(int32_t mode) { return MRCModeDataType(mode) != 0; }

// The numbers of a real header make sense in its own byte order.
bool plausible(const unsigned char* b, bool swap) {
  const int32_t nx = rawInt(b, TMRCFileHeader::NX, swap), ny = rawInt(b, TMRCFileHeader::NY, swap),
                nz = rawInt(b, TMRCFileHeader::NZ, swap), ns = rawInt(b, TMRCFileHeader::NSYMBT, swap);
  constexpr int32_t kLimit = 1 << 28;
  return knownMode(rawInt(b, TMRCFileHeader::MODE, swap)) && nx >= 0 && nx <= kLimit && ny >= 0 && ny <= kLimit &&
         nz >= 0 && nz <= kLimit && ns >= 0;
}

// A cell angle that can stand in a header: 0, or a normal number up to 180.
bool angleInRange(float a) { return a == 0.0f || (std::isnormal(a) && a > 0.0f && a <= 180.0f); }

} // namespace

ImageDataType MRCModeDataType(int32_t mode) {
  switch (mode) {
  case 0: return Int8Data;
  case 1: return Int16Data;
  case 2: return FloatData;
  case 3: return ComplexInt16Data;
  case 4: return ComplexFloatData;
  case 6: return UInt16Data;
  case 12: return static_cast<ImageDataType>(12); // 16-bit float
  default: return static_cast<ImageDataType>(0);
  }
}

int MRCModeBytesPerPixel(int32_t mode) {
  switch (mode) {
  case 0: return 1;
  case 1: case 6: case 12: return 2;
  case 2: case 3: return 4;
  case 4: return 8;
  default: return 0;
  }
}

TMRCFileHeader::TMRCFileHeader() {
  SetFloat(ALPHA, 90.0f);
  SetFloat(BETA, 90.0f);
  SetFloat(GAMMA, 90.0f);
  SetInt(MAPC, 1);
  SetInt(MAPR, 2);
  SetInt(MAPS, 3);
  SetInt(ISPG, 1);
  std::memcpy(bytes + MAP, "MAP ", 4);
  // Declares the MRC2014 format, so that other programs take the stamp.
  SetInt(NVERSION, 20140);
  SetHostMachineStamp();
}

int32_t TMRCFileHeader::Int(int offset) const { return rawInt(bytes, offset, false); }
float TMRCFileHeader::Float(int offset) const { return rawFloat(bytes, offset, false); }
void TMRCFileHeader::SetInt(int offset, int32_t v) { std::memcpy(bytes + offset, &v, 4); }
void TMRCFileHeader::SetFloat(int offset, float v) { std::memcpy(bytes + offset, &v, 4); }

QString TMRCFileHeader::Label(int i) const {
  if (i < 0 || i > 9) return QString();
  const char* p = reinterpret_cast<const char*>(bytes + LABELS + 80 * i);
  return QString::fromLatin1(p, int(strnlen(p, 80)));
}

void TMRCFileHeader::SetLabel(int i, const QString& text) {
  if (i < 0 || i > 9) return;
  unsigned char* p = bytes + LABELS + 80 * i;
  std::memset(p, 0, 80);
  const QByteArray t = text.toLatin1().left(79);
  std::memcpy(p, t.constData(), size_t(t.size()));
}

void TMRCFileHeader::SetHostMachineStamp() {
  const unsigned char stamp = HostIsLittleEndian() ? 0x44 : 0x11;
  bytes[MACHST] = stamp;
  bytes[MACHST + 1] = stamp;
  bytes[MACHST + 2] = 0;
  bytes[MACHST + 3] = 0;
}

bool TMRCFileHeader::Parse(const FileBytes& file, QString* error) {
  if (!file.Read(0, bytes, 1024)) {
    if (error) *error = QStringLiteral("the MRC header is shorter than 1024 bytes");
    return false;
  }
  // Little-endian stamps are 0x44 0x44 and 0x44 0x41, big-endian 0x11 0x11.
  const unsigned char s0 = bytes[MACHST], s1 = bytes[MACHST + 1];
  int stampBig = -1;
  if (s0 == 0x44 && (s1 == 0x44 || s1 == 0x41)) stampBig = 0;
  else if (s0 == 0x11 && s1 == 0x11) stampBig = 1;
  const bool hostBig = !HostIsLittleEndian();

  const bool inHost = plausible(bytes, false), inSwapped = plausible(bytes, true);
  bool swap;
  if (inHost != inSwapped) {
    swap = inSwapped;
  } else if (stampBig >= 0) {
    swap = (stampBig == 1) != hostBig;
  } else if (angleInRange(rawFloat(bytes, ALPHA, false))) {
    swap = false;
  } else if (angleInRange(rawFloat(bytes, ALPHA, true))) {
    swap = true;
  } else {
    if (error) *error = QStringLiteral("The MRC file has incorrect information in the header as to its byte ordering");
    return false;
  }
  if (swap)
    for (int w = 0; w < 56; ++w) SetInt(4 * w, rawInt(bytes, 4 * w, true));
  mSwapBytes = swap;
  return true;
}

bool TMRCFileHeader::Read(const QString& path) {
  FileBytes file;
  if (!file.Open(path)) {
    PutMessage(QStringLiteral("Unable to open %1").arg(path));
    return false;
  }
  QString error;
  if (!Parse(file, &error)) {
    if (error.startsWith(QStringLiteral("The MRC file"))) PutMessage(error);
    return false;
  }
  return true;
}

bool TMRCFileHeader::Write(QIODevice& device) const {
  return device.write(reinterpret_cast<const char*>(bytes), 1024) == 1024;
}

int numberOfImagesInMRCFile(const QString& path) {
  TMRCFileHeader header;
  return header.Read(path) ? header.nz() : 0;
}

MRCLabelCalibration ReadMRCLabels(const TMRCFileHeader& header) {
  MRCLabelCalibration c;
  const int n = std::min(header.Int(TMRCFileHeader::NLABL), 10);
  if (n <= 0 || header.Label(0) != QLatin1String(kMRCMakerLabel)) return c;
  c.fromMaker = true;
  if (n < 2) return c;
  for (int i = 1; i < n; ++i) {
    const QByteArray l = header.Label(i).toLatin1();
    const char* t = l.constData();
    float v;
    unsigned u;
    if (const char* k = strstr(t, "CalibrationX:"); k && sscanf(k, "CalibrationX: %f", &v) == 1) c.hasX = true, c.x = v;
    if (const char* k = strstr(t, "CalibrationY:"); k && sscanf(k, "CalibrationY: %f", &v) == 1) c.hasY = true, c.y = v;
    if (const char* k = strstr(t, "CalibrationZ:"); k && sscanf(k, "CalibrationZ: %f", &v) == 1) c.hasZ = true, c.z = v;
    if (const char* k = strstr(t, "CalibrationUnit:"); k && sscanf(k, "CalibrationUnit: %u", &u) == 1) c.hasUnit = true, c.unit = int32_t(u);
    if (const char* k = strstr(t, "Wavelength:"); k && sscanf(k, "Wavelength: %f", &v) == 1) c.hasWavelength = true, c.wavelength = v;
    if (l == kFFTOrderLabel) c.fftOrder = true;
  }
  c.stemSeries = header.Label(1) == QLatin1String(kMRCStemLabel);
  return c;
}

void AddMRCFFTOrderLabel(TMRCFileHeader& header) {
  const int n = std::clamp(header.Int(TMRCFileHeader::NLABL), 0, 9);
  header.SetLabel(n, QString::fromLatin1(kFFTOrderLabel));
  header.SetInt(TMRCFileHeader::NLABL, n + 1);
}

namespace {

float halfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000) << 16;
  int exp = (h >> 10) & 0x1F;
  uint32_t mant = h & 0x3FF;
  uint32_t bits;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else { // subnormal: normalise
      exp = 1;
      while (!(mant & 0x400)) mant <<= 1, --exp;
      mant &= 0x3FF;
      bits = sign | uint32_t(exp + 112) << 23 | mant << 13;
    }
  } else if (exp == 31) {
    bits = sign | 0x7F800000u | mant << 13;
  } else {
    bits = sign | uint32_t(exp + 112) << 23 | mant << 13;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

} // namespace

bool CheckMRCDataLayout(const TMRCFileHeader& h, const FileBytes& file, MRCDataLayout* layout, QString* why) {
  const int32_t nx = h.nx(), ny = h.ny(), nz = h.nz(), mode = h.mode(), ns = h.nsymbt();
  const QString size = QStringLiteral("invalid MRC size %1 x %2 x %3").arg(nx).arg(ny).arg(nz);
  if (nx < 1 || ny < 1 || nz < 1) {
    *why = size;
    return false;
  }
  const int bpp = MRCModeBytesPerPixel(mode);
  if (bpp == 0) {
    *why = QStringLiteral("MRC data mode %1 is not supported").arg(mode);
    return false;
  }
  if (ns < 0) {
    *why = QStringLiteral("invalid MRC extended header length %1").arg(ns);
    return false;
  }
  int64_t imageBytes, allBytes;
  if (!CheckedMul(nx, ny, bpp, imageBytes) || !CheckedMul(imageBytes, nz, allBytes) || !PixelCountFits(nx, ny)) {
    *why = size;
    return false;
  }
  const int64_t start = 1024 + int64_t(ns);
  if (!file.Contains(start, allBytes)) {
    *why = QStringLiteral("%1 images of %2 bytes after byte %3 need %4 bytes, the file has %5")
               .arg(nz)
               .arg(imageBytes)
               .arg(start)
               .arg(start + allBytes)
               .arg(file.Size());
    return false;
  }
  layout->imageBytes = imageBytes;
  layout->start = start;
  return true;
}

DecodedImageFile DecodeMRCFile(const FileBytes& file, const QString& fileName, TMRCFileHeader* headerOut) {
  DecodedImageFile out;
  out.sourceFormat = MRCSourceFormat;
  TMRCFileHeader h;
  QString error;
  if (!h.Parse(file, &error)) {
    // The byte-order message is the file's own; the others name the file.
    out.Fail(error.startsWith(QLatin1String("The MRC file")) ? error : QStringLiteral("Error reading %1: %2").arg(fileName, error));
    return out;
  }
  if (headerOut) *headerOut = h;
  MRCDataLayout layout;
  if (!CheckMRCDataLayout(h, file, &layout, &error)) {
    out.Fail(QStringLiteral("Error reading %1: %2").arg(fileName, error));
    return out;
  }
  const int32_t nx = h.nx(), ny = h.ny(), nz = h.nz(), mode = h.mode();
  const ImageDataType type = MRCModeDataType(mode);
  const int64_t imageBytes = layout.imageBytes, start = layout.start;

  // Calibration: the labels this system writes, else the cell in Angstrom.
  const MRCLabelCalibration labels = ReadMRCLabels(h);
  float sx = 1.0f, sy = 1.0f;
  int32_t unit = kPixels;
  bool calibrated = false;
  const float xlen = h.Float(TMRCFileHeader::XLEN), ylen = h.Float(TMRCFileHeader::YLEN),
              zlen = h.Float(TMRCFileHeader::ZLEN);
  if (labels.fromMaker && labels.hasX && labels.hasY && labels.x > 0 && labels.y > 0) {
    sx = labels.x;
    sy = labels.y;
    unit = labels.hasUnit ? labels.unit : kPixels;
    calibrated = true;
  } else if (std::isfinite(xlen) && std::isfinite(ylen) && xlen > 0 && ylen > 0) {
    sx = xlen / float(nx);
    sy = ylen / float(ny);
    unit = kAngstrom;
    if (labels.fromMaker && labels.hasUnit && labels.unit == kNanometer) {
      sx /= 10.0f;
      sy /= 10.0f;
      unit = kNanometer;
    }
    calibrated = true;
  }
  if (labels.stemSeries) {
    out.zUnitCode = 8;
    out.zSampling = labels.hasZ ? labels.z : (nz > 1 ? zlen / float(nz - 1) : 1.0f);
  } else if (labels.fromMaker && labels.hasZ) {
    out.zSampling = labels.z;
    out.zUnitCode = unit;
  } else if (std::isfinite(zlen) && zlen > 0 && nz > 0) {
    out.zSampling = zlen / float(nz);
    out.zUnitCode = calibrated ? unit : kPixels;
  }

  const bool complex = mode == 3 || mode == 4;
  const int64_t count = int64_t(nx) * ny;
  if (!DecodedPagesFit(nx, ny, nz, complex)) {
    out.Fail(OutOfMemoryMessage(fileName));
    return out;
  }
  try {
    out.images.resize(size_t(nz));
    std::vector<uint8_t> buffer(static_cast<size_t>(imageBytes));
    for (int32_t k = 0; k < nz; ++k) {
      DecodedImage& im = out.images[size_t(k)];
      im.Allocate(nx, ny, complex);
      file.Read(start + k * imageBytes, buffer.data(), imageBytes);
      char* raw = reinterpret_cast<char*>(buffer.data());
      if (mode == 12) {
        for (int64_t i = 0; i < count; ++i) {
          uint16_t v;
          std::memcpy(&v, raw + 2 * i, 2);
          if (h.mSwapBytes) v = uint16_t((v >> 8) | (v << 8));
          im.pixels[size_t(i)] = halfToFloat(v);
        }
      } else {
        if (h.mSwapBytes) SwapBytes(raw, long(count), type);
        ConvertToFloat(raw, count, type, im.pixels.data());
      }
      im.fileType = type;
      im.calibrated = calibrated;
      im.samplingX = sx;
      im.samplingY = sy;
      im.unitCode = unit;
      im.reciprocalSpace = labels.fftOrder;
    }
  } catch (const std::bad_alloc&) {
    out.Fail(OutOfMemoryMessage(fileName));
    return out;
  }
  if (nz == 1)
    out.images[0].info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(fileName).arg(nx).arg(ny);
  out.stack = nz > 1;
  out.ok = true;
  return out;
}

DecodedImageFile DecodeMRCFile(const QString& path, TMRCFileHeader* headerOut) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    DecodedImageFile out;
    out.Fail(QStringLiteral("Unable to open %1").arg(path));
    return out;
  }
  return DecodeMRCFile(bytes, QFileInfo(path).fileName(), headerOut);
}

QString MRCFileNameFor(const QString& path) {
  const QFileInfo info(path.left(511));
  if (info.suffix().isEmpty()) return info.filePath() + QStringLiteral(".mrc");
  if (info.suffix().contains(QLatin1String("mrc"), Qt::CaseInsensitive)) return info.filePath();
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".mrc");
}

QString MRCFileNameFor(const QString& path, const QString& what) {
  const QString target = MRCFileNameFor(path);
  if (target != path)
    Report(QStringLiteral("The %1 is saved as an MRC file, %2, in place of %3: only MRC files hold every image of it\n")
               .arg(what, QFileInfo(target).fileName(), QFileInfo(path).fileName()));
  return target;
}

void SetMRCStatistics(TMRCFileHeader& header, const float* data, int64_t n, bool complex) {
  if (!data || n <= 0) return;
  double lo = INFINITY, hi = -INFINITY, sum = 0.0, sum2 = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    const double v = complex ? std::hypot(double(data[2 * i]), double(data[2 * i + 1])) : double(data[i]);
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
    sum2 += v * v;
  }
  if (lo > hi) return;
  const double mean = sum / double(n);
  header.SetFloat(TMRCFileHeader::DMIN, float(lo));
  header.SetFloat(TMRCFileHeader::DMAX, float(hi));
  header.SetFloat(TMRCFileHeader::DMEAN, float(mean));
  header.SetFloat(TMRCFileHeader::RMS, float(std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean))));
}

bool WriteMRCFile(const QString& path, TMRCFileHeader header, int32_t nx, int32_t ny, int32_t nz, bool complex,
                  const float* data) {
  header.SetInt(TMRCFileHeader::NX, nx);
  header.SetInt(TMRCFileHeader::NY, ny);
  header.SetInt(TMRCFileHeader::NZ, nz);
  header.SetInt(TMRCFileHeader::MODE, complex ? 4 : 2);
  header.SetInt(TMRCFileHeader::NSYMBT, 0);
  header.SetHostMachineStamp();
  // Through the sink: the old file stays until the new one is complete.
  ImageFileSink sink(path);
  const int64_t bytes = int64_t(nx) * ny * nz * (complex ? 8 : 4);
  if (!sink.IsOpen() || !sink.Write(header.bytes, 1024) || !sink.Write(data, bytes)) {
    sink.Cancel();
    return false;
  }
  return sink.Commit();
}
