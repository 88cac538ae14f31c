#include "image/TArray3D.h"

#include <fftw3.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/VectorMath.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"

namespace {

int wrapNegative(int v, int n) { return v < 0 ? v + n : v; }

// Throws AllocationFailure, with the size asked for, when it cannot be had.
float* newBuffer(int64_t floats) { return AllocateArrayBuffer(std::max<int64_t>(floats, 1)); }

// The voxel count of an x by y by z array, formed in 64 bits: a size below
// 1 or a count past the 32-bit count is refused with a message before
// anything is allocated.
int32_t checkedVoxelCount(int64_t x, int64_t y, int64_t z) {
  if (x < 0 || y < 0 || z < 0) throw "A volume cannot have a negative size";
  if (x == 0 || y == 0 || z == 0) return 0;
  constexpr int64_t most = std::numeric_limits<int32_t>::max();
  // Formed step by step so that no product passes 64 bits.
  if (x > most || y > most || z > most || x * y > most || x * y * z > most)
    throw "A volume holds at most 2147483647 voxels";
  return int32_t(x * y * z);
}

void rotationValues(float angle, double& c, double& s) {
  const double a = angle;
  auto near = [&](double v) { return std::fabs(a - v) < 0.001; };
  if (near(0)) c = 1, s = 0;
  else if (near(180) || near(-180)) c = -1, s = 0;
  else if (near(90)) c = 0, s = 1;
  else if (near(-90) || near(270)) c = 0, s = -1;
  else {
    double r = a;
    DegreeToRad(&r);
    c = std::cos(r);
    s = std::sin(r);
  }
}

} // namespace

void SetVolume(Volume* box, int xStart, int yStart, int zStart, int xEnd, int yEnd, int zEnd) {
  *box = Volume{xStart, yStart, zStart, xEnd, yEnd, zEnd};
}

namespace {
// The rotation about one axis: 1 at (axis, axis), cos at (i, i) and (j, j),
// sin at (i, j) and -sin at (j, i), every other element 0.
void rotation(float angle, int axis, int i, int j, TMatrix& m) {
  double c, s;
  rotationValues(angle, c, s);
  m = 0.0;
  m(axis, axis) = 1;
  m(i, i) = c;
  m(j, j) = c;
  m(i, j) = s;
  m(j, i) = -s;
}
} // namespace

void RotateXAxisMatrix(float angle, TMatrix& m) { rotation(angle, 0, 1, 2, m); }
void RotateYAxisMatrix(float angle, TMatrix& m) { rotation(angle, 1, 2, 0, m); }
void RotateZAxisMatrix(float angle, TMatrix& m) { rotation(angle, 2, 0, 1, m); }

// ---------------------------------------------------------------- buffers

void TArray3D::allocate(int x, int y, int z, bool complex, const float* src) {
  const int32_t voxels = checkedVoxelCount(x, y, z);
  nx = x;
  ny = y;
  nz = z;
  count = voxels;
  isComplex = complex;
  data = newBuffer(FloatCount());
  if (src)
    std::memcpy(data, src, size_t(FloatCount()) * sizeof(float));
  else
    std::memset(data, 0, size_t(std::max<int64_t>(FloatCount(), 1)) * sizeof(float));
}

void TArray3D::releaseBuffer() {
  if (data) FreeArrayBuffer(data, std::max<int64_t>(FloatCount(), 1));
  data = nullptr;
}

void TArray3D::replaceBuffer(float* buffer, int x, int y, int z, bool complex) {
  const int32_t voxels = checkedVoxelCount(x, y, z);
  releaseBuffer();
  data = buffer;
  nx = x;
  ny = y;
  nz = z;
  count = voxels;
  isComplex = complex;
}

TArray3D::TArray3D(int x, int y, int z, ArraySpace space, const float* src) {
  allocate(x, y, z, space == ComplexArraySpace, src);
}

TArray3D::TArray3D(const TArray3D& other) : TObject() {
  allocate(other.nx, other.ny, other.nz, other.isComplex, other.data);
  storageMode = other.storageMode;
}

