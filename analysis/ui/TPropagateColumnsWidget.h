#pragma once
// The complex-plane plot of the column propagation window: the values of
// every column through the focus series as a curve in a colour of its own
// (real part across, imaginary part up), the separation markers, the fitted
// circles, the circle through their centres, the common point with its
// estimate and the diagonals through the circle centres. Until the analysis
// holds values the widget is the image view of the window's wave.
//
// TGraphCircle is a circle in graph coordinates that a graph window draws
// over the values a circle export shows.

#include <functional>
#include <memory>
#include <vector>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/ui/ComplexPlaneView.h"
#include "core/drawing/TObject.h"
#include "display/plot/GraphProperties.h"
#include "image/ui/dialogs/TImageWidget.h"

class QPainter;

// The window's display switches of the plot.
struct PropagationPlotSwitches {
  bool showCircles = true;
  bool showDiagonals = true;
  bool showCenterCircle = false;
  bool showCentersOnly = false;
  bool showCommonPoint = true;
  bool showInitialEstimates = false;
  bool showOnlyFittedPeaks = false;
};

// The colour of curve k of n: the start colour's hue moved on by k/n of a
// turn, its saturation and value kept.
TRGBColor PeakCurveColour(const TRGBColor& start, int k, int n);

// The curve style both plots start with: points and line, dark blue,
// filled squares of 4 pixels, with or without grid lines.
GraphProperties PropagationCurveProperties(bool grid);

// How a complex-plane plot draws: the columns plot steps one properties
// record's colour through the peaks; the peaks plot has a record per peak,
// wider curve pens, thinner circles, a red centre circle, cyan diagonals
// and a highlighted peak drawn again in yellow.
struct ComplexPlaneStyle {
  const GraphProperties* properties = nullptr;
  const std::vector<GraphProperties>* perPeak = nullptr;
  bool peaksPlot = false;
  int selected = -1;
};

// The plot of the analysis on a widget of width × height pixels whose plot
// rectangle shows the world window (x0, x1, y0, y1), layer by layer, each
// only where the analysis holds its data.
void PaintComplexPlane(QPainter& p, int width, int height, const float (&world)[4], const TColumnPropagation& state,
                       const PropagationPlotSwitches& show, const ComplexPlaneStyle& style);

class ComplexPlaneMouse;

class TPropagateColumnsWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TPropagateColumnsWidget(QWidget* parent = nullptr);
  ~TPropagateColumnsWidget() override;

  // The analysis and the switches it is drawn with (the window's, which
  // outlive the widget); null: the image view. A plot starts unpanned at
  // magnification 1 (whatever the image view had).
  void SetAnalysis(const TColumnPropagation* state, const PropagationPlotSwitches* switches);
  bool IsPlot() const { return mState && mState->Propagated(); }

  // The plot rectangle: 10 % margin on the left, 5 % on the right, 7.5 % at
  // top and bottom of the widget rectangle.
  TRect PlotRect() const;
  void GetGraphXYFromWindowPosition(double px, double py, double& x, double& y) const;
  void GetWindowPositionFromGraphXY(double x, double y, double& px, double& py) const;
  // Paints the plot on any painter (paintEvent's work once there are values).
  void PaintPlot(QPainter& painter);

  // Home range (largest and smallest real part, largest and smallest
  // imaginary part) and the view range at magnification 1.
  float mHomeXMax = 1.0f, mHomeXMin = -1.0f, mHomeYMax = 1.0f, mHomeYMin = -1.0f;
  float mXMin = -1.0f, mXMax = 1.0f, mYMin = -1.0f, mYMax = 1.0f;
  GraphProperties mCurveProperties;
  bool mDragXAxis = false, mDragYAxis = false;
  // A press in the plot at graph (x, y) goes here first (the window's
  // click-to-set); true when it took the press.
  std::function<bool(double x, double y)> onPlotPress;

protected:
  void paintEvent(QPaintEvent* event) override;
  // Without values the image view's; in the plot the window's
  // click-to-set, then the pointer (the selection), zoom and hand tools.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The home view at magnification 1 with equal scales.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // The image view fits the wave to the widget; the plot keeps its view
  // (the picture stretches until the next double click).
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlotPropagatedPeaks(QPainter& p);
  ComplexPlaneFrame frame() const;
  std::unique_ptr<ComplexPlaneMouse> mMouse;

  const TColumnPropagation* mState = nullptr;
  const PropagationPlotSwitches* mSwitches = nullptr;
  PropagationPlotSwitches mDefaultSwitches;
};

class TGraphCircle : public TObject {
public:
  TGraphCircle(float x, float y, float r, TRGBColor color) : mX(x), mY(y), mRadius(r), mColor(color) {}
  // The outline under the plotting layer's current world window, with the
  // painter's pen width.
  void Draw(QPainter& p) override;
  using TObject::Draw;

  float mX, mY, mRadius;
  TRGBColor mColor;
};
