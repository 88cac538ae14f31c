// Other arrangements of the specimen's atoms: random disturbance (script),
// thermally displaced (frozen-phonon) slice potentials, the sub-slice
// sequence of the potential driver and the STEM configuration sequence.
//
// Thermal displacements are isotropic: each Cartesian component is a normal
// deviate of sigma = sqrt(B / 8 pi^2) Å (B = 8 pi^2 <u_x^2>), turned into
// fractional shifts through the cell's edge matrix. The beam runs along
// Cartesian z (the cell's c edge).
//
// A running sequence keeps the specimen's own lists in members of the
// specimen, never in process-wide state, so copies of one specimen can run
// sequences side by side.

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "crystal/SlabMembership.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

constexpr double kDefaultB = 0.5;  // Å^2, for atoms without a B

double ThermalSigma(double B) {
  if (!(B > 0.0)) B = kDefaultB;
  return std::sqrt(B / (8.0 * M_PI * M_PI));
}

// Rows of the inverse edge matrix: fractional shift per Å along x, y and z.
struct CartesianToFraction {
  double m[3][3] = {};
  void apply(double dx, double dy, double dz, double* fa, double* fb, double* fc) const {
    *fa = m[0][0] * dx + m[0][1] * dy + m[0][2] * dz;
    *fb = m[1][0] * dx + m[1][1] * dy + m[1][2] * dz;
    *fc = m[2][0] * dx + m[2][1] * dy + m[2][2] * dz;
  }
};

// The cell edges (c along z, a in the x-z plane) and the inverse of the
// matrix whose columns they are.
CartesianToFraction FractionSteps(const TSpecimen& s) {
  TVector A = s.mCellA, B = s.mCellB, C = s.mCellC;
  if (!(C.z > 0.0)) {
    const double h = (s.mCosGamma - s.mCosAlpha * s.mCosBeta) * s.mB / s.mSinBeta;
    A = TVector{s.mA * s.mSinBeta, 0.0, s.mA * s.mCosBeta, 0.0};
    B = TVector{h, s.mB * std::sqrt(std::max(0.0, s.mSinAlpha * s.mSinAlpha - (h / s.mB) * (h / s.mB))),
                s.mB * s.mCosAlpha, 0.0};
    C = TVector{0.0, 0.0, s.mC, 0.0};
  }
  const double e[3][3] = {{A.x, B.x, C.x}, {A.y, B.y, C.y}, {A.z, B.z, C.z}};
  const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                     e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                     e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  CartesianToFraction out;
  if (det == 0.0) return out;
  out.m[0][0] = (e[1][1] * e[2][2] - e[1][2] * e[2][1]) / det;
  out.m[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) / det;
  out.m[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) / det;
  out.m[1][0] = (e[1][2] * e[2][0] - e[1][0] * e[2][2]) / det;
  out.m[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) / det;
  out.m[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) / det;
  out.m[2][0] = (e[1][0] * e[2][1] - e[1][1] * e[2][0]) / det;
  out.m[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) / det;
  out.m[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) / det;
  return out;
}

// Shifts an atom by Cartesian (dx, dy, dz) Å and folds it into the cell.
void ShiftAtom(TAtom& atom, const CartesianToFraction& steps, double dx, double dy, double dz) {
  double fa, fb, fc;
  steps.apply(dx, dy, dz, &fa, &fb, &fc);
  atom.x = one(atom.x + fa);
  atom.y = one(atom.y + fb);
  atom.z = one(atom.z + fc);
}

TAtom* CopyAtoms(const TAtom* atoms, int count) {
  if (count <= 0 || !atoms) return nullptr;
  auto* copy = new TAtom[size_t(count)];
  std::copy(atoms, atoms + count, copy);
  return copy;
}

}  // namespace

// ---- disturbance -------------------------------------------------------------------------------

