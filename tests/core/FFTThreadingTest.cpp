// Eight threads transform arrays of mixed sizes at once; each checks its
// results against a transform made alone on the main thread beforehand.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/TArray.h"

namespace {

std::unique_ptr<TArray> pattern(int w, int h) {
  auto a = std::make_unique<TArray>(w, h, ComplexArraySpace);
  for (int i = 0; i < a->count; ++i) {
    a->data[2 * i] = std::sin(0.37f * float(i % 101));
    a->data[2 * i + 1] = std::cos(0.11f * float(i % 37));
  }
  return a;
}

} // namespace

TEST(FFTThreading, EightThreadsOfMixedSizes) {
  const std::vector<std::pair<int, int>> sizes = {{64, 64}, {96, 80}, {128, 32}, {45, 77}, {256, 256}, {33, 1}};
  std::vector<std::unique_ptr<TArray>> references;
  for (auto [w, h] : sizes) {
    references.push_back(pattern(w, h));
    references.back()->FFTW();
  }

  const int64_t bytesBefore = TArray::sizeOfAllocatedArrays.load();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 24; ++round) {
        const size_t which = size_t(t + round) % sizes.size();
        auto [w, h] = sizes[which];
        auto a = pattern(w, h);
        if (!a->FFTW()) ++failures;
        const TArray& ref = *references[which];
        for (int i = 0; i < 2 * a->count; ++i)
          if (std::fabs(a->data[i] - ref.data[i]) > 1e-3f * (1.0f + std::fabs(ref.data[i]))) {
            ++failures;
            break;
          }
        // Raw double buffers on the same threads, through the double context.
        std::vector<double> d(size_t(2 * w * h), 1.0);
        FFTW(d.data(), w, h);
        if (std::fabs(d[0] - double(w * h)) > 1e-9) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(TArray::sizeOfAllocatedArrays.load(), bytesBefore);
}
