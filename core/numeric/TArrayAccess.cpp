// Element access of TArray by integer and fractional position, filling, and
// the rearranging operations: resampling, origin shift, tiling and flipping.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/numeric/ArrayIndexing.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"

namespace {

// Bilinear interpolation between (x0, y0) and its right and lower neighbours.
// A neighbour whose weight is zero is not read, so positions on the last
// column or row never touch memory past it.
template <typename Value>
double bilinear(Value value, int x0, int y0, double fx, double fy) {
  auto row = [&](int y) {
    double v = double(value(x0, y)) * (1.0 - fx);
    if (fx != 0.0) v += double(value(x0 + 1, y)) * fx;
    return v;
  };
  double result = row(y0) * (1.0 - fy);
  if (fy != 0.0) result += row(y0 + 1) * fy;
  return result;
}

struct Position {
  bool integral = false;
  float x = 0.0f, y = 0.0f;
};

// The integer test of the fractional getters: x is tested first and y only
// when x passes; a passing coordinate is replaced by its integer.
Position testPosition(float x, float y) {
  Position p{false, x, y};
  p.integral = IsInteger(&p.x) && IsInteger(&p.y);
  return p;
}

bool outside(const TArray& a, float x, float y) {
  return x < 0.0f || y < 0.0f || x > float(a.width - 1) || y > float(a.height - 1);
}

float interpolatePart(const TArray& a, const Position& p, int part) {
  const int x0 = int(p.x), y0 = int(p.y);
  if (!a.isComplex && part == 1) return 0.0f;
  const int stride = a.isComplex ? 2 : 1;
  auto value = [&](int x, int y) { return a.data[(int64_t(y) * a.width + x) * stride + part]; };
  if (p.integral) return value(x0, y0);
  return float(bilinear(value, x0, y0, double(p.x - float(x0)), double(p.y - float(y0))));
}

} // namespace

// ---- raw element pointers -------------------------------------------------

float* TArray::GetDataHK(int h, int k) const {
  if (h < 0) h += width;
  if (k < 0) k += height;
  return data + int64_t(k) * width + h;
}

float* TArray::GetRealHK(int h, int k) const {
  if (h < 0) h += width;
  if (k < 0) k += height;
  const int64_t i = int64_t(k) * width + h;
  return data + (isComplex ? 2 * i : i);
}

float* TArray::GetImagHK(int h, int k) const {
  if (h < 0) h += width;
  if (k < 0) k += height;
  return data + 2 * (int64_t(k) * width + h) + 1;
}

// ---- fractional positions -------------------------------------------------

float TArray::GetComplexPixelReal(float x, float y) const {
  if (outside(*this, x, y)) return 0.0f;
  return interpolatePart(*this, testPosition(x, y), 0);
}

float TArray::GetComplexPixelImag(float x, float y) const {
  if (outside(*this, x, y)) return 0.0f;
  return interpolatePart(*this, testPosition(x, y), 1);
}

float TArray::GetPixelAmplitude(float x, float y) const {
  if (outside(*this, x, y)) return 0.0f;
  const Position p = testPosition(x, y);
  if (p.integral) {
    const int ix = inear(p.x), iy = inear(p.y);
    if (!isComplex && storageMode == RealSpaceStorage) return data[int64_t(iy) * width + ix];
    const int64_t i = int64_t(centredRow(iy, height)) * width + centredColumn(ix, width);
    if (!isComplex) return data[i];
    return std::sqrt(data[2 * i] * data[2 * i] + data[2 * i + 1] * data[2 * i + 1]);
  }
  const float re = interpolatePart(*this, p, 0);
  if (!isComplex) return re;
  const float im = interpolatePart(*this, p, 1);
  return std::sqrt(re * re + im * im);
}

float TArray::GetPixelPhase(float x, float y) const {
  if (!isComplex || outside(*this, x, y)) return 0.0f;
  const Position p = testPosition(x, y);
  if (p.integral) {
    const int64_t i = int64_t(centredRow(inear(p.y), height)) * width + centredColumn(inear(p.x), width);
    return std::atan2(data[2 * i + 1], data[2 * i]);
  }
  return std::atan2(interpolatePart(*this, p, 1), interpolatePart(*this, p, 0));
}

float TArray::GetPixelIntensity(float x, float y) const {
  int x0 = int(x), y0 = int(y);
  int x1 = x0 + 1 == width ? x0 : x0 + 1;
  int y1 = y0 + 1 == height ? y0 : y0 + 1;
  const double fx = double(x - std::trunc(x)), fy = double(y - std::trunc(y));
  if (storageMode == ReciprocalSpaceStorage) {
    x0 = centredColumn(x0, width);
    x1 = centredColumn(x1, width);
    y0 = centredRow(y0, height);
    y1 = centredRow(y1, height);
  }
  auto corner = [&](int cx, int cy) -> double {
    const int64_t i = int64_t(cy) * width + cx;
    if (!isComplex) return data[i];
    return std::sqrt(data[2 * i] * data[2 * i] + data[2 * i + 1] * data[2 * i + 1]);
  };
  return float(bilinearCorners(corner(x0, y0), corner(x1, y0), corner(x0, y1), corner(x1, y1), fx, fy));
}

// ---- filling ----------------------------------------------------------------

TArray& TArray::operator=(double v) { return *this = float(v); }

TArray& TArray::operator=(float v) {
  if (!isComplex) {
    for (int i = 0; i < count; ++i) data[i] = v;
    return *this;
  }
  for (int i = 0; i < count; ++i) {
    data[2 * i] = v;
    data[2 * i + 1] = 0.0f;
  }
  return *this;
}

