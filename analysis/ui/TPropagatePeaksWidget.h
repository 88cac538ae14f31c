#pragma once
// The complex-plane plot of the peak propagation window: the same layers as
// the column window's plot, on a graph widget with a properties record and
// a colour per peak, equal scales at every paint and through resizes, and a
// highlighted peak. A pointer click on a peak's value selects that peak and
// tells the window's peak list with slPk (its index in the list, -1 for
// none); a pointer drag on empty plot pans. The right button opens the
// style window for every peak's curve.

#include <memory>

#include "analysis/ui/TPropagateColumnsWidget.h"
#include "display/ui/TGraphWidget.h"

class ComplexPlaneMouse;
class TPeakList;

class TPropagatePeaksWidget : public TGraphWidget {
  Q_OBJECT

public:
  explicit TPropagatePeaksWidget(QWidget* parent = nullptr);
  ~TPropagatePeaksWidget() override;

  // The analysis and the switches it is drawn with (the window's, which
  // outlive the widget).
  void SetAnalysis(const TColumnPropagation* state, const PropagationPlotSwitches* switches);
  bool IsPlot() const { return mState && mState->Propagated(); }

  // A copy of the list (in its order), a points-only curve and a colour
  // per peak, and ranges from the peaks' values.
  void SetPeaks(const TPeakList* list);
  const TPeakList* Peaks() const { return mPeakList.get(); }

  QRect GetPlotRect() const override;
  TRect PlotRect() const;
  void GetGraphXYFromWindowPosition(double px, double py, double& x, double& y) const;
  void GetWindowPositionFromGraphXY(double x, double y, double& px, double& py) const;
  void PaintPlot(QPainter& painter);

  // slPk selects (without a broadcast); dlPk is taken and changes nothing.
  bool ListenToMessage(TMessage& message) override;
  using TGraphWidget::ListenToMessage;

  // The view range (the graph widget's limits) and the home range.
  float& ViewXMin() { return mXMin; }
  float& ViewXMax() { return mXMax; }
  float& ViewYMin() { return mYMin; }
  float& ViewYMax() { return mYMax; }
  float mHomeXMax = 2.0f, mHomeXMin = -2.0f, mHomeYMax = 2.0f, mHomeYMin = -2.0f;
  GraphProperties mCurveProperties;
  int mSelectedPeak = -1;
  bool mDragXAxis = false, mDragYAxis = false;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  // The first value within 5 pixels of p, peak by peak: selects that peak.
  void DoPointerTool(QPoint p);
  ComplexPlaneFrame frame() const;

  const TColumnPropagation* mState = nullptr;
  const PropagationPlotSwitches* mSwitches = nullptr;
  PropagationPlotSwitches mDefaultSwitches;
  std::unique_ptr<TPeakList> mPeakList;
  std::unique_ptr<ComplexPlaneMouse> mMouse;
};
