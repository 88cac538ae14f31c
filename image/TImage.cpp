// The image object: data model, counters, calibration units, peak lists,
// pixel conversion, naming and construction.

#include "image/TImage.h"

#include <QFile>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "core/linalg/Matrix.h"
#include "core/linalg/Vector.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/ImagePalette.h"
#include "image/TImageStack.h"
#include "image/TLineTrace.h"
#include "image/TPeak.h"

std::atomic<int32_t> TImage::numberOfAllocatedImages{0};
std::atomic<int64_t> TImage::sizeOfAllocatedImages{0};

TImage* gExperimentalImage = nullptr;
QString gExperimentalImageName;
TImage* gStandardDeviationImage = nullptr;
void (*gExperimentalImageCleared)() = nullptr;
ImageRemovedNotifier gNotifyImageRemoved = nullptr;

namespace {

bool isComplexType(ImageDataType type) { return type == ComplexFloatData || type == ComplexDoubleData; }

bool hasConversion(ImageDataType type) {
  return (type >= Int8Data && type <= ComplexDoubleData) || type == ColorData;
}

} // namespace

// ---- data model -------------------------------------------------------------------

int64_t TImage::PixelBytes() const {
  if (mArray == nullptr) return 0;
  return int64_t(mArray->width) * mArray->height * (mArray->isComplex ? 8 : 4);
}

void TImage::setObjectRectFromSize() {
  const TRect r = imageRect();
  mRect.setCoords(r.left, r.top, r.right, r.bottom);
}

void TImage::initialise() {
  mType = FourCharCode("imag");
  SetInfo("Image");
  for (int i = 0; i < 256; ++i) mLUT[i] = i;
}

void TImage::adoptArray(TArray* array, bool oneRowDisplayTypes) {
  mArray = array;
  mWidth = array ? array->width : 0;
  mHeight = array ? array->height : 0;
  mIsComplex = array ? array->isComplex : false;
  mData = array ? array->data : nullptr;
  mPhysicalWidth = float(mWidth) * mCalibrationX;
  mPhysicalHeight = float(mHeight) * mCalibrationY;
  if (oneRowDisplayTypes) mDisplayType = (mHeight == 1) ? (mIsComplex ? kDisplayComplexLinePlot : kDisplayLinePlot) : kDisplayRaster;
  setObjectRectFromSize();
  // Made once the pixels exist, so that a failed allocation leaves nothing behind.
  if (mPalette == nullptr) mPalette = new TPalette(GrayScaleEntries().data(), 256);
  numberOfAllocatedImages.fetch_add(1);
  sizeOfAllocatedImages.fetch_add(PixelBytes());
}

TImage::~TImage() {
  sizeOfAllocatedImages.fetch_sub(PixelBytes());
  numberOfAllocatedImages.fetch_sub(1);
  if (gExperimentalImage == this) {
    gExperimentalImage = nullptr;
    gExperimentalImageName.clear();
    if (gExperimentalImageCleared != nullptr) gExperimentalImageCleared();
  }
  if (gStandardDeviationImage == this) gStandardDeviationImage = nullptr;
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  delete mPalette;
  mPalette = nullptr;
  delete mArray;
  mArray = nullptr;
  delete mLineTrace;
  mLineTrace = nullptr;
  delete mQImage;
  mQImage = nullptr;
  delete mRenderedFrame;
  mRenderedFrame = nullptr;
  delete mPeakList;
  mPeakList = nullptr;
  // A stack deletes its images with their link cleared; an image still
  // linked is deleted by someone else, and its stack must not keep it.
  if (TImageStack* stack = mImageStack) {
    mImageStack = nullptr;
    stack->ImageDeleted(this);
  }
  if (gNotifyImageRemoved != nullptr) {
    try {
      gNotifyImageRemoved(this);
    } catch (...) {
    }
  }
}

