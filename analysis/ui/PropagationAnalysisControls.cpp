#include "analysis/ui/PropagationAnalysisControls.h"

#include <vector>

#include "analysis/propagation/ColumnPropagationOutputs.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWindow.h"
#include "image/TImage.h"
#include "simulation/ui/setup/TDialogResponder.h"

PropagationAnalysisControls::PropagationAnalysisControls(TDialogResponder& form, TColumnPropagation& analysis,
                                                         PropagationPlotSwitches& switches, int firstItem)
    : mForm(form), mAnalysis(analysis), mSwitches(switches), mFirst(firstItem) {}

void PropagationAnalysisControls::enable(std::initializer_list<Item> items) {
  for (Item item : items) mForm.EnableControl(Id(item));
}

void PropagationAnalysisControls::disable(std::initializer_list<Item> items) {
  for (Item item : items) mForm.DisableControl(Id(item));
}

void PropagationAnalysisControls::set(Item item, int value) { mForm.SetControlValue(Id(item), value); }

int PropagationAnalysisControls::value(Item item) { return mForm.GetControlValue(Id(item)); }

void PropagationAnalysisControls::ShowPoint(const ComplexPlanePoint& point) {
  mForm.SetDialogItemText(Id(kCommonPointText), point.x == -1.0 || point.y == -1.0
                                                    ? QString()
                                                    : QString::asprintf("xc = %.3f , yc = %.3f", point.x, point.y));
}

bool PropagationAnalysisControls::TakeClickedEstimate(double x, double y) {
  if (!value(kClickToSet) || mAnalysis.Running()) return false;
  mAnalysis.mSpecifiedCommonPoint = {x, y};
  set(kUseClickedEstimate, 1), set(kInitialEstimates, 1), set(kClickToSet, 0);
  enable({kSetToEstimate});
  ShowPoint(mAnalysis.mSpecifiedCommonPoint);
  mSwitches.showInitialEstimates = true;
  mAnalysis.mUseSpecifiedEstimate = true;
  return true;
}

PropagationAnalysisControls::Outcome PropagationAnalysisControls::Run(int windowItem) {
  if (windowItem < mFirst || windowItem > Id(kInitialEstimates)) return Outcome::NotShared;
  TColumnPropagation& a = mAnalysis;
  switch (Item(windowItem - mFirst)) {
  case kHistogram: {
    std::vector<float> x, counts;
    if (RadiusHistogram(a, x, counts)) {
      TArray xs(int(x.size()), 1, RealArraySpace, x.data()), ys(int(counts.size()), 1, RealArraySpace, counts.data());
      (new TGraphWindow(QStringLiteral("Histogram of Radii"), &xs, &ys, nullptr, nullptr))->show();
    }
    return Outcome::Done;
  }
  case kSeparations:
    a.FindPropagatedPeakSeparations();
    enable({kFocusPlot});
    return Outcome::Repaint;
  case kCommonPointFromCosines: a.FitCommonPointToCosineFittedPeaks(); return Outcome::Repaint;
  case kFittedPeaksOnly: mSwitches.showOnlyFittedPeaks = value(kFittedPeaksOnly); return Outcome::Repaint;
  case kShowCommonPoint: mSwitches.showCommonPoint = value(kShowCommonPoint); return Outcome::Repaint;
  case kShowCentreCircle: mSwitches.showCenterCircle = value(kShowCentreCircle); return Outcome::Repaint;
  case kShowDiagonals: mSwitches.showDiagonals = value(kShowDiagonals); return Outcome::Repaint;
  case kShowCircles: mSwitches.showCircles = value(kShowCircles); return Outcome::Repaint;
  case kInitialEstimates: mSwitches.showInitialEstimates = value(kInitialEstimates); return Outcome::Repaint;
  case kClickToSet: set(kClickToSet, 1); return Outcome::Done;
  case kSetToOneZero:
    a.mSpecifiedCommonPoint = a.mCommonPoint = {1.0, 0.0};
    mSwitches.showInitialEstimates = true;
    a.mUseSpecifiedEstimate = true;
    ShowPoint(a.mSpecifiedCommonPoint);
    enable({kSetToEstimate, kFitToCommonPoint});
    set(kInitialEstimates, 1), set(kUseClickedEstimate, 1);
    return Outcome::Repaint;
  case kSetToEstimate:
    a.mCommonPoint = a.mSpecifiedCommonPoint;
    enable({kFitToCommonPoint});
    disable({kFocusVariation, kFocusPlot});
    return Outcome::Repaint;
  case kFocusVariation: {
    const bool logging = a.mLogProgress;
    a.mLogProgress = true;
    a.FindFocusOffsets();
    a.mLogProgress = logging;
    mSwitches.showDiagonals = true, mSwitches.showCentersOnly = false;
    enable({kFocusPlot, kSaveFittedData});
    disable({kFindCommonPoint, kFitToCommonPoint, kSetToEstimate});
    set(kShowDiagonals, 1), set(kShowCentresOnly, 0);
    return Outcome::Repaint;
  }
  case kFocusPlot: {
    const TImage* wave = a.Wave();
    if (TImage* plate = FocusPlate(a, wave ? wave->GetArray()->width : 0, wave ? wave->GetArray()->height : 0))
      plate->Display();
    return Outcome::Done;
  }
  case kShowCentresOnly:
    mSwitches.showCentersOnly = value(kShowCentresOnly) != 0;
    if (mSwitches.showCentersOnly) {
      mSwitches.showDiagonals = false;
      set(kShowDiagonals, 0);
    }
    return Outcome::Repaint;
  case kSaveFittedData: {
    QString path;
    if (ChooseSaveFile("Save Fitted Data to:", "FocusPropagationData.txt", path, FourCharCode("TEXT")))
      SaveFittedData(a, path);
    return Outcome::Done;
  }
  case kLogProgress: a.mLogProgress = value(kLogProgress) != 0; return Outcome::Done;
  case kUseClickedEstimate:
    a.mUseSpecifiedEstimate = value(kUseClickedEstimate) != 0;
    ShowPoint(a.mUseSpecifiedEstimate ? a.mSpecifiedCommonPoint : a.mCommonPointEstimate);
    if (a.mUseSpecifiedEstimate) enable({kSetToEstimate});
    else disable({kSetToEstimate});
    enable({kShowCommonPoint});
    return Outcome::Repaint;
  default: return Outcome::NotShared;
  }
}

TArray ComplexColumnValues(const TArray& table) {
  TArray values(table.width, table.height, ComplexArraySpace);
  for (int j = 0; j < table.height; ++j)
    for (int i = 0; i < table.width; ++i) {
      const size_t at = size_t(j) * size_t(table.width) + size_t(i);
      values.data[2 * at] = table.isComplex ? table.data[2 * at] : table.data[at];
      values.data[2 * at + 1] = table.isComplex ? table.data[2 * at + 1] : 0.0f;
    }
  return values;
}
