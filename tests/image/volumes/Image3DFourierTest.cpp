// The Fourier operations of a volume: transforms and their calibration,
// numpy's fftn, the spherical filters as masks in numpy's spectrum, the
// phantom, and the tomographic fill (back-projection and Fourier insertion).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "tests/image/volumes/VolumeReferences.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

TEST(Image3DFourier, TransformThereAndBackKeepsValuesAndCalibration) {
  TImage3D v(64, 8, 4, RealArraySpace, 120.0f);
  for (int64_t i = 0; i < v.array->count; ++i) v.array->data[i] = float(std::sin(0.37 * i) + 0.01 * (i % 13));
  const std::vector<float> original(v.array->data, v.array->data + v.array->count);
  v.samplingX = v.samplingY = v.samplingZ = 2.0f;
  v.calibrationUnit = 1;
  v.UpdateCalibrationUnitString();
  const int64_t images = TImage::sizeOfAllocatedImages;

  EXPECT_EQ(v.FFT(), 4);
  EXPECT_FLOAT_EQ(v.samplingX, 1.0f / 128.0f);  // 2 A and 64 voxels: 1/128 per A
  EXPECT_STREQ(v.calibrationUnitString, "1/A");
  EXPECT_FLOAT_EQ(v.cellAngle, 60.0f);
  EXPECT_TRUE(v.isComplex);
  EXPECT_FALSE(v.realSpace);
  EXPECT_EQ(v.array->storageMode, ReciprocalSpaceStorage);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, images + 4 * v.array->count);
  ASSERT_NE(v.currentImage, nullptr);
  EXPECT_EQ(v.currentImage->mCalibrationUnit, 4);
  EXPECT_TRUE(v.currentImage->IsComplex());

  EXPECT_EQ(v.IFFT(false), 1);
  EXPECT_FALSE(v.isComplex);
  EXPECT_TRUE(v.realSpace);
  EXPECT_FLOAT_EQ(v.samplingX, 2.0f);
  EXPECT_FLOAT_EQ(v.samplingZ, 2.0f);
  EXPECT_FLOAT_EQ(v.cellAngle, 120.0f);
  EXPECT_EQ(TImage::sizeOfAllocatedImages, images);
  for (int64_t i = 0; i < v.array->count; ++i) ASSERT_NEAR(v.array->data[i], original[size_t(i)], 1e-5) << i;

  // A unit code without a partner keeps its code and samplings.
  TImage3D seven(4, 4, 4, RealArraySpace, 90.0f);
  seven.calibrationUnit = 7;
  seven.samplingX = 3.0f;
  EXPECT_EQ(seven.FFT(), 7);
  EXPECT_FLOAT_EQ(seven.samplingX, 3.0f);
  EXPECT_FLOAT_EQ(seven.sizeX, 12.0f);
}

TEST(Image3DFourier, ForwardTransformEqualsNumpyFftn) {
  const std::vector<float> input = VolumeReferenceFloats("fft_input");
  ASSERT_EQ(input.size(), 120u);
  TArray3D a(6, 5, 4, RealArraySpace, input.data());
  a.FFTW();
  const std::vector<double>& want = VolumeReference("fft_output");
  ASSERT_EQ(int64_t(want.size()), a.FloatCount());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(a.data[i], want[i], 2e-5) << i;
}

TEST(Image3DFourier, SphericalFiltersEqualNumpyMasks) {
  const std::vector<float> input = VolumeReferenceFloats("filter_input");
  ASSERT_EQ(input.size(), 192u);
  const std::vector<std::pair<const char*, int>> table = {{"filter_lowpass", 0}, {"filter_highpass", 1}, {"filter_wilson", 2}};
  for (const auto& [name, kind] : table) {
    SCOPED_TRACE(name);
    TImage3D v(8, 6, 4, input.data(), FloatData, 90.0f, false);
    v.samplingX = 0.5f;
    v.samplingY = 0.25f;
    v.samplingZ = 1.0f;
    v.calibrationUnit = 1;
    if (kind == 0) v.LowpassFilter(0.6f, 0);
    if (kind == 1) v.HighpassFilter(0.6f, 0);
    if (kind == 2) v.WilsonGSquareFilter(0.6f);
    EXPECT_FALSE(v.isComplex);
    EXPECT_EQ(v.calibrationUnit, 1u);
    EXPECT_FLOAT_EQ(v.samplingY, 0.25f);
    const std::vector<double>& want = VolumeReference(name);
    ASSERT_EQ(want.size(), 192u);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(v.array->data[i], want[i], 1e-5) << i;
  }
}

