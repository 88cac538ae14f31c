// The grid operations of a volume: tiling, the correction of an oblique cell
// to a rectangular grid, resampling to equal sampling (in real space, or
// through the spectrum to a given sampling), oversampling, the vertical
// flip, rotations about the three axes, and the rounding functions.

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/formats/ImageFileData.h"
#include "image/TSectionImage.h"

namespace {

int modulo(int i, int n) {
  const int m = i % n;
  return m < 0 ? m + n : m;
}

int wrapAxis(int v, int n) { return v < 0 ? v + n : v; }

// A sampling a volume can be resampled from or to: a positive number of
// the float's normal range (0, a denormal, NaN or infinity would make the
// sizes divide into nothing or into counts no array holds).
bool IsUsableSampling(double s) { return std::isfinite(s) && s >= double(std::numeric_limits<float>::min()); }

// True when each of a volume's samplings is usable; else the refusal is
// said, naming the first that is not.
bool SamplingsUsable(std::initializer_list<double> samplings) {
  for (const double s : samplings) {
    if (IsUsableSampling(s)) continue;
    PutMessage(QStringLiteral("Unable to resample the Image3D: its sampling %1 is not a positive number").arg(s));
    return false;
  }
  return true;
}

// The voxel counts of a volume of the given physical sizes at sampling s:
// false, with the refusal said, when the sampling is not usable, a count
// falls below one voxel or the voxels are more than an array or the memory
// holds (bytes a voxel).
bool ResampledCounts(double s, double sizeX, double sizeY, double sizeZ, int bytes, int& nx, int& ny, int& nz) {
  if (!SamplingsUsable({s})) return false;
  const double x = std::round(sizeX / s), y = std::round(sizeY / s), z = std::round(sizeZ / s);
  if (!(x >= 1.0 && y >= 1.0 && z >= 1.0)) {
    PutMessage("Unable to allocate space for the new Image3D");
    return false;
  }
  const double voxels = x * y * z;
  const QString tooLarge = voxels > double(INT64_MAX) / 16.0 ? QStringLiteral("more voxels than an array holds")
                                                             : ArraySizeProblem(int64_t(voxels), int64_t(voxels) * bytes);
  if (!tooLarge.isEmpty()) {
    PutMessage(QStringLiteral("Unable to allocate space for the new Image3D of %1 x %2 x %3 voxels: %4")
                   .arg(x, 0, 'f', 0)
                   .arg(y, 0, 'f', 0)
                   .arg(z, 0, 'f', 0)
                   .arg(tooLarge));
    return false;
  }
  nx = int(x), ny = int(y), nz = int(z);
  return true;
}

// New sections of nx2 x ny2 at sampling s, read from the old sections of
// nx x ny at sx, sy by bilinear interpolation with periodic wrap.
TArray3D* resampleSections(const TArray3D& old, int nx2, int ny2, double s, double sx, double sy) {
  auto* result = new TArray3D(nx2, ny2, old.nz, old.isComplex ? ComplexArraySpace : RealArraySpace);
  const int c = old.isComplex ? 2 : 1;
  const int nx = old.nx, ny = old.ny;
  for (int z = 0; z < old.nz; ++z)
    for (int j = 0; j < ny2; ++j) {
      const double py = j * s / sy;
      const int m = int(std::floor(py));
      const double fy = py - m;
      for (int k = 0; k < nx2; ++k) {
        const double px = k * s / sx;
        const int i = int(std::floor(px));
        const double fx = px - i;
        auto at = [&](int a, int b, int part) {
          return double(old.data[(modulo(a, nx) + int64_t(nx) * (modulo(b, ny) + int64_t(ny) * z)) * c + part]);
        };
        for (int part = 0; part < c; ++part) {
          const double v = (1 - fy) * ((1 - fx) * at(i, m, part) + fx * at(i + 1, m, part)) +
                           fy * ((1 - fx) * at(i, m + 1, part) + fx * at(i + 1, m + 1, part));
          result->data[(k + int64_t(nx2) * (j + int64_t(ny2) * z)) * c + part] = float(v);
        }
      }
    }
  return result;
}

} // namespace

