// Display rendering: the display array, the survey that proposes display
// limits, the look-up table, the 8-bit display picture and its histogram,
// export scaling, zooming and tiling.

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/ValueRange.h"
#include "core/progress/ParallelParts.h"
#include "image/DisplayLog.h"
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

// A NaN or an infinity (a quotient by an empty region, a masked set from
// another program) has no place between the display limits: such a pixel
// is drawn at level 0, and the survey and the limits come from the finite
// values alone, so that one of them leaves the picture as the others make
// it. The fast passes see such values in their sums and ranges, and only
// then is the part surveyed again without them.

// The least and largest of the finite values among n, from start.
ValueRange finiteRangeOf(const float* v, int64_t n, ValueRange start) {
  for (int64_t i = 0; i < n; ++i)
    if (std::isfinite(v[i])) {
      start.least = std::min(start.least, v[i]);
      start.largest = std::max(start.largest, v[i]);
    }
  return start;
}

float minimumOf(const TArray& a) {
  const ValueRange range = RangeOfValues(a.data, a.count, {1e30f, -1e30f});
  return std::isinf(range.least) ? finiteRangeOf(a.data, a.count, {1e30f, -1e30f}).least : range.least;
}

// The mean, standard deviation and range of the finite values of a real
// array, or of the moduli of a complex one; all 0 when there are none.
struct FiniteValues {
  double mean = 0.0, deviation = 0.0;
  float least = 0.0f, largest = 0.0f;
};

FiniteValues finiteValuesOf(const TArray& a) {
  const int64_t n = int64_t(a.width) * a.height;
  const float* d = a.data;
  const bool complex = a.isComplex;
  const auto value = [d, complex](int64_t i) {
    return complex ? std::sqrt(d[2 * i] * d[2 * i] + d[2 * i + 1] * d[2 * i + 1]) : d[i];
  };
  // In blocks of a fixed size, joined in order: the same whatever the threads.
  constexpr int64_t kBlock = int64_t(1) << 16;
  struct Part {
    double sum = 0.0, squares = 0.0;
    int64_t count = 0;
    float least = std::numeric_limits<float>::max(), largest = -std::numeric_limits<float>::max();
  };
  std::vector<Part> parts(size_t((n + kBlock - 1) / kBlock));
  const auto eachBlock = [&](auto&& visit) {
    RunForEachIndex(int(parts.size()), [&](int b) {
      const int64_t first = int64_t(b) * kBlock, end = std::min(n, first + kBlock);
      for (int64_t i = first; i < end; ++i)
        if (const float x = value(i); std::isfinite(x)) visit(parts[size_t(b)], x);
    });
  };
  eachBlock([](Part& p, float x) {
    p.sum += x;
    ++p.count;
    p.least = std::min(p.least, x);
    p.largest = std::max(p.largest, x);
  });
  Part all;
  for (const Part& p : parts) {
    all.sum += p.sum;
    all.count += p.count;
    all.least = std::min(all.least, p.least);
    all.largest = std::max(all.largest, p.largest);
  }
  FiniteValues f;
  if (all.count == 0) return f;
  f.mean = all.sum / double(all.count);
  eachBlock([mean = f.mean](Part& p, float x) { p.squares += (x - mean) * (x - mean); });
  for (const Part& p : parts) all.squares += p.squares;
  f.deviation = std::sqrt(all.squares / double(all.count));
  f.least = all.least;
  f.largest = all.largest;
  return f;
}

bool isRectangular(float gamma) { return gamma == 90.0f; }

// What the survey takes from every value of the display array.
struct SurveyBlocks {
  float minimum = 1e25f, maximum = -1e25f, maximumBesideCentre = -1e25f;
  double sumAbove = 0.0;  // of the values above 0.01
  int64_t countAbove = 0;
};

// The survey's blocks: a fixed number of values, so that the sums are
// the same whatever the threads.
constexpr int64_t kSurveyBlock = int64_t(1) << 16;

// The survey of the finite values among [first, end) of v.
SurveyBlocks finiteSurveyBlock(const float* v, int64_t first, int64_t end, int64_t centre) {
  SurveyBlocks p;
  for (int64_t i = first; i < end; ++i) {
    const float x = v[i];
    if (!std::isfinite(x)) continue;
    if (x > 0.01f) {
      p.sumAbove += x;
      ++p.countAbove;
    }
    p.minimum = std::min(p.minimum, x);
    p.maximum = std::max(p.maximum, x);
    if (i != centre) p.maximumBesideCentre = std::max(p.maximumBesideCentre, x);
  }
  return p;
}