void TSpecimen::disturb(float size) {
  for (int i = 0; i < mNumAtoms; ++i) {
    TAtom& atom = mAtoms[i];
    TVector p{atom.x, atom.y, atom.z, 0.0};
    ConvertFromRelativeABCCoordinatesToXYZCoordinates(p);
    double dx = 0.0, dy = 0.0, dz = 0.0;
    if (size > 0.0f) CreateRandom3D(double(size), &dx, &dy, &dz);
    p.x += dx, p.y += dy, p.z += dz;
    ConvertFromXYZCoordinatesToRelativeABCCoordinates(p);
    atom.x = one(p.x);
    atom.y = one(p.y);
    atom.z = one(p.z);
  }
}

// ---- frozen phonons ----------------------------------------------------------------------------

bool TSpecimen::CalculateFrozenPhonon2DPotential(TArray* potential, int slice, fftwf_plan_s* backward) {
  const int nx = potential->width, ny = potential->height;
  potential->MakeComplex();
  std::memset(potential->data, 0, size_t(potential->count) * 2 * sizeof(float));
  potential->storageMode = RealSpaceStorage;
  if (!mAtoms || mNumAtoms <= 0) return true;
  const int n = std::max(mNumSlices, 1);
  // A new configuration of the whole cell for the whole-cell potential and
  // at the first slice of each cell repeat; the other slices share it.
  if (slice <= 0 || int(mFrozenPhononAtoms.size()) != mNumAtoms) {
    const CartesianToFraction steps = FractionSteps(*this);
    mFrozenPhononAtoms.assign(mAtoms, mAtoms + mNumAtoms);
    for (TAtom& atom : mFrozenPhononAtoms) {
      const double sigma = ThermalSigma(atom.debyeWaller);
      // Drawn z, y, x in turn, one statement each: the order is the stream's,
      // never the compiler's order of evaluating arguments.
      const double dz = Random::normal(0.0, sigma);
      const double dy = Random::normal(0.0, sigma);
      const double dx = Random::normal(0.0, sigma);
      ShiftAtom(atom, steps, dx, dy, dz);
      // The displacements carry the thermal smearing: no Debye-Waller damping.
      atom.debyeWaller = 0.0;
    }
  }
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return false;
  EnsureScatteringRecords(*this);
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Projected, nx, ny, 1, VoltageOf(mSimulation));
  r.atoms = mFrozenPhononAtoms.data();
  r.begin = 0;
  r.end = int(mFrozenPhononAtoms.size());
  r.absorption = AbsorptionTerms();
  r.dropImaginary = false;
  // Small cells are quicker on this thread than shared out (the image
  // calculations call this once per slice of every configuration).
  if (int64_t(nx) * ny * r.end < (int64_t(1) << 18)) r.threads = 1;
  if (slice >= 0) {
    r.scale *= double(n);
    for (int i = 0; i < r.end; ++i)
      if (SlabOfHeight(mFrozenPhononAtoms[size_t(i)].z, mC, n).slab == slice % n) r.selection.push_back(i);
    if (r.selection.empty()) return true;
  }
  potential->storageMode = ReciprocalSpaceStorage;
  if (!RunPotentialKernel(r, potential->data)) return false;
  // The run's plan when it gives one (made before the run: no plan is made,
  // and no planner memory asked for, while it runs); otherwise the calling
  // thread's cached plans, so that configurations on several workers at
  // once do not make (and wait for) plans per slice.
  if (backward) {
    potential->IFFTW(backward, true, false);
    return true;
  }
  return potential->IFFTW(true, false);
}

// ---- sub-slice sequence ------------------------------------------------------------------------

void TSpecimen::InitializeSubSliceSequence(bool) {
  if (mStoredAtoms) return;  // a sequence is running
  const int n = std::max(mNumSlices, 1);
  mSubSliceAtoms.assign(size_t(n), {});
  const double t = mC / double(n);
  for (int i = 0; i < mNumAtoms; ++i) {
    TAtom copy = mAtoms[i];
    const SlabPlace place = SlabOfHeight(copy.z, mC, n);
    copy.z = one(place.height / t);  // its height within the slab
    mSubSliceAtoms[size_t(place.slab)].push_back(copy);
  }
  mStoredAtoms = mAtoms;
  mNumStoredAtoms = mNumAtoms;
  mAtoms = CopyAtoms(mStoredAtoms, mNumStoredAtoms);
  mAtomRecords = mNumStoredAtoms;
  mSTEMSequence = false;
  mStoredVolume = mVolume;
  // Each slab's potential is then the mean over its own slab.
  mVolume /= double(n);
}

