// The FFT command of an image window on a 2048 x 2048 image (copy, forward
// transform, the new window with its display picture, the image control panel
// taking the new image over, as in the program) against the floor of
// the same run: a bare TArray copy and forward FFT of that size. The command
// should stay within 1.5 times the floor. BM_FFTCommandAgainstFloor takes the
// two in turn and reports their ratio.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vector>

#include "bench/ParallelEfficiency.h"
#include "core/numeric/TArray.h"
#include "gui/TImageControlWindow.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

constexpr int kSize = 2048;

QApplication* Application() {
  static int argc = 1;
  static char name[] = "bench_image_fft_command";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

struct Fixture {
  Fixture() {
    Application();
    InstallImageWindows();
    // The panel every new image window hands its image to.
    panel = new TImageControlWindow;
    std::vector<float> values(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) values[size_t(y) * kSize + x] = float((x * 7 + y * 13) % 1021);
    image = new TImage(kSize, kSize, values.data(), 90.0f, FloatData);
    image->SetName("large");
    image->Display(nullptr, nullptr);
    window = qobject_cast<TImageWindow*>(image->GetWindow());
    // The thread's plan for this size is made (and measured) once, before timing.
    TArray warm(*image->GetArray());
    warm.FFT();
  }
  TImage* image = nullptr;
  TImageWindow* window = nullptr;
  TImageControlWindow* panel = nullptr;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void closeResults(TImageWindow* keep) {
  for (TImageWindow* w : ImageWindows())
    if (w != keep) {
      w->setModified(false);
      delete w;
    }
}

void BM_FFTCommand(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.window->doCommandFFT();
    state.PauseTiming();
    closeResults(f.window);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FFTCommand)->Unit(benchmark::kMillisecond);

void BM_BareArrayFFTFloor(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    TArray copy(*f.image->GetArray());
    copy.FFT();
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_BareArrayFFTFloor)->Unit(benchmark::kMillisecond);

// The two in turn, so that both see the same load of the machine: the
// ratio in wall and in processor time (reported, not enforced).
void BM_FFTCommandAgainstFloor(benchmark::State& state) {
  Fixture& f = Shared();
  parallel_efficiency::WallAndProcessor command, floor;
  for (auto _ : state) {
    floor.keepLeast(parallel_efficiency::TimeOf([&] {
      TArray copy(*f.image->GetArray());
      copy.FFT();
      benchmark::DoNotOptimize(copy.data);
    }));
    command.keepLeast(parallel_efficiency::TimeOf([&] { f.window->doCommandFFT(); }));
    state.SetIterationTime(command.wall);
    closeResults(f.window);
  }
  state.counters["command_ms"] = 1e3 * command.wall;
  state.counters["floor_ms"] = 1e3 * floor.wall;
  state.counters["ratio"] = command.wall / floor.wall;
  state.counters["ratio_processor"] = command.processor / floor.processor;
}
BENCHMARK(BM_FFTCommandAgainstFloor)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The command on an 8192 x 8192 image against the script's transform of it
// (FFT of a variable's image, read where it lies), the two in turn: the
// ratio (reported, not enforced; the aim is 2).
void BM_LargeFFTCommandAgainstScriptTransform(benchmark::State& state) {
  Application();
  InstallImageWindows();
  static TImageControlWindow* panel = new TImageControlWindow;
  (void)panel;
  constexpr int kLarge = 8192;
  auto* image = new TImage(kLarge, kLarge, nullptr, 90.0f, FloatData);
  float* values = image->GetArray()->data;
  for (int y = 0; y < kLarge; ++y)
    for (int x = 0; x < kLarge; ++x) values[size_t(y) * kLarge + x] = float((x * 7 + y * 13) % 1021);
  image->SetName("larger");
  image->Display(nullptr, nullptr);
  auto* window = qobject_cast<TImageWindow*>(image->GetWindow());
  delete image->FourierTransform();  // the plans are made before timing
  parallel_efficiency::WallAndProcessor command, script;
  for (auto _ : state) {
    script.keepLeast(parallel_efficiency::TimeOf([&] { delete image->FourierTransform(); }));
    command.keepLeast(parallel_efficiency::TimeOf([&] { window->doCommandFFT(); }));
    state.SetIterationTime(command.wall);
    closeResults(window);
  }
  state.counters["command_ms"] = 1e3 * command.wall;
  state.counters["script_ms"] = 1e3 * script.wall;
  state.counters["ratio"] = command.wall / script.wall;
  window->setModified(false);
  delete window;
}
BENCHMARK(BM_LargeFFTCommandAgainstScriptTransform)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