void TImage::UpdateCalibrationUnitString() {
  static const char* const xTexts[] = {"Pixels", "A", "nm", "1/Pixels", "1/A", "1/nm", "eV"};
  if (mCalibrationUnit < 0 || mCalibrationUnit > 6) return;
  std::strcpy(mUnitStringX, xTexts[mCalibrationUnit]);
  std::strcpy(mUnitStringY, mCalibrationUnit == kElectronVolt ? "Counts" : xTexts[mCalibrationUnit]);
}

void TImage::ConvertingToComplex() {
  if (mArray != nullptr && !mArray->isComplex) sizeOfAllocatedImages.fetch_add(4 * int64_t(mWidth) * mHeight);
}

void TImage::ConvertingToReal() {
  if (mArray != nullptr && mArray->isComplex) sizeOfAllocatedImages.fetch_sub(4 * int64_t(mWidth) * mHeight);
}

void TImage::SetPeakList(TListArray<TPeak>* list) {
  if (list == mPeakList) return;
  delete mPeakList;
  mPeakList = list;
}

void TImage::SetPeakList(TImage* table) {
  delete mPeakList;
  mPeakList = new TListArray<TPeak>();
  if (table == nullptr || table->mArray == nullptr) return;
  const TArray& a = *table->mArray;
  const int stride = a.isComplex ? 2 : 1;
  for (int row = 0; row < a.height; ++row) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3 && c < a.width; ++c) v[c] = a.data[(int64_t(row) * a.width + c) * stride];
    mPeakList->AddObject(new TPeak(v[0], v[1], v[2]));
  }
}

void TImage::SetPeakList(TPeakList* list) {
  delete mPeakList;
  mPeakList = new TListArray<TPeak>();
  if (list == nullptr) return;
  for (int i = 0; i < list->NumberOfPeaks(); ++i)
    if (TPeak* p = list->GetPeak(i)) mPeakList->AddObject(new TPeak(*p));
}

TPeakList* TImage::peakList() {
  if (mPeakList == nullptr) return nullptr;
  // A peak list puts every addition at its front: reading the image's peaks
  // from the last gives the list the image's order.
  std::vector<const TPeak*> peaks;
  peaks.reserve(size_t(mPeakList->count));
  for (long long i = 0; i < mPeakList->count; ++i)
    if (TPeak* p = mPeakList->GetObject(int(i))) peaks.push_back(p);
  auto* result = new TPeakList();
  for (auto p = peaks.rbegin(); p != peaks.rend(); ++p) result->AddPeak(new TPeak(**p));
  return result;
}

// ---- pixel data ---------------------------------------------------------------------

void TImage::SetData(const void* source, ImageDataType type, bool columnOrder) {
  if (mArray != nullptr) {
    if (isComplexType(type)) {
      if (!mArray->isComplex) {
        ConvertingToComplex();
        mArray->MakeComplex();
      }
      mIsComplex = true;
    } else {
      if (mArray->isComplex) {
        ConvertingToReal();
        mArray->MakeReal();
      }
      mIsComplex = false;
    }
    if (source != nullptr && hasConversion(type)) mArray->SetData(source, type, columnOrder);
  }
  mData = mArray ? mArray->data : nullptr;
  SetMeanAndStandardDeviation();
}

namespace {

// Reads packed complex values (pairs of floats for type 9, of doubles otherwise).
class PackedReader {
public:
  PackedReader(const void* source, ImageDataType type)
      : f(type == ComplexFloatData ? static_cast<const float*>(source) : nullptr),
        d(type == ComplexFloatData ? nullptr : static_cast<const double*>(source)) {}
  Cmplx next() {
    Cmplx v;
    if (f != nullptr) {
      v = Cmplx{f[0], f[1]};
      f += 2;
    } else {
      v = Cmplx{float(d[0]), float(d[1])};
      d += 2;
    }
    return v;
  }

private:
  const float* f;
  const double* d;
};

void put(TArray* a, int h, int k, Cmplx v) {
  float* p = a->GetRealHK(h, k);
  p[0] = v.re;
  p[1] = v.im;
}

void putConj(TArray* a, int h, int k, Cmplx v) { put(a, h, k, Cmplx{v.re, -v.im}); }

// The rows of both packed layouts; the DM4 layout holds one more value per row.
void unpackRows(TArray* a, const void* source, ImageDataType type, bool dm4) {
  const int W = a->width, H = a->height, m = W / 2, n = H / 2;
  if (!dm4 && W <= 1) return;
  PackedReader in(source, type);
  const int lastColumn = dm4 ? m : m - 1;
  for (int k = n; k >= -n + 1; --k) {
    const Cmplx v = in.next();
    if (k <= 0) {
      put(a, 0, k, v);
      putConj(a, 0, -k, v);
    } else {
      putConj(a, m, n - k, v);
      put(a, m, k - n, v);
    }
    if (!dm4 && m == 1) continue;
    for (int j = 1; j <= lastColumn; ++j) {
      const Cmplx w = in.next();
      put(a, -j, k, w);
      putConj(a, j, -k, w);
    }
  }
}

} // namespace

