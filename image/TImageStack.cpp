#include "image/TImageStack.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/Platform.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TArray3D.h"
#include "core/drawing/CurrentTool.h"
#include "image/ImageOwner.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TStackImage.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/formats/MRCFile.h"

int64_t MostImagePixels(double bytesPerPixel) {
  double most = double(kMaxImagePixels);
  most = std::min(most, double(MemoryCanBeHadBytes()) / bytesPerPixel);
  return int64_t(std::floor(most));
}

int64_t NewImageBytes(int64_t width, int64_t height, bool complex) {
  constexpr int64_t kDisplayBytesPerPixel = 2 * 4;
  return width * height * (int64_t(complex ? 2 : 1) * int64_t(sizeof(float)) + kDisplayBytesPerPixel);
}

int MostOversampling(int64_t width, int64_t height) {
  const double w = double(std::max<int64_t>(width, 1)), h = double(std::max<int64_t>(height, 1));
  const double pixels = w * h;
  // The sides that grow: a side of one pixel stays one.
  const int sides = (w > 1.0 ? 1 : 0) + (h > 1.0 ? 1 : 0);
  if (sides == 0) return 1;
  const double most = double(MostImagePixels(kOversampledImageBytesPerPixel)) / pixels;
  const double factor = sides == 2 ? std::sqrt(most) : most;
  return int(std::clamp(std::floor(factor), 1.0, double(INT32_MAX)));
}

TImageStack::~TImageStack() {
  NotifyObjectRemoved(this);
  if (mOutputFile) std::fclose(mOutputFile);
  for (TImage* image : mImages) {
    image->mImageStack = nullptr;
    delete image;
  }
}

void TImageStack::ImageDeleted(TImage* image) {
  // Working copies and other images that only point here are none of ours.
  if (!mImages.removeOne(image)) return;
  if (mCurrentImage == image) mCurrentImage = nullptr;
  if (mWindow) WindowClosed();
}

bool TImageStack::WindowClosed() {
  mWindow = nullptr;
  if (OwnedByAValue(this)) return false;
  delete this;
  return true;
}

bool TImageStack::RemoveImage(int i) {
  if (mFileBacked || i < 0 || i >= mImages.size()) return false;
  TImage* image = mImages[i];
  if (image->GetWindow() != nullptr && mImages.size() > 1) SetCurrentPosition(i > 0 ? i - 1 : 1);
  if (image->GetWindow() != nullptr) return false;
  mImages.removeAt(i);
  if (mCurrentPosition > i || mCurrentPosition >= mImages.size()) mCurrentPosition = std::max(0, mCurrentPosition - 1);
  if (mCurrentImage == image) mCurrentImage = mImages.isEmpty() ? nullptr : mImages[mCurrentPosition];
  image->mImageStack = nullptr;
  delete image;
  return true;
}

void TImageStack::attach(TImage* image) {
  image->mImageStack = this;
  image->mType = FourCharCode("stkI");
  image->mSurveyMode = mSurveyMode;
  image->SetInfo(QStringLiteral("ImageStack Position %1").arg(mCurrentPosition + 1).toLatin1().constData());
}

void TImageStack::AddImage(TImage* image) {
  if (image == nullptr) return;
  if (dynamic_cast<TStackImage*>(image) == nullptr) {
    // Every image of a stack is a stack image: a plain one is taken over
    // (and freed when its stack image cannot be made).
    std::unique_ptr<TImage> plain(image);
    auto* adopted = new TStackImage(image, this);
    plain->mImageStack = nullptr;
    plain.reset();
    image = adopted;
  }
  attach(image);
  mImages.append(image);
  if (mImages.size() == 1) {
    mCurrentImage = image;
    mCurrentPosition = 0;
    // The first image gives the stack its size, which sub-stacks are cut to.
    mWidth = image->mWidth;
    mHeight = image->mHeight;
  }
}

