#include "image/formats/ImageWriters.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include "image/formats/ImageFileData.h"

PrintFileOptionRec gPrintFileOptionRec;

namespace {

QMutex gSaveHooksMutex;
ImageSaveHooks gSaveHooks;

struct KindRow {
  int kind;
  const char* name;
  const char* extension;
  int format;
};

constexpr KindRow kKinds[] = {
    {kTextFile, "", ".txt", NoSourceFormat},
    {kBinaryFloatFile, "Binary Floating Point", ".raw", NoSourceFormat},
    {kGray8TiffFile, "8 Bit GrayScale TIFF", ".tif", TiffSourceFormat},
    {kGray16TiffFile, "16 Bit GrayScale TIFF", ".tif", TiffSourceFormat},
    {kFloatTiffFile, "Floating Point TIFF", ".tif", TiffSourceFormat},
    {kMALFile, "MAL Input File", ".dat", NoSourceFormat},
    {kMRCFile, "MRC File", ".mrc", MRCSourceFormat},
    {kEBNFile, "EBN Binary File", ".ebn", EBNSourceFormat},
    {kHDFFile, "HDF File", ".hdf", HDFSourceFormat},
    {kMATLABFile, "MATLAB mat File", ".mat", HDFSourceFormat},
};

const KindRow* rowOf(int kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return &r;
  return nullptr;
}

// Rounds half away from zero and keeps the result in the 32-bit range; a
// value that is not finite or not positive gives 0.
uint32_t roundedResolution(float v) {
  if (!std::isfinite(v) || v <= 0.0f) return 0;
  const double r = std::floor(double(v) + 0.5);
  return r >= 4294967295.0 ? 4294967295u : uint32_t(r);
}

} // namespace

int SourceFormatOfFileKind(int kind) {
  const KindRow* r = rowOf(kind);
  return r ? r->format : -1;
}

QString ImageFileKindName(int kind) {
  const KindRow* r = rowOf(kind);
  return r ? QString::fromLatin1(r->name) : QString();
}

QString ImageFileKindExtension(int kind) {
  const KindRow* r = rowOf(kind);
  return r ? QString::fromLatin1(r->extension) : QString();
}

QStringList ImageSaveFilters(bool fourierOfRealImage) {
  const QList<int> kinds = fourierOfRealImage ? QList<int>{kFloatTiffFile, kMRCFile, kBinaryFloatFile}
                                              : QList<int>{kGray16TiffFile, kGray8TiffFile, kFloatTiffFile,
                                                           kMRCFile, kEBNFile, kBinaryFloatFile, kMATLABFile,
                                                           kHDFFile, kMALFile};
  QStringList out;
  for (int k : kinds) out << ImageFileKindName(k);
  return out;
}

int ImageSaveKindFor(const QString& filter, const QString& suffix) {
  auto has = [&](const char* text) { return filter.contains(QLatin1String(text), Qt::CaseInsensitive); };
  if (has("Binary Floating Point") || suffix.contains(QLatin1String("raw"), Qt::CaseInsensitive) ||
      suffix.contains(QLatin1String("wav"), Qt::CaseInsensitive))
    return kBinaryFloatFile;
  if (has("16 Bit GrayScale TIFF")) return kGray16TiffFile;
  if (has("8 Bit GrayScale TIFF")) return kGray8TiffFile;
  if (has("Floating Point TIFF")) return kFloatTiffFile;
  if (has("MRC File")) return kMRCFile;
  if (has("EBN Binary File")) return kEBNFile;
  if (has("MAL Input File")) return kMALFile;
  if (has("MATLAB")) return kMATLABFile;
  if (has("HDF")) return kHDFFile;
  return 0;
}

QString FixImageFileSuffix(const QString& path, int kind) {
  const QString extension = ImageFileKindExtension(kind);
  if (extension.isEmpty()) return path;
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  const Qt::CaseSensitivity cs = (kind == kMATLABFile || kind == kHDFFile) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (suffix.contains(extension.mid(1), cs)) return path;
  // Cut the suffix (and its dot) off the file name part only.
  QString base = path;
  if (!suffix.isEmpty()) base.chop(suffix.size() + 1);
  return base + extension;
}

TiffResolution TiffResolutionOf(const TImage& image) {
  TiffResolution r;
  const float cx = image.mCalibrationX, cy = image.mCalibrationY;
  uint32_t x = 0, y = 0, denominator = 1;
  int unit = 2;
  switch (image.mCalibrationUnit) {
  case kAngstrom:
    // Both axes rounded alike.
    x = roundedResolution(100000000.0f / cx);
    y = roundedResolution(100000000.0f / cy);
    unit = 3;
    break;
  case kNanometer:
    x = roundedResolution(100000000.0f / (cx * 10.0f));
    y = roundedResolution(100000000.0f / (cy * 10.0f));
    unit = 3;
    break;
  case kInverseAngstrom:
  case kInverseNanometer: {
    const float e = image.mCalibrationUnit == kInverseAngstrom ? 1.0f : 10.0f;
    x = roundedResolution(100000.0f / (e / (float(image.mWidth) * cx)));
    y = roundedResolution(100000.0f / (e / (float(image.mHeight) * cy)));
    denominator = 10;
    unit = 5;
    break;
  }
  default: break;
  }
  // A calibration that gives no usable resolution falls back to 72 per inch.
  if (unit != 2 && (x == 0 || y == 0)) return r;
  if (unit != 2) {
    r.x[0] = x;
    r.y[0] = y;
    r.x[1] = r.y[1] = denominator;
    r.unit = unit;
  }
  return r;
}

