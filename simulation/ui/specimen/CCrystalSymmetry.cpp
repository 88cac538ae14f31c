// Symmetry operators of the projected view in the specimen's basis, the
// reduction to symmetry-independent atoms, the hand-over to the structure
// refinement and the symmetry-reduced view.

#include <QByteArray>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CrystalSupport.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "crystal/SymmetryOperators.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/specimen/CCrystal.h"

namespace {

constexpr int kMaxGeneratorPowers = 48;  // a safe bound; every generator closes far earlier

using crystal_support::WrappedDifference;

double Determinant3(const TMatrix& m) {
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// The upper 3x3 block of setting (the identity for none) with the fourth
// row and column of the identity; false, with a message, when it is
// singular.
bool SettingBlock(const TMatrix* setting, TMatrix* block) {
  *block = 1.0;
  if (setting)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) (*block)(r, c) = (*setting)(r, c);
  const double det = Determinant3(*block);
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) {
    PutMessage("The setting matrix of the specimen is singular; the symmetry operators are left as they were");
    return false;
  }
  return true;
}

bool NearlyInteger(double v) { return std::fabs(v - std::nearbyint(v)) < 1e-6; }

// The translations of the crystal's lattice that the specimen's cell, a
// supercell of it, does not have: lattice points inside the specimen cell
// in the specimen's fractional coordinates. Empty when P is not a whole
// numbered supercell (a projected cell has no three-dimensional lattice).
std::vector<TMatrix> MissingLatticeTranslations(const TMatrix& p, const TMatrix& m) {
  std::vector<TMatrix> translations;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (!NearlyInteger(p(r, c))) return translations;
  const int index = int(std::lround(std::fabs(Determinant3(p))));
  if (index <= 1 || index > 1000) return translations;
  // The specimen cell's corners in crystal lattice coordinates bound the
  // search: the sums of subsets of P's rows.
  int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (int subset = 0; subset < 8; ++subset)
    for (int axis = 0; axis < 3; ++axis) {
      double v = 0.0;
      for (int row = 0; row < 3; ++row)
        if (subset & (1 << row)) v += p(row, axis);
      low[axis] = std::min(low[axis], int(std::floor(v)));
      high[axis] = std::max(high[axis], int(std::ceil(v)));
    }
  std::vector<TVector> found{TVector{0, 0, 0, 0}};
  for (int i = low[0]; i <= high[0] && int(found.size()) < index; ++i)
    for (int j = low[1]; j <= high[1] && int(found.size()) < index; ++j)
      for (int k = low[2]; k <= high[2] && int(found.size()) < index; ++k) {
        TVector f = m * TVector{double(i), double(j), double(k), 0.0};
        f = TVector{one(f.x), one(f.y), one(f.z), 0.0};
        bool known = false;
        for (const TVector& g : found)
          known = known || (std::fabs(WrappedDifference(g.x, f.x)) < 1e-6 &&
                            std::fabs(WrappedDifference(g.y, f.y)) < 1e-6 && std::fabs(WrappedDifference(g.z, f.z)) < 1e-6);
        if (known) continue;
        found.push_back(f);
        TMatrix t(1.0);
        t(0, 3) = f.x, t(1, 3) = f.y, t(2, 3) = f.z;
        translations.push_back(t);
      }
  return translations;
}

}  // namespace

void CCrystal::TransformGenerator(TMatrix* op) {
  const TMatrix& m = mSettingMatrixInvT;
  TMatrix inverse;
  InvertMatrix(m, inverse);
  TMatrix rotation(*op);
  for (int r = 0; r < 3; ++r) rotation(r, 3) = 0.0;
  TMatrix turned = m * rotation * inverse;
  const TVector t = m * TVector{(*op)(0, 3), (*op)(1, 3), (*op)(2, 3), 0.0};
  turned(0, 3) = one(t.x), turned(1, 3) = one(t.y), turned(2, 3) = one(t.z);
  for (int e = 0; e < 16; ++e) {
    const double v = double(float(turned.m[e]));
    turned.m[e] = std::fabs(v) < 1e-5 ? 0.0 : v;
  }
  *op = turned;
}

