// Saving one image: the interactive writer DoSaveAs with its scaling
// questions, the re-save Save(), the MRC writer, and typed raw export with
// the series writer. Every file goes through ImageFileSink, so a failed or
// cancelled write leaves the target as it was; the image records the new
// path after a good write, and clears its modified flag only when the file
// holds its values (a complex image in a real kind, or values scaled or cut
// to integers, leave it modified, and the log says what the file kept). The pixels of
// the image are never changed by saving (except when a caller asks kind 3 to
// leave the written 8-bit values in the image, which the log then says). An
// MRC file of a stack's image or a volume's section holds the whole stack or
// volume; a file of any other kind holds the one image shown, which leaves
// the image modified by the same rule.

#include <QFileInfo>

#include <cmath>

#include "core/numeric/Messages.h"

#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageEncoders.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/MRCFile.h"
#include "image/formats/TiffWriter.h"
#include "image/hdf5/HDFImageWriters.h"

namespace {

enum class WriteMode { Interactive, Resave, Series };

thread_local bool tCancelled = false;

bool ask(const char* question) {
  const ImageSaveHooks hooks = GetImageSaveHooks();
  const bool scale = !hooks.scaleQuestion || hooks.scaleQuestion(QString::fromLatin1(question));
  if (!scale) tCancelled = true;
  return scale;
}

bool writeRows(ImageFileSink& sink, const float* data, int64_t floats) {
  return sink.Write(data, floats * int64_t(sizeof(float)));
}

// The real values written by the grey kinds: complex data reduced by the
// display mode, a logarithmic display as log(1 + v) when asked.
std::vector<float> greySource(const TImage& image, const TArray& work, bool logDisplay) {
  std::vector<float> v = work.isComplex ? image_encoders::ReduceComplex(work, image.mComplexDisplayMode)
                                        : std::vector<float>(work.data, work.data + work.FloatCount());
  if (logDisplay)
    for (float& x : v) x = std::log(x + 1.0f);
  return v;
}

// The part of complex values that a real kind writes, by display mode.
QString complexPart(int mode) {
  switch (mode) {
  case kPhase: return QStringLiteral("phase");
  case kIntensity: return QStringLiteral("intensity");
  case kRealPart: return QStringLiteral("real part");
  case kImaginaryPart: return QStringLiteral("imaginary part");
  default: return QStringLiteral("modulus");
  }
}

// True when every real value comes back from the file as it was: the
// written value, times multiplier / divisor and converted to T as the
// writer converts it, equals the image's value.
template <class T>
bool keepsValues(const float* image, const float* written, int64_t n, double multiplier = 1.0, double divisor = 1.0) {
  for (int64_t i = 0; i < n; ++i)
    if (double(ClipToType<T>(double(written[i]) * multiplier / divisor)) != double(image[i])) return false;
  return true;
}

// What an integer kind keeps of complex values, or of real values that it
// does not hold as they are.
// With logarithm the file holds the logarithm the display shows.
QString keptOf(const TImage& image, bool complex, int part, const QString& real, const QString& how,
               bool logarithm = false) {
  if (complex)
    return QStringLiteral("%1the %2 of the complex values%3")
        .arg(logarithm ? QStringLiteral("the logarithm of ") : QString(), complexPart(part), how);
  return real + how;
}

// The words for values below zero, which an unsigned kind writes as 0: empty
// when there are none.
QString negativesAsZero(const float* v, int64_t n) {
  int64_t negative = 0;
  for (int64_t i = 0; i < n; ++i) negative += v[i] < 0.0f;
  if (negative == 0) return {};
  return QStringLiteral(", every negative value (%1 of the %2 pixels, %3 %) as 0")
      .arg(negative)
      .arg(n)
      .arg(100.0 * double(negative) / double(n), 0, 'f', 1);
}

// What a file of one image keeps of the stack or volume the image belongs
// to: the one image shown. Empty for an image on its own, for a stack or
// volume of a single image, and for MRC, whose file holds them all.
QString sectionKept(const TImage& image, int kind) {
  if (kind == kMRCFile) return {};
  if (const TImageStack* stack = image.mImageStack; stack && stack->NumberOfImages() > 1)
    return QStringLiteral("image %1 of the %2 images of the stack")
        .arg(stack->mCurrentPosition + 1)
        .arg(stack->NumberOfImages());
  if (const TImage3D* volume = image.mImage3D; volume && volume->depth > 1)
    return QStringLiteral("section %1 of the %2 sections of the volume").arg(volume->currentPosition + 1).arg(volume->depth);
  return {};
}

// What the file keeps: the section of sectionKept and of it what the kind
// keeps of the values; empty when the file holds the whole image.
QString keptOfImage(const TImage& image, int kind, const QString& valuesKept) {
  const QString section = sectionKept(image, kind);
  if (section.isEmpty()) return valuesKept;
  return valuesKept.isEmpty() ? section : section + QStringLiteral(" and of it ") + valuesKept;
}

// Writes the image in the kind to the sink. greyOut receives the written grey
// levels of kind 3. kept receives what the file keeps of an image whose
// values it cannot hold (complex values in a real kind, values changed by
// scaling or by the integers of the kind); it stays empty when the file
// holds them all. False when a write failed or a question was cancelled.
bool writeKind(const TImage& image, ImageFileSink& sink, int kind, WriteMode mode, std::vector<float>* greyOut,
               QString* kept) {
  using namespace image_encoders;
  const bool complex = image.mIsComplex;
  const bool interactive = mode == WriteMode::Interactive;
  // Floating-point TIFF and MRC hold a transform as stored, in FFT order;
  // every other kind holds it centred.
  const bool direct = kind != kFloatTiffFile && kind != kMRCFile;
  TArray work = WorkingCopy(image, direct);
  // A transform written as stored carries the mark that makes it one again.
  const bool fftOrder = work.storageMode == ReciprocalSpaceStorage;
  const int w = work.width, h = work.height;
  const int64_t n = int64_t(w) * h;
  const float maximum = work.Max();

  switch (kind) {
  case kTextFile:
    return WriteText(sink, work.data, w, h,
                     !complex ? TextForm::Real
                     : interactive ? TextForm::ComplexParenthesed
                                   : TextForm::ComplexTrailingTab);
  case kBinaryFloatFile: return writeRows(sink, work.data, work.FloatCount());
  case kMRCFile: {
    TMRCFileHeader header = MRCHeaderOf(image, work.data, complex);
    if (fftOrder) AddMRCFFTOrderLabel(header);
    return sink.Write(header.bytes, 1024) && writeRows(sink, work.data, work.FloatCount());
  }
  case kFloatTiffFile:
    return WriteTiffHead(sink, image, complex ? kTiffComplex64 : kTiffFloat32, w, h, fftOrder) &&
           writeRows(sink, work.data, work.FloatCount());
  case kGray8TiffFile: {
    const bool logDisplay = mode != WriteMode::Resave && image.mLogScale;
    std::vector<float> v = greySource(image, work, logDisplay);
    if (interactive && !ask(kScale255Question)) return false;
    v = GreyLevels(image, v.data(), w, h, 255);
    if (greyOut) *greyOut = v;
    if (complex || logDisplay || !keepsValues<uint8_t>(work.data, v.data(), n))
      *kept = keptOf(image, complex, image.mComplexDisplayMode,
                     logDisplay ? QStringLiteral("the logarithm of the values") : QStringLiteral("the values"),
                     QStringLiteral(" as grey levels 0-255 of the display"), logDisplay);
    return WriteTiffHead(sink, image, HasPalette(image) ? kTiffPalette8 : kTiffGray8, w, h) &&
           WriteConverted<uint8_t>(sink, v.data(), n);
  }
  case kGray16TiffFile: {
    const bool logDisplay = mode != WriteMode::Resave && image.mLogScale;
    std::vector<float> v = greySource(image, work, logDisplay);
    // The values are written as they are when they fill 255 to 65535;
    // otherwise (and for complex or logarithmic data) they are scaled.
    bool scale = true;
    if (mode != WriteMode::Resave) {
      const bool question = complex || logDisplay || maximum < 255.0f || maximum > 65535.0f;
      if (question && !ask(kScale65535Question)) return false;
      scale = question;
    }
    if (scale) v = GreyLevels(image, v.data(), w, h, 65535);
    if (complex || logDisplay || !keepsValues<uint16_t>(work.data, v.data(), n))
      *kept = keptOf(image, complex, image.mComplexDisplayMode,
                     logDisplay ? QStringLiteral("the logarithm of the values") : QStringLiteral("the values"),
                     QStringLiteral("%1%2").arg(logDisplay ? QStringLiteral(" as the display shows it,") : QString(),
                                                scale ? QStringLiteral(" scaled to 0-65535")
                                                      : QStringLiteral(" cut to whole numbers from 0 to 65535")),
                     logDisplay);
    return WriteTiffHead(sink, image, kTiffGray16, w, h) && WriteConverted<uint16_t>(sink, v.data(), n);
  }
  case kMALFile: {
    if (complex && interactive && !ask(kScale16000Question)) return false;
    const ScaleToMaximum s(16000.0, maximum);
    // Complex values are scaled by their largest modulus, which their real
    // parts reach only where the imaginary parts vanish.
    std::vector<float> re;
    if (complex) {
      re.resize(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) re[size_t(i)] = work.data[2 * i];
    }
    const float* written = complex ? re.data() : work.data;
    const QString scaled = (complex ? QStringLiteral(" multiplied by 16000 over the largest modulus, in whole numbers")
                                    : QStringLiteral(" scaled to a maximum of 16000 in whole numbers")) +
                           negativesAsZero(written, n);
    if (complex || !keepsValues<uint16_t>(work.data, work.data, n, s.multiplier, s.divisor))
      *kept = keptOf(image, complex, kRealPart, QStringLiteral("the values"), scaled);
    return WriteConverted<uint16_t>(sink, written, n, s.multiplier, s.divisor);
  }
  case kEBNFile: {
    // Complex data are written as their moduli, which the EBN reader can read.
    const ScaleToMaximum s(16000.0, maximum);
    const std::vector<float> v = complex ? ReduceComplex(work, kModulus) : std::vector<float>(work.data, work.data + n);
    if (complex || !keepsValues<uint16_t>(work.data, v.data(), n, s.multiplier, s.divisor))
      *kept = keptOf(image, complex, kModulus, QStringLiteral("the values"),
                     QStringLiteral(" scaled to a maximum of 16000 in whole numbers") + negativesAsZero(v.data(), n));
    return WriteEBNHeader(sink, complex ? 2 : 5, w, h) &&
           WriteConverted<uint16_t>(sink, v.data(), n, s.multiplier, s.divisor);
  }
  default: return false;
  }
}

// Writes through a sink and commits; false leaves the target untouched.
bool writeFile(const TImage& image, const QString& path, int kind, WriteMode mode, std::vector<float>* greyOut,
               QString* kept) {
  tCancelled = false;
  if (image.GetArray() == nullptr || image.GetArray()->data == nullptr) return false;
  ImageFileSink sink(path);
  if (!sink.IsOpen()) return false;
  QString ignored;
  if (!writeKind(image, sink, kind, mode, greyOut, kept ? kept : &ignored)) {
    sink.Cancel();
    return false;
  }
  return sink.Commit();
}

// HDF5 image files and MAT-files; their writers report their own failures.
// A file of a kind that holds one image, for an image of a stack or a
// volume, keeps only the image shown: the user is asked first (Cancel marks
// the save as cancelled and writes nothing); without the question's hook
// the file is written and the log says what it keeps.
bool agreedToKeepOnlyTheSection(const TImage& image, const QString& path, int kind) {
  const QString kept = sectionKept(image, kind);
  const ImageSaveHooks hooks = GetImageSaveHooks();
  if (kept.isEmpty() || !hooks.keepOnlyTheShownImage || hooks.keepOnlyTheShownImage(path, kept)) return true;
  tCancelled = true;
  return false;
}

bool writeHDFKind(TImage* image, const QString& path, int kind) {
  if (!agreedToKeepOnlyTheSection(*image, path, kind)) return false;
  return kind == kHDFFile ? SaveAsHDFfile(image, path) : SaveAsMATLABfile(image, path);
}

// Values of a typed raw file: each value (value - minimum) x upper / range when
// rescaled, converted to T with clipping; bytes reversed when asked.
template <class T>
QByteArray typedBytes(const float* v, int64_t n, bool rescale, double minimum, double upper, double range, bool swap) {
  QByteArray out(qsizetype(n * int64_t(sizeof(T))), Qt::Uninitialized);
  T* o = reinterpret_cast<T*>(out.data());
  for (int64_t i = 0; i < n; ++i) {
    // A constant image (range 0) rescales to 0.
    const double x = !rescale ? double(v[i]) : range > 0.0 ? (double(v[i]) - minimum) * upper / range : 0.0;
    if constexpr (std::is_floating_point_v<T>)
      o[i] = T(x);
    else
      o[i] = ClipToType<T>(x);
  }
  if (swap && sizeof(T) > 1) {
    for (int64_t i = 0; i < n; ++i) {
      char* b = reinterpret_cast<char*>(o + i);
      std::reverse(b, b + sizeof(T));
    }
  }
  return out;
}

// The typed bytes of n floats; empty with ok false for an unknown type.
QByteArray typedValues(const float* v, int64_t n, int type, bool rescale, double minimum, double upper, double range,
                       bool swap,
                       bool& ok) {
  ok = true;
  switch (type) {
  case 1: return typedBytes<int8_t>(v, n, rescale, minimum, upper, range, swap);
  case 2: return typedBytes<uint8_t>(v, n, rescale, minimum, upper, range, swap);
  case 3: return typedBytes<int16_t>(v, n, rescale, minimum, upper, range, swap);
  case 4: return typedBytes<uint16_t>(v, n, rescale, minimum, upper, range, swap);
  case 5: return typedBytes<int32_t>(v, n, rescale, minimum, upper, range, swap);
  case 6: return typedBytes<uint32_t>(v, n, rescale, minimum, upper, range, swap);
  case 7: case 9: return typedBytes<float>(v, n, false, 0.0, 1.0, 1.0, swap);
  case 8: case 10: return typedBytes<double>(v, n, false, 0.0, 1.0, 1.0, swap);
  default: ok = false; return {};
  }
}

} // namespace

