// The commands of the context menus of peak lists and peak arrays: moving
// the peaks onto the data (raw maxima, parabolic vertices, Gaussian fits),
// the selection and lattice filters, the peak table, the histogram of peak
// heights, saving, copying and the start of a unit-cell definition. Windows,
// prompts and the clipboard are reached through PeakListHooks.h.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/ObjectMenus.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/PeakListHooks.h"
#include "image/PeakListMenus.h"
#include "image/GraphOverlays.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"
#include "image/peaks/EllipticalFits.h"
#include "image/peaks/FitPeaks.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/ProfileFits.h"
#include "image/peaks/SinglePeakFit.h"
#include "image/peaks/TLattice.h"

namespace peakCommands {

// The image the commands read: a real copy of a complex image.
struct Working {
  TImage* image = nullptr;
  std::unique_ptr<TImage> copy;
  explicit Working(TImage* source) {
    if (source && source->IsComplex()) {
      copy.reset(RealPeakSearchCopy(source));
      image = copy.get();
    } else {
      image = source;
    }
    if (image && (!image->GetArray() || !image->GetArray()->data)) image = nullptr;
  }
  int W() const { return image->GetArray()->width; }
  int H() const { return image->GetArray()->height; }
  float At(int x, int y) const { return PeakFitPixel(*image->GetArray(), x, y); }
};

bool Finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

// The 3 × 3 maximum about (i, j), scanned row by row from the top; false
// when no pixel beats start.
bool Best3x3(const Working& w, int i, int j, float start, int& bi, int& bj, float& best) {
  best = start;
  bool found = false;
  for (int y = j - 1; y <= j + 1; ++y)
    for (int x = i - 1; x <= i + 1; ++x)
      if (w.At(x, y) > best) best = w.At(x, y), bi = x, bj = y, found = true;
  return found;
}

bool Best3(const Working& w, int i, float start, int& bi, float& best) {
  best = start;
  bool found = false;
  for (int x = i - 1; x <= i + 1; ++x)
    if (w.At(x, 0) > best) best = w.At(x, 0), bi = x, found = true;
  return found;
}

// The vertex of the parabolas through the neighbours of (x, y).
void Parabola(const Working& w, bool graph, double& x, double& y, float& value) {
  if (graph) {
    const int i = inear(float(x));
    if (i < 1 || i > w.W() - 2) return;
    const float L = w.At(i - 1, 0), M = w.At(i, 0), R = w.At(i + 1, 0);
    const float dx = float((R - L) / (4 * M - 2 * R - 2 * L));
    x += dx;
    value += (R - L) * (R - L) * 0.25f / (4 * M - 2 * R - 2 * L);
    return;
  }
  if (!(1 <= x && x <= w.W() - 2 && 1 <= y && y <= w.H() - 2)) return;
  const int i = int(x), j = int(y);
  const float M = w.At(i, j), L = w.At(i - 1, j), R = w.At(i + 1, j), U = w.At(i, j - 1), D = w.At(i, j + 1);
  const float dx = float((R - L) / (4 * M - 2 * R - 2 * L));
  const float dy = float((D - U) / (4 * M - 2 * D - 2 * U));
  x += dx;
  y += dy;
  value += 0.25f * (dx * (R - L) + dy * (D - U));
}

// Row r becomes row n - 1 - r.
void FlipRows(TArray& table) {
  for (int r = 0; r < table.height / 2; ++r)
    std::swap_ranges(table.data + int64_t(r) * table.width, table.data + int64_t(r + 1) * table.width,
                     table.data + int64_t(table.height - 1 - r) * table.width);
}

TSelection* SelectionOf(const TObject* object) {
  const auto& query = GetPeakListHooks().selection;
  return query ? query(object->GetWindow(), object->GetDrawingArea()) : nullptr;
}

TLattice* LatticeOf(const TObject* object) {
  TObjectWindow* window = object->GetWindow();
  if (window && IsGraphWindow(window)) {
    const auto& graph = GetPeakListHooks().graphLattice;
    return graph ? graph(window) : nullptr;
  }
  TDisplayObjectList* list = window ? window->GetDisplayList() : nullptr;
  return list ? dynamic_cast<TLattice*>(list->GetObjectOfType(FourCharCode("latt"), 0)) : nullptr;
}

void ShowTable(TArray* table, const PeakTableLayout& layout, TPeakList* linked) {
  const auto& show = GetPeakListHooks().showTable;
  if (show)
    show(table, layout, linked);
  else
    delete table;
}

// The peaks as a table image: x, y (not on a graph) and value per row.
TArray* PeakRows(const std::vector<std::array<float, 3>>& peaks, bool graph) {
  const int columns = graph ? 2 : 3;
  auto* table = new TArray(columns, int(peaks.size()), RealArraySpace);
  for (size_t r = 0; r < peaks.size(); ++r) {
    float* row = table->data + int64_t(r) * columns;
    row[0] = peaks[r][0];
    if (graph) {
      row[1] = peaks[r][2];
    } else {
      row[1] = peaks[r][1];
      row[2] = peaks[r][2];
    }
  }
  return table;
}

PeakTableLayout PeakTableOf(bool graph, short columnWidth) {
  PeakTableLayout layout;
  layout.title = "Peak List";
  layout.numberRows = true;
  layout.columnWidth = columnWidth;
  layout.columnLabels << "X";
  if (!graph) layout.columnLabels << "Y";
  layout.columnLabels << "Height";
  return layout;
}

}  // namespace peakCommands

