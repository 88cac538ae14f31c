// Tersoff and Lennard-Jones energies of the specimen's unit-cell atoms with
// their analytic forces (F = -grad E), and the x-y restraint towards
// reference positions. Every routine reads the neighbour list as last built;
// pair differences are folded across the cell's side faces.

#include <algorithm>
#include <cmath>

#include "crystal/Atoms.h"
#include "simulation/relaxation/InteratomicTerms.h"
#include "simulation/specimen/CartesianPositions.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

namespace T = TersoffCarbon;

// Well depths of the two Lennard-Jones uses (eV): the reported energies and
// the force evaluations.
constexpr double kReportedWellDepth = 0.345;
constexpr double kForceWellDepth = 0.00239;
const double kSixthRootOfTwo = std::pow(2.0, 1.0 / 6.0);

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, const V3& a) { return {s * a.x, s * a.y, s * a.z}; }
V3& operator+=(V3& a, const V3& b) { return a = a + b; }
V3& operator-=(V3& a, const V3& b) { return a = a - b; }
double Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void AddTo(TVector& f, const V3& v) {
  f.x += v.x;
  f.y += v.y;
  f.z += v.z;
}

// The specimen's own neighbour list.
NeighborTable TableOf(const TSpecimen& s) {
  const size_t n = std::min(s.mNeighborCount.size(), s.mNeighborStart.size());
  return NeighborTable{s.mNeighborCount.data(), s.mNeighborStart.data(), s.mNeighborList.data(), int(n)};
}

V3 Difference(const SideFaceImages& images, const TVector& from, const TVector& to) {
  V3 d{to.x - from.x, to.y - from.y, to.z - from.z};
  images.fold(d.x, d.y, d.z);
  return d;
}

bool HasNeighborList(const TSpecimen& s) {
  return s.mNumAtoms > 0 && s.mNeighborCount.size() == size_t(s.mNumAtoms) &&
         s.mNeighborStart.size() == size_t(s.mNumAtoms);
}

void ClearForces(TVector* forces, int n) {
  for (int i = 0; i < n; ++i) forces[i].x = forces[i].y = forces[i].z = 0.0;
}

}  // namespace

double TersoffCentreEnergy(const NeighborTable& table, const SideFaceImages& images, const TVector* p, int i,
                           TVector* forces) {
  struct {
    const int32_t* begin;
    const int32_t* end;
  } row{table.begin(i), table.end(i)};
  if (!row.begin) return 0.0;
  V3 fi;
  double e = 0.0;
  for (const int32_t* jt = row.begin; jt != row.end; ++jt) {
    const int j = *jt;
    if (j < i) continue;
    const V3 d = Difference(images, p[i], p[j]);
    const double r = std::sqrt(Dot(d, d));
    const V3 u = (1.0 / r) * d;
    const double fR = cal_fr(r, T::A, T::lambda1), fRp = cal_frp(r, T::A, T::lambda1);
    const double fc = cal_fc(r, T::R, T::D), fcp = cal_fcp(r, T::R, T::D);
    e += fc * fR;
    if (!forces) continue;
    const V3 pair = -(fRp * fc + fcp * fR) * u;
    fi -= pair;
    AddTo(forces[j], pair);
  }
  for (const int32_t* jt = row.begin; jt != row.end; ++jt) {
    const int j = *jt;
    const V3 dij = Difference(images, p[i], p[j]);
    const double rij = std::sqrt(Dot(dij, dij));
    const V3 uij = (1.0 / rij) * dij;
    double zeta = 0.0;
    for (const int32_t* kt = row.begin; kt != row.end; ++kt) {
      if (*kt == j) continue;
      const V3 dik = Difference(images, p[i], p[*kt]);
      const double rik = std::sqrt(Dot(dik, dik));
      const double cosTheta = Dot(uij, (1.0 / rik) * dik);
      zeta += cal_fc(rik, T::R, T::D) * cal_g(cosTheta, T::cos_theta0, T::c, T::d);
    }
    double b = 1.0, db = 0.0;
    if (zeta >= 1e-16) {
      const double X = std::pow(T::beta * zeta, T::n);
      b = std::pow(1.0 + X, -1.0 / (2.0 * T::n));
      db = std::pow(1.0 + X, -1.0 / (2.0 * T::n) - 1.0) * (-0.5) * X / zeta;
    }
    const double fA = cal_fa(rij, T::B, T::lambda2), fAp = cal_fap(rij, T::B, T::lambda2);
    const double fc = cal_fc(rij, T::R, T::D), fcp = cal_fcp(rij, T::R, T::D);
    e += fA * (0.5 * fc * b);
    if (!forces) continue;
    const V3 radial = (0.5 * b * (fcp * fA + fc * fAp)) * uij;
    fi += radial;
    V3 fj = -1.0 * radial;
    const double P = -0.5 * fc * fA * db;
    if (P != 0.0) {
      for (const int32_t* kt = row.begin; kt != row.end; ++kt) {
        const int k = *kt;
        if (k == j) continue;
        const V3 dik = Difference(images, p[i], p[k]);
        const double rik = std::sqrt(Dot(dik, dik));
        const V3 uik = (1.0 / rik) * dik;
        const double cosTheta = Dot(uij, uik);
        const double g = cal_g(cosTheta, T::cos_theta0, T::c, T::d);
        const double gp = cal_gp(cosTheta, T::cos_theta0, T::c, T::d);
        const double fck = cal_fc(rik, T::R, T::D), fckp = cal_fcp(rik, T::R, T::D);
        const V3 dCosJ = (1.0 / rij) * (uik - cosTheta * uij);
        const V3 dCosK = (1.0 / rik) * (uij - cosTheta * uik);
        const V3 dCosI = -1.0 * (dCosJ + dCosK);
        const double U = fck * gp;
        fi += P * ((-g * fckp) * uik + U * dCosI);
        fj += (P * U) * dCosJ;
        AddTo(forces[k], P * ((g * fckp) * uik + U * dCosK));
      }
    }
    AddTo(forces[j], fj);
  }
  if (forces) AddTo(forces[i], fi);
  return e;
}

