#include "simulation/ui/diffraction/TAmplitudeWidget.h"

#include <QListWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/drawing/DrawingFunctions.h"
#include "core/numeric/TArray.h"
#include "display/plot/ColorComponents.h"
#include "display/plot/PlotLayer.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/diffraction/AmplitudeCurves.h"

namespace {
constexpr float kLegendSquare = 0.02f;
constexpr float kLegendStep = 0.04f;

// A zero-height range (every reflection hidden) would make the world window
// degenerate: its axes are then drawn over 0 to 1, and no curve is.
float axisTop(float top) { return top > 0.0f ? top : 1.0f; }
float axisRight(float right) { return right > 0.0f ? right : 1.0f; }
}  // namespace

TAmplitudeWidget::TAmplitudeWidget(QWidget* parent) : QWidget(parent) {}

TAmplitudeWidget::~TAmplitudeWidget() = default;

void TAmplitudeWidget::setData(const TAmplitudeDataRecord& record) {
  mRecord = record;
  const int n = std::max<int>(0, record.numBeams), count = std::max<int>(0, record.numThicknesses);
  mAmplitudes.assign(size_t(n) * size_t(count), Cmplx{});
  if (record.amplitudes && record.amplitudes->IsComplex() && record.amplitudes->Count() >= n * count)
    std::copy(record.amplitudes->ComplexData(), record.amplitudes->ComplexData() + n * count, mAmplitudes.begin());
  mCurve.assign(size_t(count), 0.0f);
  mThicknesses.assign(size_t(count), 0.0f);
  if (record.thicknesses && record.thicknesses->Count() >= count)
    std::copy(record.thicknesses->data, record.thicknesses->data + count, mThicknesses.begin());
  mVisible.assign(size_t(n), true);

  // Hues spread evenly around the colour circle from pure red.
  mColors.assign(size_t(n), TRGBColor{});
  float hue, saturation, value;
  getHsv(QColor(Qt::red), &hue, &saturation, &value);
  for (int j = 0; j < n; ++j) {
    const QColor c = QColor::fromHsvF(hue, saturation, value);
    mColors[size_t(j)] = TRGBColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
    hue += 1.0f / float(n);
    if (hue > 1.0f) hue -= 1.0f;
  }

  UnwrapAmplitudePhases(mAmplitudes.data(), n, count);
  mReflectionMaxAmplitude.assign(size_t(n), 0.0f);
  mReflectionMaxPhase.assign(size_t(n), 0.0f);
  for (int j = 0; j < n; ++j) {
    float amplitude = 0.0f, phase = 0.0f;
    for (int t = 0; t < count; ++t) {
      const Cmplx& v = mAmplitudes[size_t(j + t * n)];
      amplitude = std::max(amplitude, v.re);
      phase = std::max(phase, std::fabs(v.im));
    }
    mReflectionMaxAmplitude[size_t(j)] = 1.2f * amplitude;
    mReflectionMaxPhase[size_t(j)] = 1.2f * phase;
  }
  mDataSet = true;
  computeOverallMaxima();
  update();
}

void TAmplitudeWidget::computeOverallMaxima() {
  mMaxAmplitude = 0.0f;
  mMaxPhase = 0.0f;
  for (size_t j = 0; j < mVisible.size(); ++j) {
    if (!mVisible[j]) continue;
    mMaxAmplitude = std::max(mMaxAmplitude, mReflectionMaxAmplitude[j]);
    mMaxPhase = std::max(mMaxPhase, mReflectionMaxPhase[j]);
  }
}

void TAmplitudeWidget::setDrawIntensity(bool on) {
  mDrawIntensity = on;
  update();
}

void TAmplitudeWidget::setDrawAmplitude(bool on) {
  mDrawIntensity = !on;
  update();
}

void TAmplitudeWidget::setDrawPhase(bool on) {
  mDrawPhase = on;
  update();
}

void TAmplitudeWidget::reflectionClicked(QListWidgetItem* item) {
  if (!item || !item->listWidget()) return;
  const int row = item->listWidget()->row(item);
  if (row < 0 || row >= int(mVisible.size())) return;
  mVisible[size_t(row)] = item->checkState() == Qt::Checked;
  computeOverallMaxima();
  update();
}

// ---- drawing ----

void TAmplitudeWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  frameRect(painter, TRect(1, 1, width() - 1, height() - 1), &RGBblack, 1.0f);
  if (!mDataSet) return;
  SetDisplayLimits(short(width() - 2), short(height() - 2));
  plotAmplitudes(painter);
  if (mDrawPhase) plotPhases(painter);
}

