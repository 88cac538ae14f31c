// A self-contained radix-2 transform for power-of-two sizes, for code that
// wants a transform without plans.
#include <cmath>
#include <memory>
#include <new>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/Messages.h"

namespace {

int log2Exact(int n) {
  int log2n = 0;
  while ((1 << log2n) < n) ++log2n;
  return log2n;
}

// n pairs (cos, sin) of exp(-direction * 2 pi i k / n); null when out of memory.
std::unique_ptr<float[]> makeTwiddles(int n, int direction) {
  std::unique_ptr<float[]> table(new (std::nothrow) float[2 * size_t(n)]);
  if (!table) return table;
  for (int k = 0; k < n; ++k) {
    const double phase = -double(direction) * 2.0 * M_PI * double(k) / double(n);
    table[2 * k] = float(std::cos(phase));
    table[2 * k + 1] = float(std::sin(phase));
  }
  return table;
}

} // namespace

void binrev(int log2n, int stride, float* data) {
  const int n = 1 << log2n;
  for (int i = 0, j = 0; i < n; ++i) {
    if (i < j) {
      float* a = data + 2 * size_t(i) * stride;
      float* b = data + 2 * size_t(j) * stride;
      std::swap(a[0], b[0]);
      std::swap(a[1], b[1]);
    }
    int bit = n >> 1;
    while (bit > 0 && (j & bit)) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

void fft1d(int log2n, int stride, float* data, float* twiddles) {
  const int n = 1 << log2n;
  for (int span = 2; span <= n; span <<= 1) {
    const int half = span / 2, step = n / span;
    for (int start = 0; start < n; start += span)
      for (int j = 0; j < half; ++j) {
        const float wr = twiddles[2 * j * step], wi = twiddles[2 * j * step + 1];
        float* a = data + 2 * size_t(start + j) * stride;
        float* b = data + 2 * size_t(start + j + half) * stride;
        const float tr = wr * b[0] - wi * b[1];
        const float ti = wr * b[1] + wi * b[0];
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
  }
}

void fft2d(float* p, int w, int h, int direction) {
  std::unique_ptr<float[]> rowTwiddles = makeTwiddles(w, direction);
  std::unique_ptr<float[]> columnTwiddles = makeTwiddles(h, direction);
  if (!rowTwiddles || !columnTwiddles) {
    PutMessage("Out of Memory");
    return;
  }
  const int log2w = log2Exact(w), log2h = log2Exact(h);
  for (int y = 0; y < h; ++y) {
    float* row = p + 2 * size_t(y) * w;
    binrev(log2w, 1, row);
    fft1d(log2w, 1, row, rowTwiddles.get());
  }
  for (int x = 0; x < w; ++x) {
    float* column = p + 2 * size_t(x);
    binrev(log2h, w, column);
    fft1d(log2h, w, column, columnTwiddles.get());
  }
}
