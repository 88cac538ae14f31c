// The shaded balls of a structure drawing: 200,000 balls of a few kinds (three
// sizes, five colours, one light, as the elements of a large structure show in
// its window) painted into a window-sized picture, against the floor of the
// same run: the same balls, each filled with its own path and gradient
// (DirectBallShading), which is how every ball was drawn before balls that
// come again were drawn from images of them. BM_ShadedBallsAgainstTheirFills
// takes the two in turn, aliased (the window of an opened structure file)
// and antialiased (the crystal window, the specimen's projected view), and
// fails when the balls take more than a quarter of the time of their fills
// in wall and in processor time (they take 0.05-0.17 of it).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "bench/OffscreenApplication.h"
#include "bench/ParallelEfficiency.h"
#include "core/drawing/ShadedPrimitives.h"

namespace {

struct Ball {
  QRect rect;
  QColor colour;
};

// Positions from a fixed linear congruential sequence over a 900 x 700
// picture; radii 2, 3 and 4 pixels.
const std::vector<Ball>& Balls() {
  static const std::vector<Ball> balls = [] {
    const QColor colours[] = {QColor(255, 13, 13), QColor(64, 64, 255), QColor(144, 144, 144), QColor(255, 200, 0),
                              QColor(30, 200, 30)};
    std::vector<Ball> b;
    b.reserve(200000);
    unsigned state = 12345u;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return state >> 8;
    };
    for (int i = 0; i < 200000; ++i) {
      const int r = 2 + int(next() % 3);
      const int x = int(next() % 900), y = int(next() % 700);
      b.push_back({QRect(x - r, y - r, 2 * r, 2 * r), colours[next() % 5]});
    }
    return b;
  }();
  return balls;
}

void PaintBalls(QImage& picture, bool antialiased) {
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, antialiased);
  FPoint3D light(-1.3f, 0.7f, 4.0f);
  for (const Ball& ball : Balls()) {
    QColor colour = ball.colour;
    shadeOval(p, ball.rect, colour, &light);
  }
}

void BM_ShadedBallsAgainstTheirFills(benchmark::State& state) {
  EnsureOffscreenApplication();
  const bool antialiased = state.range(0) != 0;
  QImage picture(900, 700, QImage::Format_RGB32);
  parallel_efficiency::WallAndProcessor balls, fills;
  for (auto _ : state) {
    fills.keepLeast(parallel_efficiency::TimeOf([&] {
      DirectBallShading direct;
      PaintBalls(picture, antialiased);
    }));
    balls.keepLeast(parallel_efficiency::TimeOf([&] { PaintBalls(picture, antialiased); }));
    benchmark::DoNotOptimize(picture.constBits());
    state.SetIterationTime(balls.wall);
  }
  state.counters["balls_ms"] = 1e3 * balls.wall;
  state.counters["fills_ms"] = 1e3 * fills.wall;
  state.counters["ns_per_ball"] = 1e9 * balls.wall / double(Balls().size());
  parallel_efficiency::HoldRatio(state, balls, fills, 0.25, "painting the balls", "their direct fills");
}
BENCHMARK(BM_ShadedBallsAgainstTheirFills)
    ->ArgName("antialiased")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