void TImage::Print(QPainter&) {}

bool LastImageSaveWasCancelled() { return tCancelled; }

bool SaveImageToChosenFile(TImage* image, const QString& chosenFile, const QString& filter) {
  tCancelled = false;
  if (image == nullptr || chosenFile.isEmpty()) return false;
  const int kind = ImageSaveKindFor(filter, QFileInfo(chosenFile).suffix());
  if (kind == 0) return false;
  QString file = FixImageFileSuffix(chosenFile, kind);
  const ImageSaveHooks hooks = GetImageSaveHooks();
  if (kind == kMATLABFile && QFileInfo::exists(file)) {
    if (hooks.replaceMATLABFile && !hooks.replaceMATLABFile(file)) {
      // Appending adds a variable to the file; the image records nothing.
      SaveImageToHDFKind(image, file, kind, true);
      return false;
    }
  }
  if (kind == kHDFFile && QFileInfo::exists(file) && hooks.overwriteHDFFile && !hooks.overwriteHDFFile(file)) {
    tCancelled = true;
    return false;
  }
  if (image->DoSaveAs(file, ImageFileType(kind), false)) return true;
  if (!tCancelled && kind != kHDFFile && kind != kMATLABFile)
    PutMessage(QStringLiteral("Unable to save the image to the file ") + file);
  return false;
}

