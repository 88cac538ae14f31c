#include "display/ui/TGraphHost.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "display/plot/ColorComponents.h"
#include "display/plot/GraphFont.h"
#include "display/plot/PlotLayer.h"
#include "display/ui/TGraphMarker.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"

namespace {

bool isGraphMode(int mode) {
  return mode == kDisplayLinePlot || mode == kDisplayArgandPlot || mode == kDisplayComplexLinePlot ||
         mode == kDisplayPolarPlot;
}

bool isPairMode(int mode) { return mode == kDisplayArgandPlot || mode == kDisplayPolarPlot; }

// The component of a complex value shown by the complex display mode.
float component(float re, float im, int mode) {
  switch (mode) {
  case kPhase: return std::atan2(im, re);
  case kIntensity: return re * re + im * im;
  case kRealPart: return re;
  case kImaginaryPart: return im;
  default: return std::sqrt(re * re + im * im);
  }
}

// Wider limits around a single value v: ±0.05 at zero, else 5 % of |v| and
// then of the raised top.
void widenEqual(float v, float zeroTol, float zeroLow, float zeroHigh, float* low, float* high) {
  if (std::fabs(v) <= zeroTol) {
    *low = v - zeroLow;
    *high = v + zeroHigh;
    return;
  }
  *high = v + 0.05f * std::fabs(v);
  *low = v - 0.05f * std::fabs(*high);
}

// The spacing test: uneven when the mean step departs from the first by
// more than 1e-5 of it; an undefined test counts as even.
bool unevenSpacing(const float* x, int n) {
  if (n < 2) return false;
  const double d = double(x[1]) - x[0];
  const double m = (double(x[n - 1]) - x[0]) / (n - 1);
  if (d == 0.0) return m != 0.0;
  return std::fabs((m - d) / d) > 1e-5;
}

void copyText(char* target, size_t size, const char* text) {
  std::snprintf(target, size, "%s", text ? text : "");
}

} // namespace

TGraphHost::TGraphHost() = default;

TGraphHost::~TGraphHost() { ClearGraphs(); }

void TGraphHost::ClearGraphs() {
  // The cursor stands on the graphs that go (the hosts' destructors have
  // let it go already).
  DeleteMarker();
  delete mData;
  mData = nullptr;
  if (mImage) {
    mImage->SetWindow(nullptr);
    mImage->SetDrawingArea(nullptr);
  }
  delete mImage;
  mImage = nullptr;
  mGraphProperties.clear();
  mGraphColors.clear();
  mNumPoints.clear();
  mNumGraphs = 0;
}

const float* TGraphHost::XValues(int graph) const { return mData->data + size_t(graph) * size_t(mData->width); }

const float* TGraphHost::YValues(int graph) const {
  return mData->data + size_t(mNumGraphs + graph) * size_t(mData->width);
}

void TGraphHost::GetLimits(float* xMin, float* xMax, float* yMin, float* yMax) const {
  *xMin = mXMin;
  *xMax = mXMax;
  *yMin = mYMin;
  *yMax = mYMax;
}

void TGraphHost::SetLimits(float xMin, float xMax, float yMin, float yMax) {
  mXMin = xMin;
  mXMax = xMax;
  mYMin = yMin;
  mYMax = yMax;
}

void TGraphHost::setGraphCount(int n, bool takeDefaultMarkers) {
  mNumGraphs = n;
  mGraphProperties.assign(size_t(n), GraphProperties());
  mGraphColors.assign(size_t(n), GraphProperties().mColor);
  mNumPoints.assign(size_t(n), mData ? mData->width : 0);
  if (n > 0) SpreadGraphColors(mGraphProperties[0].mColor, mGraphColors.data(), n);
  for (int g = 0; g < n; ++g) {
    GraphProperties& record = mGraphProperties[size_t(g)];
    record.mColor = mGraphColors[size_t(g)];
    record.mGraphStyle = mDefaultProperties.mGraphStyle;
    if (!takeDefaultMarkers) continue;
    record.mPointStyle = mDefaultProperties.mPointStyle;
    record.mMarkerSize = mDefaultProperties.mMarkerSize;
    if (IsWidget()) record.mMarkersFilled = mDefaultProperties.mMarkersFilled;
  }
}