TArray3D::TArray3D(const std::vector<std::vector<std::vector<double>>>& planes) {
  const int z = int(planes.size());
  const int y = z ? int(planes[0].size()) : 0;
  const int x = y ? int(planes[0][0].size()) : 0;
  allocate(x, y, z, false, nullptr);
  for (int k = 0; k < z; ++k)
    for (int j = 0; j < y && j < int(planes[size_t(k)].size()); ++j)
      for (int i = 0; i < x && i < int(planes[size_t(k)][size_t(j)].size()); ++i)
        data[index(i, j, k)] = float(planes[size_t(k)][size_t(j)][size_t(i)]);
}

TArray3D::TArray3D(const std::vector<std::vector<std::vector<std::complex<double>>>>& planes) {
  const int z = int(planes.size());
  const int y = z ? int(planes[0].size()) : 0;
  const int x = y ? int(planes[0][0].size()) : 0;
  allocate(x, y, z, true, nullptr);
  for (int k = 0; k < z; ++k)
    for (int j = 0; j < y && j < int(planes[size_t(k)].size()); ++j)
      for (int i = 0; i < x && i < int(planes[size_t(k)][size_t(j)].size()); ++i) {
        const std::complex<double> v = planes[size_t(k)][size_t(j)][size_t(i)];
        data[2 * index(i, j, k)] = float(v.real());
        data[2 * index(i, j, k) + 1] = float(v.imag());
      }
}

TArray3D::TArray3D(const TArray3D* source, const Volume* box) {
  if (!box) {
    allocate(source->nx, source->ny, source->nz, source->isComplex, source->data);
    storageMode = source->storageMode;
    return;
  }
  allocate(box->xEnd - box->xStart, box->yEnd - box->yStart, box->zEnd - box->zStart, source->isComplex, nullptr);
  storageMode = source->storageMode;
  const int c = isComplex ? 2 : 1;
  if (source->storageMode == RealSpaceStorage) {
    if (nx == source->nx && ny == source->ny) {
      std::memcpy(data, source->data + source->index(0, 0, box->zStart) * c, size_t(FloatCount()) * sizeof(float));
      return;
    }
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        std::memcpy(data + index(0, y, z) * c, source->data + source->index(box->xStart, y + box->yStart, z + box->zStart) * c,
                    size_t(nx) * c * sizeof(float));
    return;
  }
  // FFT order: the box is a box of frequencies around the source's centre.
  const int hx = source->nx / 2, hy = source->ny / 2, hz = source->nz / 2;
  for (int fz = box->zStart - hz; fz < box->zEnd - hz; ++fz)
    for (int fy = box->yStart - hy; fy < box->yEnd - hy; ++fy)
      for (int fx = box->xStart - hx; fx < box->xEnd - hx; ++fx) {
        const int64_t from =
            source->index(wrapNegative(fx, source->nx), wrapNegative(fy, source->ny), wrapNegative(fz, source->nz));
        const int64_t to = index(wrapNegative(fx, nx), wrapNegative(fy, ny), wrapNegative(fz, nz));
        for (int k = 0; k < c; ++k) data[to * c + k] = source->data[from * c + k];
      }
}

TArray3D::TArray3D(const TArray3D* re, const TArray3D* im) {
  allocate(re->nx, re->ny, re->nz, true, nullptr);
  storageMode = re->storageMode;
  for (int64_t v = 0; v < count; ++v) {
    data[2 * v] = re->data[v];
    data[2 * v + 1] = im->data[v];
  }
}

TArray3D::~TArray3D() { releaseBuffer(); }

// ---------------------------------------------------------------- access and kind

TArray* TArray3D::GetArray(int z) const {
  auto* a = new TArray(nx, ny, isComplex ? ComplexArraySpace : RealArraySpace,
                       data + int64_t(z) * nx * ny * (isComplex ? 2 : 1));
  a->storageMode = StorageMode(storageMode);
  return a;
}

void TArray3D::SetData(const float* src, int x, int y, int z) {
  if (x != 0 && (x != nx || y != ny || z != nz)) {
    checkedVoxelCount(x, y, z);
    float* b = newBuffer(int64_t(x) * y * z * (isComplex ? 2 : 1));
    replaceBuffer(b, x, y, z, isComplex);
  }
  std::memcpy(data, src, size_t(FloatCount()) * sizeof(float));
}

