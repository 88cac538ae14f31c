// The Fourier operations of a volume: the 3-D transforms with the switch
// between real-space and reciprocal calibration, the section-by-section
// transforms, the spherical filters, a test phantom, and the filling of a
// volume from projections at known tilts (Fourier-slice insertion, or
// back-projection in real space) with a count volume that normalises voxels
// reached several times.

#include <cmath>
#include <cstring>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"

namespace {

int wrapIndex(int v, int n) { return v < 0 ? v + n : v; }

// The frequency of index k along an axis of size n in FFT order.
int frequencyOf(int k, int n) { return k <= n / 2 ? k : k - n; }

const char* const kUnitTexts[] = {"Pixels", "A", "nm", "1/Pixels", "1/A", "1/nm"};

} // namespace

int TImage3D::UpdateTransformedCalibration() {
  if (calibrationUnit <= 5) {
    calibrationUnit = calibrationUnit < 3 ? calibrationUnit + 3 : calibrationUnit - 3;
    std::strcpy(calibrationUnitString, kUnitTexts[calibrationUnit]);
    std::strcpy(secondUnitString, kUnitTexts[calibrationUnit]);
    samplingX = 1.0f / (samplingX * width);
    samplingY = 1.0f / (samplingY * height);
    samplingZ = 1.0f / (samplingZ * depth);
  }
  sizeX = width * samplingX;
  sizeY = height * samplingY;
  sizeZ = depth * samplingZ;
  if (currentImage) {
    currentImage->mCalibrationUnit = int32_t(calibrationUnit);
    currentImage->UpdateCalibrationUnitString();
    currentImage->mCalibrationX = samplingX;
    currentImage->mCalibrationY = samplingY;
    currentImage->mPhysicalWidth = currentImage->mWidth * samplingX;
    currentImage->mPhysicalHeight = currentImage->mHeight * samplingY;
  }
  return int(calibrationUnit);
}

int TImage3D::FFT() {
  const int64_t before = dataBytes();
  wasRealData = returnToRealData = realSpace && !isComplex;
  array->FFTW();
  array->storageMode = ReciprocalSpaceStorage;
  cellAngle = 180.0f - cellAngle;
  realSpace = 0;
  isComplex = 1;
  TImage::sizeOfAllocatedImages.fetch_add(dataBytes() - before);
  const int code = UpdateTransformedCalibration();
  ResetData();
  return code;
}

int TImage3D::IFFT(bool keepComplex) {
  const int64_t before = dataBytes();
  returnToRealData = 0;
  array->IFFTW(keepComplex, true);
  array->storageMode = RealSpaceStorage;
  isComplex = array->isComplex;
  realSpace = 1;
  cellAngle = 180.0f - cellAngle;
  TImage::sizeOfAllocatedImages.fetch_add(dataBytes() - before);
  const int code = UpdateTransformedCalibration();
  ResetData();
  return code;
}

// Each section is transformed as the 2-D array it is (unscaled forward,
// normalised inverse); the spectra lie in FFT order.
void TImage3D::FFT2() {
  const bool wasReal = !isComplex;
  auto* result = new TArray3D(width, height, depth, ComplexArraySpace);
  const int64_t floats = int64_t(width) * height * (isComplex ? 2 : 1);
  for (int z = 0; z < depth; ++z) {
    TArray3D section(width, height, 1, isComplex ? ComplexArraySpace : RealArraySpace, array->data + z * floats);
    section.FFTW();
    std::memcpy(result->data + z * int64_t(width) * height * 2, section.data, size_t(section.FloatCount()) * sizeof(float));
  }
  wasRealData = returnToRealData = realSpace && wasReal;
  cellAngle = 180.0f - cellAngle;
  replaceArray(result);
}

