// The seventeen plane groups from crystal images: structure factors made by
// numpy from motifs expanded by each group's operators
// (tests/analysis/data/plane_group_images.py) are summed into images; the
// transform, the lattice and the reflection extraction must give a small
// phase residual for the generating group at the planted origin.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/crystallography/TDiffractionPeaks.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "tests/support/TestPaths.h"

namespace {

struct GroupImage {
  int group = 0;
  double ux = 0, uy = 0, vx = 0, vy = 0;
  int sx = 0, sy = 0;
  struct Coefficient {
    int h, k;
    double re, im;
  };
  std::vector<Coefficient> coefficients;
};

std::vector<GroupImage> groupImages() {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/plane_group_images.txt")));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  std::vector<GroupImage> groups;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().trimmed().split(' ');
    if (f.size() == 8 && f[0] == "group") {
      GroupImage g;
      g.group = f[1].toInt();
      g.ux = f[2].toDouble();
      g.uy = f[3].toDouble();
      g.vx = f[4].toDouble();
      g.vy = f[5].toDouble();
      g.sx = f[6].toInt();
      g.sy = f[7].toInt();
      groups.push_back(g);
    } else if (f.size() == 4 && !groups.empty()) {
      groups.back().coefficients.push_back({f[0].toInt(), f[1].toInt(), f[2].toDouble(), f[3].toDouble()});
    }
  }
  return groups;
}

// The image Σ F(h, k) e^{2πi g·r}, g = h·u + k·v in cycles per 128 pixels,
// with Gaussian noise of a tenth of its deviation when asked.
std::unique_ptr<TImage> groupImage(const GroupImage& g, bool noise) {
  const int n = 128;
  std::vector<double> pixels(size_t(n * n), 1.0);
  for (const auto& c : g.coefficients) {
    const double gx = c.h * g.ux + c.k * g.vx, gy = c.h * g.uy + c.k * g.vy;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double a = 6.28318530717958647692 * (gx * x + gy * y) / n;
        pixels[size_t(y * n + x)] += 2.0 * (c.re * std::cos(a) - c.im * std::sin(a));
      }
  }
  if (noise) {
    double mean = 0, square = 0;
    for (double p : pixels) {
      mean += p;
      square += p * p;
    }
    mean /= pixels.size();
    const double deviation = std::sqrt(square / pixels.size() - mean * mean);
    std::mt19937 random(unsigned(g.group));
    std::normal_distribution<double> normal(0.0, deviation / 10.0);
    for (double& p : pixels) p += normal(random);
  }
  std::vector<float> values(pixels.begin(), pixels.end());
  auto image = std::make_unique<TImage>(n, n, values.data(), 90.0f, FloatData);
  image->FFT();
  return image;
}

constexpr short kSettingOfGroup[17] = {1, 2, 3, 5, 7, 9, 10, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22};

TEST(PlaneGroupImages, GeneratingGroupFitsAtThePlantedOrigin) {
  const PeakForm form = gPeakForm;
  gPeakForm = kGaussianPeak;
  const std::vector<GroupImage> groups = groupImages();
  ASSERT_EQ(groups.size(), 17u);
  for (const GroupImage& g : groups) {
    for (bool noise : {false, true}) {
      auto transform = groupImage(g, noise);
      TLattice lattice;
      lattice.origin = FPoint{64.0, 64.0};
      lattice.u = FPoint{g.ux, g.uy};
      lattice.v = FPoint{g.vx, g.vy};
      lattice.calibration = 1.0;
      lattice.calibrationUnit = kInverseAngstrom;
      TDiffractionPeaks set(transform.get(), &lattice, false);
      ASSERT_NE(set.reflections, nullptr) << g.group;
      const short setting = kSettingOfGroup[g.group - 1];
      float residual = -1.0f;
      short x = 0, y = 0;
      std::unique_ptr<TArray> map(set.CalculatePhaseResidual(setting, residual, x, y, 22));
      ASSERT_NE(map, nullptr) << "group " << g.group;
      EXPECT_LT(residual, noise ? 15.0f : 5.0f) << "group " << g.group << (noise ? " with noise" : "");
      if (noise) continue;
      // The planted origin (or its mirror, by the transform's sign
      // convention) is as good as the reported one.
      const float planted = std::min(*map->GetDataHK(g.sx, g.sy), *map->GetDataHK((128 - g.sx) % 128, (128 - g.sy) % 128));
      EXPECT_NEAR(planted, *map->GetDataHK(x, y), 1e-3f) << "group " << g.group << " found " << x << ", " << y;
    }
  }
  gPeakForm = form;
}

}  // namespace
