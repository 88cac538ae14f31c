#pragma once
// What the graph tool tests share: the application, a tool palette stand-in
// and graph windows of given values, shown and in front.

#include <QApplication>

#include <vector>

#include "core/drawing/CurrentTool.h"
#include "display/ui/TGraphWindow.h"
#include "gui/TWindow.h"
#include "image/TImage.h"

namespace graphtest {

inline void EnsureGraphApplication() {
  static int argc = 1;
  static char name[] = "test_graph";
  static char* argv[] = {name, nullptr};
  // Never deleted: the application must outlive the Qt globals it uses.
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// The palette's current tool, as the tool window keeps it.
class ToolHolder : public TCurrentToolHolder {
public:
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id == 9 ? 26 : id; }
  int tool = 0;
};

inline ToolHolder& Tools() {
  static ToolHolder holder;
  SetCurrentToolHolder(&holder);
  return holder;
}

// A real image whose rows are the graphs, as a line plot.
inline TImage* RowsImage(const std::vector<std::vector<float>>& rows) {
  const int w = int(rows[0].size()), h = int(rows.size());
  std::vector<float> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  auto* image = new TImage(w, h, values.data(), 90.0f, FloatData);
  image->SetDisplayType(kDisplayLinePlot);
  image->SetName("rows");
  return image;
}

// A graph window of 600 × 400 over the rows, made the front window.
inline TGraphWindow* FrontGraph(const std::vector<std::vector<float>>& rows) {
  auto* window = new TGraphWindow(RowsImage(rows));
  window->resize(600, 400);
  window->setModified(false);
  gFrontWindow = window;
  return window;
}

inline std::vector<float> Ramp(int n, float step = 1.0f) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = float(i) * step;
  return v;
}

inline void CloseAllGraphs() {
  const QList<TGraphWindow*> windows = TGraphWindow::qGraphWindowList;
  for (TGraphWindow* window : windows) delete window;
  gFrontWindow = nullptr;
}

} // namespace graphtest