void TGraphHost::fillFromPixels(const TImage* image, const float* pixels, int w, int firstGraph) {
  const bool complex = image->IsComplex();
  const int mode = image->mDisplayType;
  const bool realSpace = image->mRealSpace;
  const float dx = image->mCalibrationX;
  const float x0 = image->mCalibrationOffset;
  const int h = image->Height();
  const int s = w / 2;
  const int stride = mData->width;
  const int cmode = image->mComplexDisplayMode;
  for (int g = firstGraph; g < mNumGraphs; ++g) {
    const int row = g - firstGraph;
    float* x = mData->data + size_t(g) * stride;
    float* y = mData->data + size_t(mNumGraphs + g) * stride;
    const bool complexPairs = complex && realSpace && (mode == kDisplayLinePlot || isPairMode(mode));
    const bool realPairs = !complex && realSpace && isPairMode(mode) && h >= 2;
    for (int i = 0; i < w; ++i) {
      if (complexPairs) {
        x[i] = pixels[2 * (size_t(row) * w + i)];
        y[i] = pixels[2 * (size_t(row) * w + i) + 1];
      } else if (realPairs) {
        x[i] = pixels[size_t(2 * row) * w + i];
        y[i] = pixels[size_t(2 * row + 1) * w + i];
      } else {
        const int column = realSpace ? i : ((i - s) % w + w) % w;
        x[i] = realSpace ? x0 + float(i) * dx : float(i - s) * dx;
        const size_t at = size_t(row) * w + column;
        y[i] = complex ? component(pixels[2 * at], pixels[2 * at + 1], cmode) : pixels[at];
      }
      mDataYMin = std::min(mDataYMin, y[i]);
      mDataYMax = std::max(mDataYMax, y[i]);
      if (complexPairs || realPairs) {
        mDataXMin = std::min(mDataXMin, x[i]);
        mDataXMax = std::max(mDataXMax, x[i]);
      }
    }
  }
  const bool pairs = realSpace && ((complex && (mode == kDisplayLinePlot || isPairMode(mode))) ||
                                   (!complex && isPairMode(mode) && h >= 2));
  if (!pairs && firstGraph == 0 && w > 0) {
    mDataXMin = mData->data[0];
    mDataXMax = mData->data[w - 1];
  }
  if (complex && realSpace && mode == kDisplayLinePlot && firstGraph == 0) mNonUniformX = unevenSpacing(mData->data, w);
}

void TGraphHost::applyPairStyle(bool complexPixels, int mode, bool forSetImage) {
  const bool widget = IsWidget();
  auto setAll = [&](GraphStyle style, bool withDefault) {
    for (GraphProperties& record : mGraphProperties) record.mGraphStyle = style;
    if (withDefault) mDefaultProperties.mGraphStyle = style;
  };
  if (complexPixels && mode == kDisplayLinePlot) {
    setAll(mNonUniformX ? kGraphPoints : kGraphFilled, !forSetImage);
  } else if (complexPixels && isPairMode(mode)) {
    if (forSetImage)
      setAll(kGraphPointsLine, false);
    else
      setAll(widget ? mDefaultProperties.mGraphStyle : kGraphPoints, !widget);
  } else if (!complexPixels && isPairMode(mode)) {
    setAll(widget ? kGraphPointsLine : kGraphPoints, !forSetImage);
  }
}

void TGraphHost::setUnitsFromImage(const TImage* image, bool graphMode) {
  if (graphMode)
    mXUnit[0] = 0;
  else
    std::snprintf(mXUnit, 16, "%s", image->mUnitStringX);
  std::snprintf(mYUnit, 16, "%s", image->mUnitStringY);
  for (const char* length : {"Pixels", "1/Pixels", "A", "1/A", "nm", "1/nm"})
    if (std::strcmp(mYUnit, length) == 0) mYUnit[0] = 0;
  mTitle[0] = mXLabel[0] = mYLabel[0] = 0;
}

void TGraphHost::ConvertImage(TImage* image, bool forSetImage) {
  mImage = image;
  LinkImage(image);
  const TArray* pixels = image->GetArray();
  const int w = pixels->width, h = pixels->height;
  const bool complex = image->IsComplex();
  const int mode = image->mDisplayType;
  const bool graphMode = isGraphMode(mode);
  int n = h;
  if (graphMode && !complex && isPairMode(mode)) n = h >= 2 ? h / 2 : 1;
  delete mData;
  mData = new TArray(w, 2 * n, RealArraySpace);
  const GraphStyle style = complex ? kGraphPoints : (h > 1 ? kGraphLine : kGraphFilled);
  const GraphStyle kept = mDefaultProperties.mGraphStyle;
  mDefaultProperties.mGraphStyle = style;
  setGraphCount(n, !forSetImage);
  if (forSetImage) mDefaultProperties.mGraphStyle = kept;
  if (complex && image->mRealSpace && !graphMode &&
      (image->mComplexDisplayMode < kModulus || image->mComplexDisplayMode > kImaginaryPart))
    image->mComplexDisplayMode = kModulus;
  mNonUniformX = false;
  mDataXMin = mDataYMin = 1e20f;
  mDataXMax = mDataYMax = -1e20f;
  fillFromPixels(image, pixels->data, w, 0);
  if (image->mRealSpace) applyPairStyle(complex, mode, forSetImage);
  SetLimitsFromExtents(0.0f, image->mCalibrationX + 0.05f, false);
  setUnitsFromImage(image, graphMode);
}

