#pragma once
// The drift correction's dense arrays of one, two and three dimensions over
// double, int and bool. The first index runs fastest: element (i, j, k) sits
// at i + nx·(j + ny·k). An array of double may hold complex values, stored as
// (re, im) pairs. Buffers come from FFTW's aligned allocator, so a transform
// runs on the array's own memory. Transforms, element-wise operators and the
// zeroing of new buffers of large arrays are shared out to the engine's
// threads (ParallelPasses.h) with the same values on any number of them.
//
// Element access does no bounds check. Assignment and the element-wise
// operators compare element counts and throw std::runtime_error naming the
// operation when they differ, leaving the target unchanged.

#include <fftw3.h>

#include "analysis/drift/ParallelPasses.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class NArrayData {
public:
  T* data = nullptr;
  uint64_t numel = 0;
  uint64_t allocated = 0;
  uint64_t nx = 0, ny = 1, nz = 1;
  double stats[4] = {-99999, -99999, -99999, -99999};
  int32_t fourierSpace = 0;
  int32_t kindTag = std::is_same_v<T, int> ? 5 : 8;
  bool complexMode = false;

  NArrayData() = default;
  ~NArrayData() { release(); }

  bool empty() const { return data == nullptr && numel == 0; }
  // Values stored: twice the element count for a complex array.
  uint64_t storedCount() const { return complexMode ? 2 * numel : numel; }

  T& operator[](uint64_t p) { return data[p]; }
  const T& operator[](uint64_t p) const { return data[p]; }

  // Every stored value (both parts of a complex element) becomes zero.
  void setZero() {
    if (data) std::memset(static_cast<void*>(data), 0, storedCount() * sizeof(T));
  }

protected:
  // Zeroed unless the caller fills every element itself.
  static T* allocate(uint64_t count, bool zeroed = true) {
    return static_cast<T*>(TakeGridMemory(count * sizeof(T), zeroed));
  }
  void release() {
    FreeGridMemory(data);
    data = nullptr;
  }
  void shape(uint64_t sx, uint64_t sy, uint64_t sz, bool complex, bool zeroed = true) {
    T* fresh = allocate((complex ? 2 : 1) * sx * sy * sz, zeroed);
    release();
    data = fresh;
    nx = sx; ny = sy; nz = sz;
    numel = allocated = sx * sy * sz;
    complexMode = complex;
  }
  void copyFrom(const NArrayData& o) {
    shape(o.nx, o.ny, o.nz, o.complexMode, o.data == nullptr);
    if (o.data) CopyInBlocks(data, o.data, o.storedCount() * sizeof(T));
    fourierSpace = o.fourierSpace;
  }
  void moveFrom(NArrayData& o) {
    release();
    data = std::exchange(o.data, nullptr);
    numel = allocated = std::exchange(o.numel, 0);
    o.allocated = 0;
    nx = o.nx; ny = o.ny; nz = o.nz;
    complexMode = o.complexMode;
    fourierSpace = o.fourierSpace;
  }
  // The assignment rules: an empty target takes the source's shape, a
  // non-empty one keeps its own and must hold as many elements; a complex
  // source makes the target complex, a real one fills real parts only.
  void assignFrom(const NArrayData& o);
};

// Element-wise arithmetic, transforms and resampling of arrays of double
// (any rank; the 2-D array is the one the engine transforms).
namespace narray {
void multiply(NArrayData<double>& a, const NArrayData<double>& b);
void divide(NArrayData<double>& a, const NArrayData<double>& b);
void add(NArrayData<double>& a, const NArrayData<double>& b);
void subtract(NArrayData<double>& a, const NArrayData<double>& b);
void makeComplex(NArrayData<double>& a);
void makeReal(NArrayData<double>& a);
}  // namespace narray

template <typename T>
void NArrayData<T>::assignFrom(const NArrayData& o) {
  if (this == &o) return;
  if (empty()) {
    shape(o.nx, o.ny, o.nz, o.complexMode);
  } else if (numel != o.numel) {
    throw std::runtime_error("Array sizes or complex modes must match for assignment.");
  }
  if (o.complexMode && !complexMode) {
    T* fresh = allocate(2 * numel);
    release();
    data = fresh;
    complexMode = true;
  }
  if (complexMode == o.complexMode) {
    if (o.data) CopyInBlocks(data, o.data, storedCount() * sizeof(T));
  } else {  // complex target, real source
    for (uint64_t p = 0; p < numel; ++p) {
      data[2 * p] = o.data[p];
      data[2 * p + 1] = T{};
    }
  }
  for (double& s : stats) s = -99999;
}

template <typename T>
class NArray1D : public NArrayData<T> {
public:
  uint64_t dims[1] = {0};
  NArray1D() = default;
  explicit NArray1D(uint64_t n) { this->shape(n, 1, 1, false); dims[0] = n; }
  NArray1D(const NArray1D& o) : NArrayData<T>() { this->copyFrom(o); dims[0] = o.dims[0]; }
  NArray1D(NArray1D&& o) noexcept { this->moveFrom(o); dims[0] = o.dims[0]; }
  NArray1D& operator=(const NArray1D& o) {
    const bool wasEmpty = this->empty();
    this->assignFrom(o);
    if (wasEmpty) dims[0] = o.dims[0];
    return *this;
  }
  NArray1D& operator=(NArray1D&& o) noexcept {
    this->moveFrom(o);
    dims[0] = o.dims[0];
    return *this;
  }
  T& operator()(uint64_t i) { return this->data[i]; }
  const T& operator()(uint64_t i) const { return this->data[i]; }
};

