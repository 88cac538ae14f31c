#include "display/ui/PeakListWindows.h"

#include <QFileDialog>

#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphWindow.h"
#include "gui/PromptDialogs.h"
#include "gui/TClipBoard.h"
#include "gui/TTable.h"
#include "gui/TWindow.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"

namespace {

void showPeakTable(TArray* array, const PeakTableLayout& layout, TPeakList* linked) {
  std::unique_ptr<TArray> owned(array);
  if (!array) return;
  auto* image = new TImage(array, 1.0f);
  if (!layout.imageName.isEmpty()) image->SetName(layout.imageName);
  TTable* table = nullptr;
  switch (layout.kind) {
    case PeakTableLayout::RefinedPeaks:
      table = new TRefinedPeaksTable(image, layout.columnWidth, layout.rowHeight, nullptr);
      break;
    case PeakTableLayout::RefinedEllipticalPeaks:
      table = new TRefinedEllipticalPeaksTable(image, layout.columnWidth, layout.rowHeight, nullptr);
      break;
    default: table = new TTable(image, layout.columnWidth, layout.rowHeight, nullptr); break;
  }
  if (!layout.title.isEmpty()) table->SetTitle(layout.title);
  for (int c = 0; c < layout.columnLabels.size(); ++c)
    table->SetColLabel(c + 1, layout.columnLabels[c].toLatin1().constData());
  if (layout.numberRows)
    for (int r = 1; r <= table->NumberOfRows(); ++r) table->SetRowLabel(r, QByteArray::number(r).constData());
  table->SetColWidth(layout.columnWidth);
  if (linked) {
    // Row r of the table and peak r of the list select each other.
    linked->AddMessageCode(kSelectRowMessage);
    table->AddListener(linked);
    table->AddMessageCode(kSelectRowMessage);
    linked->AddListener(table);
  }
  table->show();
}

void showPeakGraph(const QString& title, const std::vector<float>& x, const std::vector<float>& y) {
  if (x.empty() || x.size() != y.size()) return;
  TArray xs(int(x.size()), 1, RealArraySpace, x.data());
  TArray ys(int(y.size()), 1, RealArraySpace, y.data());
  auto* graph = new TGraphWindow(title, &xs, &ys, nullptr, nullptr);
  graph->show();
}

TLattice* latticeOfWindow(TObjectWindow* window) {
  TDisplayObjectList* list = window ? window->GetDisplayList() : nullptr;
  return list ? dynamic_cast<TLattice*>(list->GetObjectOfType(FourCharCode("latt"), 0)) : nullptr;
}

TSelection* selectionOf(TObjectWindow* window, TObjectSurface*) {
  auto* w = dynamic_cast<TWindow*>(window);
  return w ? dynamic_cast<TSelection*>(w->GetSelection()) : nullptr;
}

QString openFile(const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
}

QString saveFile(const QString& caption, const QString& startPath, const QString& filter, const QString& suffix) {
  QFileDialog dialog(nullptr, caption, startPath, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.selectFile(startPath);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

void InstallPeakListWindows() {
  PeakListHooks hooks;
  hooks.showTable = showPeakTable;
  hooks.showGraph = showPeakGraph;
  hooks.promptReal = [](const char* title, const char* label, float& value, QWidget* parent) {
    return GetRealNumber(title, label, value, parent);
  };
  hooks.copyToClipboard = [](TObject* object) { AddObjectToClipBoard(object); };
  hooks.graphLattice = latticeOfWindow;
  hooks.selection = selectionOf;
  hooks.chooseOpenFile = openFile;
  hooks.chooseSaveFile = saveFile;
  SetPeakListHooks(std::move(hooks));
}