void TImage::SetPackedComplexDM3Data(const void* source, ImageDataType type) {
  if (mArray == nullptr || !mArray->isComplex || source == nullptr) return;
  unpackRows(mArray, source, type, false);
  if (mArray->width <= 1) return;
  const int m = mArray->width / 2, n = mArray->height / 2;
  float* a00 = mArray->GetRealHK(0, 0);
  const float c = a00[1];
  a00[1] = 0.0f;
  put(mArray, 0, n, Cmplx{-c, 0.0f});
  float* am0 = mArray->GetRealHK(m, 0);
  const float d = am0[1];
  put(mArray, m, n, Cmplx{d, 0.0f});
  am0[1] = 0.0f;
  mData = mArray->data;
}

void TImage::SetPackedComplexDM4Data(const void* source, ImageDataType type) {
  if (mArray == nullptr || !mArray->isComplex || source == nullptr) return;
  unpackRows(mArray, source, type, true);
  const int m = mArray->width / 2, n = mArray->height / 2;
  mArray->GetRealHK(0, 0)[1] = 0.0f;
  mArray->GetRealHK(0, n)[1] = 0.0f;
  mArray->GetRealHK(m, n)[1] = 0.0f;
  mArray->GetRealHK(m, 0)[1] = 0.0f;
  mData = mArray->data;
}

void TImage::SetFilePath(const QString& path) {
  mFilePath = path;
  mFileInfo = QFileInfo(path);
  mName = mFileInfo.completeBaseName();
  mHasFile = true;
  mFileKeepsValues = true;
}

void TImage::SetName(const QString& name) {
  mName = name;
  if (mWindow == nullptr) return;
  const unsigned int kind = mWindow->GetWindowType();
  if (kind == FourCharCode("igrf") || kind == FourCharCode("iwnd"))
    mWindow->setWindowTitle(QString::fromLatin1(mWindow->GetWindowTag()) + QStringLiteral(" : ") + mName);
}

void TImage::SetName(const char* name) { SetName(name ? QString::fromUtf8(name) : QString()); }

// ---- construction -------------------------------------------------------------------

TImage::TImage(int width, int height, const void* data, float gamma, ImageDataType type) {
  initialise();
  mGamma = gamma;
  auto array = std::make_unique<TArray>(width, height, isComplexType(type) ? ComplexArraySpace : RealArraySpace);
  adoptArray(array.release(), true);
  if (data != nullptr && hasConversion(type) && type != ColorData) SetData(data, type, false);
}

TImage::TImage(int width, int height, ImageDataType type, const void* data, float gamma)
    : TImage(width, height, data, gamma, type) {}

TImage::TImage(int width, int height, ImageDataType type, TArray::UnsetValues unset, float gamma) {
  initialise();
  mGamma = gamma;
  auto array = std::make_unique<TArray>(width, height, isComplexType(type) ? ComplexArraySpace : RealArraySpace, unset);
  adoptArray(array.release(), true);
}