float TAmplitudeWidget::curveValue(int reflection, int t, bool phase) const {
  const Cmplx& v = mAmplitudes[size_t(reflection + t * mRecord.numBeams)];
  if (phase) return v.im;
  return mDrawIntensity ? v.re * v.re : v.re;
}

void TAmplitudeWidget::drawCurve(QPainter& painter, int reflection, bool phase) {
  const int count = mRecord.numThicknesses;
  for (int t = 0; t < count; ++t) mCurve[size_t(t)] = curveValue(reflection, t, phase);
  PenSize(painter, 2, 2);
  TRGBColor color = mColors[size_t(reflection)];
  curve(painter, mThicknesses.data(), mCurve.data(), count, 0, kGraphLine, &color);
  // A single thickness point has no line: mark it.
  if (count == 1) {
    painter.setClipping(false);
    const int x = x_abs_pdc(mThicknesses[0]), y = y_abs_pdc(mCurve[0]);
    paintRect(painter, TRect(x - 2, y - 2, x + 3, y + 3), &color);
  }
  nrmcrv(painter);
}

void TAmplitudeWidget::drawLegendEntry(QPainter& painter, int reflection, float squareY, float textY) {
  // The legend may lie outside the plot area.
  painter.setClipping(false);
  const float offset = kLegendStep * float(reflection);
  TRGBColor color = mColors[size_t(reflection)];
  framed_filled_square(painter, 0.88f, squareY - offset, kLegendSquare, color, 1.0f);
  const TStoredBeam& beam = mRecord.beams[reflection];
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d", int(beam.h), int(beam.k), int(beam.l));
  messag(painter, 0.9f, textY - offset, 1.0f, 0.0f, text, &RGBblack);
}

void TAmplitudeWidget::setAmplitudePlotArea() {
  if (mDrawPhase) {
    physor(0.1f, 0.55f);
    area2d(0.75f, 0.4f);
  } else {
    physor(0.1f, 0.1f);
    area2d(0.75f, 0.7f);
  }
}

void TAmplitudeWidget::setPhasePlotArea() {
  physor(0.1f, 0.1f);
  area2d(0.75f, 0.4f);
}

void TAmplitudeWidget::drawAmplitudeAxes(QPainter& painter) {
  drawframe(painter, &RGBblack);
  if (!mDrawPhase) xname(painter, "Thickness [A]", 1.0f, &RGBblack);
  const float top = mDrawIntensity ? mMaxAmplitude * mMaxAmplitude : mMaxAmplitude;
  const float right = mThicknesses.empty() ? 0.0f : mThicknesses.back();
  graph2d(painter, 0.0f, axisRight(right), 0.0f, axisTop(top), false, false, &RGBblack);
}

void TAmplitudeWidget::drawPhaseAxes(QPainter& painter) {
  const float right = mThicknesses.empty() ? 0.0f : mThicknesses.back();
  const float top = axisTop(mMaxPhase);
  graph2d(painter, 0.0f, axisRight(right), -top, top, false, false, &RGBblack);
  line(painter, 0.0f, 0.0f, axisRight(right), 0.0f);
  drawframe(painter, &RGBblack);
  xname(painter, "Thickness [A]", 1.0f, &RGBblack);
}

void TAmplitudeWidget::plotAmplitudes(QPainter& painter) {
  setAmplitudePlotArea();
  drawAmplitudeAxes(painter);
  for (int j = 0; j < mRecord.numBeams; ++j) {
    if (!mVisible[size_t(j)]) continue;
    drawCurve(painter, j, false);
    if (!mDrawPhase) drawLegendEntry(painter, j, 0.76f, 0.75f);
  }
}

void TAmplitudeWidget::plotPhases(QPainter& painter) {
  painter.setClipping(false);
  setPhasePlotArea();
  drawPhaseAxes(painter);
  for (int j = 0; j < mRecord.numBeams; ++j) {
    if (!mVisible[size_t(j)]) continue;
    drawCurve(painter, j, true);
    drawLegendEntry(painter, j, 0.91f, 0.9f);
  }
}

void TAmplitudeWidget::plotReflection(QPainter& painter, int index, bool withFrame) {
  if (!mDataSet || index < 0 || index >= mRecord.numBeams) return;
  SetDisplayLimits(short(width() - 2), short(height() - 2));
  if (withFrame) {
    setAmplitudePlotArea();
    drawAmplitudeAxes(painter);
  }
  drawCurve(painter, index, false);
  if (!mDrawPhase) drawLegendEntry(painter, index, 0.76f, 0.75f);
  if (!mDrawPhase) return;
  if (withFrame) {
    painter.setClipping(false);
    setPhasePlotArea();
    drawPhaseAxes(painter);
  }
  drawCurve(painter, index, true);
  drawLegendEntry(painter, index, 0.91f, 0.9f);
}
