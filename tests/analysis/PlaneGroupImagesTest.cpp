// The seventeen plane groups from crystal images: structure factors made by
// numpy from motifs expanded by each group's operators
// (tests/analysis/data/plane_group_images.py) are summed into images; after
// the transform, the lattice and the reflection extraction every setting the
// generating group contains must fit, every other setting the metric allows
// must not, the most symmetric setting whose phases and amplitudes fit is
// the generating group, and its origin is the planted one.

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <set>
#include <string>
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
  std::vector<std::complex<double>> alongX(static_cast<size_t>(n)), alongY(static_cast<size_t>(n));
  for (const auto& c : g.coefficients) {
    const double gx = c.h * g.ux + c.k * g.vx, gy = c.h * g.uy + c.k * g.vy;
    for (int i = 0; i < n; ++i) {
      alongX[size_t(i)] = std::polar(1.0, 6.28318530717958647692 * gx * i / n);
      alongY[size_t(i)] = std::polar(1.0, 6.28318530717958647692 * gy * i / n) * std::complex<double>(c.re, c.im);
    }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) pixels[size_t(y * n + x)] += 2.0 * (alongY[size_t(y)] * alongX[size_t(x)]).real();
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

// The settings (1 to 22) whose phase relations each group obeys on its own
// cell and axes: its subgroups, and the centred settings inside the group
// joined with the centring translation, whose absent reflections take no
// part in a phase residual (so c1m1 fits a pm image). pm, p1g1, c1m1 and
// p2mm are searched in both orientations, so p11m, p11g and c11m count with
// them; p2mg and p2gm are not.
const std::set<short> kContained[17] = {
    {1},  // p1
    {1, 2},  // p2
    {1, 3, 4, 7, 8},  // pm
    {1, 5, 6, 7, 8},  // pg
    {1, 3, 4, 5, 6, 7, 8},  // cm
    {1, 2, 3, 4, 7, 8, 9, 13},  // p2mm
    {1, 2, 3, 4, 5, 6, 7, 8, 10, 13},  // p2mg
    {1, 2, 5, 6, 7, 8, 12, 13},  // p2gg
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},  // c2mm
    {1, 2, 14},  // p4
    {1, 2, 3, 4, 7, 8, 9, 13, 14, 15},  // p4mm
    {1, 2, 5, 6, 7, 8, 12, 13, 14, 16, 17},  // p4g
    {1, 18},  // p3
    {1, 18, 19},  // p3m1
    {1, 18, 20},  // p31m
    {1, 2, 18, 21},  // p6
    {1, 2, 18, 19, 20, 21, 22},  // p6mm
};

// The group (1 to 17) of each setting, and the order of each group (general
// positions in its conventional cell).
constexpr int kGroupOfSetting[22] = {1, 2, 3, 3, 4, 4, 5, 5, 6, 7, 7, 8, 9, 10, 11, 12, 12, 13, 14, 15, 16, 17};
constexpr int kOrderOfGroup[17] = {1, 2, 2, 2, 4, 4, 4, 4, 8, 4, 8, 8, 3, 6, 6, 6, 12};
// Above this amplitude residual a setting's absent reflections are plainly
// there (about 0.55 for a centred setting on a primitive cell).
constexpr float kAmplitudesFit = 0.2f;

// The settings each lattice's metric allows (the generator's lattices:
// oblique, rectangular, square, near-hexagonal within the tolerances).
std::set<short> allowedSettings(int group) {
  if (group <= 2) return {1, 2};
  if (group >= 13) return {1, 2, 18, 19, 20, 21, 22};
  std::set<short> allowed;
  for (short s = 1; s <= (group <= 9 ? 13 : 17); ++s) allowed.insert(s);
  return allowed;
}

std::unique_ptr<TDiffractionPeaks> reflectionsOf(TImage* transform, const GroupImage& g) {
  TLattice lattice;
  lattice.origin = FPoint{64.0, 64.0};
  lattice.u = FPoint{g.ux, g.uy};
  lattice.v = FPoint{g.vx, g.vy};
  lattice.calibration = 1.0;
  lattice.calibrationUnit = kInverseAngstrom;
  return std::make_unique<TDiffractionPeaks>(transform, &lattice, false);
}

const std::vector<GroupImage>& allGroupImages() {
  static const std::vector<GroupImage> groups = groupImages();
  return groups;
}

class PlaneGroupImages : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    mForm = gPeakForm;
    gPeakForm = kGaussianPeak;
  }
  void TearDown() override { gPeakForm = mForm; }
  PeakForm mForm = kGaussianPeak;
};

// Every setting the metric allows is measured: those the generating group
// contains fit (below 5 degrees, 15 with noise), every other is above 20,
// those the metric refuses give no map; of the settings whose phases fit
// and whose amplitudes show their absences, the one of the highest symmetry
// is the generating group; its best origin is as good as the planted one.
TEST_P(PlaneGroupImages, ContainedSettingsFitAndAllOthersAreRejected) {
  const std::vector<GroupImage>& groups = allGroupImages();
  ASSERT_EQ(groups.size(), 17u);
  const GroupImage& g = groups[size_t(GetParam() - 1)];
  ASSERT_EQ(g.group, GetParam());
  const std::set<short>& contained = kContained[g.group - 1];
  const std::set<short> allowed = allowedSettings(g.group);
  for (bool noise : {false, true}) {
    SCOPED_TRACE(noise ? "with noise" : "noise-free");
    auto transform = groupImage(g, noise);
    std::unique_ptr<TDiffractionPeaks> set = reflectionsOf(transform.get(), g);
    ASSERT_NE(set->reflections, nullptr);
    const float fits = noise ? 15.0f : 5.0f;
    int chosen = 0;
    for (short setting = 1; setting <= 22; ++setting) {
      float residual = 0.0f;
      short x = 0, y = 0;
      std::unique_ptr<TArray> map(set->CalculatePhaseResidual(setting, residual, x, y, 22));
      if (!allowed.count(setting)) {
        EXPECT_EQ(map, nullptr) << "setting " << setting;
        EXPECT_EQ(residual, -1.0f) << "setting " << setting;
        continue;
      }
      ASSERT_NE(map, nullptr) << "setting " << setting;
      if (contained.count(setting))
        EXPECT_LT(residual, fits) << "setting " << setting;
      else
        EXPECT_GT(residual, 20.0f) << "setting " << setting;
      const int group = kGroupOfSetting[setting - 1];
      if (residual < fits && set->CalculateAmplitudeResidual(setting, false) < kAmplitudesFit &&
          (chosen == 0 || kOrderOfGroup[group - 1] > kOrderOfGroup[chosen - 1]))
        chosen = group;
      if (noise || setting != kSettingOfGroup[g.group - 1]) continue;
      // The planted origin (or its mirror, by the transform's sign
      // convention) is as good as the reported one.
      const float planted =
          std::min(*map->GetDataHK(g.sx, g.sy), *map->GetDataHK((128 - g.sx) % 128, (128 - g.sy) % 128));
      EXPECT_NEAR(planted, *map->GetDataHK(x, y), 1e-3f) << "found " << x << ", " << y;
    }
    EXPECT_EQ(chosen, g.group);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryGroup, PlaneGroupImages, ::testing::Range(1, 18));

}  // namespace

