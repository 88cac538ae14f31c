// A crystal view of many bonded atoms drawn again: a silicon block of
// 39 x 39 x 39 diamond cells (474,552 atoms) with its bonds shown, painted
// into a window-sized picture, aliased (the window of an opened structure
// file) and antialiased (the crystal window). The view keeps its drawn
// picture, so a repaint of the unchanged view (a resize back, an exposure)
// draws that picture again; BM_RepaintOfABondedViewAgainstItsBalls holds
// that repaint against the floor of the same run: the same view painted as
// its balls alone, as it was before it showed its bonds, at most once its
// time. It reports the full painting with bonds and a turn on a widget
// (the turn of the model and its light form, the balls at whole pixels).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>

#include "bench/OffscreenApplication.h"
#include "bench/ParallelEfficiency.h"
#include "bench/SiliconBlock.h"

namespace {

// The block seen along [1 1 0] in a window-sized view.
std::unique_ptr<TCrystal> BondedSiliconBlock() {
  std::unique_ptr<TCrystal> crystal = SiliconBlock(39, 39, 39);
  QRect rect(0, 0, 1000, 800);
  crystal->CreateView(1, 1, 1);
  crystal->SetDisplayRect(rect);
  TVector zone{1, 1, 0, 0};
  crystal->SetViewingDirection(zone);
  crystal->UpdateViewAtoms();
  return crystal;
}

void Paint(TCrystal& crystal, QImage& picture, bool antialiased) {
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, antialiased);
  painter.setPen(Qt::black);
  crystal.Draw2DScreenBalls(painter);
}

void BM_RepaintOfABondedViewAgainstItsBalls(benchmark::State& state) {
  EnsureOffscreenApplication();
  const bool antialiased = state.range(0) != 0;
  std::unique_ptr<TCrystal> crystal = BondedSiliconBlock();
  if (crystal->mNumAtoms != 474552) return parallel_efficiency::Fail(state, "not the 474,552 atoms of the block");
  crystal->mShowBonds = true;
  if (!crystal->MakeBondRules()) return parallel_efficiency::Fail(state, "no bond rules");
  QImage picture(1000, 800, QImage::Format_ARGB32_Premultiplied);
  parallel_efficiency::WallAndProcessor full, repaint, balls, turn;
  for (auto _ : state) {
    crystal->Rotate(3, 2, false);
    full.keepLeast(parallel_efficiency::TimeOf([&] { Paint(*crystal, picture, antialiased); }));
    repaint.keepLeast(parallel_efficiency::TimeOf([&] { Paint(*crystal, picture, antialiased); }));
    crystal->mShowBonds = false;
    balls.keepLeast(parallel_efficiency::TimeOf([&] { Paint(*crystal, picture, antialiased); }));
    crystal->mShowBonds = true;
    // A turn on a widget: the turn and its light form.
    const KeptPictureRule rule = SetKeptPictureRuleForTesting({20000, 1 << 30, true});
    turn.keepLeast(parallel_efficiency::TimeOf([&] {
      crystal->Rotate(3, 2, false);
      Paint(*crystal, picture, antialiased);
    }));
    SetKeptPictureRuleForTesting(rule);
    benchmark::DoNotOptimize(picture.constBits());
    state.SetIterationTime(repaint.wall);
  }
  state.counters["full_ms"] = 1e3 * full.wall;
  state.counters["repaint_ms"] = 1e3 * repaint.wall;
  state.counters["balls_ms"] = 1e3 * balls.wall;
  state.counters["turn_ms"] = 1e3 * turn.wall;
  parallel_efficiency::HoldRatio(state, repaint, balls, 1.0, "the repaint of the bonded view", "its balls alone");
}
BENCHMARK(BM_RepaintOfABondedViewAgainstItsBalls)
    ->ArgName("antialiased")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