namespace {

// The rectangle clipped to 0 <= left, 0 <= top, right <= w, bottom <= h.
TRect clipped(const TRect& r, int w, int h) {
  TRect c = r;
  if (c.left < 0) c.left = 0;
  if (c.top < 0) c.top = 0;
  if (c.right > w) c.right = w;
  if (c.bottom > h) c.bottom = h;
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

} // namespace

TImage::TImage(const TArray* array, const TRect* rect) {
  initialise();
  if (rect != nullptr) {
    const TRect c = clipped(*rect, array->width, array->height);
    adoptArray(new TArray(*array, &c), true);
  } else {
    adoptArray(new TArray(*array), true);
  }
}

TImage::TImage(const TArray& array, const TRect* rect) : TImage(&array, rect) {}

TImage::TImage(const TImage* source, const TRect* rect) : TObject(static_cast<const TObject&>(*source)) {
  copySettingsFrom(*source, rect, true);
}

TImage::TImage(const TImage& source, const TRect* rect) : TObject(static_cast<const TObject&>(source)), TCommander() {
  copySettingsFrom(source, rect, false);
}

TImage::TImage(const TImage& source, AdoptedPixels adopted)
    : TObject(static_cast<const TObject&>(source)), TCommander() {
  copySettingsFrom(source, nullptr, adopted.commandCopy, adopted.pixels);
}

void TImage::copySettingsFrom(const TImage& source, const TRect* rect, bool pointerForm, TArray* given) {
  mWindow = nullptr;
  initialise();
  // A copy of a stack's image or of a volume's section belongs to no stack
  // or volume: it is a plain image.
  const bool owned = source.mType == FourCharCode("stkI") || source.mType == FourCharCode("sect");
  mType = owned ? FourCharCode("imag") : source.mType;
  mCalibrationX = source.mCalibrationX;
  mCalibrationY = source.mCalibrationY;
  std::memcpy(mUnitStringX, source.mUnitStringX, 15);
  std::memcpy(mUnitStringY, source.mUnitStringY, 15);
  mUnitStringX[15] = mUnitStringY[15] = '\0';
  mCalibrationUnit = source.mCalibrationUnit;
  mComplexDisplayMode = source.mComplexDisplayMode;
  mLogScale = source.mLogScale;
  mSurveyMode = source.mSurveyMode;
  mPaletteType = source.mPaletteType;
  mWhiteBackground = source.mWhiteBackground;
  mRealBeforeTransform = source.mRealBeforeTransform;
  mFourierOfRealImage = source.mFourierOfRealImage;
  mMean = source.mMean;
  mStandardDeviation = source.mStandardDeviation;
  mMinimum = source.mMinimum;
  mBlackLimit = source.mBlackLimit;
  mWhiteLimit = source.mWhiteLimit;
  mMaximum = source.mMaximum;
  mContrast = source.mContrast;
  mBrightness = source.mBrightness;
  mCrossHairMinimum = source.mCrossHairMinimum;
  mCrossHairMaximum = source.mCrossHairMaximum;
  mEntireImageMinimum = source.mEntireImageMinimum;
  mEntireImageMaximum = source.mEntireImageMaximum;
  mRealSpace = source.mRealSpace;

  const int W = source.mWidth, H = source.mHeight;
  TArray* pixels = nullptr;
  if (rect == nullptr) {
    mGamma = source.mGamma;
    mCalibrationOffset = source.mCalibrationOffset;
    mMeanIsZero = source.mMeanIsZero;
    mLimitsFixed = source.mLimitsFixed;
    pixels = given ? given : source.mArray ? new TArray(*source.mArray) : new TArray(W, H, RealArraySpace);
    adoptArray(pixels, false);
    mPhysicalWidth = source.mPhysicalWidth;
    mPhysicalHeight = source.mPhysicalHeight;
    mDisplayType = pointerForm ? source.mDisplayType : kDisplayRaster;
  } else {
    const TRect c = clipped(*rect, W, H);
    const int w = c.right - c.left, h = c.bottom - c.top;
    mGamma = 90.0f;
    const TArray* s = source.mArray;
    if (s == nullptr) {
      pixels = new TArray(w, h, RealArraySpace);
    } else if (s->storageMode == RealSpaceStorage) {
      pixels = new TArray(*s, &c);
    } else {
      pixels = new TArray(w, h, s->isComplex ? ComplexArraySpace : RealArraySpace);
      const int h0 = int16_t(c.left - W / 2), h1 = int16_t(c.right - W / 2);
      const int k0 = int16_t(c.top - H / 2), k1 = int16_t(c.bottom - H / 2);
      const int floats = s->isComplex ? 2 : 1;
      // The frequency window stays in FFT order in the reference form; the
      // pointer form centres it, except for a window that starts at the zero
      // frequency and is at most one element past it on each axis.
      const bool keepOrder = !pointerForm || (h0 == 0 && k0 == 0 && std::abs(h0 + h1) <= 1 && std::abs(k0 + k1) <= 1);
      for (int k = k0; k < k1; ++k)
        for (int hh = h0; hh < h1; ++hh) {
          const float* src = s->GetRealHK(hh, k);
          float* dst = keepOrder ? pixels->GetRealHK(hh, k) : pixels->data + (int64_t(k - k0) * w + (hh - h0)) * floats;
          for (int f = 0; f < floats; ++f) dst[f] = src[f];
        }
      if (keepOrder) {
        pixels->storageMode = ReciprocalSpaceStorage;
      } else {
        pixels->storageMode = RealSpaceStorage;
        mRealSpace = true;
      }
    }
    adoptArray(pixels, true);
    mPhysicalWidth = W > 0 ? source.mPhysicalWidth * float(w) / float(W) : 0.0f;
    mPhysicalHeight = H > 0 ? source.mPhysicalHeight * float(h) / float(H) : 0.0f;
  }

  // The built-in kinds are rebuilt from their kind; other kinds keep the copied palette.
  PaletteEntries entries;
  bool rebuild = true;
  if (!pointerForm) {
    entries = GrayScaleEntries();
    mPaletteType = kGrayScalePalette;
  } else if (mPaletteType == kRainbowPalette) {
    entries = RainbowEntries();
  } else if (mPaletteType == kBlackBodyPalette) {
    entries = BlackBodyEntries();
  } else if (mPaletteType == kGrayScalePalette) {
    entries = GrayScaleEntries();
  } else {
    rebuild = false;
  }
  if (rebuild) {
    delete mPalette;
    mPalette = new TPalette(entries.data(), 256);
  } else if (source.mPalette != nullptr) {
    delete mPalette;
    mPalette = new TPalette(source.mPalette);
  }
  if (mWidth == 1 || mHeight == 1) mRect = source.mRect;
}

TImage::TImage(const TImage& real, const TImage& imaginary) {
  initialise();
  mCalibrationX = real.mCalibrationX;
  mCalibrationY = real.mCalibrationY;
  std::memcpy(mUnitStringX, real.mUnitStringX, sizeof mUnitStringX);
  std::memcpy(mUnitStringY, real.mUnitStringY, sizeof mUnitStringY);
  mCalibrationUnit = real.mCalibrationUnit;
  mGamma = real.mGamma;
  adoptArray(new TArray(*real.mArray, *imaginary.mArray), false);
  mPhysicalWidth = real.mPhysicalWidth;
  mPhysicalHeight = real.mPhysicalHeight;
  mDisplayType = kDisplayRaster;
}

TImage::TImage(TObjectWindow* window, const TArray* array, float gamma) : TObject(window) {
  initialise();
  mGamma = gamma;
  adoptArray(new TArray(*array), true);
  SetMeanAndStandardDeviation();
}

TImage::TImage(TArray* array, float gamma) {
  initialise();
  mGamma = gamma;
  adoptArray(new TArray(*array), true);
}

TImage::TImage(std::vector<std::vector<double>>& rows) {
  initialise();
  adoptArray(new TArray(rows), true);
}

TImage::TImage(std::vector<double>& values) {
  initialise();
  adoptArray(new TArray(values), false);
  mDisplayType = kDisplayLinePlot;
}

namespace {

// Element (i, j) of the matrix into pixel (j, i); the matrix's own ordering
// decides where the element is stored.
void copyMatrixPixels(const Matrix& matrix, TArray* array) {
  const bool complex = array->isComplex;
  for (int y = 0; y < matrix.rows; ++y) {
    for (int x = 0; x < matrix.cols; ++x) {
      const DCmplx z = matrix.element(y, x);
      const int64_t pixel = int64_t(y) * matrix.cols + x;
      if (complex) {
        array->data[2 * pixel] = float(z.re);
        array->data[2 * pixel + 1] = float(z.im);
      } else {
        array->data[pixel] = float(z.re);
      }
    }
  }
}

void copyVectorPixels(const Vector& vector, TArray* array) {
  const bool complex = array->isComplex;
  for (int i = 0; i < vector.count; ++i) {
    const DCmplx z = vector.element(i);
    if (complex) {
      array->data[2 * i] = float(z.re);
      array->data[2 * i + 1] = float(z.im);
    } else {
      array->data[i] = float(z.re);
    }
  }
}

void markArrayStatisticsStale(TArray* array) {
  array->cachedMean = kStatisticNotComputed;
  array->cachedStdv = kStatisticNotComputed;
  array->cachedMin = float(kStatisticNotComputed);
  array->cachedMax = float(kStatisticNotComputed);
}

} // namespace

TImage::TImage(const Matrix& matrix) {
  initialise();
  const int w = matrix.defined() ? matrix.cols : 0, h = matrix.defined() ? matrix.rows : 0;
  adoptArray(new TArray(w, h, matrix.complex ? ComplexArraySpace : RealArraySpace), true);
  if (mArray->data != nullptr) copyMatrixPixels(matrix, mArray);
  SetMeanAndStandardDeviation();
}

TImage::TImage(const Matrix* matrix) : TImage(*matrix) {}

TImage::TImage(const Vector& vector) {
  initialise();
  adoptArray(new TArray(vector.count, 1, vector.complex ? ComplexArraySpace : RealArraySpace), false);
  mDisplayType = kDisplayLinePlot;
  if (mArray->data != nullptr) copyVectorPixels(vector, mArray);
  SetMeanAndStandardDeviation();
}

TImage::TImage(const Vector* vector) : TImage(*vector) {}

TImage& TImage::operator=(const Matrix& matrix) {
  if (mArray == nullptr || matrix.cols != mArray->width || matrix.rows != mArray->height)
    throw "attempting to equate an Image to a Matrix of different size";
  copyMatrixPixels(matrix, mArray);
  markArrayStatisticsStale(mArray);
  mModified = true;
  return *this;
}

TImage& TImage::operator=(const Vector& vector) {
  if (mArray == nullptr || int64_t(vector.count) != int64_t(mArray->width) * mArray->height)
    throw "attempting to equate an Image to a Vector of different size";
  copyVectorPixels(vector, mArray);
  markArrayStatisticsStale(mArray);
  mModified = true;
  return *this;
}

TImage::TImage(const QString&) {
  initialise();
  adoptArray(nullptr, false);
  mModified = false;
}

TImage::TImage(QImage& picture) {
  initialise();
  const int w = picture.width(), h = picture.height();
  adoptArray(new TArray(w, h, RealArraySpace), false);
  mDisplayType = kDisplayRaster;
  float* out = mArray->data;
  const int depth = picture.depth();
  for (int y = 0; y < h && out != nullptr; ++y) {
    const uchar* line = picture.constScanLine(y);
    float* row = out + int64_t(y) * w;
    for (int x = 0; x < w; ++x) {
      switch (depth) {
        case 8: row[x] = float(line[x]); break;
        case 16: row[x] = float(reinterpret_cast<const quint16*>(line)[x]); break;
        case 24: {
          const uchar* p = line + 3 * x;
          row[x] = float(p[2] * 0.11 + (p[0] * 0.3 + p[1] * 0.59));
          break;
        }
        case 32: {
          // Through pixel() so that every 32-bit layout gives its own channels.
          const QRgb c = picture.pixel(x, y);
          row[x] = float(0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c));
          break;
        }
        default: break;
      }
    }
  }
  SetMeanAndStandardDeviation();
}