bool TImage::DoSaveAs(QString& path, ImageFileType kind, bool adoptWritten) {
  QString kept;
  if (kind == kMRCFile && mImageStack) {
    // An MRC file holds the whole stack the shown image belongs to.
    tCancelled = false;
    path = MRCFileNameFor(path);
    if (!mImageStack->Save(path)) return false;
  } else if (kind == kMRCFile && mImage3D) {
    // And the whole volume of a section, every value as it is: the volume
    // records the file, as a script's save of it does.
    tCancelled = false;
    path = MRCFileNameFor(path);
    if (!mImage3D->Save(path)) return false;
    mImage3D->SetFilePath(path);
  } else if (kind == kHDFFile || kind == kMATLABFile) {
    tCancelled = false;
    if (!writeHDFKind(this, path, kind)) return false;
  } else {
    std::vector<float> grey;
    if (!writeFile(*this, path, kind, WriteMode::Interactive, &grey, &kept)) return false;
    if (kind == kGray8TiffFile && adoptWritten && int64_t(grey.size()) == int64_t(mWidth) * mHeight) {
      // The image takes over the 8-bit values the file holds, in direct
      // storage: the grey levels cut to whole numbers as the writer cuts them.
      if (!kept.isEmpty())
        Report(QStringLiteral("%1 keeps only %2; the image itself now holds the 8-bit values that were written.\n")
                   .arg(QFileInfo(path).fileName(), kept));
      kept.clear();
      if (mIsComplex) Modulus();
      for (size_t i = 0; i < grey.size(); ++i) mArray->data[i] = float(ClipToType<uint8_t>(double(grey[i])));
      mArray->storageMode = RealSpaceStorage;
      mArray->InvalidateStatistics();
      mRealSpace = true;
      if (mDisplayed) Update(true);
    }
  }
  SetFilePath(path);
  SetName(mName); // the window title follows the new name
  mFileType = kind;
  mFileFormat = SourceFormatOfFileKind(kind);
  recordWhatTheFileKept(path, keptOfImage(*this, kind, kept));
  return true;
}

