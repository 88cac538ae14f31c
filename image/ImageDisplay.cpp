// Display rendering: the display array, the survey that proposes display
// limits, the look-up table, the 8-bit display picture and its histogram,
// export scaling, zooming and tiling.

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/progress/ParallelParts.h"
#include "image/ImagePalette.h"
#include "image/TDisplaySettings.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

// The real array of the component a complex array shows in the mode, made in
// one pass (no copy of the complex data), in the array's storage order.
std::unique_ptr<TArray> componentByMode(const TArray& a, int mode) {
  std::unique_ptr<TArray> r;
  switch (mode) {
    case kPhase: r = std::make_unique<TArray>(Phase(a)); break;
    case kIntensity: r = std::make_unique<TArray>(Intensity(a)); break;
    case kRealPart: r = std::make_unique<TArray>(Real(a)); break;
    case kImaginaryPart: r = std::make_unique<TArray>(Imag(a)); break;
    default: r = std::make_unique<TArray>(Modulus(a)); break;
  }
  r->storageMode = a.storageMode;
  return r;
}

// The rows of a large pass shared out over the engine's parts.
constexpr size_t kRowsPerPart = 16;

// The intensity of a transform in FFT order, centred as
// TArray::ConvertToRealSpaceStorage centres it (row 0 and column 0 cleared),
// in one pass over the complex data into one new real array; with
// logOfOnePlus its log display's values, log(1 + intensity), in the same
// pass.
std::unique_ptr<TArray> centredIntensity(const TArray& a, bool logOfOnePlus) {
  const int w = a.width, h = a.height;
  auto r = std::make_unique<TArray>(w, h, RealArraySpace, TArray::UnsetValues{});
  // Fresh pages, first touched by the parts: huge ones where they can be had.
  AdviseHugePages(r->data, size_t(r->count) * sizeof(float));
  const int shift = w - w / 2;
  RunInParts(size_t(h), kRowsPerPart, [&](size_t first, size_t end) {
    for (int y = int(first); y < int(end); ++y) {
      const float* row = a.data + 2 * int64_t(positiveModulo(y - h / 2, h)) * w;
      float* out = r->data + int64_t(y) * w;
      for (int x = 0; x < w; ++x) {
        const int sx = x + shift < w ? x + shift : x + shift - w;
        const float re = row[2 * sx], im = row[2 * sx + 1];
        out[x] = re * re + im * im;
      }
      if (logOfOnePlus)
        for (int x = 0; x < w; ++x) out[x] = std::log(out[x] + 1.0f);
    }
  });
  if (w > 1 && h > 1) {
    std::fill(r->data, r->data + w, 0.0f);
    for (int y = 1; y < h; ++y) r->data[int64_t(y) * w] = 0.0f;
  }
  r->storageMode = RealSpaceStorage;
  return r;
}

float minimumOf(const TArray& a) {
  float m = 1e30f;
  for (int i = 0; i < a.count; ++i) m = std::min(m, a.data[i]);
  return m;
}

bool isRectangular(float gamma) { return gamma == 90.0f; }

// What the survey takes from every value of the display array.
struct SurveyBlocks {
  float minimum = 1e25f, maximum = -1e25f, maximumBesideCentre = -1e25f;
  double sumAbove = 0.0;  // of the values above 0.01
  int64_t countAbove = 0;
};