bool CCrystal::IsIdentity(TMatrix* op) {
  const TMatrix& first = mSymmops.empty() ? TMatrix(1.0) : mSymmops[0];
  for (int e = 0; e < 16; ++e)
    if (std::fabs(op->m[e] - first.m[e]) > 0.001) return false;
  return true;
}

bool CCrystal::NewSymop(TMatrix* op, int count) {
  for (int k = 0; k < count && k < int(mSymmops.size()); ++k) {
    bool differs = false;
    for (int e = 0; e < 16 && !differs; ++e) differs = std::fabs(op->m[e] - mSymmops[size_t(k)].m[e]) > 0.01;
    if (!differs) return false;
  }
  return true;
}

void CCrystal::SetSymmops(short number, bool secondSetting, TMatrix* setting) {
  if (number < 1 || number > 230) {
    PutMessage(QString::asprintf("There is no space group %d (1 to 230); the symmetry operators are left as they were",
                                 int(number)));
    return;
  }
  TMatrix p;
  if (!SettingBlock(setting, &p)) return;
  const QByteArray line = SpacegroupTableLine(number);

  mSettingMatrix = p;
  TMatrix inverse;
  InvertMatrix(p, inverse);
  TransposeMatrix(inverse, mSettingMatrixInvT);
  mSecondSetting = secondSetting;
  mSymmops.assign(1, TMatrix(1.0));
  mNumSymmops = 1;

  // The line's generators, decoded into matrices of this call.
  DecodedSpaceGroupLine decoded;
  DecodeSpcgrp(line.constData(), &decoded);
  mOriginChoice = decoded.hasAlternativeSetting;
  for (int g = 0; g < decoded.numGenerators; ++g) {
    TMatrix& generator = decoded.generators[g];
    if (mOriginChoice && mSecondSetting) {
      TMatrix product, turned;
      ApplyGenerator(&generator, &decoded.q, &product);
      ApplyGenerator(&decoded.p, &product, &turned);
      generator = turned;
    }
    TransformGenerator(&generator);
  }

  // The group, generator by generator: every power of the generator times
  // every operator present before it.
  for (int g = 0; g < decoded.numGenerators; ++g) {
    TMatrix* generator = &decoded.generators[g];
    const int before = int(mSymmops.size());
    TMatrix power = *generator;
    for (int step = 0; step < kMaxGeneratorPowers; ++step) {
      for (int o = 0; o < before; ++o) {
        TMatrix product;
        ApplyGenerator(&power, &mSymmops[size_t(o)], &product);
        if (NewSymop(&product, int(mSymmops.size()))) mSymmops.push_back(product);
      }
      TMatrix next;
      ApplyGenerator(generator, &power, &next);
      power = next;
      if (IsIdentity(&power)) break;
    }
  }
  // A specimen cell larger than the crystal's: the crystal's own lattice
  // translations are operators of the specimen cell too.
  const std::vector<TMatrix> translations = MissingLatticeTranslations(p, mSettingMatrixInvT);
  if (!translations.empty()) {
    const int before = int(mSymmops.size());
    for (TMatrix t : translations)
      for (int o = 0; o < before; ++o) {
        TMatrix product;
        ApplyGenerator(&t, &mSymmops[size_t(o)], &product);
        if (NewSymop(&product, int(mSymmops.size()))) mSymmops.push_back(product);
      }
  }
  if (decoded.centrosymmetric != 0) {
    TMatrix inversion(-1.0);
    inversion(3, 3) = 1.0;
    const int before = int(mSymmops.size());
    for (int o = 0; o < before; ++o) {
      TMatrix product;
      ApplyGenerator(&inversion, &mSymmops[size_t(o)], &product);
      if (NewSymop(&product, int(mSymmops.size()))) mSymmops.push_back(product);
    }
  }
  mNumSymmops = int(mSymmops.size());

  if (mNumSymmops == 1) {
    SetAtoms(mUnitCellAtoms, mNumUnitCellAtoms);
    return;
  }
  if (!mStructureRefinement) {
    PutMessage("The Instance Variable mStructureRefinement has not been defined");
    return;
  }
  mStructureRefinement->mSymmetryOperators = mSymmops;
  ReduceToIndependentAtoms();
}

