#include "analysis/drift/NArray.h"

#include <cmath>

#include "analysis/drift/ParallelPasses.h"
#include "core/numeric/ArrayFFT.h"

namespace narray {

namespace {

// Element-wise work on large arrays goes to the engine's threads in fixed
// blocks, so its values do not depend on their number.
template <typename F>
void eachElement(uint64_t n, F f) {
  ForEachBlock(n, [&](uint64_t first, uint64_t last) {
    for (uint64_t p = first; p < last; ++p) f(p);
  });
}

void checkCount(const NArrayData<double>& a, const NArrayData<double>& b, const char* message) {
  if (a.numel != b.numel) throw std::runtime_error(message);
}

}  // namespace

void makeComplex(NArrayData<double>& a) {
  if (a.complexMode || a.data == nullptr) {
    a.complexMode = true;
    return;
  }
  double* fresh = static_cast<double*>(AllocateGridMemory(2 * a.numel * sizeof(double)));
  if (fresh == nullptr) throw std::bad_alloc();
  eachElement(a.numel, [&](uint64_t p) {
    fresh[2 * p] = a.data[p];
    fresh[2 * p + 1] = 0.0;
  });
  FreeGridMemory(a.data);
  a.data = fresh;
  a.complexMode = true;
}

void makeReal(NArrayData<double>& a) {
  if (!a.complexMode) return;
  if (a.data == nullptr) {
    a.complexMode = false;
    return;
  }
  double* fresh = static_cast<double*>(AllocateGridMemory(a.numel * sizeof(double)));
  if (fresh == nullptr) throw std::bad_alloc();
  eachElement(a.numel, [&](uint64_t p) { fresh[p] = a.data[2 * p]; });
  FreeGridMemory(a.data);
  a.data = fresh;
  a.complexMode = false;
}

void multiply(NArrayData<double>& a, const NArrayData<double>& b) {
  checkCount(a, b, "Size mismatch in operator*=.");
  double* x = a.data;
  const double* y = b.data;
  const uint64_t n = a.numel;
  if (a.complexMode && b.complexMode) {
    eachElement(n, [&](uint64_t p) {
      const double re = x[2 * p] * y[2 * p] - x[2 * p + 1] * y[2 * p + 1];
      const double im = x[2 * p] * y[2 * p + 1] + x[2 * p + 1] * y[2 * p];
      x[2 * p] = re;
      x[2 * p + 1] = im;
    });
  } else if (a.complexMode) {
    eachElement(n, [&](uint64_t p) {
      x[2 * p] *= y[p];
      x[2 * p + 1] *= y[p];
    });
  } else if (b.complexMode) {  // real by complex: the real part of the product
    eachElement(n, [&](uint64_t p) { x[p] *= y[2 * p]; });
  } else {
    eachElement(n, [&](uint64_t p) { x[p] *= y[p]; });
  }
}

void divide(NArrayData<double>& a, const NArrayData<double>& b) {
  checkCount(a, b, "Size mismatch in operator/=.");
  double* x = a.data;
  const double* y = b.data;
  const uint64_t n = a.numel;
  if (a.complexMode && b.complexMode) {
    eachElement(n, [&](uint64_t p) {
      const double c = y[2 * p], d = y[2 * p + 1];
      const double m = c * c + d * d;
      if (m == 0.0) return;
      const double re = (x[2 * p] * c + x[2 * p + 1] * d) / m;
      const double im = (x[2 * p + 1] * c - x[2 * p] * d) / m;
      x[2 * p] = re;
      x[2 * p + 1] = im;
    });
  } else if (a.complexMode) {
    eachElement(n, [&](uint64_t p) {
      if (y[p] == 0.0) return;
      x[2 * p] /= y[p];
      x[2 * p + 1] /= y[p];
    });
  } else if (b.complexMode) {  // real by complex: divided by the real part
    eachElement(n, [&](uint64_t p) { if (y[2 * p] != 0.0) x[p] /= y[2 * p]; });
  } else {
    eachElement(n, [&](uint64_t p) { if (y[p] != 0.0) x[p] /= y[p]; });
  }
}

void add(NArrayData<double>& a, const NArrayData<double>& b) {
  checkCount(a, b, "Size mismatch in operator+=.");
  double* x = a.data;
  const double* y = b.data;
  const uint64_t n = a.numel;
  if (a.complexMode && b.complexMode) {
    eachElement(2 * n, [&](uint64_t p) { x[p] += y[p]; });
  } else if (a.complexMode) {
    eachElement(n, [&](uint64_t p) {
      x[2 * p] += y[p];
      x[2 * p + 1] = 0.0;
    });
  } else if (b.complexMode) {
    eachElement(n, [&](uint64_t p) { x[p] += y[2 * p]; });
  } else {
    eachElement(n, [&](uint64_t p) { x[p] += y[p]; });
  }
}

void subtract(NArrayData<double>& a, const NArrayData<double>& b) {
  checkCount(a, b, "Size mismatch in operator-=.");
  if (a.complexMode || b.complexMode) throw std::runtime_error("Complex arrays in operator-=.");
  eachElement(a.numel, [&](uint64_t p) { a.data[p] -= b.data[p]; });
}

}  // namespace narray

