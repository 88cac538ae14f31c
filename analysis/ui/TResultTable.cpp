#include "analysis/ui/TResultTable.h"

#include <cmath>
#include <cstdio>

#include "analysis/refinement/ComparisonCommands.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

QString FormatMatchingValue(float value) {
  const float m = std::fabs(value);
  char text[64];
  if (m <= 1.0f) std::snprintf(text, sizeof text, "%.4f", double(value));
  else if (m < 10.0f) std::snprintf(text, sizeof text, "%.3f", double(value));
  else if (m < 100.0f) std::snprintf(text, sizeof text, "%.2f", double(value));
  else if (m < 1000.0f) std::snprintf(text, sizeof text, "%.1f", double(value));
  else std::snprintf(text, sizeof text, "%6.2E", double(value));
  return QString::fromLatin1(text);
}

namespace {

// Labels "T1", "F1", ... formatted into a buffer of the given size, so that
// longer numbers are cut.
template <int N>
void SetLabels(TTable& table, int rows, int columns) {
  char text[N];
  for (int r = 1; r <= rows; ++r) {
    std::snprintf(text, N, "T%d", r);
    table.SetRowLabel(r, text);
  }
  for (int c = 1; c <= columns; ++c) {
    std::snprintf(text, N, "F%d", c);
    table.SetColLabel(c, text);
  }
}

const float kStartOfBest = 10000000.0f;

}  // namespace

TResultTable::TResultTable() : TTable(nullptr) {}

TResultTable::TResultTable(TImage* result) : TTable(result, 60, 20, nullptr) {
  SetLabels<5>(*this, NumberOfRows(), NumberOfColumns());
}

TResultTable::TResultTable(int rows, int columns, short columnWidth, short rowHeight)
    : TTable(columns, rows, columnWidth, rowHeight, nullptr) {}

TResultTable::~TResultTable() { gMatchingResultTable = nullptr; }

void TResultTable::SetDefocusLabel(short column, float focus) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", double(focus));
  SetColLabel(column, text);
}

void TResultTable::SetThicknessLabel(short row, float thickness) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", double(thickness));
  SetRowLabel(row, text);
}

float TResultTable::CellValue(int row, int column) const {
  const TArray* data = GetDataArray();
  return data->data[int64_t(row) * data->width + column];
}

void TResultTable::FindBestCell() {
  mBestRow = mBestColumn = 0;
  const bool higher = HigherIsBetter();
  float best = higher ? -kStartOfBest : kStartOfBest;
  for (int r = 0; r < NumberOfRows(); ++r)
    for (int c = 0; c < NumberOfColumns(); ++c) {
      const float v = CellValue(r, c);
      if (higher ? v > best : v < best) {
        best = v;
        mBestRow = r + 1;
        mBestColumn = c + 1;
      }
    }
}

void TResultTable::MarkBestCell() {
  if (mBestRow > 0) SetCellBold(mBestRow - 1, mBestColumn - 1, true);
}

void TResultTable::SetSuccessValues(float ideal, float threshold) {
  if (!GetImage() || !GetDataArray()) return;
  mIdealValue = ideal;
  mSuccessThreshold = threshold;
  FindBestCell();
  for (int r = 0; r < NumberOfRows(); ++r)
    for (int c = 0; c < NumberOfColumns(); ++c) {
      const float v = CellValue(r, c);
      if (Passes(v)) SetCellTextColor(r, c, QColor(255, 0, 0));
      setText(r, c, FormatMatchingValue(v));
    }
  MarkBestCell();
}

// ---- the table with shifts -------------------------------------------------------------------

TShiftResultTable::TShiftResultTable(TImage* result)
    : TResultTable(result && result->GetArray() ? result->Height() : 0,
                   result && result->GetArray() ? result->Width() / 3 : 0, 60, 34) {
  HoldImage(result);
  if (result) SetTitle(result->GetName());
  char text[16];
  for (int r = 1; r <= NumberOfRows(); ++r) {
    std::snprintf(text, sizeof text, "T%d", r);
    SetRowLabel(r, text);
  }
  if (result && result->Width() > 2)
    for (int c = 1; c <= NumberOfColumns(); ++c) {
      std::snprintf(text, sizeof text, "F%d", c);
      SetColLabel(c, text);
    }
}

float TShiftResultTable::Shift(int row, int column, int which) const {
  const TArray* data = GetImage()->GetArray();
  return data->data[int64_t(row) * data->width + 3 * column + which];
}

float TShiftResultTable::CellValue(int row, int column) const { return Shift(row, column, 0); }

void TShiftResultTable::SetSuccessValues(float ideal, float threshold) {
  if (!GetImage() || !GetImage()->GetArray()) return;
  mIdealValue = ideal;
  mSuccessThreshold = threshold;
  FindBestCell();
  for (int r = 0; r < NumberOfRows(); ++r)
    for (int c = 0; c < NumberOfColumns(); ++c) {
      const float v = CellValue(r, c);
      SetCellTextColor(r, c, Passes(v) ? QColor(255, 0, 0) : QColor(0, 0, 0));
      char shifts[40];
      std::snprintf(shifts, sizeof shifts, "\n%d,%d", int(std::lround(Shift(r, c, 1))), int(std::lround(Shift(r, c, 2))));
      setText(r, c, (FormatMatchingValue(v) + QString::fromLatin1(shifts)).left(63));
    }
  MarkBestCell();
}