// The survey of the values [first, end) of v, whose value `centre` is the
// display's centre.
SurveyBlocks surveyBlock(const float* v, int64_t first, int64_t end, int64_t centre) {
  // Eight sums and counts side by side (chains of their own, joined in
  // order at the end), each over runs of 16 values in single precision
  // before it is added in double: the blocks' results lie side by side. The
  // range in a pass of its own, while the block is in the cache.
  constexpr int kLanes = 8, kRun = 16 * kLanes;
  double sums[kLanes] = {};
  int64_t counts[kLanes] = {};
  for (int64_t r = first; r < end; r += kRun) {
    float runSums[kLanes] = {};
    int32_t runCounts[kLanes] = {};
    const int64_t runEnd = std::min(end, r + kRun), whole = r + (runEnd - r) / kLanes * kLanes;
    for (int64_t i = r; i < whole; i += kLanes)
      for (int j = 0; j < kLanes; ++j) {
        runSums[j] += v[i + j] > 0.01f ? v[i + j] : 0.0f;
        runCounts[j] += v[i + j] > 0.01f ? 1 : 0;
      }
    for (int64_t i = whole; i < runEnd; ++i) {
      runSums[0] += v[i] > 0.01f ? v[i] : 0.0f;
      runCounts[0] += v[i] > 0.01f ? 1 : 0;
    }
    for (int j = 0; j < kLanes; ++j) {
      sums[j] += runSums[j];
      counts[j] += runCounts[j];
    }
  }
  SurveyBlocks p;
  for (int j = 0; j < kLanes; ++j) {
    p.sumAbove += sums[j];
    p.countAbove += counts[j];
  }
  const ValueRange range = RangeOfValues(v + first, end - first, {p.minimum, p.maximum});
  if (!std::isfinite(p.sumAbove) || std::isinf(range.least) || std::isinf(range.largest))
    return finiteSurveyBlock(v, first, end, centre);
  p.minimum = range.least;
  p.maximum = range.largest;
  // The largest beside the centre: the block's, unless the centre holds it.
  p.maximumBesideCentre = p.maximum;
  if (centre >= first && centre < end && v[centre] == p.maximum) {
    p.maximumBesideCentre = -1e25f;
    for (int64_t i = first; i < end; ++i)
      if (i != centre) p.maximumBesideCentre = std::max(p.maximumBesideCentre, v[i]);
  }
  return p;
}

