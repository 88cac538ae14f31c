// Repaint of an image window showing a 4096 x 4096 image at magnification
// 0.25, against the floor of the same run: a bare QPainter::drawImage of the
// image's display picture into the same 1024 x 1024 target. The repaint adds
// the window's placement, aspect and object passes to that one call.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <vector>

#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

QApplication* Application() {
  static int argc = 1;
  static char name[] = "bench_image_window";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

TImage* LargeImage() {
  const int n = 4096;
  std::vector<float> values(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) values[size_t(y) * n + x] = float((x * 7 + y * 13) % 1021);
  auto* image = new TImage(n, n, values.data(), 90.0f, FloatData);
  image->SetName("large");
  return image;
}

struct Fixture {
  Fixture() {
    Application();
    InstallImageWindows();
    image = LargeImage();
    image->Display(nullptr, nullptr);
    window = qobject_cast<TImageWindow*>(image->GetWindow());
    window->resize(1024, 1024);
    window->mMagnification = 0.25;
    window->mHorizontalOffset = window->mVerticalOffset = 0.0;
  }
  TImage* image = nullptr;
  TImageWindow* window = nullptr;
  QImage target{1024, 1024, QImage::Format_ARGB32_Premultiplied};
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_WindowRepaint(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.window->render(&f.target);
    benchmark::DoNotOptimize(f.target.constBits());
  }
}
BENCHMARK(BM_WindowRepaint)->Unit(benchmark::kMillisecond);

void BM_DrawImageFloor(benchmark::State& state) {
  Fixture& f = Shared();
  const QImage& picture = *f.image->GetQImage();
  for (auto _ : state) {
    QPainter painter(&f.target);
    painter.drawImage(QRect(0, 0, 1024, 1024), picture, picture.rect());
    painter.end();
    benchmark::DoNotOptimize(f.target.constBits());
  }
}
BENCHMARK(BM_DrawImageFloor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
