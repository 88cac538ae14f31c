#include "analysis/ui/ComparisonWindows.h"

#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/ui/TCompareTwoImagesDialog.h"
#include "analysis/ui/TImageComparisonDialog.h"
#include "analysis/ui/TResultTable.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"

TResultTable* ShowMatchingResultTable(TImage* result, const MatchingTableLayout& layout) {
  if (!result) return nullptr;
  TResultTable* table = nullptr;
  if (layout.shiftForm) table = new TShiftResultTable(result);
  else table = new TResultTable(result);
  if (layout.successValues) table->SetSuccessValues(layout.ideal, layout.threshold);
  for (const auto& [column, text] : layout.columnTexts) table->SetColLabel(column, text.toUtf8().constData());
  for (const auto& [row, text] : layout.rowTexts) table->SetRowLabel(row, text.toUtf8().constData());
  for (size_t j = 0; j < layout.defocusLabels.size(); ++j)
    if (int(j) < table->NumberOfColumns()) table->SetDefocusLabel(short(j + 1), layout.defocusLabels[j]);
  for (size_t r = 0; r < layout.thicknessLabels.size(); ++r)
    if (int(r) < table->NumberOfRows()) table->SetThicknessLabel(short(r + 1), layout.thicknessLabels[r]);
  table->show();
  table->raise();
  return table;
}

void InstallComparisonWindows() {
  ComparisonCommandHooks hooks = SetComparisonCommandHooks({});
  hooks.imageComparisonDialog = [](ExitWaveMode) {
    TImageComparisonDialog dialog(gDisplayWindow != nullptr, ExitWaveMode::ComplexExitWave, nullptr);
    return dialog.exec() == QDialog::Accepted;
  };
  hooks.twoImagesDialog = [](std::unique_ptr<TImage>& first, std::unique_ptr<TImage>& second) {
    TCompareTwoImagesDialog dialog(gDisplayWindow);
    if (dialog.exec() != QDialog::Accepted || !dialog.FirstChosenImage() || !dialog.SecondChosenImage()) return false;
    first = std::make_unique<TImage>(*dialog.FirstChosenImage());
    second = std::make_unique<TImage>(*dialog.SecondChosenImage());
    return true;
  };
  hooks.showTable = ShowMatchingResultTable;
  SetComparisonCommandHooks(std::move(hooks));
}
