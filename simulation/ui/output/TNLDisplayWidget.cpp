#include "simulation/ui/output/TNLDisplayWidget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/NumericHelpers.h"
#include "display/plot/PlotLayer.h"

float FocusCurveHalfRange(float largestMagnitude) {
  if (!(largestMagnitude > 0.0f) || !std::isfinite(largestMagnitude)) return 1.0f;
  const int n = inear(std::log10(1.2 * double(largestMagnitude)) + 0.5);
  return float(std::pow(10.0, n));
}

TNLDisplayWidget::TNLDisplayWidget(QWidget* parent) : QWidget(parent) {}

void TNLDisplayWidget::SetData(const std::vector<float>* frequencyAxis, const std::vector<float>* focusAxis,
                               const std::vector<float>* curve, const GVectorPairList* pairs) {
  mFrequencyAxis = frequencyAxis;
  mFocusAxis = focusAxis;
  mCurve = curve;
  mPairs = pairs;
}

void TNLDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect().adjusted(1, 1, -1, -1);
  paintRect(painter, TRect(r), &RGBwhite);
  frameRect(painter, TRect(r), &RGBblack, 1.0f);
  if (!mPairs || mPairs->empty() || !mFocusAxis || !mCurve || !mFrequencyAxis) return;
  SetDisplayLimits(short(r.width()), short(r.height()));
  physor(0.05f, 0.1f);
  area2d(0.9f, 0.8f);
  if (mDrawingMode == 1)
    drawFocusCurve(painter);
  else
    drawBarChart(painter);
}

void TNLDisplayWidget::drawFocusCurve(QPainter& painter) {
  const std::vector<float>& focus = *mFocusAxis;
  const std::vector<float>& values = *mCurve;
  if (focus.empty() || values.size() < focus.size()) return;
  float xmin = *std::min_element(focus.begin(), focus.end());
  float xmax = *std::max_element(focus.begin(), focus.end());
  // Equal focus limits leave no range to plot over: one Å around them.
  if (!(xmax > xmin)) {
    xmin -= 0.5f;
    xmax += 0.5f;
  }
  const auto [low, high] = std::minmax_element(values.begin(), values.begin() + ptrdiff_t(focus.size()));
  const float t = FocusCurveHalfRange(std::max(std::fabs(*low), std::fabs(*high)));
  mWorld[0] = xmin, mWorld[1] = xmax, mWorld[2] = -t, mWorld[3] = t;
  graph2d(painter, xmin, xmax, -t, t, false, false, nullptr);
  line(painter, xmin, 0.0f, xmax, 0.0f);
  curve(painter, focus.data(), values.data(), int(focus.size()), 0, kGraphFilled, &RGBblack);
}

void TNLDisplayWidget::drawBarChart(QPainter& painter) {
  const std::vector<float>& frequencies = *mFrequencyAxis;
  if (frequencies.empty()) return;
  const float xmin = *std::min_element(frequencies.begin(), frequencies.end());
  float xmax = *std::max_element(frequencies.begin(), frequencies.end());
  if (!(xmax > xmin)) xmax = xmin + 1.5f;
  double largest = 0.0;
  for (const auto& pair : *mPairs) largest = std::max(largest, std::fabs(pair->value));
  // All values 0 would leave no height: the axis then spans ±1.
  const float l = largest > 0.0 ? float(1.2 * largest) : 1.0f;
  mWorld[0] = xmin, mWorld[1] = xmax, mWorld[2] = -l, mWorld[3] = l;
  graph2d(painter, xmin, xmax, -l, l, false, false, nullptr);
  line(painter, xmin, 0.0f, xmax, 0.0f);
  // Most recent pair first, as the pairs were entered last to first.
  for (auto it = mPairs->rbegin(); it != mPairs->rend(); ++it) {
    GVectorPairRecord& pair = **it;
    const float value = float(pair.value);
    // The upper edge first: rectangles run from their top-left corner.
    const float top = std::max(value, 0.0f), bottom = std::min(value, 0.0f);
    ::rect(painter, pair.lengthG - 0.01f, top, pair.lengthG + 0.01f, bottom, &pair.color);
    if (pair.highlight) frame_rect(painter, pair.lengthG - 0.01f, top, pair.lengthG + 0.01f, bottom, &RGBred);
    RGBForeColor(painter, &RGBblack);
  }
}
