#include "analysis/gpa/GeometricPhase.h"

#include "core/Platform.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/PiConstants.h"
#include "core/progress/ParallelParts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

namespace {

constexpr float kTwoPiF = 2.0f * kPiF;

// The mask value at squared distance d2 (distance d) from the reflection.
float MaskValue(int maskType, float d2, float r) {
  switch (maskType) {
  case kSharpCircularMask:
    return d2 <= r * r ? 1.0f : 0.0f;
  case kSoftCircularMask: {
    const float d = std::sqrt(d2);
    if (d < 0.8f * r) return 1.0f;
    const float edge = d - 0.8f * r, width = 0.2f * r;
    return std::exp(-(edge * edge) / (width * width));
  }
  case kGaussianMask:
    return d2 < 4.0f * r * r ? std::exp(-d2 / (r * r)) : 0.0f;
  default:
    return 0.0f;
  }
}

// The argument of re + i·im in 0..2π, put together from atan|im/re| by
// quadrant in single precision.
float QuadrantArgument(float re, float im) {
  const float phi = std::atan(std::fabs(im / re));
  if (re < 0.0f) return im < 0.0f ? phi + kPiF : kPiF - phi;
  return im < 0.0f ? kTwoPiF - phi : phi;
}

constexpr size_t kMappedBlockBytes = 4 * kHugePageBytes;

size_t MappedBytes(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

// Blocks mapped on huge-page boundaries where huge pages can be asked for.
bool MappedBlock(size_t bytes) { return kHugePagesOnRequest && bytes >= kMappedBlockBytes; }

} // namespace

void* AllocatePixelBlock(size_t bytes) {
  if (MappedBlock(bytes)) {
    // One huge page more than needed, so that the block can start on one.
    const size_t mapped = MappedBytes(bytes);
    void* region = mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(region);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t(kHugePageBytes - 1);
    if (aligned > start) munmap(region, aligned - start);
    if (const size_t tail = start + mapped + kHugePageBytes - (aligned + mapped); tail > 0)
      munmap(reinterpret_cast<void*>(aligned + mapped), tail);
    AdviseHugePages(reinterpret_cast<void*>(aligned), mapped, 0);
    return reinterpret_cast<void*>(aligned);
  }
  return ::operator new(bytes);
}

void FreePixelBlock(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (MappedBlock(bytes)) {
    munmap(block, MappedBytes(bytes));
    return;
  }
  ::operator delete(block);
}

void ForEachImageRow(int height, int width, const std::function<void(int)>& body) {
  if (int64_t(width) * height < 16384) {
    for (int y = 0; y < height; ++y) body(y);
    return;
  }
  RunForEachIndex(height, body);
}

float WrapGeometricPhase(float phase) {
  const int k = inear(phase / kTwoPiF);
  return phase - kTwoPiF * float(k);
}

std::vector<float> GeometricPhaseMask(int width, int height, int maskType, float gx, float gy, float r, float q) {
  std::vector<float> mask;
  GeometricPhaseMask(width, height, maskType, gx, gy, r, q, mask);
  return mask;
}

void GeometricPhaseMask(int width, int height, int maskType, float gx, float gy, float r, float q,
                        std::vector<float>& mask) {
  mask.resize(size_t(width) * size_t(height));
  ForEachImageRow(height, width, [&](int y) {
    const float dy = (float(y) - gy) * q;
    float* row = mask.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const float dx = float(x) - gx;
      row[x] = MaskValue(maskType, dx * dx + dy * dy, r);
    }
  });
}

bool GeometricPhaseTransform(const float* image, int width, int height, GPATransform& transform) {
  const size_t n = size_t(width) * size_t(height);
  transform.resize(n);
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t(y) * size_t(width);
    for (size_t i = row; i < row + size_t(width); ++i) transform[i] = image[i];
  });
  FFTWPlanContext<float>& context = fftwFloatCtx();
  return context.prepare(uint64_t(width), uint64_t(height), 1, 1) &&
         context.execute(reinterpret_cast<float*>(transform.data()), FFTW_FORWARD);
}

GPATransform GeometricPhaseTransform(const std::vector<float>& image, int width, int height) {
  GPATransform transform;
  if (!GeometricPhaseTransform(image.data(), width, height, transform)) return {};
  return transform;
}

namespace {

template <class Wave>
bool FilteredWave(const GPATransform& transform, const std::vector<float>& centredMask, int width, int height,
                  Wave& wave) {
  wave.resize(transform.size());
  const int halfW = width / 2, halfH = height / 2;
  const float norm = 1.0f / float(int64_t(width) * height);
  // Centred pixel (x, y) is transform index ((x - W/2) mod W, (y - H/2) mod H):
  // along a row, the centred columns from W/2 on are the transform's first
  // ones, those before W/2 its last. The division by W·H is made here,
  // before the (linear) inverse.
  ForEachImageRow(height, width, [&](int y) {
    const size_t row = size_t((y - halfH + height) % height) * size_t(width);
    const float* maskRow = centredMask.data() + size_t(y) * size_t(width);
    const auto filter = [&](int fromX, int toX, size_t t) {
      for (int x = fromX; x < toX; ++x, ++t) wave[t] = transform[t] * (maskRow[x] * norm);
    };
    filter(halfW, width, row);
    filter(0, halfW, row + size_t(width - halfW));
  });
  FFTWPlanContext<float>& context = fftwFloatCtx();
  return context.prepare(uint64_t(width), uint64_t(height), 1, 1) &&
         context.execute(reinterpret_cast<float*>(wave.data()), FFTW_BACKWARD);
}

} // namespace

