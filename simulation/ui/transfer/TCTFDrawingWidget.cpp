#include "simulation/ui/transfer/TCTFDrawingWidget.h"

#include <QColor>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

#include "core/drawing/Colors.h"
#include "core/drawing/DrawingFunctions.h"
#include "display/plot/PlotLayer.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CurrentSimulationHooks.h"

float gStructureFactor[kMaxStructureFactors] = {};

namespace {
// With the automatic scale a sample ends the plotted range once an envelope
// exponent reaches 4, that is once an envelope falls to e^−4.
const double kEnvelopeFloor = std::exp(-4.0);
// Where the automatic scale looks for the end of the range, 1/Å.
constexpr double kAutomaticRange = 2.0;
} // namespace

std::vector<CTFReflectionBar> CTFReflectionBars(float gmax) {
  std::vector<CTFReflectionBar> bars;
  if (gStructureFactor[0] == 0.0f) return bars;
  float previous = 0.0f;
  const int count = std::min(gNumGVectors, kMaxStructureFactors);
  for (int i = 0; i < count; ++i) {
    const float g = std::sqrt(gVectorsSquared[i]);
    if (!(g < gmax)) break;
    if (g == previous) continue;
    const float r = gStructureFactor[i] / gStructureFactor[0];
    previous = g;
    if (!(r > 0.01f)) continue;
    bars.push_back({g, r, int(gHKL[i].x), int(gHKL[i].y), int(gHKL[i].z)});
  }
  return bars;
}

TCTFDrawingWidget::TCTFDrawingWidget(QWidget* parent) : QWidget(parent) {
  mCurveProperties.mGraphStyle = kGraphFilled;
  mCurveProperties.mColor = TRGBColor{0.0f, 0.0f, 140.0f / 255.0f, 1.0f};
  for (auto* v : {&mSpatialEnvelope, &mTemporalEnvelope, &mUndamped, &mDamped, &mG, &mPlusEnvelope, &mMinusEnvelope})
    v->assign(size_t(mNumSamples), 0.0f);
}

void TCTFDrawingWidget::updateCTF() {
  if (!mMicroscope) return;
  const double range = mAutoScale ? kAutomaticRange : double(mFixedGMax);
  const int n = mNumSamples;
  const TransferFunction transfer(*mMicroscope);
  int kept = 0;
  for (int j = 0; j < n; ++j) {
    const float g = float(j * range / n);
    const double sinChi = std::sin(transfer.IsotropicChi(g));
    const double et = transfer.TemporalEnvelope(g, 0.0);
    const double es = transfer.SpatialEnvelope(g, 0.0);
    mG[size_t(j)] = g;
    mUndamped[size_t(j)] = float(sinChi);
    if (mAutoScale && (et <= kEnvelopeFloor || es <= kEnvelopeFloor)) {
      mTemporalEnvelope[size_t(j)] = mSpatialEnvelope[size_t(j)] = 0.0f;
      mPlusEnvelope[size_t(j)] = mMinusEnvelope[size_t(j)] = mDamped[size_t(j)] = 0.0f;
      continue;
    }
    ++kept;
    mTemporalEnvelope[size_t(j)] = float(et);
    mSpatialEnvelope[size_t(j)] = float(es);
    mPlusEnvelope[size_t(j)] = float(es * et);
    mMinusEnvelope[size_t(j)] = float(-es * et);
    mDamped[size_t(j)] = float(sinChi * es * et);
  }
  mPlottedGMax = float(range);
  if (mAutoScale && kept > 0) mPlottedGMax = mG[size_t(kept - 1)];
}

void TCTFDrawingWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRect(painter, rect(), &RGBwhite);
  SetDisplayLimits(short(width()), short(height()));
  physor(0.075f, 0.1f);
  area2d(0.875f, 0.8f);
  drawframe(painter, &RGBblack);
  frameRect(painter, rect().adjusted(1, 1, -1, -1), &RGBblack, 2.0f);
  graph2d(painter, 0.0f, mPlottedGMax, -1.0f, 1.0f, mUseGrid, mUseGrid, &RGBblack);
  line(painter, 0.0f, 0.0f, mPlottedGMax, 0.0f);
  solid(painter);
  TRGBColor color = mCurveProperties.mColor;
  if (mDrawDamping) {
    curve(painter, mG.data(), mUndamped.data(), mNumSamples, 0, kGraphLine, &color);
    curve(painter, mG.data(), mPlusEnvelope.data(), mNumSamples, 0, kGraphLine, &color);
    curve(painter, mG.data(), mMinusEnvelope.data(), mNumSamples, 0, kGraphLine, &color);
    thkcrv(painter);
  }
  curve(painter, mG.data(), mDamped.data(), mNumSamples, 0, mCurveProperties.mGraphStyle, &color);
  nrmcrv(painter);
  if (mMarkReflections) {
    painter.setClipRect(rect());
    PlotReflections(painter);
  }
}

void TCTFDrawingWidget::PlotReflections(QPainter& painter) {
  for (const CTFReflectionBar& bar : CTFReflectionBars(mPlottedGMax)) {
    RGBForeColor(painter, &RGBred);
    PenSize(painter, 3, 3);
    line(painter, bar.g, 0.0f, bar.g, bar.height);
    if (mLabelReflections) {
      char text[64];
      std::snprintf(text, sizeof text, "[%d,%d,%d]", bar.h, bar.k, bar.l);
      RGBForeColor(painter, &RGBblack);
      GraphText(painter, bar.g, bar.height + 0.01f, text, kJustifyCentre);
    }
  }
  PenSize(painter, 1, 1);
  RGBForeColor(painter, &RGBblack);
}

void TCTFDrawingWidget::setUseGridOption(bool on) {
  mUseGrid = on;
  update();
}
void TCTFDrawingWidget::setDrawDampingOption(bool on) {
  mDrawDamping = on;
  update();
}
void TCTFDrawingWidget::setUseReciprocalUnitsOption(bool on) {
  mUseReciprocalUnits = on;
  update();
}

void TCTFDrawingWidget::setMarkReflectionsOption(bool on) {
  mMarkReflections = on;
  const CurrentSimulationHooks& hooks = GetCurrentSimulationHooks();
  if (on && gStructureFactor[0] == 0.0f && hooks.zoneStructureFactors)
    hooks.zoneStructureFactors(gStructureFactor, kMaxStructureFactors);
  update();
}

void TCTFDrawingWidget::setLabelReflectionsOption(bool on) {
  mLabelReflections = on;
  update();
}
void TCTFDrawingWidget::setDrawFilled(bool on) {
  if (on) mCurveProperties.mGraphStyle = kGraphFilled;
  update();
}
void TCTFDrawingWidget::setDrawLine(bool on) {
  if (on) mCurveProperties.mGraphStyle = kGraphLine;
  update();
}
void TCTFDrawingWidget::setDrawFilledLine(bool on) {
  if (on) mCurveProperties.mGraphStyle = kGraphFilledLine;
  update();
}

void TCTFDrawingWidget::setGraphColor(QColor color) {
  ConvertQColorToRGBColor(&color, &mCurveProperties.mColor);
  update();
}

void TCTFDrawingWidget::setAutoScale(bool on) {
  mAutoScale = on;
  if (mFixedGMax > 0.1f) {
    updateCTF();
    update();
  }
}

void TCTFDrawingWidget::setGMax(QString text) {
  const float value = float(std::atof(text.toLatin1().constData()));
  if (!(value > 0.1f)) return;
  mFixedGMax = value;
  updateCTF();
  update();
}