TImage* TImageStack::GetImage(int i) const {
  if (i < 0 || i >= NumberOfImages()) return nullptr;
  if (mFileBacked) return mCurrentImage;
  return mImages[i];
}

TImage* TImageStack::GetImage(int i) {
  if (i < 0 || i >= NumberOfImages()) return nullptr;
  if (!mFileBacked) {
    mImages[i]->mSurveyMode = mSurveyMode;
    return mImages[i];
  }
  makeCurrentFileImage();
  // A failed read leaves the cached image as it was.
  readFileImage(i, mCurrentImage);
  mCurrentImage->mSurveyMode = mSurveyMode;
  return mCurrentImage;
}

void TImageStack::makeCurrentFileImage() {
  if (mCurrentImage != nullptr) return;
  const bool complex = mDataType == ComplexFloatData || mDataType == ComplexInt16Data;
  mCurrentImage = new TStackImage(this, mWidth, mHeight, complex ? ComplexFloatData : FloatData);
  attach(mCurrentImage);
  mImages.append(mCurrentImage);
}

bool TImageStack::loadFirstFileImage(QString* why) {
  makeCurrentFileImage();
  if (readFileImage(0, mCurrentImage, why)) return true;
  // No stack without its first image: the cached image goes again.
  for (TImage* image : mImages) {
    image->mImageStack = nullptr;
    delete image;
  }
  mImages.clear();
  mCurrentImage = nullptr;
  return false;
}

bool TImageStack::readFileImage(int i, TImage* into, QString* why) const {
  const auto failed = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  QFile f(mFilePath);
  if (!f.open(QIODevice::ReadOnly)) return failed(QStringLiteral("the file cannot be opened (%1)").arg(f.errorString()));
  // MRC half floats have no pixel type of their own: their size is the mode's.
  const bool half = mMode == 12;
  const int bpp = half ? 2 : BytesPerPixel(mDataType);
  if (bpp <= 0) return failed(QStringLiteral("its pixel type is not known"));
  const int64_t count = int64_t(mWidth) * mHeight;
  const int64_t bytes = count * bpp;
  if (i < 0 || size_t(i) >= mImageOffsets.size()) return failed(QStringLiteral("image %1 has no place in the file").arg(i + 1));
  if (mImageOffsets[size_t(i)] < 0 || mImageOffsets[size_t(i)] > f.size() - bytes || !f.seek(mImageOffsets[size_t(i)]))
    return failed(QStringLiteral("the file ends before the end of image %1").arg(i + 1));
  std::vector<char> raw(static_cast<size_t>(bytes));
  if (f.read(raw.data(), bytes) != bytes) return failed(QStringLiteral("image %1 cannot be read (%2)").arg(i + 1).arg(f.errorString()));
  const bool complex = mDataType == ComplexFloatData || mDataType == ComplexDoubleData || mDataType == ComplexInt16Data;
  std::vector<float> pixels(static_cast<size_t>(count * (complex ? 2 : 1)));
  if (half) {
    // Through the MRC decoder, which knows 16-bit floats.
    TMRCFileHeader h;
    h.SetInt(TMRCFileHeader::NX, mWidth);
    h.SetInt(TMRCFileHeader::NY, mHeight);
    h.SetInt(TMRCFileHeader::NZ, 1);
    h.SetInt(TMRCFileHeader::MODE, 12);
    if (mSwapBytes) SwapBytes(raw.data(), long(count), Int16Data);
    std::vector<uint8_t> one(h.bytes, h.bytes + 1024);
    one.insert(one.end(), raw.begin(), raw.end());
    const FileBytes view(std::move(one));
    const DecodedImageFile d = DecodeMRCFile(view, QFileInfo(mFilePath).fileName());
    if (!d.ok) return failed(QStringLiteral("the 16-bit floats of image %1 cannot be decoded").arg(i + 1));
    pixels = d.images.front().pixels;
  } else {
    if (mSwapBytes) SwapBytes(raw.data(), long(count), mDataType);
    if (!ConvertToFloat(raw.data(), count, mDataType, pixels.data()))
      return failed(QStringLiteral("the values of image %1 cannot be converted").arg(i + 1));
  }
  if (mRowsReversed) ReverseRows(pixels.data(), mWidth * (complex ? 2 : 1), mHeight);
  into->SetData(pixels.data(), complex ? ComplexFloatData : FloatData, false);
  if (mCalibrated) {
    into->mCalibrationX = mSamplingX;
    into->mCalibrationY = mSamplingY;
    into->mPhysicalWidth = mSamplingX * float(mWidth);
    into->mPhysicalHeight = mSamplingY * float(mHeight);
    into->mCalibrationUnit = mUnitCode;
    into->UpdateCalibrationUnitString();
  }
  into->SetFilePath(mFilePath);
  into->mModified = false;
  return true;
}

