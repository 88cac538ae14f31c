#include "image/microscope/TransferFunction.h"

#include "image/microscope/AngleUnits.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
using microscope_units::kDegree;
// √(2 ln 2) and √(ln 2): half widths at half maximum to standard deviations.
constexpr double kHalfWidthToSigmaFocus = 1.1774100225154747;
constexpr double kHalfWidthToSigmaDivergence = 0.8325546111576977;
}  // namespace

TransferFunction::TransferFunction(const TMicroscope& m)
    : lambda(ElectronWavelength(m.voltage)), focus(m.focus), cs(m.cs), cs5(m.cs5),
      focusSpreadSigma(double(m.delta) / kHalfWidthToSigmaFocus),
      divergenceSigma(double(m.divergence) / kHalfWidthToSigmaDivergence), vibration(m) {
  pairTemporal = 0.5 * (kPi * lambda * focusSpreadSigma) * (kPi * lambda * focusSpreadSigma);
  pairSpatial = (kPi * divergenceSigma) * (kPi * divergenceSigma);
  lambdaSquaredCs = lambda * lambda * cs;
  const double l = lambda, l2 = l * l, l3 = l2 * l, l4 = l3 * l, l5 = l4 * l;
  auto term = [](int n, double prefactor, float magnitude, float angle) {
    return AzimuthalTerm{n, prefactor * double(magnitude), double(angle) * kDegree};
  };
  a1 = term(2, kPi * l, m.astig2, m.astig2Angle);
  g3Terms[0] = term(1, 2.0 * kPi * l2 / 3.0, m.coma, m.comaAngle);
  g3Terms[1] = term(3, 2.0 * kPi * l2 / 3.0, m.astig3, m.astig3Angle);
  g4Terms[0] = term(2, kPi * l3 / 2.0, m.star3, m.star3Angle);
  g4Terms[1] = term(4, kPi * l3 / 2.0, m.astig4, m.astig4Angle);
  g5Terms[0] = term(1, 2.0 * kPi * l4 / 5.0, m.coma4, m.coma4Angle);
  g5Terms[1] = term(3, 2.0 * kPi * l4 / 5.0, m.threeLobe, m.threeLobeAngle);
  g5Terms[2] = term(5, 2.0 * kPi * l4 / 5.0, m.astig5, m.astig5Angle);
  g6Terms[0] = term(2, kPi * l5 / 3.0, m.star5, m.star5Angle);
  g6Terms[1] = term(4, kPi * l5 / 3.0, m.rosette, m.rosetteAngle);
  g6Terms[2] = term(6, kPi * l5 / 3.0, m.astig6, m.astig6Angle);
}

double TransferFunction::Chi(double gx, double gy) const {
  const double g2 = gx * gx + gy * gy;
  const double g = std::sqrt(g2);
  const double phi = std::atan2(gy, gx);
  auto sum = [phi](const AzimuthalTerm* terms, int count) {
    double s = 0.0;
    for (int i = 0; i < count; ++i)
      if (terms[i].magnitude != 0.0) s += terms[i].magnitude * std::cos(terms[i].order * (phi - terms[i].azimuth));
    return s;
  };
  const double l = lambda, l3 = l * l * l, l5 = l3 * l * l;
  const double g3 = g2 * g, g4 = g2 * g2, g5 = g4 * g, g6 = g4 * g2;
  return kPi * l * focus * g2 + 0.5 * kPi * l3 * cs * g4 + kPi * l5 * cs5 * g6 / 3.0 + sum(&a1, 1) * g2 +
         sum(g3Terms, 2) * g3 + sum(g4Terms, 2) * g4 + sum(g5Terms, 3) * g5 + sum(g6Terms, 3) * g6;
}

double TransferFunction::HigherOrderChi(double gx, double gy) const {
  const double g2 = gx * gx + gy * gy;
  if (g2 == 0.0) return 0.0;
  const double g = std::sqrt(g2), phi = std::atan2(gy, gx);
  auto sum = [phi](const AzimuthalTerm* terms, int count) {
    double s = 0.0;
    for (int i = 0; i < count; ++i)
      if (terms[i].magnitude != 0.0) s += terms[i].magnitude * std::cos(terms[i].order * (phi - terms[i].azimuth));
    return s;
  };
  const double g4 = g2 * g2;
  return sum(g4Terms, 2) * g4 + sum(g5Terms, 3) * g4 * g + sum(g6Terms, 3) * g4 * g2;
}

bool TransferFunction::HasAzimuthalTerms() const {
  auto any = [](const AzimuthalTerm* terms, int count) {
    for (int i = 0; i < count; ++i)
      if (terms[i].magnitude != 0.0) return true;
    return false;
  };
  return any(&a1, 1) || any(g3Terms, 2) || any(g4Terms, 2) || any(g5Terms, 3) || any(g6Terms, 3);
}

double TransferFunction::TemporalEnvelope(double gx, double gy) const {
  const double g2 = gx * gx + gy * gy;
  const double s = kPi * lambda * focusSpreadSigma;
  return std::exp(-0.5 * s * s * g2 * g2);
}

double TransferFunction::SpatialEnvelope(double gx, double gy) const {
  const double g2 = gx * gx + gy * gy;
  const double gradient = focus + lambda * lambda * cs * g2;
  const double a = kPi * divergenceSigma;
  return std::exp(-a * a * g2 * gradient * gradient);
}

double TransferFunction::IsotropicChi(double g) const {
  const double g2 = g * g, l = lambda, l3 = l * l * l, l5 = l3 * l * l;
  return kPi * l * focus * g2 + 0.5 * kPi * l3 * cs * g2 * g2 + kPi * l5 * cs5 * g2 * g2 * g2 / 3.0;
}

double TransferFunction::TemporalEnvelope(double g1x, double g1y, double g2x, double g2y) const {
  const double difference = (g1x * g1x + g1y * g1y) - (g2x * g2x + g2y * g2y);
  const double s = kPi * lambda * focusSpreadSigma;
  return std::exp(-0.5 * s * s * difference * difference);
}

double TransferFunction::SpatialEnvelope(double g1x, double g1y, double g2x, double g2y) const {
  // The gradient of the round aberrations, ∇χ/(2πλ) = g (f + λ²Cs g²), at
  // each beam; the divergence smears the pair by their difference.
  const double l2cs = lambda * lambda * cs;
  const double w1 = focus + l2cs * (g1x * g1x + g1y * g1y);
  const double w2 = focus + l2cs * (g2x * g2x + g2y * g2y);
  const double dx = g1x * w1 - g2x * w2, dy = g1y * w1 - g2y * w2;
  const double a = kPi * divergenceSigma;
  return std::exp(-a * a * (dx * dx + dy * dy));
}
