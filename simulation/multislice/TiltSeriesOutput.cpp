// The section writer of the tilt series (see TiltSeriesOutput.h).

#include "simulation/multislice/TiltSeriesOutput.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/files/NewFilePermissions.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/progress/RunningCalculations.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/MRCFile.h"


// Sections are appended to a temporary file beside the target after a
// header that is completed when the file is closed, so that nz and the
// statistics cover every section written; the file then takes the name it is
// closed to (the target for a complete series, the partial name for a
// stopped one), and until then no file of either name is touched.
class SeriesMRCFile {
public:
  SeriesMRCFile(const QString& target, int32_t mode)
      : mFile(QFileInfo(target).absolutePath() + "/." + QFileInfo(target).fileName() + "-XXXXXX"), mMode(mode) {
    mFile.setAutoRemove(true);
    mOpen = mFile.open();
  }
  bool IsOpen() const { return mOpen; }

  bool Append(const TImage& image) {
    const TArray& a = *image.GetArray();
    if (mSections == 0) {
      mHeader = MRCHeaderOf(image, nullptr, a.isComplex);
      mWidth = image.mWidth, mHeight = image.mHeight;
      // Room for the header, written again at the end.
      if (!write(QByteArray(1024, '\0'))) return false;
    }
    if (image.mWidth != mWidth || image.mHeight != mHeight) return false;
    const int64_t n = int64_t(mWidth) * mHeight;
    QByteArray bytes;
    switch (mMode) {
    case 0: bytes = convert<int8_t>(a, n); break;
    case 1: bytes = convert<int16_t>(a, n); break;
    case 6: bytes = convert<uint16_t>(a, n); break;
    case 4:
      bytes = QByteArray(reinterpret_cast<const char*>(a.data), qsizetype(8 * n));
      for (int64_t i = 0; i < n; ++i) account(std::hypot(double(a.data[2 * i]), double(a.data[2 * i + 1])));
      break;
    default: bytes = convert<float>(a, n); break;
    }
    if (!write(bytes)) return false;
    ++mSections;
    return true;
  }