void CCrystal::SetSymmops(short count, TMatrix* operators, TMatrix* setting) {
  if (!mStructureRefinement) {
    PutMessage("The Instance Variable mStructureRefinement has not been set");
    return;
  }
  if (count < 1 || !operators) return;
  TMatrix p;
  if (!SettingBlock(setting, &p)) return;
  mSymmops.assign(1, TMatrix(1.0));
  mNumSymmops = count;
  if (count == 1) {
    mNumSymmops = 1;
    SetAtoms(mUnitCellAtoms, mNumUnitCellAtoms);
    return;
  }
  TMatrix inverse, m, mInverse;
  InvertMatrix(p, inverse);
  TransposeMatrix(inverse, m);
  InvertMatrix(m, mInverse);
  const TVector shift = setting ? TVector{(*setting)(0, 3), (*setting)(1, 3), (*setting)(2, 3), 0.0} : TVector{};
  mSymmops.clear();
  for (int k = 0; k < count; ++k) {
    const TMatrix& given = operators[k];
    TMatrix rotation(given);
    for (int r = 0; r < 3; ++r) rotation(r, 3) = 0.0;
    TMatrix op = m * rotation * mInverse;
    TMatrix rMinusI(rotation);
    for (int d = 0; d < 3; ++d) rMinusI(d, d) -= 1.0;
    const TVector t = m * (rMinusI * shift) + m * TVector{given(0, 3), given(1, 3), given(2, 3), 0.0};
    op(0, 3) = double(float(one(t.x))), op(1, 3) = double(float(one(t.y))), op(2, 3) = double(float(one(t.z)));
    for (int c = 0; c < 3; ++c) op(3, c) = 0.0;
    op(3, 3) = 1.0;
    mSymmops.push_back(op);
  }
  mSettingMatrix = p;
  mSettingMatrixInvT = m;
  mStructureRefinement->mSymmetryOperators = mSymmops;
  ReduceToIndependentAtoms();
}

void CCrystal::ReduceToIndependentAtoms() {
  const double lengths[3] = {mA, mB, mC};
  std::vector<TAtom> independent;
  size_t groupStart = 0;  // the first independent atom of the current run
  for (int u = 0; u < mNumUnitCellAtoms; ++u) {
    const TAtom& atom = mUnitCellAtoms[u];
    const bool newRun = u == 0 || atom.atomicNumber != mUnitCellAtoms[u - 1].atomicNumber ||
                        atom.debyeWaller != mUnitCellAtoms[u - 1].debyeWaller;
    if (newRun) {
      groupStart = independent.size();
      independent.push_back(atom);
      continue;
    }
    bool image = false;
    for (size_t k = groupStart; k < independent.size() && !image; ++k) {
      const TAtom& source = independent[k];
      for (const TMatrix& o : mSymmops) {
        double p[3];
        for (int row = 0; row < 3; ++row)
          p[row] = one(o(row, 0) * source.x + o(row, 1) * source.y + o(row, 2) * source.z + o(row, 3));
        // Across the cell faces: an image at 0.9999 is the atom at 0.0001.
        if (std::fabs(WrappedDifference(atom.x, p[0])) * lengths[0] < 0.01 &&
            std::fabs(WrappedDifference(atom.y, p[1])) * lengths[1] < 0.01 &&
            std::fabs(WrappedDifference(atom.z, p[2])) * lengths[2] < 0.01) {
          image = true;
          break;
        }
      }
    }
    if (!image) independent.push_back(atom);
  }
  SetAtoms(independent.data(), int32_t(independent.size()));
}