bool SaveImageToHDFKind(TImage* image, const QString& path, int kind, bool append) {
  if (image == nullptr || (kind != kHDFFile && kind != kMATLABFile)) return false;
  tCancelled = false;
  const bool written =
      append ? agreedToKeepOnlyTheSection(*image, path, kind) && appendToMATLABfile(image, path)
             : writeHDFKind(image, path, kind);
  if (const QString kept = sectionKept(*image, kind); written && !kept.isEmpty())
    Report(QStringLiteral("%1 keeps only %2.\n").arg(QFileInfo(path).fileName(), kept));
  return written;
}

void TImage::recordWhatTheFileKept(const QString& path, const QString& kept) {
  mFileKeepsValues = kept.isEmpty();
  mModified = !mFileKeepsValues;
  if (!mFileKeepsValues)
    Report(QStringLiteral("%1 keeps only %2; the file cannot hold the image's values, so the image stays unsaved.\n")
               .arg(QFileInfo(path).fileName(), kept));
}

bool TImage::SaveAs() {
  const ImageSaveHooks hooks = GetImageSaveHooks();
  return hooks.saveDialog && hooks.saveDialog(this);
}

bool TImage::Save() {
  // An image read from a file of another format (a TIFF, DM3, DM4, SER or
  // EBN file recorded as raw floats) would lose that file: ask for a name.
  // An image of a stack records the stack's file: writing the one image
  // there would lose the others.
  // A raw file whose size is not that of this image in floats was imported
  // from another layout (16-bit data, a header, several images): rewriting it
  // as floats would destroy it.
  const int writes = SourceFormatOfFileKind(mFileType);
  const bool foreignRaw = mFileType == kBinaryFloatFile && QFileInfo::exists(mFilePath) &&
                          QFileInfo(mFilePath).size() != PixelBytes();
  if (mFilePath.isEmpty() || writes < 0 || (mFileFormat != NoSourceFormat && writes != mFileFormat) ||
      mImageStack != nullptr || foreignRaw)
    return SaveAs();
  bool ok;
  QString kept;
  switch (mFileType) {
  // A section's file holds its whole volume.
  case kMRCFile: ok = mImage3D ? mImage3D->Save(mFilePath) : SaveAsMRCFile(mFilePath); break;
  case kMALFile:
  case kEBNFile: {
    QString path = mFilePath;
    return DoSaveAs(path, ImageFileType(mFileType), false);
  }
  case kHDFFile:
  case kMATLABFile: ok = writeHDFKind(this, mFilePath, mFileType); break;
  default: ok = writeFile(*this, mFilePath, mFileType, WriteMode::Resave, nullptr, &kept); break;
  }
  if (ok) recordWhatTheFileKept(mFilePath, keptOfImage(*this, mFileType, kept));
  return ok;
}