// ---- histogram -------------------------------------------------------------------------------

bool PeakHistogram(const std::vector<float>& values, std::vector<float>& abscissae, std::vector<float>& counts) {
  abscissae.clear();
  counts.clear();
  const int n = int(values.size());
  if (n == 0) return false;
  float vmin = *std::min_element(values.begin(), values.end());
  float vmax = *std::max_element(values.begin(), values.end());
  if (!std::isfinite(vmin) || !std::isfinite(vmax)) return false;
  if (std::fabs(vmax - vmin) < 1e-6f) {
    vmax *= 1.1f;
    vmin *= 0.9f;
    if (vmax < vmin) std::swap(vmin, vmax);
    if (!(vmax > vmin)) vmin -= 1.0f, vmax += 1.0f;
  }
  const int bins = std::max(2, n / 5);
  counts.assign(size_t(bins), 0.0f);
  abscissae.resize(size_t(bins));
  const double step = (double(vmax) - vmin) / bins;
  for (int i = 0; i < bins; ++i) abscissae[size_t(i)] = float(vmin + (i + 0.5) * step);
  for (float v : values) {
    if (!std::isfinite(v)) continue;
    const int i = std::clamp(int(std::floor((double(v) - vmin) / step)), 0, bins - 1);
    counts[size_t(i)] += 1.0f;
  }
  return true;
}

// ---- peak list -------------------------------------------------------------------------------

TLattice* TPeakList::FindLattice() const { return peakCommands::LatticeOf(this); }

void TPeakList::setRawPeaks() {
  peakCommands::Working w(GetImage());
  if (!w.image) return;
  const bool graph = OnGraph();
  for (int k = 0; k < count; ++k) {
    TPeak* p = GetPeak(k);
    if (!peakCommands::Finite(p->x) || !peakCommands::Finite(p->y)) continue;
    const int i = inear(float(p->x)), j = inear(float(p->y));
    float best;
    int bi = i, bj = j;
    if (graph) {
      if (i >= 1 && i <= w.W() - 2 && peakCommands::Best3(w, i, -1e22f, bi, best)) p->x = bi, p->value = best;
    } else if (i >= 1 && i <= w.W() - 2 && j >= 1 && j <= w.H() - 2 &&
               peakCommands::Best3x3(w, i, j, -1e22f, bi, bj, best)) {
      p->x = bi, p->y = bj, p->value = best;
    }
  }
}

