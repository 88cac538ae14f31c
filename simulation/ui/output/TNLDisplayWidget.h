#pragma once
// The plot of the non-linear imaging window: in focus-curve mode (1) the
// cross transmission function of the current pair against focus as a filled
// area; in bar-chart mode (any other) one bar per pair at |G| = |g1 − g2|,
// as high as the pair's value at the current focus, the bar of the chosen
// pair outlined in red. The window owns the data and hands the widget
// pointers to it once; the widget only draws.

#include <QWidget>

#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/numeric/Vectors.h"

// One entered pair of reflections (indices of the crystal).
struct GVectorPairRecord {
  TVector g1, g2, G;          // G = g1 − g2
  float lengthG = 0.0f;       // |G|, 1/Å
  double value = 0.0;         // T at the focus of the window's microscope
  TRGBColor color = RGBblack;
  bool draw = true;
  bool highlight = false;     // chosen in the list: the bar is outlined in red
};

using GVectorPairList = std::vector<std::unique_ptr<GVectorPairRecord>>;  // in list-widget row order

// The half height t = 10^n of the focus curve's y range for a curve whose
// largest magnitude is m, n the nearest integer to log10(1.2 m) + 0.5 (halves
// away from zero): 0.5 gives 1, 0.9 gives 10, 0.05 gives 0.1. A flat curve
// (m = 0) gets 1.
float FocusCurveHalfRange(float largestMagnitude);

class TNLDisplayWidget : public QWidget {
  Q_OBJECT

public:
  explicit TNLDisplayWidget(QWidget* parent = nullptr);

  void SetData(const std::vector<float>* frequencyAxis, const std::vector<float>* focusAxis,
               const std::vector<float>* curve, const GVectorPairList* pairs);
  void SetDrawingMode(int mode) { mDrawingMode = mode; }
  int DrawingMode() const { return mDrawingMode; }

  // The world window of the last paint: x min, x max, y min, y max.
  const float* LastWorldWindow() const { return mWorld; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void drawFocusCurve(QPainter& painter);
  void drawBarChart(QPainter& painter);

  int mDrawingMode = 1;
  const std::vector<float>* mFrequencyAxis = nullptr;
  const std::vector<float>* mFocusAxis = nullptr;
  const std::vector<float>* mCurve = nullptr;
  const GVectorPairList* mPairs = nullptr;
  float mWorld[4] = {0, 0, 0, 0};
};