void TImage3D::Repeat(int rx, int ry, int rz) {
  if (rx < 1 || ry < 1 || rz < 1) {
    PutMessage("Repeat needs factors of 1 or more");
    return;
  }
  if (rx == 1 && ry == 1 && rz == 1) return;
  auto* tiled = new TArray3D(*array);
  tiled->Repeat(rx, ry, rz);
  sizeX *= rx;
  sizeY *= ry;
  sizeZ *= rz;
  replaceArray(tiled);
}

void TImage3D::AdjustAngle() {
  if (std::fabs(cellAngle - 90.0f) < 0.005f) return;
  samplingX = sizeX / width;
  samplingY = sizeY / height;
  double g = cellAngle;
  DegreeToRad(&g);
  const double shift = -std::cos(g) * samplingY / samplingX;
  const int c = isComplex ? 2 : 1;
  std::vector<float> row(size_t(width) * c);
  for (int z = 0; z < depth; ++z)
    for (int y = 0; y < height; ++y) {
      float* line = array->data + (int64_t(width) * (y + int64_t(height) * z)) * c;
      std::memcpy(row.data(), line, row.size() * sizeof(float));
      for (int k = 0; k < width; ++k) {
        const double p = k + y * shift;
        const int i = int(std::floor(p));
        const double f = p - i;
        for (int part = 0; part < c; ++part)
          line[k * c + part] =
              float((1 - f) * row[size_t(modulo(i, width)) * c + part] + f * row[size_t(modulo(i + 1, width)) * c + part]);
      }
    }
  sizeY = float(std::sin(g) * sizeY);
  samplingY = sizeY / height;
  cellAngle = 90.0f;
  ResetData();
}

void TImage3D::Adjust2DSampling(bool finer) {
  const double sx = samplingX, sy = samplingY;
  if (!SamplingsUsable({sx, sy})) return;
  if (std::fabs((sx - sy) / sx) < 0.001) return;
  const double s = finer ? std::min(sx, sy) : std::max(sx, sy);
  // The sections stay: depth sections at s.
  int nx2 = 0, ny2 = 0, nz2 = 0;
  if (!ResampledCounts(s, sizeX, sizeY, double(depth) * s, isComplex ? 8 : 4, nx2, ny2, nz2)) return;
  TArray3D* result = resampleSections(*array, nx2, ny2, s, sx, sy);
  samplingX = samplingY = float(s);
  replaceArray(result);
}

void TImage3D::AdjustSampling(bool finer) {
  const double sx = samplingX, sy = samplingY, sz = samplingZ;
  if (!SamplingsUsable({sx, sy, sz})) return;
  if (std::fabs((sx - sy) / sx) < 0.001 && std::fabs((sx - sz) / sx) < 0.001) return;
  const double s = finer ? std::min({sx, sy, sz}) : std::max({sx, sy, sz});
  int nx2 = 0, ny2 = 0, nz2 = 0;
  if (!ResampledCounts(s, sizeX, sizeY, sizeZ, isComplex ? 8 : 4, nx2, ny2, nz2)) return;
  TArray3D* sections = (nx2 == width && ny2 == height) ? new TArray3D(*array) : resampleSections(*array, nx2, ny2, s, sx, sy);
  TArray3D* result = sections;
  if (nz2 != depth) {
    // Between sections, linearly with periodic wrap.
    result = new TArray3D(nx2, ny2, nz2, isComplex ? ComplexArraySpace : RealArraySpace);
    const int64_t plane = int64_t(nx2) * ny2 * (isComplex ? 2 : 1);
    for (int z = 0; z < nz2; ++z) {
      const double q = z * s / sz;
      const int o = int(std::floor(q));
      const double f = q - o;
      const float* a = sections->data + modulo(o, depth) * plane;
      const float* b = sections->data + modulo(o + 1, depth) * plane;
      float* to = result->data + z * plane;
      for (int64_t i = 0; i < plane; ++i) to[i] = float((1 - f) * a[i] + f * b[i]);
    }
    delete sections;
  }
  samplingX = samplingY = samplingZ = float(s);
  replaceArray(result);
}