void TPeakList::fitParabolicPeaks() {
  peakCommands::Working w(GetImage());
  if (w.image) {
    std::vector<TPeak> saved;
    for (int k = 0; k < count; ++k) saved.push_back(*GetPeak(k));
    setRawPeaks();
    const bool graph = OnGraph();
    for (int k = 0; k < count; ++k) {
      TPeak* p = GetPeak(k);
      peakCommands::Parabola(w, graph, p->x, p->y, p->value);
      const TPeak& s = saved[size_t(k)];
      const bool moved = !(std::fabs(p->x - s.x) <= 1.0) || (!graph && !(std::fabs(p->y - s.y) <= 1.0)) ||
                         !std::isfinite(p->value);
      if (moved) p->x = s.x, p->y = s.y, p->value = s.value;
    }
  }
  clearSelectedPeak();
  UpdateWindow();
}

void TPeakList::takeFittedPeaks(TPeakList* fitted) {
  if (fitted->NumberOfPeaks() == count) {
    for (int k = 0; k < count; ++k) *GetPeak(k) = *fitted->GetPeak(k);
  } else {
    RemoveAllPeaks();
    for (int k = 0; k < fitted->NumberOfPeaks(); ++k) AddPeak(*fitted->GetPeak(k));
    recomputeExtremes();
    clearSelectedPeak();
  }
  deselectAllPeaks();
}

void TPeakList::fitGaussians(bool showTable) {
  if (showTable) clearSelectedPeak();
  peakCommands::Working w(GetImage());
  if (!w.image) return;
  const bool graph = OnGraph();
  TPeakList* copy = new TPeakList(this);
  TArray* table = graph ? Fit1DPeaks(w.image, &copy, 10.0f, 25, 10, 10, GaussianPeakShape)
                        : FitPeaks(w.image, &copy, 10.0f, 25, 100, 10, GaussianPeakShape);
  adoptFit(copy, table, showTable, PeakTableLayout::RefinedPeaks, "Fitted Gaussians");
}

void TPeakList::adoptFit(TPeakList* copy, TArray* table, bool showTable, int tableKind, const char* tableName) {
  if (table) {
    const bool sameCount = copy->NumberOfPeaks() == count;
    takeFittedPeaks(copy);
    UpdateWindow();
    if (showTable) {
      // The fits list their peaks in reverse table order; taken field by
      // field the list keeps that order, rebuilt it turns it round.
      if (sameCount) peakCommands::FlipRows(*table);
      PeakTableLayout layout;
      layout.kind = PeakTableLayout::Kind(tableKind);
      layout.imageName = tableName;
      peakCommands::ShowTable(table, layout, this);
    } else {
      delete table;
    }
  }
  delete copy;
}

void TPeakList::fitGaussianPeaks() { fitGaussians(false); }

void TPeakList::fitGaussianPeaksShowTable() { fitGaussians(true); }

void TPeakList::fitEllipticalPeaks(bool complexModel, bool showTable) {
  TImage* image = GetImage();
  if (!image) {
    PutMessage("peakList associated Image == nullptr");
    return;
  }
  TPeakList* copy = new TPeakList(this);
  TArray* table = nullptr;
  if (complexModel) {
    table = FitComplexElipticalGaussianPeaks(image, &copy, 10.0f, 25, 100, 10);
  } else {
    peakCommands::Working w(image);
    if (w.image) table = FitElipticalGaussianPeaks(w.image, &copy, 10.0f, 25, 100, 10);
  }
  adoptFit(copy, table, showTable, PeakTableLayout::RefinedEllipticalPeaks, "Fitted Elliptical Gaussians");
}

void TPeakList::removePeaksOutsideSelection() {
  if (!OnGraph()) removeBySelection(peakCommands::SelectionOf(this), false);
  clearSelectedPeak();
  Select(false);
  UpdateWindow();
}

void TPeakList::removePeaksInsideSelection() {
  if (!OnGraph()) removeBySelection(peakCommands::SelectionOf(this), true);
  clearSelectedPeak();
  Select(false);
  UpdateWindow();
}

