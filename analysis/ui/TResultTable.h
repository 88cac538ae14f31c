#pragma once
// The tables of an image comparison: the result image shown as a grid with
// one row per thickness and one column per focus value. SetSuccessValues
// marks the cells beyond the method's success threshold in red and the best
// cell in bold, and writes every value in a fixed width format.
// TShiftResultTable serves the amplitude Fourier-space correlation that also
// estimates the image shift: its result image holds value, x shift and
// y shift of every cell side by side, and its cells show all three.
//
// A table owns its result image. Closing any result table clears
// gMatchingResultTable.

#include "gui/TTable.h"

#include <QString>

class TImage;

// The text of a comparison value: four decimals up to 1, then fewer as the
// value grows, an exponent from 1000 on (and for a value that is not a
// number).
QString FormatMatchingValue(float value);

class TResultTable : public TTable {
  Q_OBJECT

public:
  TResultTable();
  // The grid of the result image, shown; labels T1..., F1...
  explicit TResultTable(TImage* result);
  // An empty grid, not shown, without image.
  TResultTable(int rows, int columns, short columnWidth, short rowHeight);
  ~TResultTable() override;

  // Column and row labels from focus and thickness (1-based).
  void SetDefocusLabel(short column, float focus);
  void SetThicknessLabel(short row, float thickness);
  // Marks passing cells and the best one and rewrites every cell's text.
  // Higher values are better when ideal exceeds threshold.
  virtual void SetSuccessValues(float ideal, float threshold);

  float IdealValue() const { return mIdealValue; }
  float SuccessThreshold() const { return mSuccessThreshold; }
  int BestRow() const { return mBestRow; }
  int BestColumn() const { return mBestColumn; }

protected:
  bool HigherIsBetter() const { return mIdealValue > mSuccessThreshold; }
  bool Passes(float value) const { return HigherIsBetter() ? value > mSuccessThreshold : value < mSuccessThreshold; }
  // The value of cell (row, column), 0-based.
  virtual float CellValue(int row, int column) const;
  // Finds the best cell (the first of equal ones; none beats ±1e7).
  void FindBestCell();
  void MarkBestCell();

  float mIdealValue = 1.0f;
  float mSuccessThreshold = 0.9f;
  int32_t mBestRow = 0;
  int32_t mBestColumn = 0;
};

class TShiftResultTable : public TResultTable {
  Q_OBJECT

public:
  explicit TShiftResultTable(TImage* result);
  void SetSuccessValues(float ideal, float threshold) override;

protected:
  float CellValue(int row, int column) const override;
  float Shift(int row, int column, int which) const;
};