bool BraggFilteredWave(const GPATransform& transform, const std::vector<float>& centredMask, int width, int height,
                       std::vector<std::complex<float>>& wave) {
  return FilteredWave(transform, centredMask, width, height, wave);
}

bool BraggFilteredWave(const GPATransform& transform, const std::vector<float>& centredMask, int width, int height,
                       GPATransform& wave) {
  return FilteredWave(transform, centredMask, width, height, wave);
}

std::vector<std::complex<float>> BraggFilteredWave(const GPATransform& transform, const std::vector<float>& centredMask,
                                                   int width, int height) {
  std::vector<std::complex<float>> wave;
  if (!BraggFilteredWave(transform, centredMask, width, height, wave)) return {};
  return wave;
}

std::vector<float> GeometricPhaseImage(const std::vector<std::complex<float>>& wave, int width, int height,
                                       float gX, float gY) {
  std::vector<float> phase(wave.size());
  GeometricPhaseImage(wave, width, height, gX, gY, phase.data());
  return phase;
}

void GeometricPhaseImage(const std::vector<std::complex<float>>& wave, int width, int height, float gX, float gY,
                         float* phase) {
  GeometricPhaseImage(wave.data(), width, height, gX, gY, phase);
}

void GeometricPhaseImage(const std::complex<float>* wave, int width, int height, float gX, float gY, float* phase) {
  // The ramp t = x·Gx/W + y·Gy/H runs to hundreds of turns on a large image:
  // it is formed in double and reduced to its fraction of a turn before the
  // phase is taken off, so that the stored phase keeps single precision.
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  ForEachImageRow(height, width, [&](int y) {
    const double rowTerm = double(y) * double(gY) / double(height);
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const float re = wave[i].real(), im = wave[i].imag();
      if (re == 0.0f && im == 0.0f) {
        phase[i] = 0.0f; // no defined phase: 0 rather than a NaN that spreads
        continue;
      }
      const double t = double(x) * double(gX) / double(width) + rowTerm;
      const double p = double(QuadrantArgument(re, im)) - kTwoPi * (t - std::round(t));
      phase[i] = WrapGeometricPhase(float(p));
    }
  });
}

void LocalGVector(const std::vector<float>& phase, int width, int height, float gX, float gY,
                  std::vector<float>& localX, std::vector<float>& localY) {
  localX.assign(phase.size(), 0.0f);
  localY.assign(phase.size(), 0.0f);
  // sin(P1 - P0) from the sines and cosines, as the difference of two
  // wrapped phases must not jump by 2π.
  const auto sinDifference = [](float p1, float p0) {
    return (std::sin(p1) - std::sin(p0)) * std::cos(p0) - (std::cos(p1) - std::cos(p0)) * std::sin(p0);
  };
  const float scaleX = float(width) / kTwoPiF, scaleY = float(height) / kTwoPiF;
  // The pair of rows (columns) a difference is taken over; the last row
  // (column) takes the pair before it, a single row (column) differs by 0.
  const auto pairStart = [](int i, int n) { return n < 2 ? 0 : std::min(i, n - 2); };
  const auto pairEnd = [](int i, int n) { return n < 2 ? 0 : std::min(i, n - 2) + 1; };
  ForEachImageRow(height, width, [&](int y) {
    const float* row0 = phase.data() + size_t(pairStart(y, height)) * size_t(width);
    const float* row1 = phase.data() + size_t(pairEnd(y, height)) * size_t(width);
    const float* own = phase.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const float sx = sinDifference(own[pairEnd(x, width)], own[pairStart(x, width)]);
      const float sy = sinDifference(row1[x], row0[x]);
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      localX[i] = sx * scaleX + gX;
      localY[i] = -(sy * scaleY + gY);
    }
  });
}

std::vector<float> WaveAmplitude(const std::vector<std::complex<float>>& wave) {
  return WaveAmplitude(wave.data(), wave.size());
}

std::vector<float> BraggFilteredImage(const std::vector<std::complex<float>>& wave) {
  return BraggFilteredImage(wave.data(), wave.size());
}

std::vector<float> WaveAmplitude(const std::complex<float>* wave, size_t count) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = std::abs(wave[i]);
  return out;
}

std::vector<float> BraggFilteredImage(const std::complex<float>* wave, size_t count) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = 2.0f * wave[i].real();
  return out;
}