// ---- rearrangement --------------------------------------------------------

bool TArray::ReSize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return true;
  if (newWidth < 1 || newHeight < 1 || count == 0) return false;
  // The element count is 32-bit.
  if (int64_t(newWidth) * newHeight > std::numeric_limits<int32_t>::max()) return false;
  const int oldWidth = width, oldHeight = height, fpe = isComplex ? 2 : 1;
  // The new values are computed into the new buffer while the old one is
  // still in place, so a failed allocation leaves the array as it was.
  float* resized = nullptr;
  try {
    resized = AllocateArrayBuffer(int64_t(newWidth) * newHeight * fpe);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const float stepX = float(oldWidth) / float(newWidth);
  const float stepY = float(oldHeight) / float(newHeight);
  for (int i = 0; i < newHeight; ++i) {
    const float sy = stepY * float(i);
    const int y0 = int(sy);
    const int y1 = y0 + 1 == oldHeight ? 0 : y0 + 1;
    const double fy = double(sy - float(y0));
    for (int j = 0; j < newWidth; ++j) {
      const float sx = stepX * float(j);
      const int x0 = int(sx);
      const int x1 = x0 + 1 == oldWidth ? 0 : x0 + 1;
      const double fx = double(sx - float(x0));
      for (int part = 0; part < fpe; ++part) {
        auto at = [&](int x, int y) { return double(data[(int64_t(y) * oldWidth + x) * fpe + part]); };
        const double v = bilinearCorners(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), fx, fy);
        resized[(int64_t(i) * newWidth + j) * fpe + part] = float(v);
      }
    }
  }
  FreeArrayBuffer(data, FloatCount());
  data = resized;
  width = newWidth;
  height = newHeight;
  count = newWidth * newHeight;
  return true;
}

void TArray::ShiftOrigin(float dx, float dy) {
  if (count == 0) return;
  float* copy = nullptr;
  try {
    copy = AllocateArrayBuffer(FloatCount());
  } catch (const std::bad_alloc&) {
    PutOutOfMemory("shifting the origin of an array");
    return;
  }
  const int64_t floats = FloatCount();
  std::memcpy(copy, data, size_t(floats) * sizeof(float));
  const int w = width, h = height, fpe = isComplex ? 2 : 1;
  const SplitShift sx = splitShift(dx), sy = splitShift(dy);

  if (sx.fraction == 0.0 && sy.fraction == 0.0) {
    // Whole shifts: each row is two block copies.
    const int shift = positiveModulo(sx.whole, w);
    const size_t elementBytes = size_t(fpe) * sizeof(float);
    for (int y = 0; y < h; ++y) {
      const float* src = copy + int64_t(positiveModulo(y + sy.whole, h)) * w * fpe;
      float* dst = data + int64_t(y) * w * fpe;
      std::memcpy(dst, src + int64_t(shift) * fpe, size_t(w - shift) * elementBytes);
      std::memcpy(dst + int64_t(w - shift) * fpe, src, size_t(shift) * elementBytes);
    }
  } else {
    const double fx = sx.fraction, fy = sy.fraction;
    const double w00 = (1.0 - fx) * (1.0 - fy), w10 = fx * (1.0 - fy), w01 = (1.0 - fx) * fy, w11 = fx * fy;
    for (int y = 0; y < h; ++y) {
      const int r = positiveModulo(y + sy.whole, h), r1 = (r + 1) % h;
      const float* row0 = copy + int64_t(r) * w * fpe;
      const float* row1 = copy + int64_t(r1) * w * fpe;
      float* dst = data + int64_t(y) * w * fpe;
      int c = positiveModulo(sx.whole, w);
      for (int x = 0; x < w; ++x) {
        const int c1 = c + 1 == w ? 0 : c + 1;
        for (int part = 0; part < fpe; ++part)
          dst[x * fpe + part] = float(w00 * row0[c * fpe + part] + w10 * row0[c1 * fpe + part] +
                                      w01 * row1[c * fpe + part] + w11 * row1[c1 * fpe + part]);
        c = c1;
      }
    }
  }
  FreeArrayBuffer(copy, floats);
}

void TArray::Repeat(int nx, int ny) {
  if (nx == 1 && ny == 1) return;
  const int w = width, h = height, fpe = isComplex ? 2 : 1;
  const int64_t rowFloats = int64_t(w) * fpe;
  float* old = data;
  const int64_t oldFloats = FloatCount();
  data = nullptr;
  try {
    allocate(nx * w, ny * h, isComplex);
  } catch (...) {
    data = old;
    count = w * h;
    width = w;
    height = h;
    throw;
  }
  for (int y = 0; y < h; ++y)
    for (int t = 0; t < nx; ++t)
      std::memcpy(data + (int64_t(y) * nx + t) * rowFloats, old + int64_t(y) * rowFloats, size_t(rowFloats) * sizeof(float));
  const int64_t bandFloats = rowFloats * nx * h;
  for (int t = 1; t < ny; ++t) std::memcpy(data + t * bandFloats, data, size_t(bandFloats) * sizeof(float));
  FreeArrayBuffer(old, oldFloats);
}

void TArray::FlipVertical() {
  const int64_t rowFloats = int64_t(width) * (isComplex ? 2 : 1);
  if (height < 2 || rowFloats == 0) return;
  ArrayWorkBuffer row(rowFloats);
  const size_t bytes = size_t(rowFloats) * sizeof(float);
  for (int y = 0; y < height / 2; ++y) {
    float* a = data + int64_t(y) * rowFloats;
    float* b = data + int64_t(height - 1 - y) * rowFloats;
    std::memcpy(row.get(), a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, row.get(), bytes);
  }
}