template <typename T>
class NArray2D : public NArrayData<T> {
public:
  uint64_t dims[2] = {0, 0};
  NArray2D() = default;
  NArray2D(uint64_t sx, uint64_t sy, bool complex = false) {
    this->shape(sx, sy, 1, complex);
    dims[0] = sx; dims[1] = sy;
  }
  // An array whose elements the caller fills, not zeroed first.
  static NArray2D unfilled(uint64_t sx, uint64_t sy, bool complex = false) {
    NArray2D a;
    a.shape(sx, sy, 1, complex, false);
    a.dims[0] = sx;
    a.dims[1] = sy;
    return a;
  }
  NArray2D(const NArray2D& o) : NArrayData<T>() { this->copyFrom(o); setDims(o); }
  NArray2D(NArray2D&& o) noexcept { this->moveFrom(o); setDims(o); }
  NArray2D& operator=(const NArray2D& o) {
    const bool wasEmpty = this->empty();
    this->assignFrom(o);
    if (wasEmpty) setDims(o);
    return *this;
  }
  NArray2D& operator=(NArray2D&& o) noexcept {
    this->moveFrom(o);
    setDims(o);
    return *this;
  }
  T& operator()(uint64_t i, uint64_t j) { return this->data[i + this->nx * j]; }
  const T& operator()(uint64_t i, uint64_t j) const { return this->data[i + this->nx * j]; }

  // Arrays of double only.
  void makeComplex() { narray::makeComplex(*this); }
  void makeReal() { narray::makeReal(*this); }
  NArray2D& operator*=(const NArray2D& b) { narray::multiply(*this, b); return *this; }
  NArray2D& operator/=(const NArray2D& b) { narray::divide(*this, b); return *this; }
  NArray2D& operator+=(const NArray2D& b) { narray::add(*this, b); return *this; }
  // Unscaled forward transform in place (zero frequency at 0); the array
  // becomes complex. One row (ny = 1) is a 1-D transform of nx values.
  void fft();
  // Inverse transform in place, divided by nx·ny when normalise is set;
  // without keepComplex the imaginary parts are dropped.
  void ifft(bool keepComplex, bool normalise);
  // The same through the caller's backward plan (made for ny rows of nx
  // complex values, in place); its normalisation factor is rounded to float.
  void ifft(fftw_plan backwardPlan, bool keepComplex, bool normalise);
  // Periodic shift with bilinear interpolation: result(i, j) =
  // source(i + dx, j + dy), indices wrapped.
  void circShift(double dx, double dy);
  // Bilinear periodic resampling to a new size.
  void resample(uint64_t newNx, uint64_t newNy);

private:
  void setDims(const NArray2D& o) { dims[0] = o.dims[0]; dims[1] = o.dims[1]; }
};

template <typename T>
class NArray3D : public NArrayData<T> {
public:
  uint64_t dims[3] = {0, 0, 0};
  NArray3D() = default;
  NArray3D(uint64_t sx, uint64_t sy, uint64_t sz) {
    this->shape(sx, sy, sz, false);
    dims[0] = sx; dims[1] = sy; dims[2] = sz;
  }
  NArray3D(const NArray3D& o) : NArrayData<T>() { this->copyFrom(o); setDims(o); }
  NArray3D(NArray3D&& o) noexcept { this->moveFrom(o); setDims(o); }
  NArray3D& operator=(const NArray3D& o) {
    const bool wasEmpty = this->empty();
    this->assignFrom(o);
    if (wasEmpty) setDims(o);
    return *this;
  }
  NArray3D& operator=(NArray3D&& o) noexcept {
    this->moveFrom(o);
    setDims(o);
    return *this;
  }
  T& operator()(uint64_t i, uint64_t j, uint64_t k) { return this->data[i + this->nx * (j + this->ny * k)]; }
  const T& operator()(uint64_t i, uint64_t j, uint64_t k) const {
    return this->data[i + this->nx * (j + this->ny * k)];
  }
  NArray3D& operator+=(const NArray3D& b) { narray::add(*this, b); return *this; }
  NArray3D& operator-=(const NArray3D& b) { narray::subtract(*this, b); return *this; }
  // The sums along dimension 1, 2 or 3 (any other value acts as 1), as a
  // 2-D array of the two remaining extents in their order.
  NArray2D<double> sum(int dim) const;
  // Plane k (nx × ny) as a 2-D array, and its replacement.
  NArray2D<double> plane(uint64_t k) const;

private:
  void setDims(const NArray3D& o) { dims[0] = o.dims[0]; dims[1] = o.dims[1]; dims[2] = o.dims[2]; }
};

template <> void NArray2D<double>::fft();
template <> void NArray2D<double>::ifft(bool keepComplex, bool normalise);
template <> void NArray2D<double>::ifft(fftw_plan backwardPlan, bool keepComplex, bool normalise);
template <> void NArray2D<double>::circShift(double dx, double dy);
template <> void NArray2D<double>::resample(uint64_t newNx, uint64_t newNy);
template <> NArray2D<double> NArray3D<double>::sum(int dim) const;
template <> NArray2D<double> NArray3D<double>::plane(uint64_t k) const;

// A transformed copy, and an inverse-transformed real copy.
NArray2D<double> fft2(const NArray2D<double>& a);
NArray2D<double> ifft2(const NArray2D<double>& a);

// Searches on plain vectors: every element true (also when empty); the first
// smallest and first largest position (0 for fewer than two elements).
bool allTrue(const std::vector<bool>& v);
int32_t minIndex(const std::vector<double>& v);
int32_t minIndex(const std::vector<int>& v);
int32_t maxIndex(const std::vector<double>& v);
int32_t maxIndex(const std::vector<int>& v);