TImageStack* TImageStack::FileBacked(const QString& path, int32_t width, int32_t height, ImageDataType type, bool swap,
                                     std::vector<int64_t> offsets, const DecodedImage& calibration, bool rowsReversed) {
  auto stack = std::make_unique<TImageStack>();
  stack->mFileBacked = true;
  stack->mFilePath = path;
  stack->mWidth = width;
  stack->mHeight = height;
  stack->mDataType = type;
  stack->mMode = -1;
  stack->mSwapBytes = swap;
  stack->mRowsReversed = rowsReversed;
  stack->mNumberOfImages = int32_t(offsets.size());
  stack->mImageOffsets = std::move(offsets);
  stack->mCalibrated = calibration.calibrated;
  stack->mSamplingX = calibration.samplingX;
  stack->mSamplingY = calibration.samplingY;
  stack->mUnitCode = calibration.unitCode;
  QString why;
  if (!stack->loadFirstFileImage(&why)) {
    PutMessage(QStringLiteral("Error reading %1: the first image of its stack cannot be read: %2")
                   .arg(QFileInfo(path).fileName(), why));
    return nullptr;
  }
  stack->SetFilePath(path);
  return stack.release();
}

int64_t MRCDecodedBytes(const QString& path) {
  FileBytes bytes;
  TMRCFileHeader header;
  if (!bytes.Open(path) || !header.Parse(bytes, nullptr)) return std::numeric_limits<int64_t>::max();
  const int32_t mode = header.mode();
  return DecodedPagesBytes(header.nx(), header.ny(), header.nz(), mode == 3 || mode == 4);
}

TImageStack::TImageStack(const QString& path)
    : TImageStack(path, MRCStackIsFileBacked(MRCDecodedBytes(path), uint64_t(ImportMemoryLimitBytes()))) {}