void TSpecimen::SetSubSliceSequence(int index) {
  if (!mStoredAtoms || mSTEMSequence || index < 0 || index >= int(mSubSliceAtoms.size())) return;
  mCurrentSubSlice = int16_t(index + 1);
  const std::vector<TAtom>& atoms = mSubSliceAtoms[size_t(index)];
  delete[] mAtoms;
  mAtoms = CopyAtoms(atoms.data(), int(atoms.size()));
  mNumAtoms = int32_t(atoms.size());
  mAtomRecords = mNumAtoms;
}

void TSpecimen::EndSubSliceSequence() {
  if (!mStoredAtoms || mSTEMSequence) return;
  restoreStoredAtoms();
  mVolume = mStoredVolume;
  mSubSliceAtoms.clear();
}

void TSpecimen::restoreStoredAtoms() {
  delete[] mAtoms;
  mAtoms = mStoredAtoms;
  mNumAtoms = mNumStoredAtoms;
  // At least this many records: the array the specimen had before.
  mAtomRecords = mNumStoredAtoms;
  mStoredAtoms = nullptr;
  mNumStoredAtoms = 0;
}

// ---- STEM configurations -----------------------------------------------------------------------

void TSpecimen::InitializeSTEMUnitCellSequence(bool displace, bool randomOccupancy) {
  if (mStoredAtoms || !mAtoms) return;
  InitializeRandomNumberGenerator();
  mStoredAtoms = mAtoms;
  mNumStoredAtoms = mNumAtoms;
  mStoredAtomSites = mAtomSites;
  mNumStoredAtomSites = mNumAtomSites;
  mStoredAtomSitesDeferred = mAtomSitesDeferred;
  mSTEMSequence = true;
  mAtoms = CopyAtoms(mStoredAtoms, mNumStoredAtoms);
  mAtomRecords = mNumStoredAtoms;
  // Working sites from the working atoms; the specimen's own sites and their
  // count stay together until the end.
  mAtomSites = nullptr;
  mNumAtomSites = 0;
  CreateAtomSites();
  if (randomOccupancy) {
    std::vector<TAtom> chosen;
    chosen.reserve(size_t(mNumAtomSites));
    for (int s = 0; s < mNumAtomSites; ++s) {
      const TAtom* atom = mAtomSites[s].getAtom(-1);
      if (!atom) continue;  // a vacancy
      chosen.push_back(*atom);
      chosen.back().occupancy = 1.0;
    }
    delete[] mAtoms;
    mAtoms = CopyAtoms(chosen.data(), int(chosen.size()));
    mNumAtoms = int32_t(chosen.size());
    mAtomRecords = mNumAtoms;
  }
  if (displace) {
    const CartesianToFraction steps = FractionSteps(*this);
    for (int i = 0; i < mNumAtoms; ++i) {
      const double sigma = ThermalSigma(mAtoms[i].debyeWaller);
      // Across the beam only: the atom keeps its height.
      const double dy = Random::normal(0.0, sigma);  // y first, then x, as above
      const double dx = Random::normal(0.0, sigma);
      ShiftAtom(mAtoms[i], steps, dx, dy, 0.0);
      // The displacement is the thermal smearing: no Debye-Waller damping on top.
      mAtoms[i].debyeWaller = 0.0;
    }
  }
}

void TSpecimen::EndSTEMUnitCellSequence() {
  if (!mStoredAtoms || !mSTEMSequence) return;
  restoreStoredAtoms();
  delete[] mAtomSites;
  mAtomSites = mStoredAtomSites;
  mNumAtomSites = mNumStoredAtomSites;
  mAtomSitesDeferred = mStoredAtomSitesDeferred;
  mStoredAtomSites = nullptr;
  mNumStoredAtomSites = 0;
  mStoredAtomSitesDeferred = false;
  mSTEMSequence = false;
}
