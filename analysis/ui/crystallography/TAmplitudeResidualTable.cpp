#include "analysis/ui/crystallography/TAmplitudeResidualTable.h"

#include <QFont>
#include <QTableView>

#include "analysis/crystallography/PlaneGroupSymmetry.h"
#include "core/numeric/TArray.h"

namespace {

constexpr int kSettings = 22;

// One column of 22 rows, the settings without a residual at -1.
TArray* ResidualColumn(const TArray* residuals) {
  auto* column = new TArray(1, kSettings, RealArraySpace);
  for (int r = 0; r < kSettings; ++r) column->data[r] = -1.0f;
  if (residuals && !residuals->IsComplex())
    for (int r = 0; r < kSettings && r < residuals->Count(); ++r) column->data[r] = residuals->data[r];
  return column;
}

}  // namespace

TAmplitudeResidualTable::TAmplitudeResidualTable(TArray* residuals)
    : TTable(ResidualColumn(residuals), 60, 20, nullptr) {
  setTableEntries();
  SetTitle(QStringLiteral("R-val"));
  show();
  QWidget* grid = TableView();
  resize(grid->width() + 20, grid->height() + 20);
}

void TAmplitudeResidualTable::setTableEntries() {
  QFont font = TableView()->font();
  font.setPointSize(10);
  TableView()->setFont(font);
  SetColLabel(1, "Amp Error");
  const TArray* residuals = GetDataArray();
  for (int r = 0; r < kSettings; ++r) {
    SetRowLabel(r + 1, gPlaneGroupSymbols[r]);
    const float value = residuals->data[r];
    setText(r, 0, value == -1.0f ? QStringLiteral("-") : QString::asprintf("%f", double(value)));
  }
}