namespace peakCommands {

void FilterByLattice(TPeakList* list, bool keep) {
  if (list->GetWindow() || list->GetDrawingArea()) {
    const auto& prompt = GetPeakListHooks().promptReal;
    // The single-precision number just above 15.
    float percent = 15.000001f;
    if (!prompt || !prompt(keep ? "Keep Peaks at lattice points" : "Remove Peaks at lattice points",
                           "Max percentage deviation of lattice spacing", percent, list->GetDrawingWidget()))
      return;
    if (TLattice* lattice = list->FindLattice()) {
      if (keep)
        list->KeepPeaksAtLatticePoints(lattice, percent / 100.0f);
      else
        list->RemovePeaksAtLatticePoints(lattice, percent / 100.0f);
    }
  }
}

}  // namespace peakCommands

void TPeakList::removePeaksAwayFromLattice() {
  peakCommands::FilterByLattice(this, true);
  clearSelectedPeak();
  Select(false);
  UpdateWindow();
}

void TPeakList::removePeaksOnLattice() {
  peakCommands::FilterByLattice(this, false);
  clearSelectedPeak();
  Select(false);
  UpdateWindow();
}

void TPeakList::showPeaksInTable() {
  std::vector<std::array<float, 3>> rows;
  for (int k = 0; k < count; ++k) {
    const TPeak* p = GetPeak(k);
    rows.push_back({float(p->x), float(p->y), p->value});
  }
  const bool graph = OnGraph();
  peakCommands::ShowTable(peakCommands::PeakRows(rows, graph), peakCommands::PeakTableOf(graph, 80), this);
}

void TPeakList::createHistogram() {
  std::vector<float> values, x, y;
  for (int k = 0; k < count; ++k) values.push_back(GetPeak(k)->value);
  if (!PeakHistogram(values, x, y)) return;
  const auto& show = GetPeakListHooks().showGraph;
  if (show) show("Histogram of Peaks", x, y);
}

void TPeakList::CreateArgandPlot(int radius) {
  TImage* image = GetImage();
  const TArray* a = image ? image->GetArray() : nullptr;
  if (!a || !a->data || !a->isComplex) return;
  char line[128];
  ::Report(radius == -1 ? "Num\tAmplitude\tPhase\n" : "Num\tReal\tImaginary\n");
  for (int k = 0; k < count; ++k) {
    const TPeak* p = GetPeak(k);
    if (!peakCommands::Finite(p->x) || !peakCommands::Finite(p->y)) continue;
    const int cx = inear(float(p->x)), cy = inear(float(p->y));
    if (radius == -1) {
      if (cx < 0 || cx >= a->width || cy < 0 || cy >= a->height) continue;
      const double re = image->GetPixelReal(cx, cy, 0), im = image->GetPixelImag(cx, cy, 0);
      std::snprintf(line, sizeof line, "%d\t%f\t%f\n", k + 1, std::hypot(re, im), std::atan2(im, re));
    } else if (radius >= 0) {
      double sr = 0.0, si = 0.0;
      int used = 0;
      const int r = std::min(radius, 4096);
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const int x = cx + dx, y = cy + dy;
          if (dx * dx + dy * dy > r * r || x < 0 || x >= a->width || y < 0 || y >= a->height) continue;
          sr += image->GetPixelReal(x, y, 0);
          si += image->GetPixelImag(x, y, 0);
          ++used;
        }
      if (used == 0) continue;
      std::snprintf(line, sizeof line, "%d\t%f\t%f\n", k + 1, sr / used, si / used);
    } else {
      continue;
    }
    ::Report(line);
  }
  ::Report("\n");
}

