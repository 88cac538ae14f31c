// Scattering amplitudes of the atom types of a crystal and the kinematical
// structure factor of its unit cell.
//
// Conventions: g2 = |g|^2 = 1/d^2 (1/A^2), s = sin(theta)/lambda = |g|/2.
// An X-ray fit f_x becomes an electron amplitude by the Mott-Bethe formula
// f = C (f_x(0) - f_x(s)) / s^2 with C = 1/(8 pi^2 a0); the fit's own f_x(0)
// stands for Z, so that a fit that does not sum exactly to Z leaves no 1/s^2
// tail near g = 0, and the curve runs continuously into its limit
// C sum(a_i b_i) at s = 0. Thermal damping is the Debye-Waller factor
// exp(-B s^2) with B = 8 pi^2 <u^2>.

#include <QSettings>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "crystal/scattering/XRayFormFactors.h"

namespace {

constexpr double kBohrRadius = 0.529177210903;            // A, CODATA 2018
constexpr double kElectronRestEnergyKeV = 510.99895000;   // keV, CODATA 2018
const double kMottBethe = 1.0 / (8.0 * M_PI * M_PI * kBohrRadius);  // 0.0239337 A

// Below this s^2 the Mott-Bethe difference quotient is taken from its series.
constexpr double kSmallS2 = 1e-7;

}  // namespace

void TCrystal::LoadScatteringFactors() {
  QSettings settings;
  settings.beginGroup("scatteringFactorParameterFit");
  mUseElectronScatteringParameters = settings.value("UseElectronScatteringParameters", 0).toInt() != 0;
  mUse5ParameterXRayFit = settings.value("Use5ParameterXRayFit", 1).toInt() != 0;
  settings.endGroup();
  updateScatteringFactors();
}

void TCrystal::updateScatteringFactors() {
  delete[] mElectronFactors;
  mElectronFactors = nullptr;
  delete[] mXRayFactors;
  mXRayFactors = nullptr;
  const int n = std::max<int>(mNumAtomTypes, 0);
  mNumFactorRecords = n;
  mFactorTypes.clear();
  for (int t = 0; t < n; ++t)
    mFactorTypes.emplace_back(mTypeZ ? mTypeZ[t] : int16_t(0), std::string(mTypeNames ? mTypeNames[t] : ""));
  if (n == 0) return;

  auto missing = [](const char* table, int t, const char* name) {
    Report(QString::asprintf("No %s scattering factors for atom type %d (%s): its coefficients are set to 0\n",
                             table, t + 1, name));
  };
  if (mUseElectronScatteringParameters) {
    mElectronFactors = new ElectronScatteringRecord[size_t(n)];
    for (int t = 0; t < n; ++t) {
      ElectronScatteringRecord& r = mElectronFactors[t];
      const int z = mTypeZ ? mTypeZ[t] : 0;
      char symbol[16] = {0};
      int lineZ = 0;
      if (z < 1 || z > kNumElectronTableLines ||
          std::sscanf(gElectronScatteringFactorsInfo[z - 1], "%d %15s %f %f %f %f %f %f %f %f", &lineZ, symbol,
                      &r.a[0], &r.b[0], &r.a[1], &r.b[1], &r.a[2], &r.b[2], &r.a[3], &r.b[3]) != 10) {
        r = ElectronScatteringRecord();
        missing("electron", t, mTypeNames ? mTypeNames[t] : "?");
        continue;
      }
      r.Z = lineZ;
      std::strncpy(r.symbol, symbol, 4);
      r.symbol[4] = '\0';
    }
    return;
  }
  mXRayFactors = new XRayScatteringRecord[size_t(n)];
  if (mUse5ParameterXRayFit) {
    Load5ParameterXRayFactors();
    return;
  }
  for (int t = 0; t < n; ++t) {
    XRayScatteringRecord& r = mXRayFactors[t];
    const int z = mTypeZ ? mTypeZ[t] : 0;
    char label[16] = {0};
    if (z < 1 || z > kNumXRayTableLines ||
        std::sscanf(gXRayScatteringFactorsInfo[z - 1], "%15s %f %f %f %f %f %f %f %f %f", label, &r.a[0], &r.b[0],
                    &r.a[1], &r.b[1], &r.a[2], &r.b[2], &r.a[3], &r.b[3], &r.c0) != 10) {
      r = XRayScatteringRecord();
      missing("X-ray", t, mTypeNames ? mTypeNames[t] : "?");
    }
  }
}

bool TCrystal::ScatteringFactorsCurrent() const {
  if (mNumFactorRecords != mNumAtomTypes) return false;
  if (mUseElectronScatteringParameters ? !mElectronFactors : !mXRayFactors) return false;
  if (int(mFactorTypes.size()) != std::max<int>(mNumAtomTypes, 0)) return false;
  for (int t = 0; t < mNumAtomTypes; ++t) {
    const auto& made = mFactorTypes[size_t(t)];
    if (made.first != (mTypeZ ? mTypeZ[t] : 0)) return false;
    if (made.second != (mTypeNames ? mTypeNames[t] : "")) return false;
  }
  return true;
}

