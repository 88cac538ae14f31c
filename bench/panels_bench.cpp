// A contrast-slider step of the image-control panel on a 4096 x 4096 image
// (the panel writes the contrast into the image, which maps its grey levels
// through the new look-up table and recounts nothing), against the floor:
// the bare 256-entry remap of the same number of display bytes. The step
// should stay within about 1.3 times the floor: no new survey and no new
// normalisation of the pixel values per step.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TWindow.h"
#include "image/TImage.h"

namespace {

constexpr int kSize = 4096;

std::unique_ptr<TImage> Pattern(TWindow& window) {
  auto image = std::make_unique<TImage>(kSize, kSize, nullptr, 90.0f, FloatData);
  float* v = image->mArray->data;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      v[int64_t(y) * kSize + x] = float(1.0 + std::cos(std::hypot(x - kSize / 2.0, y - kSize / 2.0) / 8.0));
  image->SetWindow(&window);
  image->mDisplayed = true;
  image->Update(true);
  return image;
}

void BM_ContrastSliderStep(benchmark::State& state) {
  TWindow window;
  TImageControlWindow panel;
  auto image = Pattern(window);
  panel.DrawImageDisplaySettings(image.get(), true);
  auto* slider = panel.findChild<QSlider*>("contrast");
  int position = 40;
  for (auto _ : state) {
    position = position == 40 ? 60 : 40;
    slider->setValue(position);
    benchmark::DoNotOptimize(image->GetQImage()->constBits());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_ContrastSliderStep)->Unit(benchmark::kMillisecond);

void BM_Floor_Remap256(benchmark::State& state) {
  std::vector<uint8_t> levels(size_t(kSize) * kSize), shown(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = uint8_t(i * 2654435761u >> 24);
  uint8_t table[256];
  int k = 0;
  for (auto _ : state) {
    ++k;
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - ((i + k) & 0xFF));
    const uint8_t* in = levels.data();
    uint8_t* out = shown.data();
    const size_t n = levels.size();
    for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
    benchmark::DoNotOptimize(shown.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_Floor_Remap256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