SurveyBlocks surveyBlocks(const float* v, int64_t count, int64_t centre) {
  constexpr int64_t kBlock = int64_t(1) << 16;
  const int64_t blockCount = (count + kBlock - 1) / kBlock;
  std::vector<SurveyBlocks> partial(size_t(std::max<int64_t>(blockCount, 0)));
  RunForEachIndex(int(blockCount), [&](int b) {
    const int64_t first = int64_t(b) * kBlock, end = std::min(count, first + kBlock);
    // Eight of each side by side (chains of their own, joined in order at
    // the end), kept here and written once: the blocks' results lie side
    // by side.
    constexpr int kLanes = 8;
    float los[kLanes], his[kLanes];
    double sums[kLanes] = {};
    int64_t counts[kLanes] = {};
    std::fill_n(los, kLanes, 1e25f);
    std::fill_n(his, kLanes, -1e25f);
    const auto visit = [&](int j, float value) {
      los[j] = value < los[j] ? value : los[j];
      his[j] = value > his[j] ? value : his[j];
      const bool above = value > 0.01f;
      sums[j] += above ? value : 0.0f;
      counts[j] += above;
    };
    const int64_t whole = first + (end - first) / kLanes * kLanes;
    for (int64_t i = first; i < whole; i += kLanes)
      for (int j = 0; j < kLanes; ++j) visit(j, v[i + j]);
    for (int64_t i = whole; i < end; ++i) visit(0, v[i]);
    SurveyBlocks p;
    for (int j = 0; j < kLanes; ++j) {
      p.minimum = std::min(p.minimum, los[j]);
      p.maximum = std::max(p.maximum, his[j]);
      p.sumAbove += sums[j];
      p.countAbove += counts[j];
    }
    // The largest beside the centre: the block's, unless the centre holds it.
    p.maximumBesideCentre = p.maximum;
    if (centre >= first && centre < end && v[centre] == p.maximum) {
      p.maximumBesideCentre = -1e25f;
      for (int64_t i = first; i < end; ++i)
        if (i != centre) p.maximumBesideCentre = std::max(p.maximumBesideCentre, v[i]);
    }
    partial[size_t(b)] = p;
  });
  SurveyBlocks all;
  for (const SurveyBlocks& p : partial) {
    all.minimum = std::min(all.minimum, p.minimum);
    all.maximum = std::max(all.maximum, p.maximum);
    all.maximumBesideCentre = std::max(all.maximumBesideCentre, p.maximumBesideCentre);
    all.sumAbove += p.sumAbove;
    all.countAbove += p.countAbove;
  }
  return all;
}

} // namespace

void TImage::repaint() {
  if (QWidget* w = GetDrawingWidget()) w->update();
  else if (mWindow != nullptr) mWindow->UpdateWindow();
}

// ---- statistics and limits ---------------------------------------------------------------

