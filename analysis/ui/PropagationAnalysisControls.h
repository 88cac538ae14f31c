#pragma once
// The analysis controls the column and the peak propagation windows share:
// the items from "Fit Circles" to "Show Initial Estimates", numbered in the
// same order from the window's first analysis item (14 in the column
// window, 21 in the peak window). The commands that both windows run the
// same way are run here; each window keeps those where it differs.

#include <QString>

#include <initializer_list>

#include "analysis/propagation/ColumnPropagation.h"
#include "analysis/ui/TPropagateColumnsWidget.h"

class TArray;
class TDialogResponder;

class PropagationAnalysisControls {
public:
  // The items, counted from the window's first analysis item.
  enum Item {
    kFitCircles = 0,
    kHistogram = 1,
    kMethod1 = 2,
    kMethod2 = 3,
    kSeparations = 4,
    kFitCosines = 5,
    kCommonPointFromCosines = 6,
    kCosinesToCommonPoint = 7,
    kFittedPeaksOnly = 8,
    kClickToSet = 9,
    kCommonPointText = 10,
    kSetToOneZero = 11,
    kFindCommonPoint = 12,
    kSetToEstimate = 13,
    kFitToCommonPoint = 14,
    kCentreCircle = 15,
    kFocusVariation = 16,
    kFocusPlot = 17,
    kShowCommonPoint = 18,
    kShowCentreCircle = 19,
    kShowCentresOnly = 20,
    kShowDiagonals = 21,
    kSaveFittedData = 22,
    kLogProgress = 23,
    kShowCircles = 24,
    kUseClickedEstimate = 25,
    kInitialEstimates = 26,
  };
  // What Run did with a window's item.
  enum class Outcome {
    NotShared,  // not one of the shared commands: the window answers it
    Done,       // run; the plot stays as it is
    Repaint,    // run; the plot shows the new state
  };

  PropagationAnalysisControls(TDialogResponder& form, TColumnPropagation& analysis,
                              PropagationPlotSwitches& switches, int firstItem);

  // The window's number of an item.
  int Id(Item item) const { return mFirst + int(item); }
  Outcome Run(int windowItem);
  // The common point in its field; an unset point (-1) empties it.
  void ShowPoint(const ComplexPlanePoint& point);
  // Click to Set: while it is down, a press in the plot at (x, y) is the
  // estimate of the common point. False when the press is not taken.
  bool TakeClickedEstimate(double x, double y);

private:
  void enable(std::initializer_list<Item> items);
  void disable(std::initializer_list<Item> items);
  void set(Item item, int value);
  int value(Item item);

  TDialogResponder& mForm;
  TColumnPropagation& mAnalysis;
  PropagationPlotSwitches& mSwitches;
  int mFirst;
};

// A script's table of column values (one row per column: the position, then
// the value at every focus), complex or real, as complex values.
TArray ComplexColumnValues(const TArray& table);