bool TImage3D::AdjustSampling(float s) {
  int nx2 = 0, ny2 = 0, nz2 = 0;
  if (!ResampledCounts(s, sizeX, sizeY, sizeZ, 8, nx2, ny2, nz2)) return false;
  TArray3D* result = nullptr;
  try {
    result = new TArray3D(nx2, ny2, nz2, ComplexArraySpace);
  } catch (...) {
    PutMessage("Unable to allocate space for the new Image3D");
    return false;
  }
  const bool wasComplex = isComplex;
  TArray3D spectrum(*array);
  spectrum.FFTW();
  const float factor = float(nz2) / float(depth) * (float(ny2) / float(height) * (float(nx2) / float(width)));
  for (int z = 0; z < depth; ++z) {
    const int fz = z > depth / 2 ? z - depth : z;
    if (!(-nz2 / 2 < fz && fz < nz2 / 2 + 1)) continue;
    for (int y = 0; y < height; ++y) {
      const int fy = y > height / 2 ? y - height : y;
      if (!(-ny2 / 2 < fy && fy < ny2 / 2 + 1)) continue;
      for (int x = 0; x < width; ++x) {
        const int fx = x > width / 2 ? x - width : x;
        if (!(-nx2 / 2 < fx && fx < nx2 / 2 + 1)) continue;
        const int64_t from = x + int64_t(width) * (y + int64_t(height) * z);
        const int64_t to = wrapAxis(fx, nx2) + int64_t(nx2) * (wrapAxis(fy, ny2) + int64_t(ny2) * wrapAxis(fz, nz2));
        result->data[2 * to] = spectrum.data[2 * from] * factor;
        result->data[2 * to + 1] = spectrum.data[2 * from + 1] * factor;
      }
    }
  }
  result->storageMode = ReciprocalSpaceStorage;
  result->IFFTW(wasComplex, true);
  samplingX = samplingY = samplingZ = s;
  realSpace = 1;
  replaceArray(result);
  return true;
}

void TImage3D::Oversample(int n) {
  if (n < 1) return;
  auto* finer = new TArray3D(*array);
  finer->Oversample(n);
  if (finer->nx != width) samplingX /= n;
  if (finer->ny != height) samplingY /= n;
  if (finer->nz != depth) samplingZ /= n;
  realSpace = 1;
  replaceArray(finer);
}

void TImage3D::FlipVertical() {
  if (height > 1) {
    const int c = isComplex ? 2 : 1;
    const size_t rowFloats = size_t(width) * c;
    std::vector<float> row(rowFloats);
    for (int z = 0; z < depth; ++z)
      for (int j = 0; j < height / 2; ++j) {
        float* a = array->data + (int64_t(width) * (j + int64_t(height) * z)) * c;
        float* b = array->data + (int64_t(width) * (height - 1 - j + int64_t(height) * z)) * c;
        std::memcpy(row.data(), a, rowFloats * sizeof(float));
        std::memcpy(a, b, rowFloats * sizeof(float));
        std::memcpy(b, row.data(), rowFloats * sizeof(float));
      }
  }
  cellAngle = 180.0f - cellAngle;
  ResetData();
}

// ---------------------------------------------------------------- rotations

namespace {

struct RotatedGrid {
  int nx, ny, nz;
  float sizeX, sizeY, sizeZ;
};

} // namespace