TEST(Image3DFourier, SectionTransformsAndTheirInverse) {
  for (int n : {8, 6}) {
    SCOPED_TRACE(n);
    TImage3D v(n, n, 2, RealArraySpace, 90.0f);
    v.array->data[0] = 1.0f;  // a single 1 at pixel (0, 0) of section 0
    v.FFT2();
    ASSERT_TRUE(v.isComplex);
    for (int i = 0; i < n * n; ++i) {
      EXPECT_NEAR(v.array->data[2 * i], 1.0f, 1e-6);
      EXPECT_NEAR(v.array->data[2 * n * n + 2 * i], 0.0f, 1e-6);
    }
    v.IFFT2(false);
    EXPECT_FALSE(v.isComplex);
    EXPECT_NEAR(v.array->data[0], 1.0f, 1e-6);
    EXPECT_NEAR(v.array->data[1], 0.0f, 1e-6);
  }
  // A real volume is transformed back as complex data with zero imaginary parts.
  TImage3D real(4, 4, 1, RealArraySpace, 90.0f);
  for (int i = 0; i < 16; ++i) real.array->data[i] = 2.0f;
  real.IFFT2(true);
  ASSERT_TRUE(real.isComplex);
  EXPECT_NEAR(real.array->data[0], 2.0f, 1e-6);
  EXPECT_NEAR(real.array->data[2], 0.0f, 1e-6);
}

TEST(Image3DFourier, PhantomBallsSitOnTheirGrid) {
  TImage3D v(64, 64, 64, RealArraySpace, 90.0f);
  v.CreateTestVolume();
  auto at = [&](int x, int y, int z) { return v.array->data[x + 64 * (y + 64 * z)]; };
  for (int z : {8, 16, 24, 32, 40, 48})
    for (int y = 8; y <= 52; y += 4)
      for (int x : {16, 32, 48}) ASSERT_EQ(at(x, y, z), 1.0f) << x << " " << y << " " << z;
  EXPECT_EQ(at(20, 8, 8), 1.0f);    // radius 4 along x
  EXPECT_EQ(at(21, 8, 8), 0.0f);
  EXPECT_EQ(at(8, 8, 8), 0.0f);     // x runs on multiples of 16
  EXPECT_EQ(at(16, 8, 56), 0.0f);   // z ends at 48
  TImage3D shallow(64, 64, 16, RealArraySpace, 90.0f);
  shallow.CreateTestVolume();
  for (int64_t i = 0; i < shallow.array->count; ++i) ASSERT_EQ(shallow.array->data[i], 0.0f);
}

TEST(Image3DFourier, BackProjectionAtTiltZeroFillsTheCentralPlaneWithRowsReversed) {
  TImage3D v(8, 6, 5, RealArraySpace, 90.0f);
  TImage projection(4, 4, FloatData, nullptr, 90.0f);
  for (int i = 0; i < 16; ++i) projection.GetArray()->data[i] = float(i + 1);
  {
    CapturingMessageSink sink;
    v.Fill(&projection, 0.0f, 90.0f);  // no fill started
    ASSERT_EQ(sink.messages().size(), 1);
    for (int64_t i = 0; i < v.array->count; ++i) ASSERT_EQ(v.array->data[i], 0.0f);
  }
  v.InitializeFill();
  v.Fill(&projection, 0.0f, 90.0f);
  v.Fill(&projection, 0.0f, 90.0f);
  v.EndFill();
  EXPECT_EQ(v.countVolume, nullptr);
  // Pixel (i, j) lands in voxel (i - 2 + 4, 3 - (j - 2), 2), the mean of its two hits.
  int reached = 0;
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const float value = v.array->data[x + 8 * (y + 6 * z)];
        const int i = x - 2, j = 2 + 3 - y;
        if (z == 2 && i >= 0 && i < 4 && j >= 0 && j < 4) {
          EXPECT_EQ(value, float(j * 4 + i + 1)) << x << " " << y;
          ++reached;
        } else {
          EXPECT_EQ(value, 0.0f) << x << " " << y << " " << z;
        }
      }
  EXPECT_EQ(reached, 16);
}