TImageStack::TImageStack(const QString& path, bool fileBacked) {
  FileBytes bytes;
  if (!bytes.Open(path)) throw "Error opening the MRC file";
  if (bytes.Size() < 1024) throw "Error in number of Bytes read";
  mFileBacked = fileBacked;
  TMRCFileHeader header;
  if (!mFileBacked) {
    // A large file read into memory shows its progress, closed on every way out.
    const ImageImportHooks hooks = GetImageImportHooks();
    const bool showProgress = bytes.Size() > kLargeMRCFileBytes && hooks.openProgress;
    struct ProgressCloser {
      const ImageImportHooks& hooks;
      bool open;
      ~ProgressCloser() {
        if (open && hooks.closeProgress) hooks.closeProgress();
      }
    } progress{hooks, showProgress};
    if (showProgress) hooks.openProgress("Reading MRC file");
    const DecodedImageFile d = DecodeMRCFile(bytes, QFileInfo(path).fileName(), &header);
    if (!d.ok) {
      PutMessage(d.error);
      throw "Error reading the MRC file";
    }
    mWidth = header.nx();
    mHeight = header.ny();
    mSwapBytes = header.mSwapBytes;
    mDataType = MRCModeDataType(header.mode());
    mZCalibration = d.zSampling;
    mZCalibrationUnit = d.zUnitCode;
    try {
      for (const DecodedImage& page : d.images) {
        std::unique_ptr<TImage> decoded(MakeImageFromDecoded(page, path, MRCSourceFormat, kMRCImageFile));
        auto* image = new TStackImage(decoded.get(), this);
        decoded.reset();
        image->SetFilePath(path);
        image->mFileType = kMRCImageFile;
        image->mModified = false;
        AddImage(image);
        if (showProgress && hooks.setProgress) hooks.setProgress(int(int64_t(mImages.size()) * 100 / int64_t(d.images.size())));
      }
    } catch (const std::bad_alloc&) {
      // The destructor does not run for a constructor that throws.
      for (TImage* image : mImages) {
        image->mImageStack = nullptr;
        delete image;
      }
      mImages.clear();
      PutMessage(OutOfMemoryMessage(QFileInfo(path).fileName()));
      throw "Error reading the MRC file";
    }
  } else {
    // Only the header is checked and the positions kept; image 0 is read.
    QString error;
    if (!header.Parse(bytes, &error)) {
      PutMessage(error);
      throw "Error reading the MRC file";
    }
    mWidth = header.nx();
    mHeight = header.ny();
    mNumberOfImages = header.nz();
    mMode = header.mode();
    mSwapBytes = header.mSwapBytes;
    mDataType = MRCModeDataType(mMode);
    const int bpp = MRCModeBytesPerPixel(mMode);
    const int64_t start = 1024 + int64_t(header.nsymbt());
    int64_t imageBytes = 0, all = 0;
    if (!PixelCountFits(mWidth, mHeight) || mNumberOfImages < 1 || bpp == 0 || header.nsymbt() < 0 ||
        !CheckedMul(mWidth, mHeight, bpp, imageBytes) || !CheckedMul(imageBytes, mNumberOfImages, all) ||
        !bytes.Contains(start, all)) {
      PutMessage(QStringLiteral("Error reading MRC file %1: its header does not match its size").arg(QFileInfo(path).fileName()));
      throw "Error reading the MRC file";
    }
    for (int i = 0; i < mNumberOfImages; ++i) mImageOffsets.push_back(start + i * imageBytes);
    const MRCLabelCalibration labels = ReadMRCLabels(header);
    const float xlen = header.Float(TMRCFileHeader::XLEN), ylen = header.Float(TMRCFileHeader::YLEN);
    if (labels.fromMaker && labels.hasX && labels.hasY) {
      mSamplingX = labels.x;
      mSamplingY = labels.y;
      mUnitCode = labels.hasUnit ? labels.unit : 0;
      mCalibrated = true;
    } else if (xlen > 0 && ylen > 0) {
      mSamplingX = xlen / float(mWidth);
      mSamplingY = ylen / float(mHeight);
      mUnitCode = 1;
      mCalibrated = true;
    }
    mFilePath = path;
    QString why;
    if (!loadFirstFileImage(&why)) {
      PutMessage(QStringLiteral("Error reading MRC file %1: its first section cannot be read: %2")
                     .arg(QFileInfo(path).fileName(), why));
      throw "Error reading the MRC file";
    }
  }
  SetFilePath(path);
  if (!mFileBacked) SetCurrentPosition(0);
}

