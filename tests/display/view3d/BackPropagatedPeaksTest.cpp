// The 3-D maxima of a back-propagated wave: Gaussian maxima placed at chosen
// voxels of synthetic volumes come back at exactly those voxels, and the
// suppression sphere follows the volume's calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/view3d/BackPropagatedPeaks.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"

namespace back_propagated_peaks_test {

struct Maximum {
  int x, y, z;
  float height;
};

struct Voxel {
  int x, y, z;
  bool operator==(const Voxel&) const = default;
};

// nx × ny × nz, the maxima as Gaussians of 0.8 voxel, calibrated in the unit
// with one sampling on every axis.
std::unique_ptr<TImage3D> Volume(int nx, int ny, int nz, const std::vector<Maximum>& maxima, int32_t unit,
                                 float sampling) {
  auto volume = std::make_unique<TImage3D>(nx, ny, nz, RealArraySpace, 0.0f);
  float* data = volume->array->data;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        double v = 0.0;
        for (const Maximum& m : maxima) {
          const double d2 = double((x - m.x) * (x - m.x) + (y - m.y) * (y - m.y) + (z - m.z) * (z - m.z));
          v += m.height * std::exp(-d2 / (2.0 * 0.8 * 0.8));
        }
        data[x + size_t(nx) * (y + size_t(ny) * z)] = float(v);
      }
  volume->samplingX = volume->samplingY = volume->samplingZ = sampling;
  volume->calibrationUnit = uint32_t(unit);
  return volume;
}

std::vector<Voxel> Found(TImage3D* volume) {
  std::unique_ptr<TListArray<TPeak3D>> peaks(AnalyzeBackPropagatedExitWave(volume));
  std::vector<Voxel> voxels;
  for (int i = 0; i < int(peaks->count); ++i) {
    const TPeak3D* p = peaks->GetObject(i);
    EXPECT_EQ(p->x, std::floor(p->x));
    voxels.push_back({int(p->x), int(p->y), int(p->z)});
  }
  return voxels;
}

TEST(BackPropagatedPeaks, ChosenMaximaComeBackOrderedBySectionRowAndColumn) {
  // The maximum on section 1 has one section below it, the one on 18 one above;
  // on the outermost sections the searches' edge distance of 1 drops them.
  const std::vector<Maximum> maxima = {{10, 50, 12, 0.18f}, {20, 20, 5, 0.22f}, {40, 30, 12, 0.2f},
                                       {50, 8, 1, 0.2f},    {30, 40, 18, 0.16f}, {5, 5, 0, 0.2f}};
  auto volume = Volume(64, 64, 20, maxima, kAngstrom, 0.25f);
  const std::vector<Voxel> expected = {{50, 8, 1}, {20, 20, 5}, {40, 30, 12}, {10, 50, 12}, {30, 40, 18}};
  EXPECT_EQ(Found(volume.get()), expected);
  std::unique_ptr<TListArray<TPeak3D>> peaks(AnalyzeBackPropagatedExitWave(volume.get()));
  EXPECT_NEAR(peaks->GetObject(1)->value, 0.22f, 1e-4);
  // Nothing in the thresholds' window: an empty list, not null.
  auto flat = Volume(16, 16, 4, {}, kAngstrom, 0.25f);
  std::unique_ptr<TListArray<TPeak3D>> none(AnalyzeBackPropagatedExitWave(flat.get()));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->count, 0);
}

TEST(BackPropagatedPeaks, TheSphereFollowsTheCalibration) {
  // The second maximum one section higher, dx columns away; the first is larger.
  struct Case {
    const char* name;
    int32_t unit;
    float sampling;
    int dx, dz;
    bool bothStay;
  };
  const Case cases[] = {
      {"0.79 A apart in A", kAngstrom, 0.25f, 3, 1, false},
      {"1.03 A apart in A", kAngstrom, 0.25f, 4, 1, true},
      // 0.05 nm is 0.5 A: 3 columns and 1 section are 1.58 A, outside.
      {"nm as A", kNanometer, 0.05f, 3, 1, true},
      {"0.71 A apart in nm", kNanometer, 0.05f, 1, 1, false},
      // Pixels: radius 10 voxels, open.
      {"exactly 10 voxels", kPixels, 1.0f, 6, 8, true},
      {"9.2 voxels", kPixels, 1.0f, 6, 7, false},
  };
  for (const Case& c : cases) {
    auto volume = Volume(64, 64, 20, {{20, 20, 5, 0.2f}, {20 + c.dx, 20, 5 + c.dz, 0.15f}}, c.unit, c.sampling);
    std::vector<Voxel> expected = {{20, 20, 5}};
    if (c.bothStay) expected.push_back({20 + c.dx, 20, 5 + c.dz});
    EXPECT_EQ(Found(volume.get()), expected) << c.name;
  }
}

TEST(BackPropagatedPeaks, ColumnKeepsOnlyItsLargestWithinTenSections) {
  // One column with maxima 6 sections apart (the smaller goes) and 18
  // apart (both stay).
  auto volume = Volume(32, 32, 40, {{10, 10, 5, 0.2f}, {10, 10, 11, 0.15f}, {10, 10, 23, 0.14f}}, kPixels, 1.0f);
  const std::vector<Voxel> expected = {{10, 10, 5}, {10, 10, 23}};
  EXPECT_EQ(Found(volume.get()), expected);
}

} // namespace back_propagated_peaks_test