void BuildPeakListMenu(QMenu& menu, TPeakList* list) {
  auto add = [&menu](const char* text, bool enabled = true) {
    QAction* action = menu.addAction(QObject::tr(text));
    action->setEnabled(enabled);
    return action;
  };
  TImage* image = list->GetImage();
  const bool hasSelection = peakCommands::SelectionOf(list) != nullptr;
  const bool hasLattice = list->FindLattice() != nullptr;
  add("Raw peaks (Pixel position)");
  add("Parabolic fit to nearest neighbors");
  add("Fit to Gaussians");
  add("Fit to Gaussians / shows fitting table");
  add("Fit to Elliptical Gaussians");
  add("Fit to Elliptical Gaussians / Table");
  if (image && image->IsComplex()) {
    add("Fit to Complex Elliptical Gaussians");
    add("Fit to Complex Elliptical Gaussians / Table");
  }
  menu.addSeparator();
  add("Remove Peaks Outside Selection", hasSelection);
  add("Remove Peaks Inside Selection", hasSelection);
  menu.addSeparator();
  add("Remove Peaks NOT at Lattice Points...", hasLattice);
  add("Remove Peaks AT Lattice Points...", hasLattice);
  menu.addSeparator();
  add("Create Histogram of Peaks...");
  menu.addSeparator();
  add("Show Peaks in Table");
  QMenu* save = menu.addMenu(QObject::tr("Save Peaks as"));
  save->addAction(QObject::tr("Tab Delimited Text File..."));
  save->addAction(QObject::tr("Quorin Structure File..."))
      ->setEnabled(image && image->GetArray() && image->GetArray()->width > 32);
  menu.addSeparator();
  QAction* snap = add("Snap Added Peaks to nearest 'maxima'");
  snap->setCheckable(true);
  snap->setChecked(list->snapToMaxima);
  menu.addSeparator();
  add("Define Unit Cell + atom positions (Instructions in Log Window)");
  menu.addSeparator();
  add("Copy");
}

void RunPeakListMenuEntry(TPeakList* list, const QString& choice) {
  auto is = [&choice](const char* text) { return choice == QObject::tr(text); };
  bool edited = true;
  if (is("Raw peaks (Pixel position)")) {
    list->setRawPeaks();
    edited = false;
  } else if (is("Parabolic fit to nearest neighbors")) {
    list->fitParabolicPeaks();
  } else if (is("Fit to Gaussians")) {
    list->fitGaussianPeaks();
  } else if (is("Fit to Gaussians / shows fitting table")) {
    list->fitGaussianPeaksShowTable();
  } else if (is("Fit to Elliptical Gaussians")) {
    list->fitEllipticalPeaks(false, false);
  } else if (is("Fit to Elliptical Gaussians / Table")) {
    list->fitEllipticalPeaks(false, true);
  } else if (is("Fit to Complex Elliptical Gaussians")) {
    list->fitEllipticalPeaks(true, false);
    edited = false;
  } else if (is("Fit to Complex Elliptical Gaussians / Table")) {
    list->fitEllipticalPeaks(true, true);
    edited = false;
  } else if (is("Remove Peaks Outside Selection")) {
    list->removePeaksOutsideSelection();
  } else if (is("Remove Peaks Inside Selection")) {
    list->removePeaksInsideSelection();
  } else if (is("Remove Peaks NOT at Lattice Points...")) {
    list->removePeaksAwayFromLattice();
  } else if (is("Remove Peaks AT Lattice Points...")) {
    list->removePeaksOnLattice();
  } else {
    edited = false;
    if (is("Create Histogram of Peaks...")) {
      list->createHistogram();
    } else if (is("Show Peaks in Table")) {
      list->showPeaksInTable();
    } else if (is("Tab Delimited Text File...")) {
      list->SaveAsTextFile();
    } else if (is("Quorin Structure File...")) {
      list->SaveAsQuorixFile();
    } else if (is("Snap Added Peaks to nearest 'maxima'")) {
      list->snapToMaxima = !list->snapToMaxima;
    } else if (is("Define Unit Cell + atom positions (Instructions in Log Window)")) {
      list->StartUnitCellDefinition();
    } else if (is("Copy")) {
      const auto& copy = GetPeakListHooks().copyToClipboard;
      if (copy) copy(new TPeakList(list));
    }
  }
  if (edited) list->BroadCastMessage(kPeaksEditedMessage);
}

bool TPeakList::contextMenuEvent(QContextMenuEvent* event) {
  if (mContextMenuCallback) return mContextMenuCallback(this, event);
  QMenu menu;
  BuildPeakListMenu(menu, this);
  QAction* chosen = RunObjectMenu(&menu, event ? event->globalPos() : QPoint());
  if (chosen) RunPeakListMenuEntry(this, chosen->text());
  return true;
}