void TImage::setImageStatistics() {
  if (mArray == nullptr) return;
  ++mDisplayGeneration;
  SetMeanAndStandardDeviation();
  if (double(mMaximum) - double(mMinimum) > 1.0e6) mLogScale = true;
  // The pixel array keeps these statistics until its pixels change.
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  mOwnsDisplayArray = false;

  try {
    if (!mRealSpace || mLogScale || mIsComplex) {
      // The usual look of a fresh transform is made in one pass.
      const bool centredTransform = mIsComplex && mArray->isComplex && mComplexDisplayMode == kIntensity &&
                                    mArray->storageMode == ReciprocalSpaceStorage;
      const bool logOfCentred = centredTransform && !mRealSpace && mLogScale;
      auto copy = centredTransform ? centredIntensity(*mArray, logOfCentred)
                  : mIsComplex     ? componentByMode(*mArray, mComplexDisplayMode)
                                   : std::make_unique<TArray>(*mArray);
      if (!mRealSpace) {
        copy->ConvertToRealSpaceStorage();
        if (mLogScale && !logOfCentred) {
          const float m = minimumOf(*copy);
          if (m < 0.0f) *copy -= m;
          *copy += 1.0f;
          copy->log();
        }
      } else if (mLogScale) {
        const float m = minimumOf(*copy);
        if (m < 0.0f) *copy += 1.0f - m;
        else if (m == 0.0f) *copy += 1.0f;
        copy->log();
      }
      copy->InvalidateStatistics();
      mDisplayArray = copy.release();
      mOwnsDisplayArray = true;
    } else {
      mDisplayArray = mArray;
    }
  } catch (const std::bad_alloc&) {
    PutMessage("Memory Allocation Error");
    mDisplayArray = nullptr;
    return;
  }

  // Survey.
  const TArray& d = *mDisplayArray;
  const int w = d.width, h = d.height;
  const int row = h / 2, column = w / 2;
  const int64_t centre = int64_t(row) * w + column;
  const float* v = d.data;
  float minimum = 1e25f, maximum = -1e25f;
  mCrossHairMinimum = mEntireImageMinimum = 1e25f;
  mCrossHairMaximum = mEntireImageMaximum = -1e25f;
  auto forCrossHair = [&](auto&& visit) {
    for (int x = 0; x < w; ++x) visit(v[int64_t(row) * w + x]);
    for (int y = 0; y < h; ++y)
      if (y != row) visit(v[int64_t(y) * w + column]);
  };
  // The passes over every value in blocks of a fixed size on the engine's
  // parts, the blocks' sums added in order: the same whatever the threads.
  const SurveyBlocks blocks = surveyBlocks(v, d.count, centre);
  if (!mRealSpace || mLogScale) {
    double sumAll = blocks.sumAbove, sumCross = 0.0;
    int64_t nAll = blocks.countAbove, nCross = 0;
    minimum = blocks.minimum;
    maximum = blocks.maximumBesideCentre;
    forCrossHair([&](float value) {
      if (value > 0.01f) {
        sumCross += value;
        ++nCross;
      }
    });
    const double meanAll = nAll ? sumAll / double(nAll) : 0.0;
    const double meanCross = nCross ? sumCross / double(nCross) : 0.0;
    mCrossHairMinimum = float(meanCross);
    mCrossHairMaximum = maximum;
    mEntireImageMinimum = float(meanAll + 0.2 * (maximum - meanAll));
    mEntireImageMaximum = maximum;
  } else {
    forCrossHair([&](float value) {
      mCrossHairMinimum = std::min(mCrossHairMinimum, value);
      mCrossHairMaximum = std::max(mCrossHairMaximum, value);
    });
    minimum = blocks.minimum;
    maximum = blocks.maximum;
    if (!mIsComplex) {
      mEntireImageMaximum = float(std::min(mMean + 3.0 * mStandardDeviation, double(maximum)));
      mEntireImageMinimum = float(std::max(mMean - 3.0 * mStandardDeviation, double(minimum)));
    } else {
      mEntireImageMinimum = minimum;
      mEntireImageMaximum = maximum;
    }
  }
  mMinimum = minimum;
  mMaximum = maximum;

  // Limits.
  const bool wasFixed = mLimitsFixed;
  if (!mLimitsFixed) {
    if (mSurveyMode == kSurveyCrossHair) {
      mBlackLimit = mCrossHairMinimum;
      mWhiteLimit = mCrossHairMaximum;
    } else if (mSurveyMode == kSurveyEntireImage) {
      mBlackLimit = mEntireImageMinimum;
      mWhiteLimit = mEntireImageMaximum;
    } else {
      FRect central;
      central.top = central.left = 0.25;
      central.bottom = central.right = 0.75;
      const auto [lo, hi] = mDisplayArray->MinMax(&central);
      mBlackLimit = float(lo);
      mWhiteLimit = float(hi);
      mLimitsFixed = true;
    }
  }
  if (!wasFixed && mWhiteLimit - mBlackLimit < 1e-4f && mSurveyMode == kSurveyCrossHair &&
      mEntireImageMaximum - mEntireImageMinimum > 0.001f) {
    mBlackLimit = mEntireImageMinimum;
    mWhiteLimit = mEntireImageMaximum;
    mSurveyMode = kSurveyEntireImage;
  }
  if (mWhiteLimit - mBlackLimit < 1e-5f) {
    mBlackLimit = mEntireImageMinimum;
    mWhiteLimit = mEntireImageMaximum;
    mSurveyMode = kSurveyEntireImage;
  }
  if (mDisplaySettings != nullptr) {
    mLimitsFixed = !mDisplaySettings->limitsFree;
    if (!mDisplaySettings->limitsFree) {
      mBlackLimit = mDisplaySettings->blackLimit;
      mWhiteLimit = mDisplaySettings->whiteLimit;
    }
    mContrast = mDisplaySettings->contrast;
    mBrightness = mDisplaySettings->brightness;
  }
  GenerateLUT();
}

void TImage::GenerateLUT() {
  const float k = mContrast, b = mBrightness;
  for (int i = 0; i < 256; ++i) {
    if (k > 0.0f) {
      const double value = k * i + 255.0 * ((double(k) + 1.0) * b - k);
      mLUT[i] = inear(std::clamp(value, 0.0, 255.0));
    } else if (k < 0.0f) {
      const float value = k * float(i) + (1.0f - k) * 255.0f * b;
      mLUT[i] = inear(std::clamp(value, 0.0f, 255.0f));
    } else {
      mLUT[i] = 255;
    }
  }
}

void TImage::SetBlackAndWhiteLimits(float black, float white) {
  mBlackLimit = black;
  mWhiteLimit = white;
  mLimitsFixed = true;
}

// ---- rendering ------------------------------------------------------------------------------