namespace {

// Lennard-Jones energy of the pairs (i, j >= i) of the current list; with
// forces, their -gradient added.
double LennardJonesPairs(const TSpecimen& s, const SideFaceImages& images, const TVector* p, int i, double wellDepth,
                         TVector* forces) {
  const NeighborTable table = TableOf(s);
  if (i >= table.atoms) return 0.0;
  double e = 0.0;
  for (const int32_t* jt = table.begin(i); jt != table.end(i); ++jt) {
    const int j = *jt;
    if (j < i) continue;
    const double sigma = s.PairDistance(i, j) / kSixthRootOfTwo;
    const double s6 = std::pow(sigma, 6);
    const double A = 4.0 * wellDepth * s6 * s6, B = 4.0 * wellDepth * s6;
    const V3 d = Difference(images, p[i], p[j]);
    const double x = Dot(d, d);
    e += cal_elj(x, A, B);
    if (!forces) continue;
    const V3 pair = cal_flj(x, A, B) * d;
    AddTo(forces[i], -1.0 * pair);
    AddTo(forces[j], pair);
  }
  return e;
}

// The atom followed by its neighbours in list order.
std::vector<int> AtomAndNeighbors(const TSpecimen& s, int atom) {
  std::vector<int> set{atom};
  const NeighborTable table = TableOf(s);
  if (atom < table.atoms) set.insert(set.end(), table.begin(atom), table.end(atom));
  return set;
}

}  // namespace

std::vector<TVector> CartesianPositions(TSpecimen& specimen) {
  std::vector<TVector> positions(size_t(std::max(specimen.mNumAtoms, 0)));
  for (int i = 0; i < specimen.mNumAtoms; ++i) {
    const TAtom& a = specimen.mAtoms[i];
    const FPoint3D q = specimen.TCrystal::ConvertFromRelativeABCCoordinatesToXYZCoordinates(FPoint3D(a.x, a.y, a.z));
    positions[size_t(i)] = TVector{q.x, q.y, q.z, 0.0};
  }
  return positions;
}

