// The operations of a stack on every image: in memory the images change in
// place on the part threads; file-backed each image is read, a copy is
// changed and appended to a derived MRC file in the images folder. Also the
// sum and means of a stack and its export as a series of files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/drawing/ObjectLists.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "image/ImageMasks.h"
#include "image/StackKernels.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TStackImage.h"
#include "image/formats/ImageDispatch.h"
#include "image/formats/ImageEncoders.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/MRCFile.h"
#include "image/formats/TiffWriter.h"

namespace {

QString writeErrorText(const QString& path, const QString& why) {
  return QStringLiteral("Error writing %1: %2").arg(QDir::toNativeSeparators(path), why);
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A path whose file name has an extension without "mrc" takes ".mrc" in its
// place; one without an extension gets ".mrc".
QString withMRCSuffix(const QString& path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  if (suffix.contains(QLatin1String("mrc"), Qt::CaseInsensitive)) return path;
  const QString folder = info.path();
  const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
  return (folder == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? QString() : folder + '/') + base +
         QStringLiteral(".mrc");
}

} // namespace

// ---- the derived file ------------------------------------------------------------------------

QString TImageStack::createOutputFileName(const QString& operation) {
  QString folder = QSettings().value(QLatin1String(kImageOpenDirectoryKey)).toString();
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QString base = mFilePath.isEmpty() ? QStringLiteral("ImageStack") : QFileInfo(mName).completeBaseName();
  const QString stem = folder + '/' + base + '_' + operation;
  // A file written before is never replaced: the next free number is taken.
  QString name = stem + QStringLiteral(".mrc");
  for (int n = 2; QFileInfo::exists(name); ++n) name = stem + QStringLiteral("_%1.mrc").arg(n);
  return name;
}

bool TImageStack::openOutputFile(const QString& path) {
  closeOutputFile();
  mOutputPath = withMRCSuffix(path);
  mOutputFailed = false;
  mOutputFile = std::fopen(QFile::encodeName(mOutputPath).constData(), "wb");
  if (mOutputFile == nullptr) {
    PutMessage(writeErrorText(mOutputPath, systemReason()));
    return false;
  }
  return true;
}

bool TImageStack::addImageToFile(TImage* image, int index) {
  if (mOutputFile == nullptr || image == nullptr || image->GetArray() == nullptr) return false;
  if (mOutputFailed) return false;
  bool ok = true;
  if (index == 0) {
    TMRCFileHeader header(image);
    header.SetInt(TMRCFileHeader::NZ, NumberOfImages());
    header.SetInt(TMRCFileHeader::MZ, NumberOfImages());
    ok = std::fwrite(header.bytes, 1, 1024, mOutputFile) == 1024;
  }
  // A transform in FFT order is written centred, with every value, as the
  // image writers write it.
  const TArray* a = image->GetArray();
  std::unique_ptr<TArray> centred;
  if (a->storageMode == ReciprocalSpaceStorage) {
    centred = std::make_unique<TArray>(image_encoders::WorkingCopy(*image, true));
    a = centred.get();
  }
  const size_t floats = size_t(a->FloatCount());
  if (ok) ok = std::fwrite(a->data, sizeof(float), floats, mOutputFile) == floats;
  if (!ok) {
    mOutputFailed = true;
    PutMessage(writeErrorText(mOutputPath, QStringLiteral("image %1 could not be written (%2)").arg(index + 1).arg(systemReason())));
  }
  return ok;
}

void TImageStack::closeOutputFile() {
  if (mOutputFile == nullptr) return;
  bool ok = !mOutputFailed;
  if (std::fflush(mOutputFile) != 0 && ok) {
    PutMessage(writeErrorText(mOutputPath, systemReason()));
    ok = false;
  }
  if (std::fclose(mOutputFile) != 0 && ok) {
    PutMessage(writeErrorText(mOutputPath, systemReason()));
    ok = false;
  }
  mOutputFile = nullptr;
  if (!ok) {
    // A file cut short is of no use to anyone.
    QFile::remove(mOutputPath);
    mOutputFailed = true;
    return;
  }
  mLastOutputFile = mOutputPath;
  Report(QStringLiteral("Wrote %1\n").arg(QDir::toNativeSeparators(mOutputPath)));
}

void TImageStack::fileBackedFrame(const QString& operation, const std::function<void(TImage*)>& step, bool report) {
  mLastOutputFile.clear();
  if (!openOutputFile(createOutputFileName(operation))) return;
  const int n = NumberOfImages();
  try {
    for (int i = 0; i < n && !mOutputFailed; ++i) {
      if (report)
        Report(QStringLiteral("%1:  Adding to MRC FIle: Image # %2 of a total of %3\n").arg(mOutputPath).arg(i + 1).arg(n));
      TImage* source = GetImage(i);
      if (source == nullptr) {
        mOutputFailed = true;
        PutMessage(writeErrorText(mOutputPath, QStringLiteral("image %1 of the stack cannot be read").arg(i + 1)));
        break;
      }
      TStackImage copy(source, static_cast<const TRect*>(nullptr));
      step(&copy);
      copy.Update(true);
      addImageToFile(&copy, i);
    }
  } catch (const std::bad_alloc&) {
    mOutputFailed = true;
    PutOutOfMemory(QStringLiteral("running %1 on the stack in its file").arg(operation));
  }
  closeOutputFile();
}

QList<TImage*> TImageStack::imageList() {
  QList<TImage*> list;
  for (int i = 0; i < NumberOfImages(); ++i)
    if (TImage* image = GetImage(i)) list.append(image);
  return list;
}

void TImageStack::everyImage(const QString& operation, const std::function<void(TImage*)>& kernel) {
  if (mFileBacked) {
    fileBackedFrame(operation, kernel);
    return;
  }
  MapImages(imageList(), kernel);
}

// ---- transforms ------------------------------------------------------------------------------

void TImageStack::FFT() {
  if (mFileBacked) {
    fileBackedFrame(QStringLiteral("FFT"), [](TImage* image) { image->FFT(); });
    return;
  }
  QList<TImage*> images = imageList();
  if (images.isEmpty()) return;
  // The flags of a real image before the transform follow image 0.
  const bool realSource = images.front()->mRealSpace && !images.front()->IsComplex();
  FFTImages(images);
  for (TImage* image : images) image->mRealBeforeTransform = image->mFourierOfRealImage = realSource;
}

void TImageStack::IFFT(bool keepComplex) {
  if (mFileBacked) {
    fileBackedFrame(QStringLiteral("IFFT"), [keepComplex](TImage* image) { image->IFFT(keepComplex); });
    return;
  }
  QList<TImage*> images = imageList();
  IFFTImages(images, keepComplex);
}

void TImageStack::PowerSpectrum() {
  if (mFileBacked) {
    // One derived file of the power spectra (the transform's squared modulus).
    fileBackedFrame(QStringLiteral("PowerSpectrum"), [](TImage* image) {
      image->FFT();
      image->Intensity();
    });
    return;
  }
  FFT();
  Intensity();
}

// ---- geometry, filters and pixel conversions -------------------------------------------------

#define QUORIN_STACK_MEMBER(member, kernel) \
  void TImageStack::member() { everyImage(QStringLiteral(#member), kernel); }
QUORIN_STACK_MEMBER(Intensity, stack_intensity)
QUORIN_STACK_MEMBER(PS, stack_PowerSpectrum)
QUORIN_STACK_MEMBER(Modulus, stack_modulus)
QUORIN_STACK_MEMBER(Phase, stack_phase)
QUORIN_STACK_MEMBER(MakeReal, stack_MakeReal)
QUORIN_STACK_MEMBER(MakeComplex, stack_MakeComplex)
QUORIN_STACK_MEMBER(ComplexConjugate, stack_ComplexConjugate)
QUORIN_STACK_MEMBER(polar, stack_polar)
QUORIN_STACK_MEMBER(rect, stack_rect)
QUORIN_STACK_MEMBER(log_polar, stack_log_polar)
QUORIN_STACK_MEMBER(log_rect, stack_log_rect)
QUORIN_STACK_MEMBER(Smooth, stack_smooth)
QUORIN_STACK_MEMBER(Sharpen, stack_sharpen)
QUORIN_STACK_MEMBER(Laplacian, stack_laplacian)
QUORIN_STACK_MEMBER(Sobel, stack_sobel)
QUORIN_STACK_MEMBER(Invert, stack_invert)
QUORIN_STACK_MEMBER(Inverse, stack_inverse)
QUORIN_STACK_MEMBER(round, stack_round)
QUORIN_STACK_MEMBER(trunc, stack_trunc)
QUORIN_STACK_MEMBER(factorial, stack_factorial)
QUORIN_STACK_MEMBER(FlipHorizontal, stack_FlipHorizontal)
QUORIN_STACK_MEMBER(FlipVertical, stack_FlipVertical)
QUORIN_STACK_MEMBER(RotateLeft, stack_RotateLeft)
QUORIN_STACK_MEMBER(RotateRight, stack_RotateRight)
QUORIN_STACK_MEMBER(PadToPowersOf2, stack_PadToPowersOf2)
QUORIN_STACK_MEMBER(log10, stack_log10)
QUORIN_STACK_MEMBER(log2, stack_log2)
QUORIN_STACK_MEMBER(pow2, stack_pow2)
QUORIN_STACK_MEMBER(pow10, stack_pow10)
QUORIN_STACK_MEMBER(norm, stack_norm)
QUORIN_STACK_MEMBER(abs, stack_abs)
QUORIN_STACK_MEMBER(log, stack_log)
QUORIN_STACK_MEMBER(log1, stack_log1)
QUORIN_STACK_MEMBER(exp1, stack_exp1)
QUORIN_STACK_MEMBER(sq, stack_sq)
QUORIN_STACK_MEMBER(sqrt, stack_sqrt)
QUORIN_STACK_MEMBER(exp, stack_exp)
QUORIN_STACK_MEMBER(sin, stack_sin)
QUORIN_STACK_MEMBER(cos, stack_cos)
QUORIN_STACK_MEMBER(tan, stack_tan)
QUORIN_STACK_MEMBER(asin, stack_asin)
QUORIN_STACK_MEMBER(acos, stack_acos)
QUORIN_STACK_MEMBER(atan, stack_atan)
QUORIN_STACK_MEMBER(atan2, stack_atan2)
QUORIN_STACK_MEMBER(sinh, stack_sinh)
QUORIN_STACK_MEMBER(cosh, stack_cosh)
QUORIN_STACK_MEMBER(tanh, stack_tanh)
QUORIN_STACK_MEMBER(asinh, stack_asinh)
QUORIN_STACK_MEMBER(acosh, stack_acosh)
QUORIN_STACK_MEMBER(atanh, stack_atanh)
#undef QUORIN_STACK_MEMBER

void TImageStack::Real(bool toRealSpace) {
  everyImage(QStringLiteral("Real"), [=](TImage* i) { stack_real(i, toRealSpace); });
}
void TImageStack::Imaginary(bool toRealSpace) {
  everyImage(QStringLiteral("Imaginary"), [=](TImage* i) { stack_imaginary(i, toRealSpace); });
}
void TImageStack::RotateClockWise(float degrees) {
  everyImage(QStringLiteral("RotateClockWise"), [=](TImage* i) { stack_RotateClockWise(i, degrees); });
}
void TImageStack::Scale(float xPercent, float yPercent) {
  everyImage(QStringLiteral("Scale"), [=](TImage* i) { stack_Scale(i, xPercent, yPercent); });
}
void TImageStack::Oversample(int factor) {
  everyImage(QStringLiteral("Oversample"), [=](TImage* i) { stack_oversample(i, factor); });
}
void TImageStack::scaleDownBy2n(int n) {
  everyImage(QStringLiteral("binnedAverage"), [=](TImage* i) { stack_ScaleDownBy2n(i, n); });
}
void TImageStack::Repeat(short nx, short ny) {
  everyImage(QStringLiteral("Repeat"), [=](TImage* i) { stack_Repeat(i, nx, ny); });
}
void TImageStack::PadWithZero(int width, int height) {
  everyImage(QStringLiteral("PadWithZero"), [=](TImage* i) { stack_PadWithZero(i, width, height); });
}
void TImageStack::PadWithMean(int width, int height) {
  everyImage(QStringLiteral("PadWithMean"), [=](TImage* i) { stack_PadWithMean(i, width, height); });
}
void TImageStack::PadWithConstant(int width, int height, int option, float value, float imaginary) {
  everyImage(QStringLiteral("PadWithConstant"),
             [=](TImage* i) { stack_PadWithConstant(i, width, height, option, value, imaginary); });
}
void TImageStack::ZeroMean(FRect* region) {
  everyImage(QStringLiteral("ZeroMean"), [=](TImage* i) { stack_ZeroMean(i, region); });
}
void TImageStack::Convolute(const TKernel* kernel) {
  everyImage(QStringLiteral("Convolute"), [=](TImage* i) { stack_Convolute(i, kernel); });
}
void TImageStack::Mask(int type, short radius, short edgeWidth) {
  everyImage(QStringLiteral("Mask"), [=](TImage* i) { stack_Mask(i, type, radius, edgeWidth); });
}
void TImageStack::ApplyAnnularMask(short inner, short outer, short edge, bool remove, bool keepOrigin) {
  everyImage(QStringLiteral("ApplyAnnularMask"),
             [=](TImage* i) { stack_ApplyAnnularMask(i, inner, outer, edge, remove, keepOrigin); });
}
void TImageStack::RemoveCCDDefects(float k) {
  if (!mFileBacked) Report("Running Task in parallel\n");
  everyImage(QStringLiteral("RemoveCCDDefects"), [=](TImage* i) { stack_removeCCDDefects(i, k); });
  if (!mFileBacked) Report("Processed\n");
}
void TImageStack::BesselJ(int order, float a, float b) {
  everyImage(QStringLiteral("BesselJ"), [=](TImage* i) { stack_BesselJ(i, order, a, b); });
}
void TImageStack::BesselY(int order, float a, float b) {
  everyImage(QStringLiteral("BesselY"), [=](TImage* i) { stack_BesselY(i, order, a, b); });
}
void TImageStack::clip(float low, float high) {
  everyImage(QStringLiteral("clip"), [=](TImage* i) { stack_clip(i, low, high); });
}
void TImageStack::pow(float power) {
  everyImage(QStringLiteral("pow"), [=](TImage* i) { stack_pow(i, power); });
}
void TImageStack::ceiling(float bound) {
  everyImage(QStringLiteral("ceiling"), [=](TImage* i) { stack_ceiling(i, bound); });
}
void TImageStack::floor(float bound) {
  everyImage(QStringLiteral("floor"), [=](TImage* i) { stack_floor(i, bound); });
}

void TImageStack::ApplyMasks(TDisplayObjectList* masks, TImage* reference) {
  if (masks == nullptr || reference == nullptr) return;
  int count = 0;
  std::unique_ptr<TArray> weights(CombineMasks(masks, reference, &count));
  if (!weights || count == 0) return;
  TArray* w = weights.get();
  everyImage(QStringLiteral("ApplyMasks"), [w](TImage* i) { stack_ApplyMasks(i, w); });
}

// ---- Fourier filters: one pair of plans for every image in memory ----------------------------

void TImageStack::WienerFilter(float strength) {
  if (mFileBacked) {
    fileBackedFrame(QStringLiteral("WienerFilter"), [=](TImage* i) { i->wienerFilter(strength); }, false);
    return;
  }
  QList<TImage*> images = imageList();
  ApplyWienerFilter(images, strength);
}
void TImageStack::ThresholdFilter(float value) {
  if (mFileBacked) return fileBackedFrame(QStringLiteral("ThresholdFilter"), [=](TImage* i) { i->thresholdFilter(value); });
  QList<TImage*> images = imageList();
  ApplyThresholdFilter(images, value);
}
void TImageStack::BackgroundSubtractFilter(float strength) {
  if (mFileBacked)
    return fileBackedFrame(QStringLiteral("BackgroundSubtractFilter"),
                           [=](TImage* i) { i->backgroundSubtractFilter(strength); });
  QList<TImage*> images = imageList();
  ApplyBackgroundSubtractFilter(images, strength);
}
void TImageStack::AnnularLowPassFilter(float radius, short edge) {
  if (mFileBacked)
    return fileBackedFrame(QStringLiteral("AnnularLowPassFilter"), [=](TImage* i) { i->AnnularLowPassFilter(radius, edge); });
  QList<TImage*> images = imageList();
  ApplyLowPassFilter(images, radius, edge);
}
void TImageStack::AnnularHighPassFilter(float radius, short edge, bool keepMean) {
  if (mFileBacked)
    return fileBackedFrame(QStringLiteral("AnnularHighPassFilter"),
                           [=](TImage* i) { i->AnnularHighPassFilter(radius, edge, keepMean); });
  QList<TImage*> images = imageList();
  ApplyHighPassFilter(images, radius, edge, keepMean);
}
void TImageStack::AnnularLowHighPassFilter(float inner, float outer, bool keepMean) {
  if (mFileBacked)
    return fileBackedFrame(QStringLiteral("AnnularLowHighPassFilter"),
                           [=](TImage* i) { i->AnnularLowHighPassFilter(inner, outer, keepMean); });
  QList<TImage*> images = imageList();
  ApplyAnnularLowHighPassFilter(images, inner, outer, keepMean);
}
void TImageStack::GaussianLowPassFilter(float width) {
  if (mFileBacked)
    return fileBackedFrame(QStringLiteral("GaussianLowPassFilter"), [=](TImage* i) { i->GaussianLowPassFilter(width); });
  QList<TImage*> images = imageList();
  ApplyGaussianLowPassFilter(images, width);
}
void TImageStack::GaussianHighPassFilter(float width, bool keepMean) {
  if (mFileBacked)
    return fileBackedFrame(QStringLiteral("GaussianHighPassFilter"),
                           [=](TImage* i) { i->GaussianHighPassFilter(width, keepMean); });
  QList<TImage*> images = imageList();
  ApplyGaussianHighPassFilter(images, width, keepMean);
}

// ---- binning: a new stack --------------------------------------------------------------------

void TImageStack::binImage(int factor) {
  if (mFileBacked) {
    mLastOutputFile.clear();
    if (!openOutputFile(createOutputFileName(QStringLiteral("binImage")))) return;
    const int n = NumberOfImages();
    try {
      for (int i = 0; i < n && !mOutputFailed; ++i) {
        Report(QStringLiteral("%1:  Adding to MRC FIle: Image # %2 of a total of %3\n").arg(mOutputPath).arg(i + 1).arg(n));
        TImage* source = GetImage(i);
        std::unique_ptr<TImage> binned(source ? source->bin(factor) : nullptr);
        if (!binned) {
          mOutputFailed = true;
          break;
        }
        addImageToFile(binned.get(), i);
      }
    } catch (const std::bad_alloc&) {
      mOutputFailed = true;
      PutOutOfMemory(QStringLiteral("binning the stack"));
    }
    closeOutputFile();
    return;
  }
  auto stack = std::make_unique<TImageStack>();
  for (int i = 0; i < NumberOfImages(); ++i) {
    TImage* source = GetImage(i);
    std::unique_ptr<TImage> binned(source ? source->bin(factor) : nullptr);
    if (!binned) return; // refused with its reason
    stack->AddImage(new TStackImage(binned.get(), stack.get()));
  }
  stack->mSurveyMode = mSurveyMode;
  TImageStack* shown = stack.release();
  shown->Display();
  // A stack that no window took is of no use.
  if (shown->mWindow == nullptr) delete shown;
}

// ---- display settings ------------------------------------------------------------------------

void TImageStack::SetComplexDisplayMode(int mode) {
  for (int i = 0; i < NumberOfImages(); ++i)
    if (TImage* image = GetImage(i)) {
      image->mComplexDisplayMode = mode;
      image->Update(true);
    }
}

void TImageStack::DisplayLogScale(bool on) {
  mLogScale = on;
  const int n = NumberOfImages();
  for (int i = 0; i < n; ++i)
    if (TImage* image = GetImage(i)) {
      image->mLogScale = on;
      image->Update(true);
    }
}

void TImageStack::SetMeanIsZero(bool value) {
  for (int i = 0; i < NumberOfImages(); ++i)
    if (TImage* image = GetImage(i)) {
      image->mMeanIsZero = value;
      image->Update(true);
    }
}

// ---- sums and means --------------------------------------------------------------------------

TImage TImageStack::Project() {
  TImage* first = GetImage(0);
  if (first == nullptr || first->GetArray() == nullptr) return TImage(1, 1, FloatData, nullptr, 90.0f);
  mWidth = first->GetArray()->width;
  mHeight = first->GetArray()->height;
  TImage sum(mWidth, mHeight, FloatData, nullptr, 90.0f);
  TArray* s = sum.GetArray();
  const int64_t n = int64_t(mWidth) * mHeight;
  for (int i = 0; i < NumberOfImages(); ++i) {
    TImage* image = GetImage(i);
    const TArray* a = image ? image->GetArray() : nullptr;
    if (a == nullptr || a->width != mWidth || a->height != mHeight) continue;
    // The real parts of complex images.
    const int step = a->isComplex ? 2 : 1;
    for (int64_t p = 0; p < n; ++p) s->data[p] += a->data[p * step];
  }
  s->InvalidateStatistics();
  return sum;
}

TImage TImageStack::Average() {
  TImage mean = Project();
  const int n = NumberOfImages();
  if (n > 0) *mean.GetArray() /= float(n);
  mean.GetArray()->InvalidateStatistics();
  return mean;
}

TImage* TImageStack::average() {
  const int n = NumberOfImages();
  TImage* first = GetImage(0);
  if (first == nullptr) return nullptr;
  auto mean = std::make_unique<TImage>(first, nullptr);
  for (int i = 1; i < n; ++i) {
    TImage* image = GetImage(i);
    if (image == nullptr) continue;
    // A file-backed stack refills one image: the sum holds a copy already.
    *mean += *image;
  }
  *mean->GetArray() /= float(n);
  mean->GetArray()->InvalidateStatistics();
  mean->mData = mean->GetArray()->data;
  return mean.release();
}

// ---- series of files -------------------------------------------------------------------------

QString TImageStack::SeriesFileName(const QString& path, int i) {
  const QFileInfo info(path);
  const QString number = QStringLiteral("_%1").arg(i + 1, 3, 10, QLatin1Char('0'));
  const QString suffix = info.suffix();
  return info.absolutePath() + '/' + info.completeBaseName() + number + (suffix.isEmpty() ? QString() : '.' + suffix);
}

namespace {

bool wholeCounts(const TArray& a) {
  if (a.isComplex) return false;
  const int64_t n = int64_t(a.width) * a.height;
  for (int64_t i = 0; i < n; ++i) {
    const float v = a.data[i];
    if (!(v >= 0.0f && v <= 65535.0f) || v != std::floor(v)) return false;
  }
  return true;
}

} // namespace

bool TImageStack::SaveAsImageSeries(const QString& path) {
  const int n = NumberOfImages();
  for (int i = 0; i < n; ++i) {
    TImage* image = GetImage(i);
    if (image == nullptr || image->GetArray() == nullptr) continue;
    const QString name = SeriesFileName(path, i);
    const TArray work = image_encoders::WorkingCopy(*image, true);
    ImageFileSink sink(name);
    if (!sink.IsOpen() || !sink.Write(work.data, int64_t(work.FloatCount()) * 4) || !sink.Commit()) {
      PutMessage(writeErrorText(name, QStringLiteral("image %1 of %2 could not be written").arg(i + 1).arg(n)));
      return false;
    }
  }
  return true;
}

bool TImageStack::SaveAsTIFFImageSeries(const QString& path) {
  const int n = NumberOfImages();
  // 16 bits only when they hold every value exactly; else the whole series is float.
  bool sixteen = true;
  for (int i = 0; i < n && sixteen; ++i)
    if (TImage* image = GetImage(i))
      if (image->GetArray()) sixteen = wholeCounts(image_encoders::WorkingCopy(*image, true));
  if (!sixteen && n > 0)
    Report(QStringLiteral("%1: the images are not all whole numbers from 0 to 65535; the series is written as "
                          "32-bit float TIFF\n")
               .arg(QFileInfo(path).fileName()));
  for (int i = 0; i < n; ++i) {
    TImage* image = GetImage(i);
    if (image == nullptr || image->GetArray() == nullptr) continue;
    const QString name = SeriesFileName(path, i);
    const TArray work = image_encoders::WorkingCopy(*image, true);
    const int64_t count = int64_t(work.width) * work.height;
    ImageFileSink sink(name);
    bool ok = sink.IsOpen();
    if (ok && sixteen)
      ok = image_encoders::WriteTiffHead(sink, *image, kTiffGray16, work.width, work.height) &&
           image_encoders::WriteConverted<uint16_t>(sink, work.data, count);
    else if (ok)
      ok = image_encoders::WriteTiffHead(sink, *image, work.isComplex ? kTiffComplex64 : kTiffFloat32, work.width,
                                         work.height) &&
           sink.Write(work.data, int64_t(work.FloatCount()) * 4);
    if (!ok || !sink.Commit()) {
      if (ok) ok = false;
      PutMessage(writeErrorText(name, QStringLiteral("image %1 of %2 could not be written").arg(i + 1).arg(n)));
      return false;
    }
  }
  return true;
}
