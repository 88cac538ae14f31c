// Array operations on 1024 x 1024 arrays against a plain loop over the same
// buffers: the shifted product of the STEM probe propagation (integral and
// fractional shifts) and the element-wise functions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/numeric/TArray.h"

namespace {

constexpr int kSize = 1024;

void fill(TArray& a, float scale, float offset) {
  for (int64_t i = 0; i < a.FloatCount(); ++i) a.data[i] = offset + scale * std::sin(0.001f * float(i));
}

// ---- shifted product ------------------------------------------------------------

struct ShiftedInputs {
  TArray a{kSize, kSize, ComplexArraySpace};
  TArray b{kSize, kSize, ComplexArraySpace};
  TArray out{kSize, kSize, ComplexArraySpace};
  ShiftedInputs() {
    fill(a, 0.5f, 0.0f);
    fill(b, 0.9f, 0.0f);
  }
};

void BM_MultiplyShiftedArrays(benchmark::State& state) {
  ShiftedInputs in;
  const float shift = state.range(0) ? 3.3f : 3.0f;
  for (auto _ : state) {
    MultiplyShiftedArrays(&in.a, &in.b, shift, -shift, 90.0f, &in.out);
    benchmark::DoNotOptimize(in.out.data);
  }
  state.SetLabel(state.range(0) ? "fractional" : "integral");
  state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}

// The same product written as the obvious loop: wrapped indices by modulo per
// element and bilinear weights on every sample.
void BM_PlainShiftedLoop(benchmark::State& state) {
  ShiftedInputs in;
  const float shift = state.range(0) ? 3.3f : 3.0f;
  const int x0 = int(std::floor(shift)), y0 = int(std::floor(-shift));
  const float fx = shift - float(x0), fy = -shift - float(y0);
  const int w = kSize, h = kSize, W = kSize, H = kSize;
  const float* a = in.a.data;
  const float* b = in.b.data;
  float* out = in.out.data;
  for (auto _ : state) {
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        const int c = ((j + x0 - w / 2) % W + W) % W, r = ((i + y0 - h / 2) % H + H) % H;
        const int c1 = (c + 1) % W, r1 = (r + 1) % H;
        float s[2];
        for (int p = 0; p < 2; ++p)
          s[p] = (1 - fy) * ((1 - fx) * b[2 * (r * W + c) + p] + fx * b[2 * (r * W + c1) + p]) +
                 fy * ((1 - fx) * b[2 * (r1 * W + c) + p] + fx * b[2 * (r1 * W + c1) + p]);
        const int64_t e = 2 * (int64_t(i) * w + j);
        out[e] = a[e] * s[0] - a[e + 1] * s[1];
        out[e + 1] = a[e] * s[1] + a[e + 1] * s[0];
      }
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(state.range(0) ? "fractional" : "integral");
  state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}

BENCHMARK(BM_MultiplyShiftedArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainShiftedLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- element-wise functions -------------------------------------------------------

enum Function { Sqrt, Exp, Log, Sin, Modulus_, Phase_, CosISin, ComplexExp };
const char* const kNames[] = {"sqrt", "exp", "log", "sin", "modulus", "phase", "MakeCosISin", "complex exp"};

bool complexInput(Function f) { return f == Modulus_ || f == Phase_ || f == ComplexExp; }

// The array operation, in place on a copy refreshed outside the timing or as
// the free function that returns a new array.
void BM_ArrayFunction(benchmark::State& state) {
  const auto f = Function(state.range(0));
  TArray source(kSize, kSize, complexInput(f) ? ComplexArraySpace : RealArraySpace);
  fill(source, 0.5f, 1.0f);
  TArray work(source);
  for (auto _ : state) {
    switch (f) {
      case Sqrt: work.sqrt(); break;
      case Exp: work.exp(); break;
      case Log: work.log(); break;
      case Sin: work.sin(); break;
      case ComplexExp: work.exp(); break;
      case Modulus_: benchmark::DoNotOptimize(Modulus(source).data); break;
      case Phase_: benchmark::DoNotOptimize(Phase(source).data); break;
      case CosISin: benchmark::DoNotOptimize(MakeCosISin(source).data); break;
    }
    state.PauseTiming();
    work = source;
    state.ResumeTiming();
  }
  state.SetLabel(kNames[f]);
  state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}

void BM_PlainFunctionLoop(benchmark::State& state) {
  const auto f = Function(state.range(0));
  TArray source(kSize, kSize, complexInput(f) ? ComplexArraySpace : RealArraySpace);
  fill(source, 0.5f, 1.0f);
  const int n = kSize * kSize;
  std::vector<float> out(size_t(source.FloatCount()) * (f == CosISin ? 2 : 1));
  const float* in = source.data;
  float* o = out.data();
  for (auto _ : state) {
    switch (f) {
      case Sqrt: for (int i = 0; i < n; ++i) o[i] = std::sqrt(in[i]); break;
      case Exp: for (int i = 0; i < n; ++i) o[i] = std::exp(in[i]); break;
      case Log: for (int i = 0; i < n; ++i) o[i] = std::log(in[i]); break;
      case Sin: for (int i = 0; i < n; ++i) o[i] = std::sin(in[i]); break;
      case Modulus_: for (int i = 0; i < n; ++i) o[i] = std::sqrt(in[2 * i] * in[2 * i] + in[2 * i + 1] * in[2 * i + 1]); break;
      case Phase_: for (int i = 0; i < n; ++i) o[i] = std::atan2(in[2 * i + 1], in[2 * i]); break;
      case CosISin:
        for (int i = 0; i < n; ++i) {
          o[2 * i] = std::cos(in[i]);
          o[2 * i + 1] = std::sin(in[i]);
        }
        break;
      case ComplexExp:
        for (int i = 0; i < n; ++i) {
          const float m = std::exp(in[2 * i]);
          o[2 * i] = m * std::cos(in[2 * i + 1]);
          o[2 * i + 1] = m * std::sin(in[2 * i + 1]);
        }
        break;
    }
    benchmark::DoNotOptimize(o);
  }
  state.SetLabel(kNames[f]);
  state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}

BENCHMARK(BM_ArrayFunction)->DenseRange(Sqrt, ComplexExp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFunctionLoop)->DenseRange(Sqrt, ComplexExp)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
