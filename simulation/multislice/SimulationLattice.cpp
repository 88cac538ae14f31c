// The crystal's lattice parameters, the specimen cell and the crystal tilt as
// the script and the simulation windows set and read them. The lattice
// setters act on the specimen's source crystal and rebuild the specimen.

#include <cmath>

#include "crystal/StructureFileUtilities.h"
#include "crystal/TCrystal.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Trigonal groups given with rhombohedral axes keep a = b = c.
bool RhombohedralSetting(const TCrystal* crystal) {
  return crystal->mSpaceGroup >= 143 && crystal->mSpaceGroup <= 167 && crystal->mSecondSetting;
}

bool CubicGroup(const TCrystal* crystal) { return crystal->mSpaceGroup > 194; }

} // namespace

// ---- lattice setters ------------------------------------------------------------------------------

void TSimulation::afterLatticeChange() {
  TCrystal* crystal = fSpecimen->mCrystal;
  crystal->mStructureChanged = true;
  crystal->Update();
  fSpecimen->UpdateLatticeParameters(crystal);
  Update();
  fStatus = kStatusNothing;
}

void TSimulation::setEdge(int edge, float x) {
  if (!fSpecimen || !fSpecimen->mCrystal) return;
  TCrystal* crystal = fSpecimen->mCrystal;
  double* edges[3] = {&crystal->mA, &crystal->mB, &crystal->mC};
  *edges[edge] = x;
  const bool allEqual = CubicGroup(crystal) || RhombohedralSetting(crystal);
  if (edge < 2) {
    // Tetragonal and higher: a = b; cubic and rhombohedral: c too.
    if (crystal->mSpaceGroup > 74) *edges[1 - edge] = x;
    if (allEqual) crystal->mC = x;
  } else if (allEqual) {
    crystal->mA = crystal->mB = x;
  }
  if (x > 0.0f && x < 100000.0f && fSpecimen->mMonoLayer) {
    // A mono layer's box follows the new cell; its thickness is the box's.
    double a = 0, b = 0, c = 0;
    fSpecimen->CalculateMonoLayerDimensions(fZoneAxis, a, b, c, false);
    crystal->mA = a;
    crystal->mB = b;
    crystal->mC = c;
    fSpecimen->mThickness = TVector{c, c, 0.0, 0.0};
  }
  afterLatticeChange();
}

void TSimulation::SetLatticeParameterA(float a) { setEdge(0, a); }
void TSimulation::SetLatticeParameterB(float b) { setEdge(1, b); }
void TSimulation::SetLatticeParameterC(float c) { setEdge(2, c); }

void TSimulation::setAngle(int angle, float degrees) {
  if (!fSpecimen || !fSpecimen->mCrystal) return;
  TCrystal* crystal = fSpecimen->mCrystal;
  double* angles[3] = {&crystal->mAlpha, &crystal->mBeta, &crystal->mGamma};
  *angles[angle] = double(degrees) / kDegrees;
  afterLatticeChange();
}

void TSimulation::SetLatticeParameterAlpha(float degrees) { setAngle(0, degrees); }
void TSimulation::SetLatticeParameterBeta(float degrees) { setAngle(1, degrees); }
void TSimulation::SetLatticeParameterGamma(float degrees) { setAngle(2, degrees); }

// ---- getters ----------------------------------------------------------------------------------------

float TSimulation::GetLatticeParameterA() const { return fSpecimen && fSpecimen->mCrystal ? float(fSpecimen->mCrystal->mA) : 0.0f; }
float TSimulation::GetLatticeParameterB() const { return fSpecimen && fSpecimen->mCrystal ? float(fSpecimen->mCrystal->mB) : 0.0f; }
float TSimulation::GetLatticeParameterC() const { return fSpecimen && fSpecimen->mCrystal ? float(fSpecimen->mCrystal->mC) : 0.0f; }
float TSimulation::GetLatticeParameterAlpha() const {
  return fSpecimen && fSpecimen->mCrystal ? float(fSpecimen->mCrystal->mAlpha * kDegrees) : 0.0f;
}
float TSimulation::GetLatticeParameterBeta() const {
  return fSpecimen && fSpecimen->mCrystal ? float(fSpecimen->mCrystal->mBeta * kDegrees) : 0.0f;
}
float TSimulation::GetLatticeParameterGamma() const {
  return fSpecimen && fSpecimen->mCrystal ? float(fSpecimen->mCrystal->mGamma * kDegrees) : 0.0f;
}

float TSimulation::GetA() const { return fSpecimen ? float(fSpecimen->mA) : 0.0f; }
float TSimulation::GetB() const { return fSpecimen ? float(fSpecimen->mB) : 0.0f; }
float TSimulation::GetC() const { return fSpecimen ? float(fSpecimen->mC) : 0.0f; }

namespace {

// 90 and 120 degrees come back exact when the cell angle is within 0.001 of them.
float SnappedAngle(double radians) {
  const double degrees = radians * kDegrees;
  if (std::fabs(degrees - 90.0) < 0.001) return 90.0f;
  if (std::fabs(degrees - 120.0) < 0.001) return 120.0f;
  return float(degrees);
}

} // namespace

float TSimulation::GetAlpha() const { return fSpecimen ? SnappedAngle(fSpecimen->mAlpha) : 0.0f; }
float TSimulation::GetBeta() const { return fSpecimen ? SnappedAngle(fSpecimen->mBeta) : 0.0f; }

// ---- crystal tilt -------------------------------------------------------------------------------------

float TSimulation::tiltWavelength() const { return fMicroscope ? fMicroscope->wavelength : fWavelength; }

float TSimulation::GetCrystalTiltAngle() const {
  if (!fSpecimen) return 0.0f;
  return 1000.0f * CalculateTiltAngle(float(fCrystalTilt.x), float(fCrystalTilt.y), tiltWavelength(), fSpecimen);
}

float TSimulation::GetCrystalTiltDirection() const {
  if (!fSpecimen) return 0.0f;
  return CalculatePositionAngle(float(fCrystalTilt.x), float(fCrystalTilt.y), fSpecimen);
}

void TSimulation::setTilt(float theta, float phi, float directionDegrees) {
  if (!fSpecimen) return;
  const float lambda = tiltWavelength();
  if (!(lambda > 0.0f)) return;
  // The Laue-circle centre of a tilt theta towards phi (from a), in units
  // of a* and b*.
  const float s = std::sin(theta) / lambda;
  const float gx = float(fSpecimen->mA) * s * std::cos(phi);
  const float gy = float((fSpecimen->mAStar * gx * fSpecimen->mCosGamma + s * std::sin(phi)) / fSpecimen->mBStar);
  fCrystalTilt = TVector{gx, gy, theta, directionDegrees};
}

void TSimulation::SetCrystalTiltAngle(float milliradians) {
  const float theta = float(double(milliradians) * 0.001);
  const float phi = float(fCrystalTilt.t / kDegrees);
  setTilt(theta, phi, float(fCrystalTilt.t));
}

void TSimulation::SetCrystalTiltDirection(float degrees) {
  const float theta = float(fCrystalTilt.z);
  const float phi = float(double(degrees) / kDegrees);
  setTilt(theta, phi, degrees);
}