void TImage::renderDisplayArray(bool countHistogram) {
  if (mQImage == nullptr || mDisplayArray == nullptr) return;
  const TArray& d = *mDisplayArray;
  const int W = std::min(mQImage->width(), d.width);
  const int H = std::min(mQImage->height(), d.height);
  if (W <= 0 || H <= 0) return;
  const size_t count = size_t(W) * size_t(H);
  const bool levelsValid = mLevelsGeneration == mDisplayGeneration && mLevelsBlack == mBlackLimit &&
                           mLevelsWhite == mWhiteLimit && mDisplayLevels.size() == count;
  if (!levelsValid) {
    // The grey level of each pixel between the limits, and their histogram.
    try {
      mDisplayLevels.resize(count);
    } catch (const std::bad_alloc&) {
      mDisplayLevels.clear();
      mLevelsGeneration = 0;
      return;
    }
    const float black = mBlackLimit, range = mWhiteLimit - mBlackLimit;
    // Blocks of rows on the engine's parts, each with its own histogram.
    const int blockCount = int((size_t(H) + kRowsPerPart - 1) / kRowsPerPart);
    std::vector<std::array<uint32_t, 32>> histograms(size_t(blockCount), std::array<uint32_t, 32>{});
    RunForEachIndex(blockCount, [&](int b) {
      std::array<uint32_t, 32> histogram{};
      const int end = int(std::min(size_t(H), size_t(b + 1) * kRowsPerPart));
      for (int y = int(size_t(b) * kRowsPerPart); y < end; ++y) {
        const float* values = d.data + int64_t(y) * d.width;
        uchar* levels = mDisplayLevels.data() + size_t(y) * W;
        for (int x = 0; x < W; ++x) {
          float t = range != 0.0f ? (values[x] - black) / range : 0.0f;
          t = std::clamp(t, 0.0f, 1.0f);
          ++histogram[std::clamp(int(t * 32.0f), 0, 31)];
          levels[x] = uchar(std::clamp(inear(t * 255.0f), 0, 255));
        }
      }
      histograms[size_t(b)] = histogram;
    });
    std::fill(std::begin(mLevelsHistogram), std::end(mLevelsHistogram), 0u);
    for (const auto& histogram : histograms)
      for (int i = 0; i < 32; ++i) mLevelsHistogram[i] += histogram[i];
    mLevelsBlack = mBlackLimit;
    mLevelsWhite = mWhiteLimit;
    mLevelsGeneration = mDisplayGeneration;
  }
  if (countHistogram)
    for (int i = 0; i < 32; ++i) mHistogram[i] += mLevelsHistogram[i];
  uchar table[256];
  for (int i = 0; i < 256; ++i) table[i] = uchar(mLUT[i] & 0xFF);
  // The picture's own lines (bits() makes them its own once, before the parts).
  uchar* const lines = mQImage->bits();
  const qsizetype bytesPerLine = mQImage->bytesPerLine();
  RunInParts(size_t(H), kRowsPerPart, [&](size_t first, size_t end) {
    for (size_t y = first; y < end; ++y) {
      const uchar* levels = mDisplayLevels.data() + y * size_t(W);
      uchar* line = lines + qsizetype(y) * bytesPerLine;
      for (int x = 0; x < W; ++x) line[x] = table[levels[x]];
    }
  });
}