// The discrete Fourier transform of a real image of n x n, in FFT order, as
// a complex image in reciprocal space.
TImage* SpectrumOf(const std::vector<float>& pixels, int n) {
  auto* image = new TImage(n, n, FloatData, pixels.data(), 90.0f);
  image->FFT();
  return image;
}

TEST(Image3DFourier, FourierInsertionOnTheGridAtNinetyDegrees) {
  // At a tilt of 90 degrees about y, frequency (kx, ky) lands at (0, ky, kx).
  const int n = 8;
  TImage3D v(n, n, n, ComplexArraySpace, 90.0f);
  v.realSpace = 0;
  v.array->storageMode = ReciprocalSpaceStorage;
  TImage projection(n, n, ComplexFloatData, nullptr, 90.0f);
  projection.mRealSpace = false;
  float* p = projection.GetArray()->data;
  const int kx = 2, ky = -3;
  p[2 * ((ky + n) * n + kx)] = 5.0f;
  v.InitializeFill();
  v.Fill(&projection, 90.0f, 90.0f);
  v.EndFill();
  int hits = 0;
  for (int64_t i = 0; i < v.array->count; ++i)
    if (v.array->data[2 * i] != 0.0f) {
      ++hits;
      const int64_t expected = 0 + n * ((ky + n) + n * kx);
      const int64_t mirrored = 0 + n * ((ky + n) + n * (n - kx));
      EXPECT_TRUE(i == expected || i == mirrored) << i;
      EXPECT_EQ(v.array->data[2 * i], 5.0f);
    }
  EXPECT_EQ(hits, 1);
}

// Projections of a centred ball over 0 to 179 degrees, centred on the
// rotation axis (ifftshift) and transformed, inserted, transformed back and
// shifted to the centre again: the ball comes back. The insertion spreads
// every pixel trilinearly, so tilts off the grid fill the volume.
TEST(Image3DFourier, BallFromItsProjectionsOverHalfATurn) {
  const int n = 32, h = n / 2;
  const double radius = 7.0;
  std::vector<float> ball(size_t(n) * n * n), disc(size_t(n) * n);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double r2 = double(x - h) * (x - h) + double(y - h) * (y - h) + double(z - h) * (z - h);
        ball[size_t(x + n * (y + n * z))] = r2 <= radius * radius ? 1.0f : 0.0f;
      }
  // The projection of the ball (the same at every tilt), centred on pixel 0.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float sum = 0.0f;
      for (int z = 0; z < n; ++z) sum += ball[size_t(x + n * (y + n * z))];
      disc[size_t(((y + h) % n) * n + (x + h) % n)] = sum;
    }
  std::unique_ptr<TImage> spectrum(SpectrumOf(disc, n));
  TImage3D v(n, n, n, ComplexArraySpace, 90.0f);
  v.realSpace = 0;
  v.array->storageMode = ReciprocalSpaceStorage;
  v.InitializeFill();
  for (int tilt = 0; tilt < 180; ++tilt) v.Fill(spectrum.get(), float(tilt), 90.0f);
  v.EndFill();
  int filled = 0;
  for (int64_t i = 0; i < v.array->count; ++i)
    if (v.array->data[2 * i] != 0.0f || v.array->data[2 * i + 1] != 0.0f) ++filled;
  EXPECT_GT(filled, n * n * n / 2);
  v.array->IFFTW(false, true);
  // Back to the centre, and the correlation with the ball.
  double sxy = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double a = v.array->data[size_t(((x + h) % n) + n * (((y + h) % n) + n * ((z + h) % n)))];
        const double b = ball[size_t(x + n * (y + n * z))];
        sxy += a * b;
        sx += a;
        sy += b;
        sxx += a * a;
        syy += b * b;
      }
  const double count = double(n) * n * n;
  const double correlation = (sxy - sx * sy / count) / std::sqrt((sxx - sx * sx / count) * (syy - sy * sy / count));
  EXPECT_GE(correlation, 0.9);
}

} // namespace