bool TImage::SaveAsMRCFile(QString& path) {
  if (mArray == nullptr || mArray->data == nullptr) return false;
  QString target = path;
  if (!target.contains(QLatin1String(".mrc"), Qt::CaseInsensitive)) target += QLatin1String(".mrc");
  return writeFile(*this, target, kMRCFile, WriteMode::Resave, nullptr, nullptr);
}

bool TImage::Export(QString& path, ImageDataType type, bool byteSwap) {
  if (mArray == nullptr || mArray->data == nullptr) return false;
  // Rescaling bounds of the integer types: above the upper or below the
  // lower bound the values are mapped to 0 .. upper.
  struct Bounds {
    double upper, lower;
  };
  static constexpr Bounds kBounds[] = {{127, 31.75}, {255, 63.75}, {32767, 8191.75},
                                       {65535, 16383.75}, {65535, 10}, {65535, 10}};
  TArray& a = *mArray;
  const double minimum = a.Min(), maximum = a.Max(), range = maximum - minimum;
  bool rescale = false;
  double upper = 1.0;
  if (type >= 1 && type <= 6) {
    const Bounds b = kBounds[type - 1];
    rescale = range > b.upper || range < b.lower;
    upper = b.upper;
  }
  bool known;
  const QByteArray bytes = typedValues(a.data, a.FloatCount(), type, rescale, minimum, upper, range, byteSwap, known);
  if (!known) return false;
  ImageFileSink sink(path);
  return sink.IsOpen() && sink.Write(bytes) && sink.Commit();
}

bool TImage::Save(QString& path, ImageDataType type, bool byteSwap, ImageFileType kind) {
  if (mArray == nullptr || mArray->data == nullptr) return false;
  switch (kind) {
  case kBinaryFloatFile: {
    const TArray work = image_encoders::WorkingCopy(*this, true);
    bool known;
    const QByteArray bytes = typedValues(work.data, work.FloatCount(), type, false, 0.0, 1.0, 1.0, byteSwap, known);
    if (!known) return false;
    ImageFileSink sink(path);
    return sink.IsOpen() && sink.Write(bytes) && sink.Commit();
  }
  case kGray8TiffFile:
  case kGray16TiffFile: return writeFile(*this, path, kind, WriteMode::Series, nullptr, nullptr);
  case kFloatTiffFile: return writeFile(*this, path, kind, WriteMode::Series, nullptr, nullptr);
  case kMRCFile: return SaveAsMRCFile(path);
  default: return true;
  }
}