void TCrystal::Load5ParameterXRayFactors() {
  if (!mXRayFactors) return;
  for (int t = 0; t < mNumFactorRecords; ++t) {
    XRayScatteringRecord& r = mXRayFactors[t];
    r = XRayScatteringRecord();
    const char* name = mTypeNames ? mTypeNames[t] : "";
    // A sentinel c tells an unknown symbol apart: the look-up leaves it.
    r.c0 = NAN;
    Load5PameterScatteringFactors(r.a, r.b, r.c0, name);
    if (std::isnan(r.c0)) {
      r = XRayScatteringRecord();
      Report(QString::asprintf("No X-ray scattering factors for atom type %d (%s): its coefficients are set to 0\n",
                               t + 1, name));
    }
  }
}

double TCrystal::ScatteringFactor(float g2, int32_t type, int16_t /*Z*/, float B) const {
  const int index = type - 1;
  if (index < 0 || index >= mNumFactorRecords) return 0.0;
  const double s2 = 0.25 * double(g2);
  double f = 0.0;
  if (mUseElectronScatteringParameters) {
    if (!mElectronFactors) return 0.0;
    const ElectronScatteringRecord& r = mElectronFactors[index];
    for (int i = 0; i < 4; ++i) f += r.a[i] * std::exp(-r.b[i] * s2);
  } else {
    if (!mXRayFactors) return 0.0;
    const XRayScatteringRecord& r = mXRayFactors[index];
    const int terms = mUse5ParameterXRayFit ? 5 : 4;
    if (s2 < kSmallS2) {
      // (f_x(0) - f_x(s)) / s^2 = sum a_i b_i (1 - b_i s^2 / 2 + ...)
      for (int i = 0; i < terms; ++i) f += r.a[i] * r.b[i] * (1.0 - 0.5 * r.b[i] * s2);
      f *= kMottBethe;
    } else {
      double difference = 0.0;  // f_x(0) - f_x(s); the constant cancels
      for (int i = 0; i < terms; ++i) difference += r.a[i] * (1.0 - std::exp(-r.b[i] * s2));
      f = kMottBethe * difference / s2;
    }
  }
  if (B != 0.0f) f *= std::exp(-double(B) * s2);
  return f;
}

double TCrystal::ReciprocalLengthSquared(int32_t h, int32_t k, int32_t l) const {
  return double(h) * h * mAStar * mAStar + double(k) * k * mBStar * mBStar + double(l) * l * mCStar * mCStar +
         2.0 * double(k) * l * mBStar * mCStar * mCosAlphaStar + 2.0 * double(h) * l * mAStar * mCStar * mCosBetaStar +
         2.0 * double(h) * k * mAStar * mBStar * mCosGammaStar;
}

namespace {

// F(hkl) = sum o f exp(-2 pi i (hx + ky + lz)) over the unit-cell atoms; f is
// evaluated once per run of atoms of one type.
template <class Amplitude>
void SumStructureFactor(const TAtom* atoms, int n, int32_t h, int32_t k, int32_t l, Amplitude amplitude, double& re,
                        double& im) {
  re = im = 0.0;
  int32_t previousType = 0;
  bool first = true;
  double f = 0.0;
  for (int i = 0; i < n; ++i) {
    const TAtom& atom = atoms[i];
    if (first || atom.type != previousType) {
      f = amplitude(atom);
      previousType = atom.type;
      first = false;
    }
    const double phase = 2.0 * M_PI * (h * atom.x + k * atom.y + l * atom.z);
    const double w = atom.occupancy * f;
    re += w * std::cos(phase);
    im -= w * std::sin(phase);
  }
}

}  // namespace

double TCrystal::StructureFactor(int32_t h, int32_t k, int32_t l) const {
  if (!mAtoms || mNumAtoms <= 0) return 0.0;
  const float g2 = float(ReciprocalLengthSquared(h, k, l));
  double re, im;
  SumStructureFactor(mAtoms, mNumAtoms, h, k, l,
                     [&](const TAtom& atom) {
                       return ScatteringFactor(g2, atom.type, atom.atomicNumber, float(atom.debyeWaller));
                     },
                     re, im);
  return std::sqrt(re * re + im * im);
}

void TCrystal::StructureFactor(float kV, int32_t h, int32_t k, int32_t l, Cmplx& U) const {
  U.re = U.im = 0.0f;
  if (!mAtoms || mNumAtoms <= 0) return;
  const float g2 = float(ReciprocalLengthSquared(h, k, l));
  double re, im;
  SumStructureFactor(mAtoms, mNumAtoms, h, k, l,
                     [&](const TAtom& atom) {
                       return ScatteringFactor(g2, atom.type, atom.atomicNumber, float(atom.debyeWaller));
                     },
                     re, im);
  const double gamma = 1.0 + double(kV) / kElectronRestEnergyKeV;
  const double scale = gamma / (M_PI * mVolume);
  U.re = float(re * scale);
  U.im = float(im * scale);
}
