#pragma once
// The column propagation window ("Analyze Wave Propagation at Peak
// Positions"): the values of an exit wave at a set of atom columns through
// a focus series, shown in the complex plane, and the analysis of their
// curves (circles, the common point, separations fitted to cosines, the
// focus offset of every column) with its outputs. A script builds it from a
// table of column values (one row per column: the position, then the value
// at every focus), the focus step and the wave.
//
// Controls are reached by item number (TDialogResponder): 0 voltage,
// 1 sampling, 2 steps, 3 focus step, 4 averaging radius, 5 plot all,
// 6 propagate, 7, 8 one- or two-sided, 9 status, 10 analysis group,
// 11-13 fit settings, 14 fit circles, 15 histogram of radii, 16, 17 fit
// method, 18 separations, 19 fit cosines, 20 common point from the cosines,
// 21 cosine peaks to the common point, 22 fitted peaks only, 23 click to
// set, 24 common point text, 25 set to 1,0, 26 find common point, 27 set to
// estimate, 28 fit to common point, 29 centre circle, 30 focus variation,
// 31 focus plot, 32-35 show switches, 36 save, 37 log, 38 show circles,
// 39 use clicked estimate, 40 initial estimates, 41-48 graph style.

#include <QString>

#include <memory>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/ui/PropagationAnalysisControls.h"
#include "analysis/ui/TPropagateColumnsWidget.h"
#include "display/plot/GraphProperties.h"
#include "gui/TWindow.h"
#include "simulation/ui/setup/TDialogResponder.h"

class QCloseEvent;
class TImage;
class TPeakList;

class TPropagateColumnsWindow : public TWindow, public TDialogResponder, private ColumnPropagationDisplay {
  Q_OBJECT

public:
  // The script's window: the table of column values (complex or real), the
  // focus step in Å and the wave.
  TPropagateColumnsWindow(TImage* data, float focusStep, TImage* wave);
  // A wave and the columns of a peak list (copied): "Propagate Wave" makes
  // the values; the analysis waits for them.
  TPropagateColumnsWindow(TImage* wave, TPeakList* peaks);
  ~TPropagateColumnsWindow() override;

  bool handleCommand(int item) override;
  // slPk selects a peak (-1 none); dlPk removes the peak at its index from
  // the window's list and the analysis.
  bool ListenToMessage(TMessage& message) override;
  using TWindow::ListenToMessage;
  const TPeakList* PeakList() const { return mPeakList.get(); }
  void ResetPanAndZoom() override;

  TColumnPropagation& Analysis() { return mAnalysis; }
  // The control of a form item, or null.
  QWidget* Control(int item) const;
  TPropagateColumnsWidget* ColumnsWidget() const { return mColumnsWidget; }

  PropagationPlotSwitches mSwitches;
  GraphProperties mGraphProperties;
  int mSelectedPeak = -1;

public Q_SLOTS:
  void pointSizeChanged(const QString& text);

protected:
  // A close while a calculation runs waits for its end.
  void closeEvent(QCloseEvent* event) override;

private:
  void setUp(TImage* wave);
  void setUpPlot();
  void buildForm();
  void setMappings();
  bool readFitSettings();
  void showPoint(const ComplexPlanePoint& point);
  void enable(std::initializer_list<int> items);
  void disable(std::initializer_list<int> items);

  // What the analysis shows through the window.
  void setStatus(const QString& text) override;
  void showWave(TImage*) override {}
  void openProgress(const QString& title) override;
  void setProgress(int percent) override;
  void closeProgress() override;
  void repaintPlot() override;
  int plotWidth() const override;
  int plotHeight() const override;
  void setPlotRanges(const float (&home)[4], const float (&view)[4]) override;
  bool optionKeyDown() const override;
  void openLog() override;
  void showGraph(TImage* image, const QString& title) override;

  // Fit Circles, the first of the analysis controls.
  static constexpr int kFirstAnalysisItem = 14;

  TColumnPropagation mAnalysis;
  PropagationAnalysisControls mControls;
  TPropagateColumnsWidget* mColumnsWidget = nullptr;
  bool mCloseRequested = false;
  std::unique_ptr<TPeakList> mPeakList;
};