void TArray3D::MakeComplex() {
  if (isComplex) return;
  float* b = newBuffer(2 * int64_t(count));
  for (int64_t v = 0; v < count; ++v) {
    b[2 * v] = data[v];
    b[2 * v + 1] = 0.0f;
  }
  replaceBuffer(b, nx, ny, nz, true);
}

void TArray3D::MakeReal() {
  if (!isComplex) return;
  float* b = newBuffer(count);
  for (int64_t v = 0; v < count; ++v) b[v] = data[2 * v];
  replaceBuffer(b, nx, ny, nz, false);
}

void TArray3D::ConvertToFloat() {
  // Packs the real parts in place; the buffer keeps its allocation, which is
  // counted from now on at the real size (the rest is returned on release).
  if (!isComplex) return;
  for (int64_t v = 0; v < count; ++v) data[v] = data[2 * v];
  float* b = newBuffer(count);
  std::memcpy(b, data, size_t(count) * sizeof(float));
  replaceBuffer(b, nx, ny, nz, false);
}

// Permutes the voxels through a copy of the array: with forward, voxel
// (x, y, z) moves to voxel number mapped(x, y, z); otherwise voxel (x, y, z)
// is filled from there. The storage mode becomes mode.
template <class Mapping>
void TArray3D::reorder(bool forward, StorageMode mode, Mapping mapped) {
  const TArray3D copy(*this);
  const int c = isComplex ? 2 : 1;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int64_t here = index(x, y, z), there = mapped(x, y, z);
        const int64_t to = forward ? there : here, from = forward ? here : there;
        for (int k = 0; k < c; ++k) data[to * c + k] = copy.data[from * c + k];
      }
  storageMode = mode;
}

void TArray3D::ConvertToReciprocalSpaceStorage() {
  if (storageMode != RealSpaceStorage) return;
  // Centred voxel (x, y, z) moves to FFT index (x - hx, y - hy, z - hz).
  const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
  reorder(true, ReciprocalSpaceStorage, [&](int x, int y, int z) {
    return index(wrapNegative(x - hx, nx), wrapNegative(y - hy, ny), wrapNegative(z - hz, nz));
  });
}

void TArray3D::ConvertToRealSpaceStorage() {
  if (storageMode != ReciprocalSpaceStorage) return;
  const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
  reorder(false, RealSpaceStorage, [&](int x, int y, int z) {
    return index(wrapNegative(x - hx, nx), wrapNegative(y - hy, ny), wrapNegative(z - hz, nz));
  });
}

void TArray3D::ConvertStorage(StorageMode mode) {
  if (storageMode == mode) return;
  // The mirrored mapping of the 2-D arrays: FFT-order voxel (x, y, z) has
  // its centred place with x shifted, y and z shifted and reversed. Complex
  // voxels move as pairs.
  const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
  reorder(mode == RealSpaceStorage, mode, [&](int x, int y, int z) {
    return index(wrapNegative(x - hx, nx), wrapNegative(hy - y, ny), wrapNegative(hz - z, nz));
  });
}

// ---------------------------------------------------------------- voxels

// The value is shared out over the eight voxels around (x, y, z) by their
// trilinear weights; each receives its share, replacing what it held.
// Neighbours with weight 0 are left alone, so that voxels written one by one
// at whole positions keep their own values (the voxel at the truncated
// position is always written).
template <class Put>
void TArray3D::spreadOverNeighbours(float x, float y, float z, Put put) {
  const int ix = int(x), iy = int(y), iz = int(z);
  const double fx = x - ix, fy = y - iy, fz = z - iz;
  for (int dz = 0; dz < 2; ++dz) {
    const double wz = dz ? fz : 1 - fz;
    if (dz && iz >= nz - 1) break;
    for (int dy = 0; dy < 2; ++dy) {
      const double wy = dy ? fy : 1 - fy;
      if (dy && iy >= ny - 1) break;
      for (int dx = 0; dx < 2; ++dx) {
        const double w = (dx ? fx : 1 - fx) * wy * wz;
        if (dx && ix >= nx - 1) break;
        if (w != 0.0 || (dx == 0 && dy == 0 && dz == 0)) put(index(ix + dx, iy + dy, iz + dz), w);
      }
    }
  }
}

