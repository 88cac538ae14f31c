#pragma once
// Installs the dialogs and result tables of the image comparisons into the
// comparison commands (keeping the hooks others installed, such as the
// application's question).
void InstallComparisonWindows();

class TImage;
class TResultTable;
struct MatchingTableLayout;
// The result table of a comparison laid out and marked, shown.
TResultTable* ShowMatchingResultTable(TImage* result, const MatchingTableLayout& layout);