TImageStack::TImageStack(const TImageStack* source, const Volume* volume) {
  mWidth = source->mWidth;
  mHeight = source->mHeight;
  mDataType = source->mDataType;
  mZCalibration = source->mZCalibration;
  mZCalibrationUnit = source->mZCalibrationUnit;
  auto* src = const_cast<TImageStack*>(source);
  if (volume == nullptr && source->mFileBacked) {
    // A file-backed copy reads the same file.
    mFileBacked = true;
    mSwapBytes = source->mSwapBytes;
    mRowsReversed = source->mRowsReversed;
    mNumberOfImages = source->mNumberOfImages;
    mImageOffsets = source->mImageOffsets;
    mMode = source->mMode;
    mSamplingX = source->mSamplingX;
    mSamplingY = source->mSamplingY;
    mUnitCode = source->mUnitCode;
    mCalibrated = source->mCalibrated;
    mFilePath = source->mFilePath;
    mName = source->mName;
    GetImage(0);
    return;
  }
  const int n = source->NumberOfImages();
  for (int z = 0; z < n; ++z) {
    if (volume && (z < volume->zStart || z >= volume->zEnd)) continue;
    TImage* image = src->GetImage(z);
    if (image == nullptr) continue;
    TRect r;
    TRect* rect = nullptr;
    if (volume) {
      r = TRect(volume->xStart, volume->yStart, volume->xEnd, volume->yEnd);
      rect = &r;
    }
    AddImage(new TStackImage(image, rect));
  }
  if (volume == nullptr) {
    mFilePath = source->mFilePath;
    mName = source->mName;
  } else if (!mImages.isEmpty()) {
    mWidth = mImages.front()->mWidth;
    mHeight = mImages.front()->mHeight;
  }
  SetCurrentPosition(0);
}

TImageStack::TImageStack(const TImageStack* source, const TRect* rect) {
  auto* src = const_cast<TImageStack*>(source);
  const int n = source->NumberOfImages();
  for (int z = 0; z < n; ++z)
    if (TImage* image = src->GetImage(z)) AddImage(new TStackImage(image, rect));
  if (!mImages.isEmpty()) {
    mWidth = mImages.front()->mWidth;
    mHeight = mImages.front()->mHeight;
  }
  mDataType = source->mDataType;
  if (rect == nullptr) {
    mFilePath = source->mFilePath;
    mName = source->mName;
  }
  SetCurrentPosition(0);
}

TImageStack::TImageStack(std::vector<std::vector<std::vector<double>>>& images) {
  for (auto& rows : images) {
    TImage plain(rows);
    auto* image = new TStackImage(&plain, this);
    attach(image);
    mImages.append(image);
  }
  if (!mImages.isEmpty()) {
    mWidth = mImages.front()->mWidth;
    mHeight = mImages.front()->mHeight;
  }
}

TImageStack& TImageStack::operator=(const TImageStack& source) {
  if (&source == this) return *this;
  for (TImage* image : mImages) {
    image->mImageStack = nullptr;
    delete image;
  }
  mImages.clear();
  mCurrentImage = nullptr;
  mName.clear();
  mWidth = source.mWidth;
  mHeight = source.mHeight;
  mSwapBytes = source.mSwapBytes;
  mRowsReversed = source.mRowsReversed;
  mDataType = source.mDataType;
  mFileBacked = source.mFileBacked;
  if (mFileBacked) {
    mImageOffsets = source.mImageOffsets;
    mNumberOfImages = source.mNumberOfImages;
    mMode = source.mMode;
    mSamplingX = source.mSamplingX;
    mSamplingY = source.mSamplingY;
    mUnitCode = source.mUnitCode;
    mCalibrated = source.mCalibrated;
    mFilePath = source.mFilePath;
    mName = source.mName;
    if (TImage* first = source.GetImage(0)) {
      auto* copy = new TStackImage(first, this);
      attach(copy);
      mImages.append(copy);
    }
  } else {
    for (TImage* image : source.mImages) {
      auto* copy = new TStackImage(image, this);
      attach(copy);
      mImages.append(copy);
    }
  }
  mCurrentPosition = 0;
  mCurrentImage = nullptr;
  mWindow = nullptr;
  return *this;
}