void TArray3D::SetVoxel(float x, float y, float z, float value) {
  if (x < 0 || y < 0 || z < 0 || x > nx - 1 || y > ny - 1 || z > nz - 1 || isComplex) return;
  spreadOverNeighbours(x, y, z, [&](int64_t v, double w) { data[v] = float(w * value); });
}

void TArray3D::SetVoxel(float x, float y, float z, Cmplx& value) {
  if (x < 0 || y < 0 || z < 0 || x > nx - 1 || y > ny - 1 || z > nz - 1 || !isComplex) return;
  const float re = reinterpret_cast<const float*>(&value)[0], im = reinterpret_cast<const float*>(&value)[1];
  spreadOverNeighbours(x, y, z, [&](int64_t v, double w) {
    data[2 * v] = float(w * re);
    data[2 * v + 1] = float(w * im);
  });
}

int64_t TArray3D::centredIndex(int x, int y, int z) const {
  if (storageMode == ReciprocalSpaceStorage) {
    x = wrapNegative(x - nx / 2, nx);
    y = wrapNegative(y - ny / 2, ny);
    z = wrapNegative(z - nz / 2, nz);
  }
  return index(x, y, z);
}

double TArray3D::amplitude(int64_t v) const {
  if (!isComplex) return data[v];
  return std::hypot(double(data[2 * v]), double(data[2 * v + 1]));
}

float TArray3D::GetVoxelAmplitude(float x, float y, float z) const {
  const int ix = int(x), iy = int(y), iz = int(z);
  const int ux = ix + 1 == nx ? ix : ix + 1, uy = iy + 1 == ny ? iy : iy + 1, uz = iz + 1 == nz ? iz : iz + 1;
  const double fx = x - ix, fy = y - iy, fz = z - iz;
  auto a = [&](int px, int py, int pz) { return amplitude(centredIndex(px, py, pz)); };
  const double lower = (a(ix, iy, iz) * (1 - fx) + a(ux, iy, iz) * fx) * (1 - fy) + (a(ix, uy, iz) * (1 - fx) + a(ux, uy, iz) * fx) * fy;
  const double upper = (a(ix, iy, uz) * (1 - fx) + a(ux, iy, uz) * fx) * (1 - fy) + (a(ix, uy, uz) * (1 - fx) + a(ux, uy, uz) * fx) * fy;
  return float(lower * (1 - fz) + upper * fz);
}

float TArray3D::GetVoxelIntensity(float x, float y, float z) const {
  const int ix = int(x), iy = int(y), iz = int(z);
  const int ux = ix + 1 == nx ? ix : ix + 1, uy = iy + 1 == ny ? iy : iy + 1, uz = iz + 1 == nz ? iz : iz + 1;
  const double fx = x - ix, fy = y - iy, fz = z - iz;
  auto a = [&](int px, int py, int pz) {
    const double v = amplitude(centredIndex(px, py, pz));
    return v * v;
  };
  const double lower = (a(ix, iy, iz) * (1 - fx) + a(ux, iy, iz) * fx) * (1 - fy) + (a(ix, uy, iz) * (1 - fx) + a(ux, uy, iz) * fx) * fy;
  const double upper = (a(ix, iy, uz) * (1 - fx) + a(ux, iy, uz) * fx) * (1 - fy) + (a(ix, uy, uz) * (1 - fx) + a(ux, uy, uz) * fx) * fy;
  return float(lower * (1 - fz) + upper * fz);
}

// ---------------------------------------------------------------- transforms

// Through the thread's cached plans, as the 2-D arrays: a series of volumes
// of one size plans once.
bool TArray3D::transform(int sign) {
  MakeComplex();
  const int rank = ny == 1 ? 0 : nz == 1 ? 1 : 2;
  FFTWPlanContext<float>& context = fftwFloatCtx();
  if (!context.prepare(uint64_t(nx), uint64_t(ny), uint64_t(nz), rank) || !context.execute(data, sign)) {
    PutMessage("Unable to create the FFT plan for the volume");
    return false;
  }
  return true;
}