void TImage::CreateQImage(bool survey, bool) {
  ++mDisplayGeneration; // the display array may have new values
  if (survey) setImageStatistics();
  if (mDisplayArray == nullptr || mArray == nullptr) return;
  TRect display = imageRect();
  const int W = display.right, H = display.bottom;
  const int w = mWidth, h = mHeight;
  delete mQImage;
  mQImage = new QImage(std::max(W, 1), std::max(H, 1), QImage::Format_Indexed8);
  // A picture the memory cannot hold is said once; the null picture stays
  // (an empty window) until the image is updated.
  if (mQImage->isNull()) {
    PutMessage(OutOfMemoryText(QStringLiteral("drawing the %1 x %2 picture").arg(W).arg(H), int64_t(W) * int64_t(H)));
    return;
  }
  mQImage->setColorCount(256);
  for (int i = 0; i < 256; ++i) mQImage->setColor(i, qRgb(i, i, i));
  const double g = mGamma * Pi / 180.0;
  const double cg = std::cos(g), sg = std::sin(g);
  const double o = mGamma > 90.0f ? -h * cg : 0.0;

  if (mWhiteLimit - mBlackLimit == 0.0f) {
    const int u = mWhiteBackground ? 255 : 0;
    const uchar fill = uchar(mLUT[u] & 0xFF), outside = uchar(mLUT[255] & 0xFF);
    if (mRealSpace && !isRectangular(mGamma)) {
      mMaximum = 0.0f;
      for (int y = 0; y < H; ++y) {
        uchar* line = mQImage->scanLine(y);
        for (int x = 0; x < W; ++x) {
          const int column = int(-(cg / sg) * y + x - o);
          line[x] = (column >= 0 && column < w) ? fill : outside;
        }
      }
    } else {
      for (int y = 0; y < mQImage->height(); ++y) std::fill_n(mQImage->scanLine(y), mQImage->width(), fill);
      mHistogram[0] += uint32_t(int64_t(mQImage->width()) * mQImage->height());
    }
  } else if (isRectangular(mGamma)) {
    renderDisplayArray(true);
  } else {
    // Oblique axes: the display array is resampled once to the display size.
    auto resampled = std::make_unique<TArray>(W, H, RealArraySpace);
    const TArray& src = *mDisplayArray;
    if (mRealSpace) {
      const float fillValue = mMaximum;
      *resampled = fillValue;
      auto at = [&](int i, int j) {
        if (i < 0 || i >= h || j < 0 || j >= w) return fillValue;
        return src.data[int64_t(i) * src.width + j];
      };
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const double ys = y / sg, xs = -(cg / sg) * y + x - o;
          const int i = int(std::floor(ys)), j = int(std::floor(xs));
          if (i < -1 || i > h - 1 || j < -1 || j > w - 1) continue;
          const double fy = ys - i, fx = xs - j;
          const double value = (1 - fy) * ((1 - fx) * at(i, j) + fx * at(i, j + 1)) +
                               fy * ((1 - fx) * at(i + 1, j) + fx * at(i + 1, j + 1));
          resampled->data[int64_t(y) * W + x] = std::clamp(float(value), mBlackLimit, mWhiteLimit);
        }
    } else {
      *resampled = mWhiteLimit;
      for (int i = 0; i < src.height; ++i)
        for (int j = 0; j < src.width; ++j) {
          const int y = inear(i * sg), x = inear(j + i * cg + o);
          if (x >= 0 && x < W && y >= 0 && y < H) resampled->data[int64_t(y) * W + x] = src.data[int64_t(i) * src.width + j];
        }
    }
    if (mOwnsDisplayArray) delete mDisplayArray;
    mDisplayArray = resampled.release();
    mOwnsDisplayArray = true;
    renderDisplayArray(true);
  }
  loadPaletteColours();
}

void TImage::Update(bool survey) {
  if (!mDisplayed || mArray == nullptr) return;
  if (mArray->width != mWidth || mArray->height != mHeight) {
    mWidth = mArray->width;
    mHeight = mArray->height;
    if (std::fabs(mGamma - 90.0f) < 0.01f) mRect.setCoords(0, 0, mWidth, mHeight);
    else setObjectRectFromSize();
    mSizeChanged = true;
  }
  mData = mArray->data;
  mIsComplex = mArray->isComplex;
  delete mQImage;
  mQImage = nullptr;
  CreateQImage(survey);
  if (mPalette == nullptr) SetGrayScalePalette(this);
  loadPaletteColours();
  if (mLineTrace != nullptr) mLineTrace->SetTraceData();
}

void TImage::UpdateLUT(float contrast, float brightness, float black, float white) {
  mContrast = contrast;
  mBrightness = brightness;
  mBlackLimit = black;
  mWhiteLimit = white;
  if (mQImage == nullptr) CreateQImage(true);
  GenerateLUT();
  std::fill(std::begin(mHistogram), std::end(mHistogram), 0u);
  renderDisplayArray(true);
  repaint();
}

void TImage::ApplyLUT() {
  if (mQImage == nullptr) CreateQImage(true);
  renderDisplayArray(false);
  repaint();
}

// ---- export scaling, zoom and tiling ----------------------------------------------------------