// The blocks' surveys joined in order.
SurveyBlocks joined(const std::vector<SurveyBlocks>& partial) {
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

int64_t surveyBlockCount(int64_t count) { return (count + kSurveyBlock - 1) / kSurveyBlock; }

SurveyBlocks surveyBlocks(const float* v, int64_t count, int64_t centre) {
  std::vector<SurveyBlocks> partial(size_t(std::max<int64_t>(surveyBlockCount(count), 0)));
  RunForEachIndex(int(partial.size()), [&](int b) {
    const int64_t first = int64_t(b) * kSurveyBlock;
    partial[size_t(b)] = surveyBlock(v, first, std::min(count, first + kSurveyBlock), centre);
  });
  return joined(partial);
}

// The intensities of n complex values.
ALSO_BUILT_FOR_AVX2 void intensities(const float* complexValues, float* out, int n) {
  for (int x = 0; x < n; ++x) {
    const float re = complexValues[2 * x], im = complexValues[2 * x + 1];
    out[x] = re * re + im * im;
  }
}

// The intensity of a transform in FFT order, centred as
// TArray::ConvertToRealSpaceStorage centres it (row 0 and column 0 cleared),
// in one pass over the complex data into one new real array; with
// logOfOnePlus its log display's values, log(1 + intensity), and with a
// survey the survey of those, in the same pass: the values are written in
// the survey's blocks and each block surveyed while it is in the cache.
std::unique_ptr<TArray> centredIntensity(const TArray& a, bool logOfOnePlus, SurveyBlocks* survey) {
  const int w = a.width, h = a.height;
  auto r = std::make_unique<TArray>(w, h, RealArraySpace, TArray::UnsetValues{});
  // Fresh pages, first touched by the parts: huge ones where they can be had.
  AdviseHugePages(r->data, size_t(r->count) * sizeof(float));
  const int64_t count = int64_t(w) * h, centre = int64_t(h / 2) * w + w / 2;
  const bool clearAxes = w > 1 && h > 1;
  // Column x shows the transform's column x + shift (mod w): those left of
  // w - shift and those from it are each a plain run.
  const int shift = w - w / 2, split = w - shift;
  const auto writeRow = [&](int y, int x0, int x1) {
    const float* row = a.data + 2 * int64_t(positiveModulo(y - h / 2, h)) * w;
    float* out = r->data + int64_t(y) * w;
    if (x0 < split) intensities(row + 2 * (x0 + shift), out + x0, std::min(x1, split) - x0);
    if (x1 > split) {
      const int from = std::max(x0, split);
      intensities(row + 2 * (from + shift - w), out + from, x1 - from);
    }
    if (logOfOnePlus) LogOfOnePlus(out + x0, x1 - x0);
    if (clearAxes && y == 0) std::fill(out + x0, out + x1, 0.0f);
    else if (clearAxes && x0 == 0) out[0] = 0.0f;
  };
  // Each part a run of whole blocks, so that no two threads write into one
  // fresh (huge) page; on every part thread, as the first touch of fresh
  // pages goes faster on more of them.
  const int64_t blocks = surveyBlockCount(count);
  std::vector<SurveyBlocks> partial(survey ? size_t(blocks) : 0);
  RunInParts(size_t(blocks), 1, [&](size_t firstBlock, size_t endBlock) {
    for (size_t b = firstBlock; b < endBlock; ++b) {
      const int64_t first = int64_t(b) * kSurveyBlock, end = std::min(count, first + kSurveyBlock);
      for (int64_t i = first; i < end;) {
        const int y = int(i / w), x0 = int(i - int64_t(y) * w);
        const int x1 = int(std::min<int64_t>(w, x0 + (end - i)));
        writeRow(y, x0, x1);
        i += x1 - x0;
      }
      if (survey) partial[b] = surveyBlock(r->data, first, end, centre);
    }
  }, std::numeric_limits<int>::max());
  if (survey) *survey = joined(partial);
  r->storageMode = RealSpaceStorage;
  return r;
}

// The grey levels of n values, (value - black) / span * keep between 0 and 1
// (not a number counts as 0) rounded to 0..255, and their bins of 32:
// branch-free, so the values go side by side.
ALSO_BUILT_FOR_AVX2 void levelsOfRow(const float* values, uint8_t* levels, uint8_t* bins, int n, float black,
                                     float span, float keep) {
  for (int x = 0; x < n; ++x) {
    float t = keep * ((values[x] - black) / span);
    t = t >= 0.0f ? t : 0.0f;
    t = t <= 1.0f ? t : 1.0f;
    levels[x] = uint8_t(int(t * 255.0f + 0.5f));
    const int bin = int(t * 32.0f);
    bins[x] = uint8_t(bin < 31 ? bin : 31);
  }
}

// Adds n bins to the histogram: four counts of each bin in turn, so that a
// run of one bin is not one chain of increments.
void countBins(const uint8_t* bins, int n, std::array<uint32_t, 32>& histogram) {
  uint32_t counts[4][32] = {};
  const int whole = n / 4 * 4;
  for (int x = 0; x < whole; x += 4)
    for (int k = 0; k < 4; ++k) ++counts[k][bins[x + k]];
  for (int x = whole; x < n; ++x) ++counts[0][bins[x]];
  for (int i = 0; i < 32; ++i)
    histogram[size_t(i)] += counts[0][i] + counts[1][i] + counts[2][i] + counts[3][i];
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
  // The mean and deviation keep what every value makes of them (NaN with one
  // NaN pixel); the display takes those of the finite values.
  std::optional<FiniteValues> finite;
  if (!std::isfinite(mMean) || !std::isfinite(mStandardDeviation)) finite = finiteValuesOf(*mArray);
  const double spread = finite ? double(finite->largest) - double(finite->least) : double(mMaximum) - double(mMinimum);
  if (spread > 1.0e6) mLogScale = true;
  // The pixel array keeps these statistics until its pixels change.
  if (mOwnsDisplayArray) delete mDisplayArray;
  mDisplayArray = nullptr;
  mOwnsDisplayArray = false;

  // The survey made with the display array, where its pass makes it.
  std::optional<SurveyBlocks> surveyed;
  try {
    if (!mRealSpace || mLogScale || mIsComplex) {
      // The usual look of a fresh transform and its survey are made in one
      // pass.
      const bool centredTransform = mIsComplex && mArray->isComplex && mComplexDisplayMode == kIntensity &&
                                    mArray->storageMode == ReciprocalSpaceStorage;
      const bool logOfCentred = centredTransform && !mRealSpace && mLogScale;
      SurveyBlocks survey;
      auto copy = centredTransform ? centredIntensity(*mArray, logOfCentred, logOfCentred ? &survey : nullptr)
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
      if (logOfCentred) surveyed = survey;
    } else {
      mDisplayArray = mArray;
    }
  } catch (const std::bad_alloc&) {
    if (!mDisplayCopyRefused)
      PutMemoryMessage(MemoryFailureTextOf(QStringLiteral("Memory Allocation Error"),
                                           QStringLiteral("making the display of the %1 x %2 image").arg(mWidth).arg(mHeight)));
    mDisplayCopyRefused = true;
    mDisplayArray = nullptr;
    return;
  }
  mDisplayCopyRefused = false;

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
    const auto finiteOnly = [&](float value) {
      if (std::isfinite(value)) visit(value);
    };
    for (int x = 0; x < w; ++x) finiteOnly(v[int64_t(row) * w + x]);
    for (int y = 0; y < h; ++y)
      if (y != row) finiteOnly(v[int64_t(y) * w + column]);
  };
  // The passes over every value in blocks of a fixed size on the engine's
  // parts, the blocks' sums added in order: the same whatever the threads.
  SurveyBlocks blocks = surveyed ? *surveyed : surveyBlocks(v, d.count, centre);
  // Not one finite value: the picture is drawn at one level.
  if (blocks.minimum > blocks.maximum) blocks.minimum = blocks.maximum = blocks.maximumBesideCentre = 0.0f;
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
      const double mean = finite ? finite->mean : mMean;
      const double deviation = finite ? finite->deviation : mStandardDeviation;
      mEntireImageMaximum = float(std::min(mean + 3.0 * deviation, double(maximum)));
      mEntireImageMinimum = float(std::max(mean - 3.0 * deviation, double(minimum)));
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
      // An infinity there leaves the limits to the finite values of the whole.
      const bool finiteCentre = std::isfinite(lo) && std::isfinite(hi);
      mBlackLimit = finiteCentre ? float(lo) : mEntireImageMinimum;
      mWhiteLimit = finiteCentre ? float(hi) : mEntireImageMaximum;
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
  uchar table[256];
  bool identity = true;
  for (int i = 0; i < 256; ++i) {
    table[i] = uchar(mLUT[i] & 0xFF);
    identity = identity && table[i] == i;
  }
  // The picture's own lines (bits() makes them its own once, before the parts).
  uchar* const lines = mQImage->bits();
  const qsizetype bytesPerLine = mQImage->bytesPerLine();
  const auto mapRow = [&](const uchar* levels, uchar* line) {
    if (identity) std::copy_n(levels, W, line);
    else
      for (int x = 0; x < W; ++x) line[x] = table[levels[x]];
  };
  const bool levelsValid = mLevelsGeneration == mDisplayGeneration && mLevelsBlack == mBlackLimit &&
                           mLevelsWhite == mWhiteLimit && mDisplayLevels && mDisplayLevelsCount == count;
  if (levelsValid) {
    RunInParts(size_t(H), kRowsPerPart, [&](size_t first, size_t end) {
      for (size_t y = first; y < end; ++y)
        mapRow(mDisplayLevels.get() + y * size_t(W), lines + qsizetype(y) * bytesPerLine);
    });
  } else {
    // The grey level of each pixel between the limits, and their histogram,
    // with the picture's lines in the same pass. The levels' pages are
    // first touched by the parts.
    mDisplayLevels.reset();
    mDisplayLevelsCount = 0;
    mLevelsGeneration = 0;
    try {
      mDisplayLevels = std::make_unique_for_overwrite<uint8_t[]>(count);
    } catch (const std::bad_alloc&) {
      return;
    }
    mDisplayLevelsCount = count;
    // Fresh pages of both, first touched by the parts: huge ones where they
    // can be had.
    AdviseHugePages(mDisplayLevels.get(), count);
    AdviseHugePages(lines, size_t(mQImage->sizeInBytes()));
    // Equal limits put every pixel at level 0.
    const float black = mBlackLimit, range = mWhiteLimit - mBlackLimit;
    const float span = range != 0.0f ? range : 1.0f, keep = range != 0.0f ? 1.0f : 0.0f;
    // Runs of rows on every part thread (no two threads write into one
    // fresh page), each counting its own histogram.
    std::fill(std::begin(mLevelsHistogram), std::end(mLevelsHistogram), 0u);
    std::mutex histogramLock;
    RunInParts(size_t(H), kRowsPerPart, [&](size_t first, size_t end) {
      std::array<uint32_t, 32> histogram{};
      std::vector<uint8_t> bins(static_cast<size_t>(W));
      for (size_t y = first; y < end; ++y) {
        const float* values = d.data + int64_t(y) * d.width;
        uchar* levels = mDisplayLevels.get() + y * size_t(W);
        levelsOfRow(values, levels, bins.data(), W, black, span, keep);
        countBins(bins.data(), W, histogram);
        mapRow(levels, lines + qsizetype(y) * bytesPerLine);
      }
      const std::lock_guard<std::mutex> hold(histogramLock);
      for (int i = 0; i < 32; ++i) mLevelsHistogram[i] += histogram[size_t(i)];
    }, std::numeric_limits<int>::max());
    mLevelsBlack = mBlackLimit;
    mLevelsWhite = mWhiteLimit;
    mLevelsGeneration = mDisplayGeneration;
  }
  if (countHistogram)
    for (int i = 0; i < 32; ++i) mHistogram[i] += mLevelsHistogram[i];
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
