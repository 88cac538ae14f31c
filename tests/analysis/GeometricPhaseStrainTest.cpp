// Displacements, strain and the local lattice of the geometric phase
// analysis against synthetic truth: images of Gaussian atoms on a square
// lattice (a = 8 px) under a planted displacement field or a homogeneous
// deformation F, analysed at the reflections of the undistorted lattice.
// The expected strains are numpy's (data/geometric_phase_strain_reference.py:
// D = 2I − F⁻¹ and the eigen-decomposition of the strain tensor).

#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseStrain.h"
#include "image/TImage.h"
#include "core/numeric/TArray.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kCell = 8;

using Displacement = std::function<void(double x, double y, double& ux, double& uy)>;

// Σ exp(−|r − R|²/2σ²) over the atoms R = C + F(R0 − C) + u(R0), R0 on the
// lattice of cell 8 px, C the image centre; y along rows.
std::vector<float> AtomImage(int w, int h, const double f[4], const Displacement& u = nullptr) {
  std::vector<float> image(size_t(w) * size_t(h), 0.0f);
  const double cx = w / 2, cy = h / 2, sigma = 1.6;
  const int reach = 6;
  for (int j = -8; j * kCell < h + 8 * kCell; ++j)
    for (int i = -8; i * kCell < w + 8 * kCell; ++i) {
      const double x0 = i * kCell - cx, y0 = j * kCell - cy;
      double x = cx + f[0] * x0 + f[1] * y0, y = cy + f[2] * x0 + f[3] * y0;
      if (u) {
        double dx = 0, dy = 0;
        u(i * kCell, j * kCell, dx, dy);
        x += dx, y += dy;
      }
      for (int py = int(y) - reach; py <= int(y) + reach; ++py)
        for (int px = int(x) - reach; px <= int(x) + reach; ++px) {
          if (px < 0 || py < 0 || px >= w || py >= h) continue;
          const double d2 = (px - x) * (px - x) + (py - y) * (py - y);
          image[size_t(py) * w + px] += float(std::exp(-d2 / (2 * sigma * sigma)));
        }
    }
  return image;
}

// The phase image at the reflection (gx, gy) of the centred spectrum,
// Gaussian mask of radius r.
std::vector<float> Phase(const GPATransform& transform, int w, int h, double gx, double gy,
                         float q = 1.0f, float r = 16.0f) {
  TCalculateGeometricPhaseData options{kGaussianMask, r, true, false, false, false};
  std::vector<GeometricPhaseResult> results = CalculateGeometricPhaseResults(transform, w, h, q, {gx, gy, 1}, options);
  const float* data = results.at(0).image->GetArray()->data;
  return std::vector<float>(data, data + size_t(w) * size_t(h));
}

struct Analysed {
  int w, h;
  std::vector<float> p1, p2;
  GPAPlaneVector g1, g2;  // Fourier pixels from the centre, y along rows
};

// g1 along x and g2 along rows at the undistorted lattice's reflections.
Analysed Analyse(const std::vector<float>& image, int w, int h) {
  CapturingMessageSink sink;  // the G used goes to the log
  const auto transform = GeometricPhaseTransform(image, w, h);
  Analysed a{w, h, {}, {}, {double(w / kCell), 0}, {0, double(h / kCell)}};
  const float q = float(w) / float(h);
  a.p1 = Phase(transform, w, h, w / 2 + a.g1.x, h / 2 + a.g1.y, q);
  a.p2 = Phase(transform, w, h, w / 2 + a.g2.x, h / 2 + a.g2.y, q);
  return a;
}

// The largest |v(x, y) − expected(x, y)| over the central 60 % of the image.
template <class Pixels>
double CentralError(const Pixels& v, int w, int h, const std::function<double(int, int)>& expected) {
  double worst = 0;
  for (int y = int(0.2 * h); y < int(0.8 * h); ++y)
    for (int x = int(0.2 * w); x < int(0.8 * w); ++x)
      worst = std::max(worst, std::fabs(double(v[size_t(y) * w + x]) - expected(x, y)));
  return worst;
}

template <class Pixels>
double CentralError(const Pixels& v, int w, int h, double expected) {
  return CentralError(v, w, h, [=](int, int) { return expected; });
}

struct StrainCase {
  std::string name;
  double f[4];
  double exx, exy, eyy, w, e1, e2, theta;
};