// ---- peak array ------------------------------------------------------------------------------

void TPeakArray::setRawPeaks() {
  peakCommands::Working w(GetImage());
  if (!w.image) return;
  const bool graph = IsGraphWindow(mWindow);
  for (int k = 0; k < count; ++k) {
    float& px = x[size_t(k)];
    float& py = y[size_t(k)];
    if (!peakCommands::Finite(px) || !peakCommands::Finite(py)) continue;
    px = float(inear(px));
    py = float(inear(py));
    const int i = int(px), j = int(py);
    float best;
    int bi = i, bj = j;
    if (graph) {
      if (i < 0 || i >= w.W()) continue;
      value[size_t(k)] = w.At(i, 0);
      if (i >= 1 && i <= w.W() - 2 && peakCommands::Best3(w, i, -1e22f, bi, best)) px = float(bi), value[size_t(k)] = best;
      continue;
    }
    if (i < 0 || i >= w.W() || j < 0 || j >= w.H()) continue;
    value[size_t(k)] = w.At(i, j);
    if (i >= 1 && i <= w.W() - 2 && j >= 1 && j <= w.H() - 2 &&
        peakCommands::Best3x3(w, i, j, w.At(i, j), bi, bj, best))
      px = float(bi), py = float(bj), value[size_t(k)] = best;
  }
  UpdateWindow();
}

void TPeakArray::fitParabolicPeaks() {
  peakCommands::Working w(GetImage());
  if (!w.image) return;
  const bool graph = IsGraphWindow(mWindow);
  for (int k = 0; k < count; ++k) {
    const float sx = x[size_t(k)], sy = y[size_t(k)], sv = value[size_t(k)];
    if (!peakCommands::Finite(sx) || !peakCommands::Finite(sy)) continue;
    const int i = inear(sx), j = inear(sy);
    float best;
    int bi = i, bj = j;
    double px = sx, py = sy;
    float v = sv;
    if (graph) {
      if (i >= 1 && i <= w.W() - 2 && peakCommands::Best3(w, i, -1e22f, bi, best)) px = bi, v = best;
    } else if (i >= 1 && i <= w.W() - 2 && j >= 1 && j <= w.H() - 2 &&
               peakCommands::Best3x3(w, i, j, -1e22f, bi, bj, best)) {
      px = bi, py = bj, v = best;
    }
    peakCommands::Parabola(w, graph, px, py, v);
    // A flat neighbourhood sends the vertex far away or to infinity: the
    // peak then keeps its place and value, as a list's peak does.
    if (!(std::fabs(px - sx) <= 1.0) || !(std::fabs(py - sy) <= 1.0) || !std::isfinite(v)) px = sx, py = sy, v = sv;
    x[size_t(k)] = float(px);
    y[size_t(k)] = float(py);
    value[size_t(k)] = v;
  }
  UpdateWindow();
}

void TPeakArray::fitGaussians(bool showTable) {
  TImage* image = GetImage();
  if (!image || IsGraphWindow(mWindow)) return;
  peakCommands::Working w(image);
  if (!w.image) return;
  TArray* table = FitPeaks(w.image, this, 10.0f, image->IsComplex() ? 20 : 25, 100, 10, GaussianPeakShape);
  if (!table) return;
  const int rows = table->height;
  if (rows != count) resize(rows);
  for (int r = 0; r < rows; ++r) {
    const float* row = table->data + int64_t(r) * table->width;
    x[size_t(r)] = row[2];
    y[size_t(r)] = row[3];
    value[size_t(r)] = row[4] + row[6];
  }
  UpdateWindow();
  if (showTable) {
    PeakTableLayout layout;
    layout.kind = PeakTableLayout::RefinedPeaks;
    layout.imageName = "Fitted Gaussians";
    peakCommands::ShowTable(table, layout, nullptr);
  } else {
    delete table;
  }
}

void TPeakArray::fitGaussianPeaks() { fitGaussians(false); }

void TPeakArray::fitGaussianPeaksShowTable() { fitGaussians(true); }