template <class Rotation>
void TImage3D::rotate(float angle, Rotation grid) {
  TMatrix R;
  double r = angle;
  DegreeToRad(&r);
  const float s = std::fabs(std::sin(float(r))), c = std::fabs(std::cos(float(r)));
  const RotatedGrid g = grid(R, s, c);
  TMatrix inverse(R);
  inverse.Transpose();  // a rotation's inverse
  auto* result = new TArray3D(g.nx, g.ny, g.nz, isComplex ? ComplexArraySpace : RealArraySpace);
  result->storageMode = array->storageMode;
  const int parts = isComplex ? 2 : 1;
  const int nx = width, ny = height, nz = depth;
  if (array->storageMode == ReciprocalSpaceStorage) {
    auto signedIndex = [](int i, int n) { return 2 * i > n - 1 ? i - n : i; };
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          const double kx = signedIndex(x, nx), ky = signedIndex(y, ny), kz = signedIndex(z, nz);
          int tx = inear(R(0, 0) * kx + R(0, 1) * ky + R(0, 2) * kz);
          int ty = inear(R(1, 0) * kx + R(1, 1) * ky + R(1, 2) * kz);
          int tz = inear(R(2, 0) * kx + R(2, 1) * ky + R(2, 2) * kz);
          if (tx < 0) tx += g.nx;
          if (ty < 0) ty += g.ny;
          if (tz < 0) tz += g.nz;
          if (tx < 0 || tx >= g.nx || ty < 0 || ty >= g.ny || tz < 0 || tz >= g.nz) continue;
          const int64_t from = x + int64_t(nx) * (y + int64_t(ny) * z);
          const int64_t to = tx + int64_t(g.nx) * (ty + int64_t(g.ny) * tz);
          for (int p = 0; p < parts; ++p) result->data[to * parts + p] = array->data[from * parts + p];
        }
  } else {
    const double ox = (nx - 1) / 2.0, oy = (ny - 1) / 2.0, oz = (nz - 1) / 2.0;
    const double qx = (g.nx - 1) / 2.0, qy = (g.ny - 1) / 2.0, qz = (g.nz - 1) / 2.0;
    auto value = [&](int i, int j, int k, int p) -> double {
      if (i >= nx || j >= ny) return 0.0;
      return array->data[(i + int64_t(nx) * (j + int64_t(ny) * k)) * parts + p];
    };
    for (int z = 0; z < g.nz; ++z)
      for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x) {
          const double dx = x - qx, dy = y - qy, dz = z - qz;
          const double px = inverse(0, 0) * dx + inverse(0, 1) * dy + inverse(0, 2) * dz + ox;
          const double py = inverse(1, 0) * dx + inverse(1, 1) * dy + inverse(1, 2) * dz + oy;
          const double pz = inverse(2, 0) * dx + inverse(2, 1) * dy + inverse(2, 2) * dz + oz;
          const int i = int(std::floor(px)), j = int(std::floor(py)), m = int(std::floor(pz));
          if (i < 0 || i >= nx || j < 0 || j >= ny || m < 0 || m >= nz) continue;
          const double fx = px - i, fy = py - j, fz = pz - m;
          for (int p = 0; p < parts; ++p) {
            auto plane = [&](int k) {
              return (1 - fy) * ((1 - fx) * value(i, j, k, p) + fx * value(i + 1, j, k, p)) +
                     fy * ((1 - fx) * value(i, j + 1, k, p) + fx * value(i + 1, j + 1, k, p));
            };
            const double v = m <= nz - 2 ? (1 - fz) * plane(m) + fz * plane(m + 1) : plane(m);
            result->data[(x + int64_t(g.nx) * (y + int64_t(g.ny) * z)) * parts + p] = float(v);
          }
        }
  }
  sizeX = g.sizeX;
  sizeY = g.sizeY;
  sizeZ = g.sizeZ;
  samplingX = sizeX / g.nx;
  samplingY = sizeY / g.ny;
  samplingZ = sizeZ / g.nz;
  currentPosition = 0;
  replaceArray(result);
}

void TImage3D::RotateAboutX(float angle) {
  rotate(angle, [&](TMatrix& R, float s, float c) {
    RotateXAxisMatrix(angle, R);
    return RotatedGrid{width, inear(s * depth + c * height), inear(s * height + c * depth), sizeX,
                       s * sizeZ + c * sizeY, s * sizeY + c * sizeZ};
  });
}

void TImage3D::RotateAboutY(float angle) {
  rotate(angle, [&](TMatrix& R, float s, float c) {
    RotateYAxisMatrix(angle, R);
    return RotatedGrid{inear(s * depth + c * width), height, inear(s * width + c * depth), s * sizeZ + c * sizeX,
                       sizeY, s * sizeX + c * sizeZ};
  });
}

void TImage3D::RotateAboutZ(float angle) {
  rotate(angle, [&](TMatrix& R, float s, float c) {
    RotateZAxisMatrix(angle, R);
    return RotatedGrid{inear(s * height + c * width), inear(s * width + c * height), depth, s * sizeY + c * sizeX,
                       s * sizeX + c * sizeY, sizeZ};
  });
}

// ---------------------------------------------------------------- rounding

void TImage3D::round() {
  if (isComplex) return;
  for (int64_t v = 0; v < array->count; ++v) array->data[v] = float(inear(array->data[v]));
  if (currentImage) currentImage->Update(true);
}

void TImage3D::trunc() {
  if (isComplex) return;
  for (int64_t v = 0; v < array->count; ++v) array->data[v] = std::trunc(array->data[v]);
  if (currentImage) currentImage->Update(true);
}

void TImage3D::factorial() {
  if (isComplex) return;
  for (int64_t v = 0; v < array->count; ++v) array->data[v] = FactorialOfNearest(array->data[v]);
  if (currentImage) currentImage->Update(true);
}