void TImage::SetGrayScaleContrast(int scale) {
  if (mArray == nullptr || mArray->data == nullptr) return;
  float* v = mArray->data;
  const int64_t n = int64_t(mWidth) * mHeight;
  float lo = 1e20f, hi = -1e20f;
  double sum = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
    sum += v[i];
  }
  mMinimum = lo;
  mMaximum = hi;
  mMean = n ? sum / double(n) : 0.0;
  if (mLogScale) mMinimum = float(mMean);

  bool fixedLimits;
  if (mDisplaySettings != nullptr) {
    mLimitsFixed = !mDisplaySettings->limitsFree;
    mContrast = mDisplaySettings->contrast;
    mBrightness = mDisplaySettings->brightness;
    fixedLimits = !mDisplaySettings->limitsFree;
    if (fixedLimits) {
      mBlackLimit = mDisplaySettings->blackLimit;
      mWhiteLimit = mDisplaySettings->whiteLimit;
    }
  } else {
    fixedLimits = mLimitsFixed;
    if (!fixedLimits) {
      mBlackLimit = lo;
      mWhiteLimit = hi;
    }
  }
  const float s = float(scale);
  if (fixedLimits) {
    const float black = mBlackLimit, range = mWhiteLimit - mBlackLimit;
    for (int64_t i = 0; i < n; ++i) v[i] = range == 0.0f ? 0.0f : std::clamp((v[i] - black) / range, 0.0f, 1.0f) * s;
  } else {
    const float low = mMinimum, range = mMaximum - mMinimum;
    const float k = mContrast, b = mBrightness;
    const bool identity = (k == 1.0f && b == 0.5f);
    auto transfer = [&](float t) { return k > 0.0f ? k * t + (k + 1.0f) * b - k : k * t + (1.0f - k) * b; };
    for (int64_t i = 0; i < n; ++i) {
      if (identity) {
        if (v[i] < low) v[i] = 0.0f;
        else if (range != 0.0f) v[i] = (v[i] - low) * s / range;
      } else {
        const float t = range != 0.0f ? (v[i] - low) / range : 0.0f;
        v[i] = std::clamp(transfer(t), 0.0f, 1.0f) * s;
      }
    }
    mBlackLimit = mMinimum;
    mWhiteLimit = mMaximum;
    if (mDisplaySettings != nullptr) {
      mDisplaySettings->blackLimit = mBlackLimit;
      mDisplaySettings->whiteLimit = mWhiteLimit;
    }
  }
  mArray->InvalidateStatistics();
}

bool TImage::AdjustZoom(float zoom) {
  if (zoom == 1.0f || mArray == nullptr) return true;
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return false;
  const int w = inear(mWidth * zoom), h = inear(mHeight * zoom);
  if (w < 1 || h < 1) return false;
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  mOwnsDisplayArray = false;
  sizeOfAllocatedImages.fetch_sub(PixelBytes());
  const bool resized = mArray->ReSize(w, h);
  // The image takes the array's size whether or not the resampling worked,
  // so that its pixel counts never disagree with its pixels.
  mData = mArray->data;
  mWidth = mArray->width;
  mHeight = mArray->height;
  sizeOfAllocatedImages.fetch_add(PixelBytes());
  mCalibrationX = mPhysicalWidth / float(mWidth);
  mCalibrationY = mPhysicalHeight / float(mHeight);
  Size(mWidth, mHeight);
  if (std::fabs(mGamma - 90.0f) < 0.01f) mRect.setCoords(0, 0, mWidth, mHeight);
  else setObjectRectFromSize();
  return resized;
}

bool TImage::AdjustNumberOfUnits(int nx, int ny) {
  if ((nx == 1 && ny == 1) || mArray == nullptr || nx < 1 || ny < 1) return true;
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  mOwnsDisplayArray = false;
  sizeOfAllocatedImages.fetch_sub(PixelBytes());
  mArray->Repeat(nx, ny);
  sizeOfAllocatedImages.fetch_add(PixelBytes());
  mData = mArray->data;
  mWidth = mArray->width;
  mHeight = mArray->height;
  mPhysicalWidth *= float(nx);
  mPhysicalHeight *= float(ny);
  Size(mWidth, mHeight);
  if (std::fabs(mGamma - 90.0f) < 0.01f) mRect.setCoords(0, 0, mWidth, mHeight);
  else setObjectRectFromSize();
  return true;
}

void TImage::ChangeMagnification(float factor) {
  mMagnification *= factor;
  const double cx = (mRect.left() + mRect.right()) / 2.0, cy = (mRect.top() + mRect.bottom()) / 2.0;
  const double hx = (mRect.right() - mRect.left()) * factor / 2.0, hy = (mRect.bottom() - mRect.top()) * factor / 2.0;
  mRect.setCoords(inear(cx - hx), inear(cy - hy), inear(cx + hx), inear(cy + hy));
}