bool TArray3D::FFTW() {
  if (!transform(FFTW_FORWARD)) return false;
  storageMode = ReciprocalSpaceStorage;
  return true;
}

bool TArray3D::IFFTW(bool keepComplex, bool normalise) {
  if (!transform(FFTW_BACKWARD)) return false;
  if (!keepComplex) MakeReal();
  if (normalise) {
    VectorScalarMultiply(data, 1.0f / float(int64_t(nx) * ny * nz), data, long(FloatCount()));
  }
  storageMode = RealSpaceStorage;
  return true;
}

void TArray3D::Oversample(int n) {
  if (n < 1) return;
  const bool wasComplex = isComplex;
  checkedVoxelCount(nx >= 2 ? int64_t(nx) * n : nx, ny >= 2 ? int64_t(ny) * n : ny, nz >= 2 ? int64_t(nz) * n : nz);
  const int mx = nx >= 2 ? nx * n : nx, my = ny >= 2 ? ny * n : ny, mz = nz >= 2 ? nz * n : nz;
  if (!FFTW()) return;
  TArray3D bigger(mx, my, mz, ComplexArraySpace, nullptr);
  // Every voxel of the spectrum moves to its frequency in the larger one;
  // axes of size 1 keep their one frequency, so thin volumes resample too.
  const double factor = double(mx) * my * mz / (double(nx) * ny * nz);
  auto frequency = [](int k, int m) { return k <= m / 2 ? k : k - m; };
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int64_t from = index(x, y, z);
        const int64_t to = bigger.index(wrapNegative(frequency(x, nx), mx), wrapNegative(frequency(y, ny), my),
                                        wrapNegative(frequency(z, nz), mz));
        bigger.data[2 * to] = float(data[2 * from] * factor);
        bigger.data[2 * to + 1] = float(data[2 * from + 1] * factor);
      }
  bigger.storageMode = ReciprocalSpaceStorage;
  bigger.IFFTW(wasComplex, true);
  float* b = newBuffer(bigger.FloatCount());
  std::memcpy(b, bigger.data, size_t(bigger.FloatCount()) * sizeof(float));
  replaceBuffer(b, mx, my, mz, wasComplex);
  storageMode = RealSpaceStorage;
}

void TArray3D::Repeat(int rx, int ry, int rz) {
  if (rx <= 0 || ry <= 0 || rz <= 0 || (rx == 1 && ry == 1 && rz == 1)) return;
  checkedVoxelCount(int64_t(nx) * rx, int64_t(ny) * ry, int64_t(nz) * rz);
  const int mx = nx * rx, my = ny * ry, mz = nz * rz, c = isComplex ? 2 : 1;
  float* b = newBuffer(int64_t(mx) * my * mz * c);
  for (int z = 0; z < mz; ++z)
    for (int y = 0; y < my; ++y)
      for (int x = 0; x < mx; ++x) {
        const int64_t to = x + int64_t(mx) * (y + int64_t(my) * z);
        const int64_t from = index(x % nx, y % ny, z % nz);
        for (int k = 0; k < c; ++k) b[to * c + k] = data[from * c + k];
      }
  replaceBuffer(b, mx, my, mz, isComplex);
}

TArray TArray3D::Project(int axis) const {
  const int c = isComplex ? 2 : 1;
  const int w = axis == 3 || axis == 2 ? nx : ny;
  const int h = axis == 3 ? ny : nz;
  TArray out(w, h, RealArraySpace);
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const float v = data[index(x, y, z) * c];
        if (axis == 3) out.data[int64_t(y) * w + x] += v;
        else if (axis == 2) out.data[int64_t(z) * w + x] += v;
        else out.data[int64_t(z) * w + y] += v;
      }
  return out;
}

TArray TArray3D::Average(int axis) const {
  TArray out = Project(axis);
  out /= float(axis == 3 ? nz : axis == 2 ? ny : nx);
  return out;
}

