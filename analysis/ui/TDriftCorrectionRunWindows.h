#pragma once
// What a drift-correction run shows its user: the stop dialog "STEM Drift
// correction in Progress" while the refinement is prepared and grows its
// lines, then (when the graph is asked for) the running graph "Mean
// Absolute Image Difference" of the primary refinement, whose Stop button
// takes over. The graph window stays open after the run, finished or
// stopped; the stop dialog is deleted when the run no longer needs it.
// Progress lines go to the log window.

#include <QPointer>

#include "analysis/drift/ScanMergeStages.h"

class TRunningChiSquareWindow;
class TStopCalculationDialog;

class TDriftCorrectionRunWindows : public ScanMergeObserver {
public:
  TDriftCorrectionRunWindows() = default;
  ~TDriftCorrectionRunWindows() override;
  TDriftCorrectionRunWindows(const TDriftCorrectionRunWindows&) = delete;
  TDriftCorrectionRunWindows& operator=(const TDriftCorrectionRunWindows&) = delete;

  void refinementStarted() override;
  void primaryRefinementStarted(bool graph) override;
  void refinementPoint(int iteration, double meanAbsoluteDifference) override;
  void refinementEnded(bool cancelled) override;

  TStopCalculationDialog* StopDialog() const { return mStop; }
  TRunningChiSquareWindow* ProgressWindow() const { return mProgress; }

private:
  void deleteStopDialog();

  QPointer<TStopCalculationDialog> mStop;
  QPointer<TRunningChiSquareWindow> mProgress;
};