TImage& TImage::operator=(const TImage& other) {
  if (this == &other) return *this;
  sizeOfAllocatedImages.fetch_sub(PixelBytes());
  delete mQImage;
  mQImage = nullptr;
  delete mLineTrace;
  mLineTrace = nullptr;
  mWidth = other.mWidth;
  mHeight = other.mHeight;
  mGamma = other.mGamma;
  mRect = other.mRect;
  mType = other.mType;
  mCalibrationUnit = other.mCalibrationUnit;
  mComplexDisplayMode = other.mComplexDisplayMode;
  mDisplayType = other.mDisplayType;
  mPaletteType = other.mPaletteType;
  mPhysicalWidth = other.mPhysicalWidth;
  mPhysicalHeight = other.mPhysicalHeight;
  mCalibrationX = other.mCalibrationX;
  mCalibrationY = other.mCalibrationY;
  std::memcpy(mUnitStringX, other.mUnitStringX, sizeof mUnitStringX);
  std::memcpy(mUnitStringY, other.mUnitStringY, sizeof mUnitStringY);
  mMinimum = other.mMinimum;
  mBlackLimit = other.mBlackLimit;
  mWhiteLimit = other.mWhiteLimit;
  mMaximum = other.mMaximum;
  mContrast = other.mContrast;
  mBrightness = other.mBrightness;
  std::memcpy(mHistogram, other.mHistogram, sizeof mHistogram);
  mMeanIsZero = other.mMeanIsZero;
  mRealSpace = other.mRealSpace;
  mRealBeforeTransform = other.mRealBeforeTransform;
  mFourierOfRealImage = other.mFourierOfRealImage;
  mLimitsFixed = other.mLimitsFixed;
  mLogScale = other.mLogScale;
  mMean = other.mMean;
  mStandardDeviation = other.mStandardDeviation;
  SetInfo("Image");
  mDisplayed = false;
  mModified = true;
  // The display array may be the old pixel array; it is rebuilt on the next rendering.
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  mOwnsDisplayArray = false;
  if (other.mArray == nullptr) {
    delete mArray;
    mArray = nullptr;
  } else if (mArray != nullptr && mArray->data != nullptr && mArray->count != other.mArray->count) {
    // The arrays' own assignment refuses a size change; the image takes the other's size.
    delete mArray;
    mArray = new TArray(*other.mArray);
  } else if (mArray != nullptr) {
    *mArray = *other.mArray;
  } else {
    mArray = new TArray(*other.mArray);
  }
  mIsComplex = mArray ? mArray->isComplex : false;
  mData = mArray ? mArray->data : nullptr;
  sizeOfAllocatedImages.fetch_add(PixelBytes());
  return *this;
}

TImage& TImage::AssignTakingPixels(TImage& other) {
  if (this == &other) return *this;
  // The pixels stay counted once: this image's are released by the
  // assignment (the other has none then), and the other's go with them.
  TArray* pixels = other.mArray;
  if (other.mOwnsDisplayArray) delete other.mDisplayArray;
  other.mDisplayArray = nullptr;
  other.mOwnsDisplayArray = false;
  other.mArray = nullptr;
  other.mData = nullptr;
  *this = other;
  mArray = pixels;
  mIsComplex = mArray ? mArray->isComplex : false;
  mData = mArray ? mArray->data : nullptr;
  return *this;
}

TObject* TImage::Copy() { return new TImage(this, nullptr); }

void TImage::GetObjectInfoText(char* buffer) {
  const QByteArray name = mName.toUtf8();
  std::snprintf(buffer, 256, "Image: \n%s\nWidth = %d\nHeight = %d", name.constData(), mWidth, mHeight);
}

void TImage::DisplayAt(int x, int y, TObjectWindow* window, TRect* rect) {
  mWindowPosition[0] = x;
  mWindowPosition[1] = y;
  Display(window, rect);
}
