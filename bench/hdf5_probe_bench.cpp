// What the HDF5 probe adds to opening a small file: the file examined in
// this process (the floor) against the same examination in the probe child
// (the program started in its probe mode). The child may add at most 0.3 s;
// the run reports an error when it adds more.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "image/hdf5/HDFImageWriters.h"
#include "image/hdf5/HDFProbe.h"

namespace {

constexpr double kMaximumOverheadSeconds = 0.3;

// A small HDF5 image file of the kind the program writes.
QString SmallFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("small.hdf"));
  std::vector<float> pixels(256 * 256, 1.0f);
  const double calibration[2] = {0.1, 0.1};
  SaveHDFImageFile(path, QStringLiteral("/small"), pixels.data(), 256, 256, false, QStringLiteral("nm"), calibration);
  return path;
}

// The program beside this benchmark's folder: build/app/quorin.
QString Program() {
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QFileInfo(self).absolutePath() + QStringLiteral("/../app/quorin");
}

double SecondsOf(const std::function<void()>& f) {
  QElapsedTimer clock;
  clock.start();
  f();
  return double(clock.nsecsElapsed()) * 1e-9;
}

void BM_ExamineInProcess(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = SmallFile(dir);
  for (auto _ : state) benchmark::DoNotOptimize(ExamineHDFFile(path));
}
BENCHMARK(BM_ExamineInProcess)->Unit(benchmark::kMillisecond);

void BM_ExamineInProbeChild(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = SmallFile(dir);
  if (!QFileInfo::exists(Program())) {
    state.SkipWithError("the quorin program is not built");
    return;
  }
  SetHDFProbeCommand(Program());
  double overhead = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double child = SecondsOf([&] {
      QString error;
      if (!ProbeHDFFile(path, &error)) state.SkipWithError(qPrintable(error));
    });
    state.PauseTiming();
    const double floor = SecondsOf([&] { ExamineHDFFile(path); });
    state.ResumeTiming();
    overhead += child - floor;
    ++runs;
  }
  SetHDFProbeCommand(QString());
  const double mean = runs ? overhead / double(runs) : 0.0;
  state.counters["overhead_s"] = mean;
  if (mean > kMaximumOverheadSeconds) state.SkipWithError("the probe child adds more than 0.3 s to opening a small file");
}
BENCHMARK(BM_ExamineInProbeChild)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