void TGraphHost::ConvertArray(const TArray* values) {
  const int w = values->width, n = values->height;
  mDefaultProperties.mGraphStyle = n != 1 ? kGraphLine : kGraphFilled;
  TImage* image = new TImage(const_cast<TArray*>(values), 90.0f);
  image->SetDisplayType(values->IsComplex() ? kDisplayComplexLinePlot : kDisplayLinePlot);
  mImage = image;
  delete mData;
  mData = new TArray(w, 2 * n, RealArraySpace);
  setGraphCount(n, true);
  mDataYMin = 1e20f;
  mDataYMax = -1e20f;
  for (int g = 0; g < n; ++g) {
    float* x = mData->data + size_t(g) * w;
    float* y = mData->data + size_t(n + g) * w;
    for (int i = 0; i < w; ++i) {
      const size_t at = size_t(g) * w + i;
      x[i] = float(i);
      y[i] = values->IsComplex() ? std::hypot(values->data[2 * at], values->data[2 * at + 1]) : values->data[at];
      mDataYMin = std::min(mDataYMin, y[i]);
      mDataYMax = std::max(mDataYMax, y[i]);
    }
  }
  mDataXMin = 0.0f;
  mDataXMax = float(w - 1);
  SetLimitsFromExtents(0.0f, 1.05f, false);
  mXUnit[0] = mYUnit[0] = mTitle[0] = mXLabel[0] = mYLabel[0] = 0;
}

void TGraphHost::ConvertXYArrays(const TArray* x, const TArray* y, const char* xUnit, const char* yUnit) {
  const int w = y->width, n = y->height;
  const bool perGraphX = x->height == n;
  // Shown once: the first x row then serves every graph.
  if (!perGraphX && x->height != 1) PutMessage("Unexpected situation in creation of graphwindow");
  auto xRow = [&](int g) { return x->data + size_t(perGraphX ? g : 0) * x->width; };
  auto xAt = [&](int g, int i) { return i < x->width ? xRow(g)[i] : 0.0f; };
  mImage = new TImage(w, n, nullptr, 90.0f, ComplexFloatData);
  float* pixels = mImage->GetArray()->data;
  delete mData;
  mData = new TArray(w, 2 * n, RealArraySpace);
  for (int g = 0; g < n; ++g)
    for (int i = 0; i < w; ++i) {
      const size_t at = size_t(g) * w + i;
      pixels[2 * at] = mData->data[at] = xAt(g, i);
      pixels[2 * at + 1] = mData->data[size_t(n) * w + at] = y->data[at];
    }
  LinkImage(mImage);
  mNonUniformX = unevenSpacing(mData->data, w);
  mImage->SetDisplayType(kDisplayLinePlot);
  const float step = w > 1 ? mData->data[1] - mData->data[0] : 1.0f;
  mImage->mCalibrationX = mImage->mCalibrationY = step;
  mImage->mPhysicalWidth = step * float(w);
  mImage->mPhysicalHeight = step * float(n);
  TArray xs(*x), ys(*y);
  mDataXMin = xs.Min();
  mDataXMax = xs.Max();
  mDataYMin = ys.Min();
  mDataYMax = ys.Max();
  const GraphStyle kept = mDefaultProperties.mGraphStyle;
  mDefaultProperties.mGraphStyle = mNonUniformX ? kGraphPoints : (n != 1 ? kGraphLine : kGraphFilled);
  setGraphCount(n, false);
  mDefaultProperties.mGraphStyle = kept;
  copyText(mXUnit, sizeof mXUnit, xUnit);
  copyText(mYUnit, sizeof mYUnit, yUnit);
  mTitle[0] = mXLabel[0] = mYLabel[0] = 0;
  SetLimitsFromExtents(0.0f, step + 0.05f, !IsWidget());
}