double TSpecimen::PairDistance(int i, int j) const {
  const int zi = mAtoms[i].atomicNumber, zj = mAtoms[j].atomicNumber;
  for (const BondLengthRecord& entry : mBondLengths) {
    const int z1 = atomno(entry.element1), z2 = atomno(entry.element2);
    if ((z1 == zi && z2 == zj) || (z1 == zj && z2 == zi)) return entry.distance;
  }
  return double(atomicRadius(zi)) + double(atomicRadius(zj));
}

double TSpecimen::LennardJonesPotential(double) {
  buildNeighborList(8.0);
  const std::vector<TVector> p = CartesianPositions(*this);
  const SideFaceImages images(*this);
  double e = 0.0;
  for (int i = 0; i < mNumAtoms; ++i) e += LennardJonesPairs(*this, images, p.data(), i, kReportedWellDepth, nullptr);
  return e;
}

double TSpecimen::LennardJonesPotential(int atom, double) {
  if (atom < 0 || atom >= mNumAtoms) return 0.0;
  buildNeighborList(8.0);
  const std::vector<TVector> p = CartesianPositions(*this);
  const SideFaceImages images(*this);
  double e = 0.0;
  for (int a : AtomAndNeighbors(*this, atom))
    e += LennardJonesPairs(*this, images, p.data(), a, kReportedWellDepth, nullptr);
  return e;
}

double TSpecimen::TersoffPotential() {
  buildNeighborList(2.1);
  const std::vector<TVector> p = CartesianPositions(*this);
  const SideFaceImages images(*this);
  double e = 0.0;
  for (int i = 0; i < mNumAtoms; ++i) e += TersoffCentreEnergy(TableOf(*this), images, p.data(), i, nullptr);
  return e;
}

double TSpecimen::TersoffPotential(int atom) {
  if (atom < 0 || atom >= mNumAtoms) return 0.0;
  // Without a list of these atoms, the one the whole-specimen energy uses.
  if (!HasNeighborList(*this)) buildNeighborList(2.1);
  const std::vector<TVector> p = CartesianPositions(*this);
  const SideFaceImages images(*this);
  double e = 0.0;
  for (int a : AtomAndNeighbors(*this, atom)) e += TersoffCentreEnergy(TableOf(*this), images, p.data(), a, nullptr);
  return e;
}

void TSpecimen::cal_tersoff(TVector* positions) {
  mForces.resize(size_t(std::max(mNumAtoms, 0)));
  mBondEnergy = cal_tersoff(positions, mNumAtoms, mForces.data());
}

double TSpecimen::cal_tersoff(const TVector* positions, int count, TVector* forces) {
  ClearForces(forces, mNumAtoms);
  count = std::clamp(count, 0, mNumAtoms);
  const SideFaceImages images(*this);
  double e = 0.0;
  for (int i = 0; i < count; ++i) e += TersoffCentreEnergy(TableOf(*this), images, positions, i, forces);
  return e;
}

void TSpecimen::cal_lennardJones(TVector* positions) {
  mForces.resize(size_t(std::max(mNumAtoms, 0)));
  mBondEnergy = cal_lennardJones(positions, mForces.data());
}

double TSpecimen::cal_lennardJones(const TVector* positions, TVector* forces) {
  ClearForces(forces, mNumAtoms);
  const SideFaceImages images(*this);
  double e = 0.0;
  for (int i = 0; i < mNumAtoms; ++i) e += LennardJonesPairs(*this, images, positions, i, kForceWellDepth, forces);
  return e;
}

void TSpecimen::cal_const(const TVector* positions, const TVector* reference, double k) {
  mRestraintForces.resize(size_t(std::max(mNumAtoms, 0)));
  mRestraintEnergy = cal_const(positions, reference, mRestraintForces.data(), k);
}

double TSpecimen::cal_const(const TVector* positions, const TVector* reference, TVector* forces, double k) {
  ClearForces(forces, mNumAtoms);
  double e = 0.0;
  for (int i = 0; i < mNumAtoms; ++i) {
    // The restraint acts across the beam only: z is free.
    const double dx = positions[i].x - reference[i].x, dy = positions[i].y - reference[i].y;
    forces[i].x = -k * dx;
    forces[i].y = -k * dy;
    forces[i].z = 0.0;
    e += k * (dx * dx + dy * dy);
  }
  return 0.5 * e;
}