void TPeakArray::showPeaksInTable() {
  std::vector<std::array<float, 3>> rows;
  for (int k = 0; k < count; ++k) rows.push_back({x[size_t(k)], y[size_t(k)], value[size_t(k)]});
  const bool graph = IsGraphWindow(mWindow);
  peakCommands::ShowTable(peakCommands::PeakRows(rows, graph), peakCommands::PeakTableOf(graph, 60), nullptr);
}

void BuildPeakArrayMenu(QMenu& menu, TPeakArray* array) {
  const bool hasSelection = peakCommands::SelectionOf(array) != nullptr;
  const bool hasLattice = peakCommands::LatticeOf(array) != nullptr;
  menu.addAction(QObject::tr("Raw peaks (Pixel position)"));
  menu.addAction(QObject::tr("Parabolic fit to nearest neighbors"));
  menu.addAction(QObject::tr("Fit to Gaussians"));
  menu.addAction(QObject::tr("Fit to Gaussians / shows fitting table"));
  menu.addSeparator();
  menu.addAction(QObject::tr("Remove Peaks Outside Selection"))->setEnabled(hasSelection);
  menu.addAction(QObject::tr("Remove Peaks Inside Selection"))->setEnabled(hasSelection);
  menu.addSeparator();
  menu.addAction(QObject::tr("Remove Peaks NOT at Lattice Points..."))->setEnabled(hasLattice);
  menu.addAction(QObject::tr("Remove Peaks AT Lattice Points..."))->setEnabled(hasLattice);
  menu.addSeparator();
  menu.addAction(QObject::tr("Show Peaks in Table"));
  QMenu* save = menu.addMenu(QObject::tr("Save Peaks as"));
  save->addAction(QObject::tr("Tab Delimited Text File..."));
  save->addAction(QObject::tr("Quorin Structure File..."));
}

void RunPeakArrayMenuEntry(TPeakArray* array, const QString& choice) {
  auto is = [&choice](const char* text) { return choice == QObject::tr(text); };
  if (is("Raw peaks (Pixel position)")) {
    array->setRawPeaks();
  } else if (is("Parabolic fit to nearest neighbors")) {
    array->fitParabolicPeaks();
  } else if (is("Fit to Gaussians")) {
    array->fitGaussianPeaks();
  } else if (is("Fit to Gaussians / shows fitting table")) {
    array->fitGaussianPeaksShowTable();
  } else if (is("Remove Peaks Outside Selection") || is("Remove Peaks Inside Selection")) {
    TSelection* selection = peakCommands::SelectionOf(array);
    if (!selection) return;
    const bool inside = is("Remove Peaks Inside Selection");
    for (int k = array->count - 1; k >= 0; --k) {
      QPointF place(array->x[size_t(k)], array->y[size_t(k)]);
      if (selection->IsInside(place, false) == inside) array->RemoveEntry(k);
    }
    array->UpdateWindow();
  } else if (is("Remove Peaks NOT at Lattice Points...") || is("Remove Peaks AT Lattice Points...")) {
    TLattice* lattice = peakCommands::LatticeOf(array);
    if (!lattice) return;
    if (is("Remove Peaks NOT at Lattice Points..."))
      array->KeepPeaksAtLatticePoints(lattice, 0.1f);
    else
      array->RemovePeaksAtLatticePoints(lattice, 0.1f);
    array->UpdateWindow();
  } else if (is("Show Peaks in Table")) {
    array->showPeaksInTable();
  } else if (is("Tab Delimited Text File...")) {
    array->SaveAsTextFile();
  } else if (is("Quorin Structure File...")) {
    array->SaveAsQuorixFile();
  }
}

bool TPeakArray::contextMenuEvent(QContextMenuEvent* event) {
  if (mContextMenuCallback) return mContextMenuCallback(this, event);
  QMenu menu;
  BuildPeakArrayMenu(menu, this);
  QAction* chosen = RunObjectMenu(&menu, event ? event->globalPos() : QPoint());
  if (chosen) RunPeakArrayMenuEntry(this, chosen->text());
  return true;
}