void TGraphHost::ConvertXYImages(const TImage* x, TImage* y, const char* xUnit, const char* yUnit) {
  const TArray* ys = y->GetArray();
  const bool window = !IsWidget();
  ConvertXYArrays(x->GetArray(), ys, xUnit ? xUnit : (window ? x->mUnitStringX : nullptr),
                  yUnit ? yUnit : (window ? y->mUnitStringX : nullptr));
  mDefaultProperties.mGraphStyle =
      mNonUniformX ? kGraphPoints : (ys->height != 1 ? kGraphLine : kGraphFilled);
  for (GraphProperties& record : mGraphProperties) {
    record.mGraphStyle = mDefaultProperties.mGraphStyle;
    record.mPointStyle = mDefaultProperties.mPointStyle;
    record.mMarkerSize = mDefaultProperties.mMarkerSize;
  }
  TArray statistics(*ys);
  y->mMean = statistics.Mean();
  y->mStandardDeviation = statistics.Stdv();
  copyText(mTitle, sizeof mTitle, y->GetName().toUtf8().constData());
  copyText(mXLabel, sizeof mXLabel, x->GetName().toUtf8().constData());
  copyText(mYLabel, sizeof mYLabel, y->GetName().toUtf8().constData());
}

bool TGraphHost::ConvertProfile(const float* y, int n, float dx) {
  const bool sameLength = mData && mData->width == n && mNumGraphs == 1;
  if (!sameLength) {
    delete mData;
    mData = new TArray(n, 2, RealArraySpace);
    GraphProperties filled;
    filled.mGraphStyle = kGraphFilled;
    if (mNumGraphs != 1) {
      mGraphProperties.assign(1, filled);
      mGraphColors.assign(1, filled.mColor);
    }
    mNumGraphs = 1;
    for (int i = 0; i < n; ++i) mData->data[i] = float(i) * dx;
  }
  std::copy_n(y, n, mData->data + n);
  mNumPoints.assign(1, n);
  mDataXMin = n > 0 ? mData->data[0] : 0.0f;
  mDataXMax = n > 0 ? mData->data[n - 1] : 0.0f;
  mDataYMin = n > 0 ? *std::min_element(y, y + n) : 0.0f;
  mDataYMax = n > 0 ? *std::max_element(y, y + n) : 0.0f;
  return !sameLength;
}

bool TGraphHost::TakeTraceProfile(const TLineTrace* trace, const QString& name) {
  const TArray* profile = trace->Profile();
  const int n = profile ? profile->width : 0;
  const bool lengthChanged = ConvertProfile(profile ? profile->data + n : nullptr, n, trace->mCalibrationFactor);
  auto* image = new TImage(n, 1, n > 0 ? YValues(0) : nullptr, 90.0f, FloatData);
  image->mCalibrationX = trace->mCalibrationFactor;
  image->mPhysicalWidth = float(n) * trace->mCalibrationFactor;
  image->mCalibrationUnit = trace->mCalibrationUnit;
  image->UpdateCalibrationUnitString();
  image->SetName(name);
  image->mWindowTag = mImage ? mImage->mWindowTag : int16_t(-1);
  if (mImage) {
    mImage->SetWindow(nullptr);
    mImage->SetDrawingArea(nullptr);
  }
  delete mImage;
  mImage = image;
  LinkImage(image);
  copyText(mXUnit, sizeof mXUnit, image->mUnitStringX);
  return lengthChanged;
}

void TGraphHost::CopyGraphsFrom(const TGraphHost& other) {
  ClearGraphs();
  if (other.mData) mData = new TArray(*other.mData);
  if (other.mImage) {
    mImage = new TImage(*other.mImage);
    mImage->mDisplayType = other.mImage->mDisplayType;
    mImage->mComplexDisplayMode = other.mImage->mComplexDisplayMode;
    LinkImage(mImage);
  }
  mNumGraphs = other.mNumGraphs;
  mNumPoints = other.mNumPoints;
  mGraphColors = other.mGraphColors;
  mGraphProperties = other.mGraphProperties;
  mDefaultProperties = other.mDefaultProperties;
  mNonUniformX = other.mNonUniformX;
  mActiveGraph = std::clamp(other.mActiveGraph, 0, std::max(0, mNumGraphs - 1));
  mDataXMin = other.mDataXMin;
  mDataXMax = other.mDataXMax;
  mDataYMin = other.mDataYMin;
  mDataYMax = other.mDataYMax;
  SetXLimitsToData();
  if (mDataYMin != mDataYMax) {
    mYMin = mDataYMin;
    mYMax = mDataYMax;
  } else {
    widenEqual(mDataYMin, 1e-8f, 0.05f, 0.05f, &mYMin, &mYMax);
  }
  std::memcpy(mXUnit, other.mXUnit, sizeof mXUnit);
  std::memcpy(mYUnit, other.mYUnit, sizeof mYUnit);
  std::memcpy(mTitle, other.mTitle, sizeof mTitle);
  std::memcpy(mXLabel, other.mXLabel, sizeof mXLabel);
  std::memcpy(mYLabel, other.mYLabel, sizeof mYLabel);
}

