#include "display/ui/TGraphWindow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/plot/PlotLayer.h"

TGraphWindow::TGraphWindow(const QString& title, const TArray* values, TCommander*) : TWindow(nullptr) {
  if (values && values->data) {
    const int n = values->width;
    mValues.resize(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) mValues[size_t(i)] = values->IsComplex() ? values->data[2 * i] : values->data[i];
  }
  setUp(title);
}

TGraphWindow::TGraphWindow(const QString& title, const std::vector<float>& values) : TWindow(nullptr), mValues(values) {
  setUp(title);
}

void TGraphWindow::setUp(const QString& title) {
  SetWindowType(FourCharCode("grph"));
  setWindowTitle(title);
  mProperties.mGraphStyle = kGraphPointsLine;
  mProperties.mMarkerInterval = 1;
  mProperties.mDrawGrid = false;
  resize(520, 360);
}

void TGraphWindow::YRange(float* low, float* high) const {
  float lo = 0.0f, hi = 1.0f;
  if (!mValues.empty()) {
    const auto [mn, mx] = std::minmax_element(mValues.begin(), mValues.end());
    lo = *mn;
    hi = *mx;
  }
  const float margin = hi > lo ? 0.08f * (hi - lo) : std::max(1.0f, 0.05f * std::fabs(lo));
  *low = lo - margin;
  *high = hi + margin;
}

void TGraphWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (mValues.empty()) return;
  const int n = int(mValues.size());
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = float(i + 1);
  float low = 0.0f, high = 1.0f;
  YRange(&low, &high);
  SetDisplayLimits(short(width()), short(height()));
  physor(0.16f, 0.12f);
  area2d(0.78f, 0.8f);
  TRGBColor black{0.0f, 0.0f, 0.0f, 1.0f};
  // Half a step of room on either side, so the first and last points do
  // not sit on the frame.
  const float xLow = 0.5f, xHigh = float(n) + 0.5f;
  graph2d(painter, xLow, xHigh, low, high, mProperties.mDrawGrid, mProperties.mDrawGrid, &black);
  nrmcrv(painter);
  curve(painter, x.data(), mValues.data(), n, mProperties.mMarkerInterval, mProperties.mGraphStyle, &mProperties.mColor);
  drawframe(painter, &black);
}