std::vector<StrainCase> StrainCases() {
  std::ifstream in(
      SourceTreePath(QStringLiteral("tests/analysis/data/geometric_phase_strain_values.txt")).toStdString());
  std::vector<StrainCase> cases;
  StrainCase c;
  while (in >> c.name >> c.f[0] >> c.f[1] >> c.f[2] >> c.f[3] >> c.exx >> c.exy >> c.eyy >> c.w >> c.e1 >> c.e2 >>
         c.theta)
    cases.push_back(c);
  return cases;
}

const double kIdentity[4] = {1, 0, 0, 1};

} // namespace

// A smooth planted field (|g·u| < 1/2) comes back in picture coordinates
// (pixels, uy counted upwards) and in lattice coordinates (along a and −b,
// in cells).
TEST(GeometricPhaseDisplacementTest, RecoversAPlantedSmoothDisplacement) {
  const int n = 512;
  const auto field = [](double x, double y, double& ux, double& uy) {
    ux = 0.8 * std::sin(kTwoPi * x / n) * std::cos(kTwoPi * y / n);
    uy = 0.6 * std::cos(kTwoPi * (x + 2 * y) / n);
  };
  const Analysed a = Analyse(AtomImage(n, n, kIdentity, field), n, n);
  const auto truth = [&](int x, int y, bool wantX) {
    double ux, uy;
    field(x, y, ux, uy);
    return wantX ? ux : uy;
  };

  GPAPixels ux, uy;
  const GPAPlaneVector g1{a.g1.x / n, a.g1.y / n}, g2{a.g2.x / n, a.g2.y / n};  // cycles per pixel
  ASSERT_TRUE(GeometricPhaseDisplacements(a.p1, a.p2, n, n, g1, g2, ux, uy));
  EXPECT_LT(CentralError(ux, n, n, [&](int x, int y) { return truth(x, y, true); }), 0.02);
  EXPECT_LT(CentralError(uy, n, n, [&](int x, int y) { return -truth(x, y, false); }), 0.02);

  ASSERT_TRUE(GeometricPhaseDisplacements(a.p1, a.p2, n, n, {1, 0}, {0, 1}, ux, uy));
  EXPECT_LT(CentralError(ux, n, n, [&](int x, int y) { return truth(x, y, true) / kCell; }), 0.02 / kCell);
  EXPECT_LT(CentralError(uy, n, n, [&](int x, int y) { return -truth(x, y, false) / kCell; }), 0.02 / kCell);
}

// Homogeneous deformations: D = 2I − F⁻¹ over the central 60 %, with the
// strain, rotation and principal strains of numpy; on a square image, a
// 512 × 256 one (no factor on the row gradients) and with pixels twice as
// wide as high (the off-diagonal terms on physical axes).
TEST(GeometricPhaseStrainTest, HomogeneousDeformationsGiveTheFirstOrderDistortion) {
  const std::vector<StrainCase> cases = StrainCases();
  ASSERT_EQ(cases.size(), 4u);
  struct Frame {
    int w, h;
    double aspect;  // sx/sy
  } frames[] = {{512, 512, 1.0}, {512, 256, 1.0}, {512, 512, 2.0}};
  for (const Frame& frame : frames)
    for (const StrainCase& c : cases) {
      SCOPED_TRACE(c.name + " on " + std::to_string(frame.w) + "x" + std::to_string(frame.h) + " aspect " +
                   std::to_string(frame.aspect));
      const int w = frame.w, h = frame.h;
      const Analysed a = Analyse(AtomImage(w, h, c.f), w, h);
      GPADistortion d;
      ASSERT_TRUE(GeometricPhaseDistortion(a.p1, a.p2, w, h, a.g1, a.g2, frame.aspect, d));
      const double dxx = 1 + c.exx, dyy = 1 + c.eyy, dxy = c.exy + c.w, dyx = c.exy - c.w;
      EXPECT_LT(CentralError(d.dxx, w, h, dxx), 1e-3);
      EXPECT_LT(CentralError(d.dxy, w, h, dxy * frame.aspect), 1e-3);
      EXPECT_LT(CentralError(d.dyx, w, h, dyx / frame.aspect), 1e-3);
      EXPECT_LT(CentralError(d.dyy, w, h, dyy), 1e-3);
      if (frame.aspect != 1.0) continue;
      const GPAStrain s = GeometricPhaseStrain(d);
      EXPECT_LT(CentralError(s.exx, w, h, c.exx), 1e-3);
      EXPECT_LT(CentralError(s.exy, w, h, c.exy), 1e-3);
      EXPECT_LT(CentralError(s.eyy, w, h, c.eyy), 1e-3);
      EXPECT_LT(CentralError(s.rotation, w, h, c.w), 1e-3);
      EXPECT_LT(CentralError(s.e1, w, h, c.e1), 1e-3);
      EXPECT_LT(CentralError(s.e2, w, h, c.e2), 1e-3);
      // The orientation is defined only where the principal strains differ.
      if (c.e1 - c.e2 > 5e-3) EXPECT_LT(CentralError(s.angle, w, h, c.theta), 2e-2);
    }
}