  // Completes the header (sizes, mode, the cell's depth, statistics of all
  // sections; the cell across is the first section's, that of its
  // calibration labels) and gives the file the name path, replacing a file
  // of that name; with no section, or after a failed write, nothing is
  // named and the temporary file goes.
  bool Close(float sectionDepth, const QString& path) {
    if (mSections == 0 || !mOk) return false;
    TMRCFileHeader& h = mHeader;
    h.SetInt(TMRCFileHeader::NX, mWidth);
    h.SetInt(TMRCFileHeader::NY, mHeight);
    h.SetInt(TMRCFileHeader::NZ, mSections);
    h.SetInt(TMRCFileHeader::MODE, mMode);
    h.SetInt(TMRCFileHeader::MX, mWidth);
    h.SetInt(TMRCFileHeader::MY, mHeight);
    h.SetInt(TMRCFileHeader::MZ, mSections);
    h.SetFloat(TMRCFileHeader::ZLEN, sectionDepth * float(mSections));
    if (mCount > 0) {
      const double mean = mSum / double(mCount);
      h.SetFloat(TMRCFileHeader::DMIN, float(mMin));
      h.SetFloat(TMRCFileHeader::DMAX, float(mMax));
      h.SetFloat(TMRCFileHeader::DMEAN, float(mean));
      h.SetFloat(TMRCFileHeader::RMS, float(std::sqrt(std::max(0.0, mSum2 / double(mCount) - mean * mean))));
    }
    if (!mFile.seek(0) || !h.Write(mFile) || !mFile.flush()) return false;
    mFile.close();
    // The temporary file was made for its owner only; the series gets the
    // permissions of any other result file.
    if (!mFile.setPermissions(ReplacementFilePermissions(path))) return false;
    // rename(2) replaces the file of that name in one step.
    if (std::rename(QFile::encodeName(mFile.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
      return false;
    mFile.setAutoRemove(false);
    return true;
  }

  int Sections() const { return mSections; }

private:
  // Real values in the mode's type: integers truncated toward zero and
  // saturated at the type's limits (NaN gives 0).
  template <class T>
  QByteArray convert(const TArray& a, int64_t n) {
    QByteArray bytes(qsizetype(n * int64_t(sizeof(T))), '\0');
    T* out = reinterpret_cast<T*>(bytes.data());
    const int stride = a.isComplex ? 2 : 1;
    for (int64_t i = 0; i < n; ++i) {
      const double v = a.data[stride * i];
      const T t = std::numeric_limits<T>::is_integer ? ClipToType<T>(v) : T(v);
      out[i] = t;
      account(double(t));
    }
    return bytes;
  }

  void account(double v) {
    if (!std::isfinite(v)) return;
    mMin = std::min(mMin, v);
    mMax = std::max(mMax, v);
    mSum += v;
    mSum2 += v * v;
    ++mCount;
  }

  bool write(const QByteArray& bytes) {
    if (mOk && mFile.write(bytes) != bytes.size()) mOk = false;
    return mOk;
  }

  QTemporaryFile mFile;
  bool mOpen = false;
  bool mOk = true;
  TMRCFileHeader mHeader;
  int32_t mMode;
  int32_t mWidth = 0, mHeight = 0;
  int mSections = 0;
  double mMin = INFINITY, mMax = -INFINITY, mSum = 0.0, mSum2 = 0.0;
  int64_t mCount = 0;
};

TiltSeriesWriter::TiltSeriesWriter(const TTiltSeriesRecord& record, const QString& prefix, int32_t mrcMode,
                                   const QString& stackName)
    : mRecord(record), mPrefix(prefix), mMode(mrcMode) {
  if (record.outputKind == kTiltSeriesImageStack) {
    mStack = std::make_unique<TImageStack>();
    if (!stackName.isEmpty()) mStack->SetName(stackName);
  }
}

TiltSeriesWriter::~TiltSeriesWriter() = default;

QString TiltSeriesWriter::RawPath(int section) const {
  return mPrefix + QString::number(int64_t(mRecord.startingNumber) + section) + ".raw";
}

bool TiltSeriesWriter::Open() {
  if (mRecord.outputKind == kTiltSeriesMRCFile) {
    mMRC = std::make_unique<SeriesMRCFile>(MRCPath(), mMode);
    if (mMRC->IsOpen()) return true;
    mMRC.reset();
    PutMessage("Unable to open the file " + MRCPath());
    return false;
  }
  if (mRecord.outputKind == kTiltSeriesRawFiles) {
    const QFileInfo folder(QFileInfo(RawPath(0)).absolutePath());
    if (folder.isDir() && folder.isWritable()) return true;
    PutMessage("Unable to open the file " + RawPath(0));
    return false;
  }
  return true;
}

bool TiltSeriesWriter::Write(std::unique_ptr<TImage>& image, ImageDataType rawType) {
  switch (mRecord.outputKind) {
  case kTiltSeriesImageStack:
    if (!mStack) return false;
    mStack->AddImage(image.release());
    break;
  case kTiltSeriesRawFiles: {
    QString path = RawPath(mWritten);
    // A failed export is reported; the series goes on.
    if (!image->Export(path, rawType, false)) Report("Unable to write the file " + path + "\n");
    break;
  }
  default:
    if (!mMRC || !mMRC->Append(*image)) {
      PutMessage("Error writing the file " + MRCPath());
      image.reset();
      return false;
    }
  }
  image.reset();
  ++mWritten;
  return true;
}

QString TiltSeriesWriter::PartialMRCPath() const {
  return mPrefix + (mPrefix.endsWith('_') ? "partial.mrc" : "_partial.mrc");
}

void TiltSeriesWriter::Finish(float sectionDepth, int planned, bool outOfMemory) {
  const bool stopped = mWritten < planned;
  // Stopped by the close of a window of this work (its document, the
  // script running it) or by Quit: nothing opens or waits on the user then.
  const bool closing = WorkStoppedForCloseOrQuit();
  if (mStack && closing) {
    if (mWritten > 0) Report(QString("The stack of the %1 sections calculated is not shown\n").arg(mWritten));
    mStack.reset();
  }
  if (mStack) {
    TImage* first = mStack->GetImage(0);
    if (first) {
      // The stack was named before it held an image: its name goes to the
      // image shown, whose name the window's title carries.
      QString name = mStack->mName;
      if (stopped)
        name += QString(" (%1: %2 of %3)").arg(outOfMemory ? "out of memory" : "stopped").arg(mWritten).arg(planned);
      mStack->SetName(name);
      first->SetName(name);
      mStack.release();  // image 0 points to its stack, which owns it
      ShowImportedImage(first);
    }
  } else if (mMRC) {
    // A stopped series never replaces a complete one: its sections get a
    // name of their own and the target stays as it was.
    const QString path = stopped ? PartialMRCPath() : MRCPath();
    const bool closed = mMRC->Close(sectionDepth, path);
    mMRC.reset();
    if (!closed && mWritten > 0) PutMessage("Error writing the file " + path);
    if (closed && stopped)
      Report(QString("The %1 sections written are in %2; %3 is left as it was\n").arg(mWritten).arg(path, MRCPath()));
    if (closed && mRecord.openImageStack && !closing) ShowImportedImage(ImportMRCFile(path));
  }
}

void TiltSeriesWriter::Cancel() { mMRC.reset(); }