void TGraphHost::SetOffsetAndCalibrationX(float offset, float calibration) {
  if (!mImage || !mData || !mImage->mRealSpace || mImage->IsComplex()) return;
  mImage->mCalibrationOffset = offset;
  if (std::isfinite(calibration) && calibration > 0.0f) {
    mImage->mCalibrationX = calibration;
    mImage->mPhysicalWidth = float(mImage->Width()) * calibration;
  }
  const float dx = mImage->mCalibrationX;
  const int w = std::min(mImage->Width(), mData->width);
  for (int g = 0; g < mNumGraphs; ++g) {
    float* x = mData->data + size_t(g) * size_t(mData->width);
    for (int i = 0; i < w; ++i) x[i] = offset + float(i) * dx;
  }
  DoUpdate(true);
}

void TGraphHost::SetYLimitsByMargin() {
  if (mDataYMax != mDataYMin) {
    const float margin = (mDataYMax - mDataYMin) / 20.0f;
    mYMin = mDataYMin - margin;
    mYMax = mDataYMax + margin;
  } else {
    widenEqual(mDataYMin, 1e-8f, 0.05f, 0.05f, &mYMin, &mYMax);
  }
}

void TGraphHost::SetLimitsFromExtents(float tolerance, float zeroXSpan, bool yTolerance) {
  if (std::fabs(mDataXMax - mDataXMin) <= tolerance && (tolerance > 0 || mDataXMax == mDataXMin)) {
    const float zeroTol = tolerance > 0 ? tolerance : 0.0f;
    widenEqual(mDataXMin, zeroTol, 0.05f, zeroXSpan, &mXMin, &mXMax);
  } else {
    SetXLimitsToData();
  }
  const float yTol = yTolerance ? 1e-8f : tolerance;
  if (std::fabs(mDataYMax - mDataYMin) > yTol || (yTol == 0 && mDataYMax != mDataYMin)) {
    const float margin = (mDataYMax - mDataYMin) / 20.0f;
    mYMin = mDataYMin - margin;
    mYMax = mDataYMax + margin;
  } else {
    widenEqual(mDataYMin, yTol, 0.05f, 0.05f, &mYMin, &mYMax);
  }
}

void TGraphHost::DoUpdate(bool resetLimits) {
  if (!mImage || !mData) return;
  LinkImage(mImage);
  const TArray* pixels = mImage->GetArray();
  const int w = std::min(pixels->width, mData->width);
  const bool complex = mImage->IsComplex();
  const int mode = mImage->mDisplayType;
  if (complex && mImage->mRealSpace && (mImage->mComplexDisplayMode < kModulus || mImage->mComplexDisplayMode > kImaginaryPart))
    mImage->mComplexDisplayMode = kModulus;
  mDataXMin = mDataYMin = 1e20f;
  mDataXMax = mDataYMax = -1e20f;
  const bool nonUniform = mNonUniformX;
  fillFromPixels(mImage, pixels->data, w, 0);
  mNonUniformX = nonUniform;
  if (mImage->mRealSpace) {
    if (complex && mode == kDisplayLinePlot)
      for (GraphProperties& record : mGraphProperties) record.mGraphStyle = kGraphFilled;
    else if (complex && isPairMode(mode))
      for (GraphProperties& record : mGraphProperties) record.mGraphStyle = IsWidget() ? kGraphPointsLine : kGraphPoints;
    else if (!complex && isPairMode(mode) && !mGraphProperties.empty())
      mGraphProperties[0].mGraphStyle = kGraphPointsLine;
  }
  if (resetLimits) SetLimitsFromExtents(IsWidget() ? 0.0f : 1e-8f, 0.05f, false);
  // The graph cursor reads its value again.
  if (mMarker) mMarker->Update();
  RepaintHost();
}

bool TGraphHost::UpdateValues(const TArray* values) {
  if (!mImage || !values) return false;
  const TArray* pixels = mImage->GetArray();
  if (values->width != pixels->width || values->height != pixels->height || values->IsComplex() != pixels->IsComplex()) {
    PutMessage("The new graph values do not match the graphs shown in size or kind; the graphs are unchanged.");
    return false;
  }
  const int mode = mImage->mDisplayType;
  mDataXMin = mDataYMin = 1e20f;
  mDataXMax = mDataYMax = -1e20f;
  fillFromPixels(mImage, values->data, values->width, 0);
  const bool complex = values->IsComplex();
  if (mImage->mRealSpace && ((complex && (mode == kDisplayLinePlot || isPairMode(mode))) || (!complex && isPairMode(mode))))
    for (GraphProperties& record : mGraphProperties) {
      record.mGraphStyle = mDefaultProperties.mGraphStyle;
      record.mPointStyle = mDefaultProperties.mPointStyle;
      record.mMarkerSize = mDefaultProperties.mMarkerSize;
      record.mMarkersFilled = mDefaultProperties.mMarkersFilled;
    }
  SetLimitsFromExtents(0.0f, mImage->mCalibrationX + 0.05f, false);
  RepaintHost();
  return true;
}