template <>
void NArray2D<double>::fft() {
  makeComplex();
  if (numel > 0) ParallelTransform2D(data, nx, ny, FFTW_FORWARD);
  fourierSpace = 1;
}

template <>
void NArray2D<double>::ifft(bool keepComplex, bool normalise) {
  makeComplex();
  if (numel > 0) ParallelTransform2D(data, nx, ny, FFTW_BACKWARD);
  if (!keepComplex) makeReal();
  if (normalise && numel > 0) {
    const double s = 1.0 / double(nx * ny);
    narray::eachElement(storedCount(), [&](uint64_t p) { data[p] *= s; });
  }
  fourierSpace = 0;
}

template <>
void NArray2D<double>::ifft(fftw_plan backwardPlan, bool keepComplex, bool normalise) {
  makeComplex();
  if (numel > 0 && backwardPlan) IFFTW(data, backwardPlan);
  if (!keepComplex) makeReal();
  if (normalise && numel > 0) {
    const double s = double(float(1.0 / double(nx * ny)));
    narray::eachElement(storedCount(), [&](uint64_t p) { data[p] *= s; });
  }
  fourierSpace = 0;
}

namespace {

uint64_t wrap(int64_t i, uint64_t n) {
  const int64_t m = int64_t(n);
  const int64_t r = i % m;
  return uint64_t(r < 0 ? r + m : r);
}

}  // namespace

template <>
void NArray2D<double>::circShift(double dx, double dy) {
  if (numel == 0) return;
  const NArray2D<double> s(*this);
  const int64_t ix = int64_t(dx), iy = int64_t(dy);
  const double fx = dx - double(ix), fy = dy - double(iy);
  const uint64_t w = nx, h = ny;
  if (fx == 0.0 && fy == 0.0) {
    const uint64_t step = complexMode ? 2 : 1;
    ForEachBlock(h, [&](uint64_t first, uint64_t last) {
      for (uint64_t j = first; j < last; ++j) {
        const uint64_t sj = wrap(int64_t(j) + iy, h);
        for (uint64_t i = 0; i < w; ++i) {
          const uint64_t si = wrap(int64_t(i) + ix, w);
          for (uint64_t c = 0; c < step; ++c) data[step * (i + w * j) + c] = s.data[step * (si + w * sj) + c];
        }
      }
    }, RowsPerBlock(w));
    return;
  }
  const uint64_t step = complexMode ? 2 : 1;
  auto at = [&](uint64_t i, uint64_t j) { return s.data[step * (i + w * j)]; };
  ForEachBlock(h, [&](uint64_t first, uint64_t last) {
    for (uint64_t j = first; j < last; ++j) {
      const uint64_t j0 = wrap(int64_t(j) + iy, h), j1 = (j0 + 1) % h;
      for (uint64_t i = 0; i < w; ++i) {
        const uint64_t i0 = wrap(int64_t(i) + ix, w), i1 = (i0 + 1) % w;
        const double v = (1 - fx) * (1 - fy) * at(i0, j0) + fx * (1 - fy) * at(i1, j0) +
                         (1 - fx) * fy * at(i0, j1) + fx * fy * at(i1, j1);
        data[step * (i + w * j)] = v;
        if (complexMode) data[step * (i + w * j) + 1] = 0.0;
      }
    }
  }, RowsPerBlock(w));
}

