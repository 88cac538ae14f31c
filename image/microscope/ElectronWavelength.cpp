#include "image/microscope/ElectronWavelength.h"

#include <cmath>
#include <numbers>

namespace {
// CODATA 2018 (exact SI values for h, e, c).
constexpr double kPlanck = 6.62607015e-34;          // J s
constexpr double kElectronMass = 9.1093837015e-31;  // kg
constexpr double kElementaryCharge = 1.602176634e-19;  // C
constexpr double kSpeedOfLight = 299792458.0;       // m/s
constexpr double kMetresToAngstrom = 1.0e10;

double WavelengthMetres(double volts) {
  const double eV = kElementaryCharge * volts;
  const double restEnergy = kElectronMass * kSpeedOfLight * kSpeedOfLight;
  return kPlanck / std::sqrt(2.0 * kElectronMass * eV * (1.0 + eV / (2.0 * restEnergy)));
}
}  // namespace

double ElectronWavelength(double kiloVolts) {
  return WavelengthMetres(kiloVolts * 1000.0) * kMetresToAngstrom;
}

double InteractionConstant(double kiloVolts) {
  const double volts = kiloVolts * 1000.0;
  const double restEnergy = kElectronMass * kSpeedOfLight * kSpeedOfLight;
  const double gamma = 1.0 + kElementaryCharge * volts / restEnergy;
  const double sigmaPerVoltMetre = 2.0 * std::numbers::pi * gamma * kElectronMass * kElementaryCharge *
                                   WavelengthMetres(volts) / (kPlanck * kPlanck);
  return sigmaPerVoltMetre / kMetresToAngstrom;
}
