// The iso-surface polygoniser on a 256³ distance field (a sphere of radius
// 100 voxels) at step 1, into the triangle collector, against the floor of
// the same run: a bare pass that samples the eight corners of every cell and
// finds its case, the least any polygonisation does. The polygoniser keeps
// within 2 times the floor; otherwise the run reports an error with the
// ratio measured.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/ParallelEfficiency.h"
#include "display/view3d/MarchingCubes.h"

namespace {

using parallel_efficiency::SecondsOf;

constexpr int kSize = 256;
constexpr double kAllowedRatio = 2.0;

std::vector<float> SphereField() {
  std::vector<float> v(size_t(kSize) * kSize * kSize);
  const double c = 0.5 * kSize - 0.37;
  for (int k = 0; k < kSize; ++k)
    for (int j = 0; j < kSize; ++j)
      for (int i = 0; i < kSize; ++i)
        v[(size_t(k) * kSize + size_t(j)) * kSize + size_t(i)] =
            float(std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c)));
  return v;
}

// The bare pass: every cell's eight corners and its case, nothing more.
int CasesOnly(const view3d::VolumeSampler& sample, float target) {
  const float s = 1.0f / float(kSize);
  int cut = 0;
  for (int i = 0; i < kSize; ++i)
    for (int j = 0; j < kSize; ++j)
      for (int k = 0; k < kSize; ++k) {
        const float x = float(i) * s, y = float(j) * s, z = float(k) * s;
        int pattern = 0;
        for (int m = 0; m < 8; ++m)
          if (sample(x + view3d::kCornerOffsets[m][0] * s, y + view3d::kCornerOffsets[m][1] * s,
                     z + view3d::kCornerOffsets[m][2] * s) <= target)
            pattern |= 1 << m;
        cut += pattern != 0 && pattern != 255;
      }
  return cut;
}

void BM_MarchingCubesSphere256(benchmark::State& state) {
  const std::vector<float> field = SphereField();
  const view3d::VolumeSampler sample{field.data(), kSize, kSize, kSize};
  const float target = 100.0f;
  double polygonise = 0.0, floor = 0.0;
  size_t triangles = 0;
  for (auto _ : state) {
    view3d::TriangleCollector mesh;
    mesh.positions.reserve(6u << 20);
    mesh.normals.reserve(6u << 20);
    mesh.colours.reserve(6u << 20);
    mesh.alphas.reserve(6u << 20);
    const double seconds = SecondsOf([&] {
      view3d::Polygoniser<view3d::VolumeSampler> polygoniser(sample, view3d::SurfaceStyle{}, mesh);
      polygoniser.march(kSize, target, false);
    });
    triangles = mesh.triangles();
    polygonise += seconds;
    floor += SecondsOf([&] { benchmark::DoNotOptimize(CasesOnly(sample, target)); });
    state.SetIterationTime(seconds);
  }
  const double ratio = polygonise / floor;
  state.counters["triangles"] = double(triangles);
  state.counters["floor_ms"] = 1e3 * floor / double(state.iterations());
  state.counters["polygonise_ms"] = 1e3 * polygonise / double(state.iterations());
  state.counters["ratio_to_floor"] = ratio;
  if (ratio > kAllowedRatio) {
    static std::string message;
    message = "the polygoniser takes " + std::to_string(ratio) + " times the bare pass (allowed: 2)";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_MarchingCubesSphere256)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