template <>
void NArray2D<double>::resample(uint64_t newNx, uint64_t newNy) {
  if (newNx == nx && newNy == ny) return;
  const NArray2D<double> s(*this);
  const uint64_t ox = nx, oy = ny;
  const bool complex = complexMode;
  shape(newNx, newNy, 1, complex);
  dims[0] = newNx;
  dims[1] = newNy;
  if (s.numel == 0) return;
  const uint64_t step = complex ? 2 : 1;
  auto at = [&](uint64_t i, uint64_t j) { return s.data[step * (i + ox * j)]; };
  const double sx = double(ox) / double(newNx), sy = double(oy) / double(newNy);
  for (uint64_t j = 0; j < newNy; ++j) {
    const double y = double(j) * sy;
    const uint64_t y0 = uint64_t(std::floor(y));
    const double ty = y - double(y0);
    const uint64_t y1 = y0 + 1 >= oy ? 0 : y0 + 1;
    for (uint64_t i = 0; i < newNx; ++i) {
      const double x = double(i) * sx;
      const uint64_t x0 = uint64_t(std::floor(x));
      const double tx = x - double(x0);
      const uint64_t x1 = x0 + 1 >= ox ? 0 : x0 + 1;
      data[step * (i + newNx * j)] =
          (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x1, y0)) + ty * ((1 - tx) * at(x0, y1) + tx * at(x1, y1));
    }
  }
}

template <>
NArray2D<double> NArray3D<double>::sum(int dim) const {
  const uint64_t step = complexMode ? 2 : 1;
  uint64_t rx = ny, ry = nz;
  if (dim == 2) { rx = nx; ry = nz; }
  if (dim == 3) { rx = nx; ry = ny; }
  NArray2D<double> r(rx, ry, complexMode);
  if (dim == 3) {
    // Each element sums its column over k in order, the elements in parallel.
    const uint64_t plane = nx * ny;
    ForEachBlock(plane, [&](uint64_t first, uint64_t last) {
      for (uint64_t q = first; q < last; ++q)
        for (uint64_t k = 0; k < nz; ++k)
          for (uint64_t c = 0; c < step; ++c) r.data[step * q + c] += data[step * (q + plane * k) + c];
    });
    return r;
  }
  for (uint64_t k = 0; k < nz; ++k)
    for (uint64_t j = 0; j < ny; ++j)
      for (uint64_t i = 0; i < nx; ++i) {
        uint64_t q = j + ny * k;
        if (dim == 2) q = i + nx * k;
        if (dim == 3) q = i + nx * j;
        const uint64_t p = i + nx * (j + ny * k);
        for (uint64_t c = 0; c < step; ++c) r.data[step * q + c] += data[step * p + c];
      }
  return r;
}

template <>
NArray2D<double> NArray3D<double>::plane(uint64_t k) const {
  NArray2D<double> r = NArray2D<double>::unfilled(nx, ny, complexMode);
  const uint64_t count = (complexMode ? 2 : 1) * nx * ny;
  if (count) CopyInBlocks(r.data, data + count * k, count * sizeof(double));
  return r;
}

NArray2D<double> fft2(const NArray2D<double>& a) {
  NArray2D<double> r(a);
  r.fft();
  return r;
}

NArray2D<double> ifft2(const NArray2D<double>& a) {
  NArray2D<double> r(a);
  r.ifft(false, true);
  return r;
}

bool allTrue(const std::vector<bool>& v) {
  for (bool b : v)
    if (!b) return false;
  return true;
}

namespace {

template <typename T, typename Better>
int32_t extremeIndex(const std::vector<T>& v, Better better) {
  int32_t best = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (better(v[i], v[size_t(best)])) best = int32_t(i);
  return best;
}

}  // namespace

int32_t minIndex(const std::vector<double>& v) { return extremeIndex(v, [](double a, double b) { return a < b; }); }
int32_t minIndex(const std::vector<int>& v) { return extremeIndex(v, [](int a, int b) { return a < b; }); }
int32_t maxIndex(const std::vector<double>& v) { return extremeIndex(v, [](double a, double b) { return a > b; }); }
int32_t maxIndex(const std::vector<int>& v) { return extremeIndex(v, [](int a, int b) { return a > b; }); }
