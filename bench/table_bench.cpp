// Opening a table of a 2048 x 2048 image and scrolling through it, page by
// page from the first row to the last, against the floor of the same run:
// filling a std::vector<QString> with the texts of all its cells. The table
// writes only the cells it draws, so it stays within a few times the floor.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <string>
#include <vector>

#include "gui/TTable.h"
#include "image/TImage.h"

namespace {

constexpr int kSize = 2048;

QApplication* Application() {
  static int argc = 1;
  static char name[] = "bench_table";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

std::vector<float> Values() {
  std::vector<float> values(size_t(kSize) * kSize);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float((i * 7919) % 100003) * 0.37f;
  return values;
}

void BM_OpenAndScrollTable(benchmark::State& state) {
  Application();
  const std::vector<float> values = Values();
  QImage target(800, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto* image = new TImage(kSize, kSize, values.data(), 90.0f, FloatData);
    auto* table = new TTable(image, 60, 16, nullptr);
    QTableView* view = table->TableView();
    QScrollBar* bar = view->verticalScrollBar();
    for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
      bar->setValue(v);
      QPainter painter(&target);
      view->viewport()->render(&painter);
    }
    table->setModified(false);
    delete table;
  }
}
BENCHMARK(BM_OpenAndScrollTable)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CellTextsFloor(benchmark::State& state) {
  const std::vector<float> values = Values();
  for (auto _ : state) {
    std::vector<QString> texts;
    texts.reserve(values.size());
    for (float v : values) texts.push_back(FormatTableValue(v, 5));
    benchmark::DoNotOptimize(texts.data());
  }
}
BENCHMARK(BM_CellTextsFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