TMRCFileHeader MRCHeaderOf(const TImage& image, const float* data, bool complex) {
  TMRCFileHeader h;
  const int32_t nx = image.mWidth, ny = image.mHeight;
  h.SetInt(TMRCFileHeader::NX, nx);
  h.SetInt(TMRCFileHeader::NY, ny);
  h.SetInt(TMRCFileHeader::NZ, 1);
  h.SetInt(TMRCFileHeader::MODE, complex ? 4 : 2);
  h.SetInt(TMRCFileHeader::MX, nx);
  h.SetInt(TMRCFileHeader::MY, ny);
  h.SetInt(TMRCFileHeader::MZ, 1);
  // The cell is in Angstrom: nm calibrations are multiplied by 10.
  const float toCell = image.mCalibrationUnit == kNanometer ? 10.0f : 1.0f;
  h.SetFloat(TMRCFileHeader::XLEN, float(nx) * image.mCalibrationX * toCell);
  h.SetFloat(TMRCFileHeader::YLEN, float(ny) * image.mCalibrationY * toCell);
  h.SetFloat(TMRCFileHeader::ZLEN, 1.0f);
  // The format version of MRC2014 (word 28), which other readers check.
  h.SetInt(108, 20140);
  // Statistics of the values (moduli of complex values).
  SetMRCStatistics(h, data, int64_t(nx) * ny, complex);
  // Labels: the maker, the calibration of the single-image form, and the
  // per-axis records that the readers take the calibration from.
  h.SetLabel(0, QString::fromLatin1(kMRCMakerLabel));
  h.SetLabel(1, QString::asprintf("Calibration: %f", double(image.mCalibrationX)));
  h.SetLabel(2, QString::asprintf("CalibrationUnit: %d", int(image.mCalibrationUnit)));
  h.SetLabel(3, QString::asprintf("CalibrationX: %f", double(image.mCalibrationX)));
  h.SetLabel(4, QString::asprintf("CalibrationY: %f", double(image.mCalibrationY)));
  h.SetInt(TMRCFileHeader::NLABL, 5);
  return h;
}

void SetImageSaveHooks(const ImageSaveHooks& hooks) {
  QMutexLocker lock(&gSaveHooksMutex);
  gSaveHooks = hooks;
}

ImageSaveHooks GetImageSaveHooks() {
  QMutexLocker lock(&gSaveHooksMutex);
  return gSaveHooks;
}

ImageFileSink::ImageFileSink(const QString& path) : mFile(path) {
  // A file the user may not modify is refused, although replacing it
  // through the temporary file would need only the folder's permission.
  if (!ImageFileTargetIsWritable(path)) return;
  mOpen = mFile.open(QIODevice::WriteOnly);
}

bool ImageFileTargetIsWritable(const QString& path) {
  const QFileInfo target(path);
  if (!target.exists()) return true;
  if (!target.isFile()) return false;
  // The system answers for the effective user, knowing every rule (mode
  // bits, ACLs, read-only mounts); an administrator may write anything.
  return ::faccessat(AT_FDCWD, QFile::encodeName(target.absoluteFilePath()).constData(), W_OK, AT_EACCESS) == 0;
}

bool ImageFileSink::Write(const void* data, int64_t length) {
  if (!mOpen || !mOk) return false;
  if (length > 0 && mFile.write(static_cast<const char*>(data), length) != length) mOk = false;
  return mOk;
}

bool ImageFileSink::Commit() {
  if (!mOpen) return false;
  mOpen = false;
  // The last buffered bytes (all of a small file) reach the system only
  // here, and QSaveFile::commit does not report a failed final write: flush
  // and sync explicitly, so that a full disk or a lost file server never
  // replaces the target with a truncated file.
  if (mOk && (!mFile.flush() || mFile.error() != QFileDevice::NoError)) mOk = false;
  if (mOk && mFile.handle() >= 0 && ::fsync(mFile.handle()) != 0 && errno != EINVAL && errno != EROFS) mOk = false;
  if (!mOk) {
    mFile.cancelWriting();
    mFile.commit();
    return false;
  }
  return mFile.commit();
}

void ImageFileSink::Cancel() {
  if (!mOpen) return;
  mOpen = false;
  mFile.cancelWriting();
  mFile.commit();
}