// Constant phases: the real-space lattice of the reflections (n/W, 0) and
// (0, n/W) (ax = W/n, by = −W/n pixels),
// the index exchange, and parallel reflections or indices refused.
TEST(GeometricPhaseStrainTest, LocalLatticeOfConstantPhasesAndTheRefusals) {
  const int w = 64, n = 8;
  const std::vector<float> zero(size_t(w) * w, 0.0f);
  const GPAPlaneVector g1{double(n) / w, 0}, g2{0, double(n) / w};
  GPALattice l;
  ASSERT_TRUE(GeometricPhaseLocalLattice(zero, zero, w, w, g1, g2, {1, 1}, 1, 0, 0, 1, l));
  EXPECT_LT(CentralError(l.ax, w, w, double(w) / n), 1e-5);
  EXPECT_LT(CentralError(l.ay, w, w, 0.0), 1e-6);
  EXPECT_LT(CentralError(l.bx, w, w, 0.0), 1e-6);
  EXPECT_LT(CentralError(l.by, w, w, -double(w) / n), 1e-5);
  ASSERT_TRUE(GeometricPhaseLocalLattice(zero, zero, w, w, g1, g2, {1, 1}, 0, 1, 1, 0, l));
  EXPECT_LT(CentralError(l.ax, w, w, 0.0), 1e-6);
  EXPECT_LT(CentralError(l.ay, w, w, -double(w) / n), 1e-5);
  EXPECT_LT(CentralError(l.bx, w, w, double(w) / n), 1e-5);

  GPAPixels ux, uy;
  GPADistortion d;
  EXPECT_FALSE(GeometricPhaseLocalLattice(zero, zero, w, w, g1, {2.0 * n / w, 0}, {1, 1}, 1, 0, 0, 1, l));
  EXPECT_FALSE(GeometricPhaseLocalLattice(zero, zero, w, w, g1, g2, {1, 1}, 1, 1, 2, 2, l));
  EXPECT_FALSE(GeometricPhaseDisplacements(zero, zero, w, w, g1, {2.0 * n / w, 0}, ux, uy));
  EXPECT_FALSE(GeometricPhaseDisplacements(zero, zero, w, w, {1, 1}, {2, 2}, ux, uy));
  EXPECT_FALSE(GeometricPhaseDistortion(zero, zero, w, w, {8, 0}, {-4, 0}, 1.0, d));
  EXPECT_TRUE(ux.empty() && l.ax.size() == size_t(w) * w);
}

// The gradients go through sines of neighbour differences: a wrap from +π
// to −π with a small true slope reads as that slope, a step of π as 0.
TEST(GeometricPhaseStrainTest, GradientsIgnoreWrapsOfAFullTurn) {
  const int w = 8, h = 2;
  std::vector<float> phase(size_t(w) * h);
  for (int x = 0; x < w; ++x) phase[x] = phase[w + x] = float(std::remainder(3.0 + 0.1 * x, kTwoPi));
  std::vector<float> dx, dy;
  GeometricPhaseGradients(phase, w, h, dx, dy);
  for (int x = 0; x < w; ++x) EXPECT_NEAR(dx[x], std::sin(0.1) / kTwoPi, 1e-6) << x;
  for (float v : dy) EXPECT_EQ(v, 0.0f);
  const std::vector<float> step{0.0f, float(std::numbers::pi)};
  GeometricPhaseGradients(step, 2, 1, dx, dy);
  EXPECT_NEAR(dx[0], 0.0, 1e-7);
}