void TImageStack::SetCurrentPosition(int i) {
  mCurrentPosition = i;
  TImage* image = GetImage(i);
  if (image == nullptr) return;
  mCurrentImage = image;
  image->mSurveyMode = mSurveyMode;
  // The window that pages through the stack shows one of its images; a
  // pasted stack's window shows an image of its own, which stays.
  auto* host = dynamic_cast<TImageHost*>(mWindow);
  TImage* shown = host ? host->HostedImage() : nullptr;
  if (shown == nullptr || shown->mImageStack != this) {
    image->Update(true);
    return;
  }
  if (shown != image) {
    // The new image takes the place, size and look of the one it replaces.
    image->mRect = shown->mRect;
    image->mMagnification = shown->mMagnification;
    image->mWindowMagnification = shown->mWindowMagnification;
    shown->mDisplayed = false;
    shown->SetWindow(nullptr);
  }
  image->mDisplayed = true;
  image->Update(true);
  host->ShowHostedImage(image);
  PostObjectInfo(image);
  if (const auto& show = GetImageInteractionHooks().showDisplaySettings) show(image);
}

void TImageStack::Display() {
  if (mWindow != nullptr) {
    if (GetImage(mCurrentPosition) == nullptr) return;
    SetCurrentPosition(mCurrentPosition);
    if (!mName.isEmpty() && mCurrentImage) mCurrentImage->SetName(mName);
    return;
  }
  mCurrentPosition = 0;
  TImage* image = GetImage(0);
  if (image == nullptr) return;
  mCurrentImage = image;
  image->mSurveyMode = mSurveyMode;
  if (!mName.isEmpty()) image->SetName(mName);
  image->Display(nullptr, nullptr);
  if (mWindow == nullptr) mWindow = image->GetWindow();
  PostObjectInfo(image);
  if (const auto& show = GetImageInteractionHooks().showDisplaySettings) show(image);
}

void TImageStack::SetFilePath(const QString& path) {
  mFilePath = path;
  mName = QFileInfo(path).fileName();
}

void TImageStack::SetName(const QString& name) {
  mName = name;
  if (mCurrentImage) mCurrentImage->SetName(name);
}

bool TImageStack::Save(const QString& path) {
  TImage* first = GetImage(0);
  if (first == nullptr) return false;
  const TMRCFileHeader header(this);
  const int w = first->mWidth, h = first->mHeight;
  const bool complex = first->IsComplex();
  const int64_t bytes = int64_t(w) * h * (complex ? 8 : 4);
  // Through the sink: the old file stays until every image is written.
  const QString target = MRCFileNameFor(path, QStringLiteral("stack"));
  const auto failed = [&target](const QString& why) {
    PutMessage(QStringLiteral("Error writing %1: %2").arg(target, why));
    return false;
  };
  ImageFileSink sink(target);
  if (!sink.IsOpen()) return failed(QStringLiteral("the file cannot be created"));
  if (!sink.Write(header.bytes, 1024)) {
    sink.Cancel();
    return failed(QStringLiteral("the header could not be written"));
  }
  for (int i = 0; i < NumberOfImages(); ++i) {
    TImage* image = GetImage(i);
    if (image == nullptr || image->GetArray() == nullptr || image->mWidth != w || image->mHeight != h ||
        image->IsComplex() != complex) {
      sink.Cancel();
      return failed(QStringLiteral("image %1 differs from the first in size or kind").arg(i + 1));
    }
    if (!sink.Write(image->GetArray()->data, bytes)) {
      sink.Cancel();
      return failed(QStringLiteral("image %1 could not be written").arg(i + 1));
    }
  }
  if (!sink.Commit()) return failed(QStringLiteral("the file could not be completed"));
  if (!mFileBacked)
    for (TImage* image : mImages) image->mModified = false;
  return true;
}

void TImageStack::MarkChangedInPlace() {
  if (mFileBacked) return;
  for (TImage* image : mImages) image->mModified = true;
}