TImage* TGraphHost::AddGraph(TImage* given) {
  if (!given || !mImage || !mData) return nullptr;
  if (given->IsComplex() != mImage->IsComplex()) {
    PutMessage("The graph to add holds another kind of values than the graphs shown; nothing was added.");
    return nullptr;
  }
  // The rows to add, copied before the host's image is replaced: the given
  // image may be that image itself.
  TImage added(*given);
  added.SetDisplayType(ImageDisplayMode(mImage->mDisplayType));
  // The options window lists the graphs it was made for: a new one takes its
  // place, where it was.
  const bool reopen = mOptionsWindow != nullptr;
  const QRect optionsGeometry = reopen ? mOptionsWindow->geometry() : QRect();
  delete mOptionsWindow;
  mOptionsWindow = nullptr;
  const int k = mNumGraphs, u = mData->width;
  const int a = added.Width(), b = added.Height();
  const int n = k + b, W = std::max(u, a);
  const bool complex = mImage->IsComplex();
  const int mode = mImage->mDisplayType;
  const GraphStyle style = mNonUniformX ? kGraphPoints : (isPairMode(mode) ? kGraphPointsLine : kGraphLine);
  std::vector<TRGBColor> sequence(size_t(n), mGraphProperties.empty() ? GraphProperties().mColor : mGraphProperties[0].mColor);
  SpreadGraphColors(sequence[0], sequence.data(), n);
  const GraphProperties first = mGraphProperties.empty() ? mDefaultProperties : mGraphProperties[0];
  for (GraphProperties& record : mGraphProperties) record.mGraphStyle = style;
  for (int g = k; g < n; ++g) {
    GraphProperties record = first;
    record.mGraphStyle = style;
    // The widget starts one further along the sequence (its last graph wraps
    // round to the base colour).
    record.mColor = sequence[size_t(IsWidget() ? (g + 1) % n : g)];
    mGraphProperties.push_back(record);
    mGraphColors.push_back(record.mColor);
    mNumPoints.push_back(a);
  }
  auto* data = new TArray(W, 2 * n, RealArraySpace);
  for (int g = 0; g < k; ++g) {
    std::copy_n(mData->data + size_t(g) * u, u, data->data + size_t(g) * W);
    std::copy_n(mData->data + size_t(k + g) * u, u, data->data + size_t(n + g) * W);
  }
  delete mData;
  mData = data;
  mNumGraphs = n;
  auto* merged = new TImage(W, n, nullptr, 90.0f, complex ? ComplexFloatData : FloatData);
  merged->mCalibrationX = merged->mCalibrationY = mImage->mCalibrationX;
  merged->SetDisplayType(ImageDisplayMode(mode));
  merged->SetName(mImage->GetName());
  const int floats = complex ? 2 : 1;
  for (int g = 0; g < n; ++g) {
    const TImage* source = g < k ? mImage : &added;
    const int row = g < k ? g : g - k;
    const int width = source->Width();
    std::copy_n(source->GetArray()->data + size_t(row) * width * floats, size_t(width) * floats,
                merged->GetArray()->data + size_t(g) * W * floats);
  }
  mImage->SetWindow(nullptr);
  mImage->SetDrawingArea(nullptr);
  delete mImage;
  mImage = merged;
  LinkImage(mImage);
  fillFromPixels(&added, added.GetArray()->data, a, k);
  SetLimitsFromExtents(1e-8f, 0.05f, true);
  RepaintHost();
  if (reopen && (mOptionsWindow = MakeOptionsWindow())) {
    mOptionsWindow->setActiveGraph(std::min(mActiveGraph, mNumGraphs - 1));
    mOptionsWindow->setGeometry(optionsGeometry);
    mOptionsWindow->show();
    mOptionsWindow->raise();
  }
  return mImage;
}

void TGraphHost::SetGraphColors(const TArray* colours) {
  if (!colours) return;
  const int rows = std::min(colours->height, mNumGraphs);
  const int stride = colours->width * (colours->IsComplex() ? 2 : 1);
  for (int g = 0; g < rows && colours->width >= 3; ++g) {
    const float* row = colours->data + size_t(g) * stride;
    const int step = colours->IsComplex() ? 2 : 1;
    TRGBColor& c = mGraphColors[size_t(g)];
    c.red = row[0];
    c.green = row[step];
    c.blue = row[2 * step];
    if (!IsWidget()) c.alpha = 1.0f;
  }
  DoUpdate(false);
}