void CCrystal::SwitchSymmetryView(bool on) {
  mSymmetryView = on;
  if (on) {
    if (!mAtoms) {
      PutMessage("Memory error in 'CCrystal::SwitchSymmetryView'");
      return;
    }
    ensureUnitCellCapacity(int64_t(mNumAtoms) * std::max(mNumSymmops, 1));
    for (int i = 0; i < mNumAtoms; ++i) {
      mUnitCellAtoms[i] = mAtoms[i];
      mUnitCellAtoms[i].refinementFlags = 7;
    }
    mNumUnitCellAtoms = mNumAtoms;
    if (!mStructureRefinement) {
      PutMessage("The Instance Variable mStructureRefinement has not been defined");
      return;
    }
    mStructureRefinement->mRefinedBasisAtoms.assign(mAtoms, mAtoms + mNumAtoms);
    if (EngineOptionKeyDown()) {
      if (FILE* file = std::fopen("Symmops.debug", "wb")) {
        for (int i = 0; i < mNumAtoms; ++i) {
          const TAtom& a = mAtoms[i];
          std::fprintf(file, "%d %s %f %f %f %f %f\n", a.type, a.symbol ? a.symbol : "", a.x, a.y, a.z,
                       a.debyeWaller, a.occupancy);
        }
        for (TMatrix& op : mSymmops) {
          char text[256];
          EncodeGeneralSymop(text, &op);
          std::fprintf(file, "%s\n", text);
        }
        std::fclose(file);
      }
    }
  } else {
    mNumUnitCellAtoms = mNumFullUnitCellAtoms;
    if (mStructureRefinement) mStructureRefinement->mRefinedBasisAtoms.clear();
    copySpecimenUnitCellAtoms(mNumUnitCellAtoms);
  }
  mViewDirection = TVector{0.0, 0.0, 1.0, 0.0};
  if (!CreateView(1, 1, 1)) return;
  mMagnification = 1.0f;
  TVector direction = mViewDirection;
  SetTransformationMatrix(direction);
  CreateUnitCellViewAtoms();
}

void CCrystal::copySpecimenUnitCellAtoms(int count) {
  if (!mSpecimen || !mSpecimen->mAtoms) return;
  count = std::min(count, mSpecimen->mNumAtoms);
  ensureUnitCellCapacity(count);
  for (int i = 0; i < count; ++i) {
    mUnitCellAtoms[i] = mSpecimen->mAtoms[i];
    mUnitCellAtoms[i].refinementFlags = 7;
  }
}

void CCrystal::RedisplayShiftedAtoms() {
  if (!mSpecimen) return;
  if (!mSymmetryView) {
    copySpecimenUnitCellAtoms(mNumUnitCellAtoms);
    CreateUnitCellViewAtoms();
    return;
  }
  const int kept = mNumUnitCellAtoms;
  const int whole = mSpecimen->mNumAtoms;
  // The whole regenerated cell is shown, then picking works on the
  // independent atoms again.
  if (whole > mNumFullUnitCellAtoms) {
    const int full = mNumFullUnitCellAtoms;
    mNumFullUnitCellAtoms = whole;
    const bool made = CreateView(mNumCellsA, mNumCellsB, mNumCellsC);
    if (!made) mNumFullUnitCellAtoms = full;
  }
  copySpecimenUnitCellAtoms(whole);
  mNumUnitCellAtoms = std::min(whole, mUnitCellCapacity);
  CreateUnitCellViewAtoms();
  mNumUnitCellAtoms = kept;
  if (mStructureRefinement) {
    const std::vector<TAtom>& basis = mStructureRefinement->mRefinedBasisAtoms;
    const int n = std::min<int>(int(basis.size()), mUnitCellCapacity);
    for (int i = 0; i < n; ++i) mUnitCellAtoms[i] = basis[size_t(i)];
  }
}
