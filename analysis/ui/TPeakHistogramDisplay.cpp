#include "analysis/ui/TPeakHistogramDisplay.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/plot/ColorComponents.h"
#include "display/plot/PlotLayer.h"
#include "image/TImage.h"
#include "display/ui/TGraphRuler.h"
#include "image/TImage.h"
#include "image/TPeak.h"

TPeakHistogramDisplay::TPeakHistogramDisplay(QWidget* parent) : TGraphWidget(parent) {
  SetPlotArea(0.025f, 0.2f, 0.95f, 0.7f);
  // No tick labels on the count axis; rulers may reach past the plot.
  SetTickLabels(true, false);
  mObjectsClippedToPlot = false;
}

void TPeakHistogramDisplay::setPeakList(TPeakList* peaks) {
  mSourcePeaks = peaks;
  ClearGraphs();
  mPointValues.clear();
  mPointCounts.clear();
  const int count = peaks ? peaks->NumberOfPeaks() : 0;
  mValueMin = mValueMax = 0.0f;
  mBinSpacing = 0.0f;
  mHistogramBins = 0;
  if (count == 0) {
    update();
    return;
  }
  std::vector<float> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) values[size_t(i)] = peaks->GetPeak(i)->value;
  mValueMin = *std::min_element(values.begin(), values.end());
  mValueMax = *std::max_element(values.begin(), values.end());
  float lo = mValueMin, hi = mValueMax;
  if (hi - lo < 1e-4f) {
    lo -= 0.1f * std::fabs(lo);
    hi += 0.1f * std::fabs(hi);
    if (hi - lo < 1e-4f) {
      const float centre = 0.5f * (lo + hi);
      lo = centre - 5e-5f;
      hi = centre + 5e-5f;
    }
  }
  const int n = std::max(count / 5, 2);
  mHistogramBins = n;
  const float w = (hi - lo) / float(n - 1);
  mBinSpacing = w;
  mPointValues.resize(size_t(n + 1));
  mPointCounts.assign(size_t(n + 1), 0.0f);
  for (float v : values) {
    const int k = std::clamp(int(std::floor((v - lo) / w)), 0, n);
    mPointCounts[size_t(k)] += 1.0f;
  }
  for (int k = 0; k <= n; ++k) mPointValues[size_t(k)] = lo + (float(k) - 0.5f) * w;

  TArray x(n + 1, 1, RealArraySpace, mPointValues.data());
  TArray y(n + 1, 1, RealArraySpace, mPointCounts.data());
  ConvertXYArrays(&x, &y, "", "");
  mNonUniformX = false;
  if (mImage) {
    // No heading: a widget names the component of complex data otherwise.
    mImage->mComplexDisplayMode = 0;
    mImage->mCalibrationX = mImage->mCalibrationY = w;
    mImage->mPhysicalWidth = w * float(mImage->Width());
    mImage->mPhysicalHeight = w * float(mImage->Height());
  }
  for (GraphProperties& p : mGraphProperties) p.mGraphStyle = kGraphFilled;
  const float cmin = *std::min_element(mPointCounts.begin(), mPointCounts.end());
  const float cmax = *std::max_element(mPointCounts.begin(), mPointCounts.end());
  float y0, y1;
  if (cmax > cmin) {
    y0 = cmin - (cmax - cmin) / 10.0f;
    y1 = cmax + (cmax - cmin) / 5.0f;
  } else {
    y0 = cmin - 0.05f * std::fabs(cmin + 0.05f * std::fabs(cmin));
    y1 = cmin + 0.05f * std::fabs(cmin);
  }
  SetLimits(mPointValues.front(), mPointValues.back(), y0, y1);
  mXUnit[0] = mYUnit[0] = mTitle[0] = mXLabel[0] = mYLabel[0] = 0;
  update();
}

void TPeakHistogramDisplay::mouseReleaseEvent(QMouseEvent* event) {
  TGraphWidget::mouseReleaseEvent(event);
  TObject* current = GetCurrentObject();
  if (!current || current->GetType() != FourCharCode("RulR")) return;
  auto* ruler = static_cast<TGraphRuler*>(current);
  ruler->mBandFilled = true;
  mCurrentRuler = ruler;
  if (ruler->mHostIndex < 0) {
    Q_EMIT peakTypeAdded(true);
    return;
  }
  const int index = ruler->mHostIndex;
  if (index >= mPeakTypes.size()) return;
  mPeakTypes[index].minValue = float(std::min(ruler->mStartX, ruler->mEndX));
  mPeakTypes[index].maxValue = float(std::max(ruler->mStartX, ruler->mEndX));
  update();
  Q_EMIT peakTypeModified(index);
}

void TPeakHistogramDisplay::addPeakType() {
  if (!mCurrentRuler || mPointValues.empty()) return;
  // The user may have deleted the ruler since.
  if (!GetDisplayList() || GetDisplayList()->IndexOfObject(mCurrentRuler) < 0) {
    mCurrentRuler = nullptr;
    return;
  }
  const float a = float(std::min(mCurrentRuler->mStartX, mCurrentRuler->mEndX));
  const float b = float(std::max(mCurrentRuler->mStartX, mCurrentRuler->mEndX));
  int firstBin = -1, binCount = 0;
  for (size_t k = 0; k < mPointValues.size(); ++k) {
    if (mPointValues[k] < a || mPointValues[k] > b) continue;
    if (firstBin < 0) firstBin = int(k);
    ++binCount;
  }
  if (binCount == 0) return;
  QColor base;
  TRGBColor first = mGraphColors.empty() ? (mGraphProperties.empty() ? GraphProperties().mColor : mGraphProperties[0].mColor)
                                         : mGraphColors[0];
  ConvertRGBColorToQColor(&first, &base);
  float hue, saturation, value;
  getHsv(base, &hue, &saturation, &value);
  hue += 0.25f * float(mPeakTypes.size() + 1);
  while (hue > 1.0f) hue -= 1.0f;
  QColor shifted = QColor::fromHsvF(hue, saturation, value);
  TPeakType type;
  type.minValue = a;
  type.maxValue = b;
  type.index = int32_t(mPeakTypes.size());
  type.firstBin = firstBin;
  type.binCount = binCount;
  ConvertQColorToRGBColor(&shifted, &type.color);
  mCurrentRuler->mBandFilled = true;
  QColor band = shifted;
  band.setAlpha(128);
  mCurrentRuler->mBandColor = band;
  mCurrentRuler->mHostIndex = type.index;
  mPeakTypes.append(type);
  update();
}

void TPeakHistogramDisplay::clearPeakGroups() {
  mPeakTypes.clear();
  if (GetDisplayList()) GetDisplayList()->RemoveAllObjects();
  SetCurrentObject(nullptr);
  mCurrentRuler = nullptr;
  update();
}

void TPeakHistogramDisplay::Draw(QPainter& painter) {
  TGraphWidget::Draw(painter);
  if (mPointValues.empty() || mGraphProperties.empty()) return;
  for (const TPeakType& type : mPeakTypes) {
    const int first = std::clamp(type.firstBin, 0, int(mPointValues.size()));
    const int n = std::min(type.binCount, int(mPointValues.size()) - first);
    if (n <= 0) continue;
    GraphProperties properties = mGraphProperties[0];
    properties.mColor = type.color;
    curve(painter, mPointValues.data() + first, mPointCounts.data() + first, n, properties);
  }
}
