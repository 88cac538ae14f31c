#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/microscope/AngleUnits.h"
#include "image/microscope/TPhasePlate.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
using microscope_units::kDegree;

// Transmission of the plate at (u, v) in Cartesian 1/Å from its centre.
struct PlateSampler {
  const TPhasePlate& plate;
  double innerSquared, outerSquared, halfX, halfY;
  double diskRe, diskIm;

  PlateSampler(const TPhasePlate& p, int nx, int ny, double du, double dv)
      : plate(p),
        innerSquared(p.opaqueInnerDisk ? 0.0 : double(p.innerRadius) * p.innerRadius),
        outerSquared(double(p.outerRadius) * p.outerRadius), halfX(nx * du / 2.0), halfY(ny * dv / 2.0),
        diskRe(std::cos(p.phaseShift * std::numbers::pi)), diskIm(std::sin(p.phaseShift * std::numbers::pi)) {}

  void value(double u, double v, float* re, float* im) const {
    const double r2 = u * u + v * v;
    *re = 0.0f, *im = 0.0f;
    if (plate.opaqueInnerDisk && r2 == 0.0) return;
    if (r2 < innerSquared) {
      *re = float(diskRe), *im = float(diskIm);
      return;
    }
    if (r2 < outerSquared) return;
    const int arms = std::clamp<int>(plate.numberArms, 0, TPhasePlate::kMaxArms);
    for (int a = 0; a < arms; ++a)
      if (pointInArm(u, v, plate.arms[a].angle, halfX, halfY, plate.arms[a].width)) return;
    *re = 1.0f;
  }
};

void Fill(TArray* out, int nx, int ny, double du, double dv, double gamma, double x0, double y0,
          const TPhasePlate& plate) {
  const PlateSampler sampler(plate, nx, ny, du, dv);
  const double skew = (gamma - 90.0) * kDegree;
  const double cosSkew = std::cos(skew), sinSkew = std::sin(skew);
  const bool complex = out->IsComplex();
  for (int j = 0; j < ny; ++j) {
    const double y = (ny / 2 - j) * dv - y0;
    float* row = out->data + int64_t(j) * nx * (complex ? 2 : 1);
    for (int i = 0; i < nx; ++i) {
      const double x = (i - nx / 2) * du - x0;
      float re, im;
      sampler.value(x * cosSkew, x * sinSkew + y, &re, &im);
      if (complex) {
        row[2 * i] = re;
        row[2 * i + 1] = im;
      } else {
        row[i] = re;
      }
    }
  }
  out->storageMode = RealSpaceStorage;
  out->InvalidateStatistics();
}
}  // namespace

TArray* PhasePlate(int nx, int ny, float du, float dv, float gamma, const TPhasePlate* plate) {
  return PhasePlate(nx, ny, du, dv, gamma, 0.0f, 0.0f, plate, nullptr);
}

TArray* PhasePlate(int nx, int ny, float du, float dv, float gamma, float x0, float y0, const TPhasePlate* plate) {
  return PhasePlate(nx, ny, du, dv, gamma, x0, y0, plate, nullptr);
}

TArray* PhasePlate(int nx, int ny, float du, float dv, float gamma, float x0, float y0, const TPhasePlate* plate,
                   TArray* out) {
  if (out && (out->Width() != nx || out->Height() != ny)) {
    Report(QString("The phase plate of %1 x %2 pixels does not fit an array of %3 x %4.")
               .arg(nx)
               .arg(ny)
               .arg(out->Width())
               .arg(out->Height()));
    return nullptr;
  }
  TArray* result = out ? out : new TArray(nx, ny, ComplexArraySpace);
  Fill(result, nx, ny, du, dv, gamma, x0, y0, *plate);
  return result;
}

bool pointInArm(double x, double y, double angle, double halfX, double halfY, double width) {
  const double c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
  const double along = x * c + y * s;
  double length;
  if (std::abs(c) < 1e-12)
    length = halfY / std::abs(s);
  else if (std::abs(s) < 1e-12)
    length = halfX / std::abs(c);
  else
    length = std::min(halfY / std::abs(s), halfX / std::abs(c));
  if (along < 0.0 || along > length) return false;
  return std::hypot(x - along * c, y - along * s) <= width / 2.0;
}

bool InPhasePlateArm(float x, float y, const TPhasePlateArm& arm) {
  double angle = std::fmod(double(arm.angle), 360.0);
  if (angle < 0.0) angle += 360.0;
  const double halfWidth = arm.width / 2.0;
  if (angle == 0.0) return x >= 0.0f && std::abs(y) <= halfWidth;
  if (angle == 180.0) return x <= 0.0f && std::abs(y) <= halfWidth;
  if (angle == 90.0) return y >= 0.0f && std::abs(x) <= halfWidth;
  if (angle == 270.0) return y <= 0.0f && std::abs(x) <= halfWidth;
  // Only the half plane the arm points into; the angular difference is taken
  // modulo 360 so arms near 0 degrees keep points on both sides of +x.
  double difference = std::atan2(double(y), double(x)) / kDegree - angle;
  difference = std::remainder(difference, 360.0);
  if (std::abs(difference) > 90.0) return false;
  const double halfWidthAlongY = std::abs(arm.width / (2.0 * std::cos(angle * kDegree)));
  return std::abs(y - std::tan(angle * kDegree) * x) <= halfWidthAlongY;
}