void TGraphHost::SetXLimitsToData() {
  mXMin = mDataXMin;
  mXMax = mDataXMax;
  // Columns reach past a graph's first and last points (the last one's
  // repeats the step before it): the limits take them in, so that the clip
  // to the window keeps them.
  if (!mData || !(mDataXMin < mDataXMax)) return;
  for (int g = 0; g < mNumGraphs; ++g) {
    const int n = std::min(mNumPoints[size_t(g)], mData->width);
    const float* xs = XValues(g);
    float from, to;
    if (n < 2 || !CurveExtentX(xs, n, mGraphProperties[size_t(g)], from, to)) continue;
    // Only the graphs whose ends are the data's ends (graphs added to a
    // calibrated one leave the limits to it).
    if (xs[0] == mDataXMin) mXMin = std::min(mXMin, from);
    if (xs[n - 1] == mDataXMax) mXMax = std::max(mXMax, to);
  }
}

void TGraphHost::validLimits(double* l0, double* l1, double* l2, double* l3) const {
  // Equal limits would divide by zero: they are widened as the limit rule does.
  float x0 = mXMin, x1 = mXMax, y0 = mYMin, y1 = mYMax;
  WidenEqualLimits(x0, x1);
  WidenEqualLimits(y0, y1);
  *l0 = x0;
  *l1 = x1;
  *l2 = y0;
  *l3 = y1;
}

namespace {
// A zero, negative or undefined magnification is not applied.
double usableMagnification(double z) { return std::isfinite(z) && z > 0.0 ? z : 1.0; }
} // namespace

void TGraphHost::GetWorldWindow(double* xMin, double* xMax, double* yMin, double* yMax) const {
  double l0, l1, l2, l3;
  validLimits(&l0, &l1, &l2, &l3);
  const QRect r = GetPlotRect();
  const double extra = IsWidget() ? 0.0 : 1.0;
  const double iw = std::max(1.0, r.right() - r.left() + extra), ih = std::max(1.0, r.bottom() - r.top() + extra);
  const double z = usableMagnification(HostMagnification());
  const double dx = l1 - l0, dy = l3 - l2;
  *xMin = l0 - HostPanX() * dx / (z * iw);
  *xMax = l0 + (iw - HostPanX()) * dx / (z * iw);
  *yMin = l3 - (ih - HostPanY()) * dy / (z * ih);
  *yMax = l3 + HostPanY() * dy / (z * ih);
}

void TGraphHost::GetWindowPositionFromGraphXY(double x, double y, double& wx, double& wy) const {
  double l0, l1, l2, l3;
  validLimits(&l0, &l1, &l2, &l3);
  const QRect r = GetPlotRect();
  const double z = usableMagnification(HostMagnification());
  const double fx = (x - l0) / (l1 - l0), fy = (l3 - y) / (l3 - l2);
  wx = std::round(r.left() + (r.right() - r.left()) * z * fx + HostPanX());
  wy = std::round(r.top() + (r.bottom() - r.top()) * z * fy + HostPanY());
}

void TGraphHost::GetWindowPositionFromGraphXYData(double x, double y, double& wx, double& wy) const {
  GetWindowPositionFromGraphXY(x, y, wx, wy);
}

void TGraphHost::GetGraphXYFromWindowPosition(double wx, double wy, double& x, double& y) const {
  double l0, l1, l2, l3;
  validLimits(&l0, &l1, &l2, &l3);
  const QRect r = GetPlotRect();
  const double z = usableMagnification(HostMagnification());
  const double spanX = std::max(1, r.right() - r.left()) * z, spanY = std::max(1, r.bottom() - r.top()) * z;
  x = l0 + (l1 - l0) * (wx - r.left() - HostPanX()) / spanX;
  y = l3 - (l3 - l2) * (wy - r.top() - HostPanY()) / spanY;
}

void TGraphHost::GetGraphXYDataFromWindowPosition(double wx, double wy, double& x, double& y) const {
  GetGraphXYFromWindowPosition(wx, wy, x, y);
  y = 0.0;
  if (!mData || mActiveGraph < 0 || mActiveGraph >= mNumGraphs) return;
  const int n = mNumPoints[size_t(mActiveGraph)];
  const float* xs = XValues(mActiveGraph);
  const float* ys = YValues(mActiveGraph);
  // Over the graph's points and its columns beyond the first and the last.
  float from = 0.0f, to = 0.0f;
  if (n < 1 || !CurveExtentX(xs, n, mGraphProperties[size_t(mActiveGraph)], from, to) || x < from || x > to) return;
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(x - xs[i]) < std::fabs(x - xs[best])) best = i;
  x = xs[best];
  y = ys[best];
}