// A real volume is read as complex data with zero imaginary parts.
void TImage3D::IFFT2(bool keepComplex) {
  const int64_t complexFloats = int64_t(width) * height * 2;
  auto* result = new TArray3D(width, height, depth, keepComplex ? ComplexArraySpace : RealArraySpace);
  const int64_t outFloats = int64_t(width) * height * (keepComplex ? 2 : 1);
  for (int z = 0; z < depth; ++z) {
    TArray3D section(width, height, 1, isComplex ? ComplexArraySpace : RealArraySpace,
                     array->data + z * (isComplex ? complexFloats : complexFloats / 2));
    section.MakeComplex();
    section.IFFTW(keepComplex, true);
    std::memcpy(result->data + z * outFloats, section.data, size_t(outFloats) * sizeof(float));
  }
  returnToRealData = 0;
  realSpace = 1;
  cellAngle = 180.0f - cellAngle;
  replaceArray(result);
}

// ---------------------------------------------------------------- spherical filters

// kind 0 low pass, 1 high pass, 2 Wilson g^2.
void TImage3D::sphericalFilter(int kind, float radius) {
  FFT();
  const double r2 = double(radius) * radius;
  for (int z = 0; z < depth; ++z) {
    const double gz = frequencyOf(z, depth) * double(samplingZ);
    for (int y = 0; y < height; ++y) {
      const double gy = frequencyOf(y, height) * double(samplingY);
      for (int x = 0; x < width; ++x) {
        const double gx = frequencyOf(x, width) * double(samplingX);
        const double g2 = gx * gx + gy * gy + gz * gz;
        float* voxel = array->data + 2 * (x + int64_t(width) * (y + int64_t(height) * z));
        double factor = 1.0;
        if (kind == 0 && g2 > r2) factor = 0.0;
        else if (kind == 1 && g2 < r2) factor = 0.0;
        else if (kind == 2 && g2 < r2) factor = g2;
        if (factor != 1.0) {
          voxel[0] = float(voxel[0] * factor);
          voxel[1] = float(voxel[1] * factor);
        }
      }
    }
  }
  IFFT(false);
}

void TImage3D::LowpassFilter(float radius, int) { sphericalFilter(0, radius); }
void TImage3D::HighpassFilter(float radius, int) { sphericalFilter(1, radius); }
void TImage3D::WilsonGSquareFilter(float radius) { sphericalFilter(2, radius); }

// ---------------------------------------------------------------- phantom

void TImage3D::CreateTestVolume() {
  if (depth <= 16 || height <= 16 || width <= 16) return;
  const int c = isComplex ? 2 : 1;
  const int sz = depth / 8, sy = height / 16, sx = width / 4;
  for (int z = 8; z <= depth - 9; ++z) {
    if (z % sz) continue;
    for (int y = 8; y <= height - 9; ++y) {
      if (y % sy) continue;
      for (int x = 8; x <= width - 9; ++x) {
        if (x % sx) continue;
        for (int dz = -4; dz <= 4; ++dz)
          for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
              if (dx * dx + dy * dy + dz * dz <= 16)
                array->data[(x + dx + int64_t(width) * (y + dy + int64_t(height) * (z + dz))) * c] = 1.0f;
      }
    }
  }
  if (currentImage) currentImage->Update(true);
}

// ---------------------------------------------------------------- the fill from projections

void TImage3D::InitializeFill() {
  delete countVolume;
  countVolume = nullptr;
  countVolume = new TArray3D(width, height, depth, RealArraySpace);
  countVolume->storageMode = array->storageMode;
  *countVolume = 1.0f;
}

