#include "analysis/ui/TDriftCorrectionRunWindows.h"

#include "analysis/ui/TRunningChiSquareWindow.h"
#include "gui/StopCalculationDialog.h"

TDriftCorrectionRunWindows::~TDriftCorrectionRunWindows() { deleteStopDialog(); }

void TDriftCorrectionRunWindows::deleteStopDialog() {
  delete mStop.data();
  mStop = nullptr;
}

void TDriftCorrectionRunWindows::refinementStarted() {
  deleteStopDialog();
  // A new stop dialog clears a stop left set.
  mStop = new TStopCalculationDialog("STEM Drift correction in Progress", nullptr);
  mStop->show();
}

void TDriftCorrectionRunWindows::primaryRefinementStarted(bool graph) {
  if (!graph) return;
  deleteStopDialog();
  mProgress = new TRunningChiSquareWindow(nullptr);
  mProgress->SetWindowTitle("Mean Absolute Image Difference");
  mProgress->setGeometry(400, 400, 600, 450);
  if (TChiSquareGraphWidget* graphWidget = mProgress->GraphWidget()) graphWidget->mToolsEnabled = true;
  mProgress->show();
}

void TDriftCorrectionRunWindows::refinementPoint(int iteration, double meanAbsoluteDifference) {
  PostChiSquare(mProgress, iteration, float(meanAbsoluteDifference));
}

void TDriftCorrectionRunWindows::refinementEnded(bool cancelled) {
  if (!cancelled && mProgress) mProgress->setFinished();
  deleteStopDialog();
}