void TGraphHost::GetTitles(QString* heading, QString* xTitle, QString* yTitle) const {
  heading->clear();
  xTitle->clear();
  yTitle->clear();
  if (!mImage || !mImage->IsComplex()) return;
  auto withUnit = [](const char* label, const char* unit) {
    return unit[0] ? QString::asprintf("%s[%s]", label, unit) : QString::fromUtf8(label);
  };
  switch (mImage->mDisplayType) {
  case kDisplayLinePlot:
    if (IsWidget()) break;
    *heading = "Line Plots";
    *xTitle = withUnit(mXLabel, mXUnit);
    *yTitle = withUnit(mYLabel, mYUnit);
    return;
  case kDisplayArgandPlot:
    *heading = "Argand Plot";
    *xTitle = "real";
    *yTitle = "imaginary";
    return;
  case kDisplayPolarPlot:
    *heading = "Polar Plot";
    *xTitle = "amplitude";
    *yTitle = "phase";
    return;
  case kDisplayTable:
    if (!IsWidget()) return;
    break;
  case kDisplayComplexLinePlot: break;
  default:
    if (!IsWidget()) return;
  }
  static const char* const kComponents[] = {"Modulus", "Phase", "Modulus Square", "Real", "Imaginary"};
  const int c = mImage->mComplexDisplayMode;
  if (c >= 1 && c <= 5) *heading = kComponents[c - 1];
}

void TGraphHost::DrawCurves(QPainter& painter) {
  if (!mData) return;
  for (int g = 0; g < mNumGraphs; ++g) {
    GraphProperties properties = mGraphProperties[size_t(g)];
    properties.mColor = mGraphColors[size_t(g)];
    DoubleLine(painter);
    curve(painter, XValues(g), YValues(g), std::min(mNumPoints[size_t(g)], mData->width), properties);
  }
}

void TGraphHost::DrawWorldAxes(QPainter& painter, bool gridX, bool gridY) {
  TRGBColor black{0.0f, 0.0f, 0.0f, 1.0f};
  painter.setFont(GraphFont(9));
  double x0, x1, y0, y1;
  GetWorldWindow(&x0, &x1, &y0, &y1);
  graph2d(painter, float(x0), float(x1), float(y0), float(y1), gridX, gridY, &black);
}

// The pixel row of a height in normalised device coordinates (0 at the
// bottom), as the plot's own frame places it.
static int RowOfNdc(float y) { return display_height - inear(float(display_height - 1) * y); }

void TGraphHost::DrawHeading(QPainter& painter, const QString& heading, float factor) {
  // The whole heading, centred over the plot, its baseline 5 pixels above
  // the frame's top.
  painter.save();
  QFont font = painter.font();
  font.setPointSizeF(font.pointSizeF() * factor);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int centre = inear(float(display_width - 1) * (view[0] + view[1]) / 2.0f);
  const int width = painter.fontMetrics().horizontalAdvance(heading);
  painter.drawText(QPoint(centre - width / 2, RowOfNdc(view[3]) - 5), heading);
  painter.restore();
}

void TGraphHost::DrawYTitle(QPainter& painter, const QString& title, float factor) {
  painter.save();
  QFont font = painter.font();
  font.setPointSizeF(font.pointSizeF() * factor);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const int left = inear(float(display_width - 1) * view[0]);
  if (IsWidget()) {
    // Whole and horizontal, above the plot's top-left corner.
    painter.drawText(QPoint(left, RowOfNdc(view[3] + 0.01f * factor)), title);
  } else {
    // Reading upwards, centred on the plot's height, left of the labels.
    const QString shown = title.left(255);
    const QRect box = painter.fontMetrics().boundingRect(shown);
    painter.translate(left - 45, RowOfNdc((view[2] + view[3]) / 2.0f));
    painter.rotate(-90.0);
    painter.drawText(QPoint(-box.width() / 2, box.height() / 4), shown);
  }
  painter.restore();
}

void TGraphHost::DrawTitles(QPainter& painter) {
  TRGBColor black{0.0f, 0.0f, 0.0f, 1.0f};
  QString heading, xTitle, yTitle;
  GetTitles(&heading, &xTitle, &yTitle);
  if (!heading.isEmpty()) DrawHeading(painter, heading, 1.5f);
  if (!xTitle.isEmpty()) xname(painter, xTitle.toUtf8().constData(), 1.2f, &black);
  if (!yTitle.isEmpty()) DrawYTitle(painter, yTitle, 1.2f);
}