void TImage3D::Fill(TImage* projection, float tiltAngle, float axisAngle) {
  if (!projection || !projection->GetArray()) return;
  if (!countVolume || countVolume->count != array->count) {
    PutMessage("No fill has been started: the projection was not added");
    return;
  }
  // The orientation of the projection plane: tilted by the tilt angle about
  // an axis in the plane at the axis angle from x.
  TMatrix rz1, ry1, rz2, ry2, rz3;
  RotateZAxisMatrix(-axisAngle, rz1);
  RotateYAxisMatrix(-90.0f, ry1);
  RotateZAxisMatrix(-tiltAngle, rz2);
  RotateYAxisMatrix(90.0f, ry2);
  RotateZAxisMatrix(axisAngle, rz3);
  TMatrix R = rz1 * ry1 * rz2 * ry2 * rz3;
  R.Transpose();

  const TArray* p = projection->GetArray();
  const bool projectionComplex = p->isComplex;
  bool changedKind = false;
  if (bool(projection->mRealSpace) != bool(realSpace)) {
    realSpace = projection->mRealSpace;
    array->storageMode = realSpace ? RealSpaceStorage : ReciprocalSpaceStorage;
  }
  if (projectionComplex && !array->isComplex) {
    const int64_t before = dataBytes();
    array->MakeComplex();
    isComplex = 1;
    TImage::sizeOfAllocatedImages.fetch_add(dataBytes() - before);
    changedKind = true;
  }
  const int w = p->width, h = p->height;
  const int w2 = w / 2, h2 = h / 2, nx2 = width / 2, ny2 = height / 2, nz2 = depth / 2;
  float* volume = array->data;
  float* counts = countVolume->data;
  auto rotate = [&R](double x, double y, double& X, double& Y, double& Z) {
    X = R(0, 0) * x + R(0, 1) * y;
    Y = R(1, 0) * x + R(1, 1) * y;
    Z = R(2, 0) * x + R(2, 1) * y;
  };

  if (array->isComplex && projectionComplex && !projection->mRealSpace) {
    // Fourier insertion: each pixel of the spectrum (FFT order) is spread
    // over the eight voxels around its rotated frequency with trilinear
    // weights, which the count volume collects for EndFill.
    for (int j = 0; j < h; ++j) {
      const int ky = j > h2 ? j - h : j;
      for (int i = 0; i < w; ++i) {
        const int kx = i > w2 ? i - w : i;
        double X, Y, Z;
        rotate(kx, ky, X, Y, Z);
        const int x0 = int(std::floor(X)), y0 = int(std::floor(Y)), z0 = int(std::floor(Z));
        const double fx = X - x0, fy = Y - y0, fz = Z - z0;
        const float re = p->data[2 * (int64_t(j) * w + i)], im = p->data[2 * (int64_t(j) * w + i) + 1];
        for (int c = 0; c < 8; ++c) {
          const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
          const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
          if (weight <= 0.0) continue;
          const int ix = x0 + dx, iy = y0 + dy, iz = z0 + dz;
          if (ix <= -nx2 || ix > nx2 || iy <= -ny2 || iy > ny2 || iz <= -nz2 || iz > nz2) continue;
          if (ix <= -width || ix >= width || iy <= -height || iy >= height || iz <= -depth || iz >= depth) continue;
          const int64_t v = wrapIndex(ix, width) + int64_t(width) * (wrapIndex(iy, height) + int64_t(height) * wrapIndex(iz, depth));
          volume[2 * v] += float(weight * re);
          volume[2 * v + 1] += float(weight * im);
          counts[v] += float(weight);
        }
      }
    }
  } else if (array->isComplex == projectionComplex) {
    // Back-projection in real space: each pixel into its nearest voxel (y
    // counted downwards from the centre).
    const int c = projectionComplex ? 2 : 1;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        double X, Y, Z;
        rotate(i - w2, j - h2, X, Y, Z);
        const int ix = inear(X + nx2), iy = inear(ny2 - Y), iz = inear(Z + nz2);
        if (ix < 0 || ix >= width || iy < 0 || iy >= height || iz < 0 || iz >= depth) continue;
        const int64_t v = ix + int64_t(width) * (iy + int64_t(height) * iz);
        for (int k = 0; k < c; ++k) volume[v * c + k] += p->data[(int64_t(j) * w + i) * c + k];
        counts[v] += 1.0f;
      }
  }
  if (changedKind) ResetData();
}

void TImage3D::EndFill() {
  if (!countVolume) return;
  float* counts = countVolume->data;
  for (int64_t v = 0; v < countVolume->count; ++v)
    if (counts[v] > 1.0f) counts[v] -= 1.0f;
  if (countVolume->count == array->count) *array /= *countVolume;
  delete countVolume;
  countVolume = nullptr;
  if (currentImage) currentImage->Update(true);
}
