#include "simulation/ui/cbed/CBEDSetUp.h"

#include <algorithm>
#include <cmath>

#include "core/numeric/ZoneAxes.h"
#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"

QString CBEDSetUpRefusal(const CBEDSetUpValues& v, const char** field) {
  const auto refuse = [field](const char* name, const char* text) {
    if (field) *field = name;
    return QString(text);
  };
  const TVector& z = v.zoneAxis;
  if (z.x == 0.0 && z.y == 0.0 && z.z == 0.0) return refuse("zoneAxisH", "The zone axis cannot be [0 0 0]");
  if (!(v.diskRadiusPixels >= 1.0)) return refuse("diskRadius", "The disk radius must be at least 1 pixel");
  if (!(v.thickness > 0.0)) return refuse("specimenThickness", "The specimen thickness must be positive");
  if (!(v.gMaxCalculation > 0.0)) return refuse("gMaxCalculation", "The g-max for the calculation must be positive");
  if (!(v.voltage > 10.0)) return refuse("microscopeVoltage", "The microscope voltage must be above 10 kV");
  return {};
}

namespace {

constexpr double kSnapDegree = M_PI / 180.0;
constexpr double kMajorZoneReach = 10.0;  // degrees

}  // namespace

bool SnapToMajorZone(TRecipLattice& pattern, TVector& zone, double& theta, double& phi) {
  TCrystal* crystal = pattern.mCrystal;
  if (!crystal) return false;
  TVector m = zone;
  if (!SetNearestMajorZone(m)) return false;
  m.t = zone.t;
  const double lz = crystal->LengthOfRealVector(zone), lm = crystal->LengthOfRealVector(m);
  if (!(lz > 0.0) || !(lm > 0.0)) return false;
  TVector a = zone / lz, b = m / lm;
  const double c = std::clamp(crystal->RealDotProduct(a, b), -1.0, 1.0);
  theta = std::acos(c) / kSnapDegree;
  if (!(theta < kMajorZoneReach) || theta < 1e-9) return false;
  // The typed zone's part perpendicular to m, and the pattern's axes about m:
  // X the real-space direction of the x-axis reflection made normal to m,
  // Y = m x X (the index cross product is a reciprocal vector).
  TVector p{a.x - c * b.x, a.y - c * b.y, a.z - c * b.z, 0.0};
  TVector x = pattern.mXDirection, X;
  x.t = 0.0;
  crystal->RecipToRlVector(x, X);
  const double along = crystal->RealDotProduct(X, b);
  X = TVector{X.x - along * b.x, X.y - along * b.y, X.z - along * b.z, 0.0};
  const double lx = crystal->LengthOfRealVector(X);
  TVector Y = b * X;
  Y.t = 0.0;
  const double ly = crystal->LengthOfRecipVector(Y);
  if (!(lx > 0.0) || !(ly > 0.0)) return false;
  const double px = crystal->RealDotProduct(p, X) / lx;
  const double py = (p.x * Y.x + p.y * Y.y + p.z * Y.z) / ly;
  phi = std::atan2(py, px) / kSnapDegree;
  if (phi < 0.0) phi += 360.0;
  zone = m;
  return true;
}
