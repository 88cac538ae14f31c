#pragma once
// "R-val": the amplitude residual of each of the 22 plane-group settings,
// one row per setting labelled with its symbol. A residual of -1 (not
// computed for that setting) shows as "-" and is saved as the number -1.
// The table keeps its own copy of the residuals.

#include "gui/TTable.h"

class TArray;

class TAmplitudeResidualTable : public TTable {
  Q_OBJECT
public:
  // residuals: element r is the residual of setting r + 1 (missing elements
  // read as -1). Shown.
  explicit TAmplitudeResidualTable(TArray* residuals);

private:
  void setTableEntries();
};
