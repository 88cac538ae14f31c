#pragma once
// The slab means of the potential of a few atoms (the change of one
// refinement group: its atoms with their new parameters and with their old
// ones at negated occupancy), added to the accepted slabs of a full 3-D
// cell. They equal the slab means that the volume kernel's coefficients give
// (SlabMeansOfCoefficients), without forming the volume:
//
//   slab s (h, k) = sum over l of V(h, k, l) sinc(pi l/n) exp(2 pi i l (s + 1/2)/n)
//
// over the coefficients inside both band limits. What depends only on the
// atom type, its Debye-Waller factor and the grid - the scattering factor
// (with its absorptive part) times the slab weight of every coefficient - is
// tabulated once per type and B and kept between trials, since moving one
// group does not change it. A trial then forms, per coefficient, the
// structure sum of the few atoms times that table, folds the orders l onto
// the n slabs (l mod n) and turns the folded n x ny x nx block into the n
// real-space slabs by one inverse 3-D transform on a kept plan. Nothing is
// allocated after the first trial of a grid and set of types.
//
// The projected potential of a single slice is the case of no planes: one
// slab, the order l = 0 alone, inside the plane's band limit.
//
// Interface thread; one object per refinement specimen.

#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/potential/PotentialKernel.h"

class TArray;
class TSpecimen;

class GroupSlabUpdate {
public:
  GroupSlabUpdate();
  ~GroupSlabUpdate();
  GroupSlabUpdate(const GroupSlabUpdate&) = delete;
  GroupSlabUpdate& operator=(const GroupSlabUpdate&) = delete;

  // work[s] = old[s] + the slab mean s of the atoms' potential, for the
  // `count` slabs of nx x ny (complex, real space) of a cell whose volume
  // has `planes` planes along c (0: the projected potential, count 1). The
  // specimen's scattering-factor records
  // must be current. False, with a message, when no plan could be made.
  bool Apply(const TSpecimen& specimen, const TAtom* atoms, int numAtoms, int nx, int ny, int planes, int count,
             const AbsorptionTerms& absorption, TArray* const* old, TArray* const* work);

  // Drops the kept tables (the scattering factors changed).
  void Forget();

  // The tables kept now (one per atom type and B); for the tests.
  int KeptTables() const { return int(mTables.size()); }

private:
  struct Column {
    int h = 0, k = 0;
    int64_t pixel = 0;  // y nx + x of (h, k)
    int lFirst = 0, lLast = -1;
    int offset = 0;  // into a table
  };
  struct Layout {
    int nx = 0, ny = 0, planes = 0, count = 0;
    ReciprocalMetric metric;
    double limit = 0, scale = 0;
    AbsorptionTerms absorption;
    bool electron = false, fiveParameter = false;
    bool operator==(const Layout& o) const;
  };
  struct Table {
    int32_t type = 0;
    int16_t Z = 0;
    float B = 0;
    uint64_t used = 0;
    std::vector<float> re, im;  // per coefficient, in column order
  };

  struct Run {
    int h = 0, k = 0, length = 0;
    int64_t pixel = 0;
    int offset = 0;
  };
  void prepare(const Layout& layout);
  void prepareProjected(const Layout& layout);
  void finishPreparing(const Layout& layout);
  void projectedSums(const TAtom* atoms, int numAtoms);
  void slabSums(const TAtom* atoms, int numAtoms);
  const Table& table(const TSpecimen& specimen, const TAtom& atom);
  void phases(const TAtom& atom, int index);
  bool transform();

  Layout mLayout;
  std::vector<Column> mColumns;
  std::vector<Run> mRuns;  // the projected potential's
  int mCoefficients = 0;
  int mHalfL = 0;
  std::vector<std::unique_ptr<Table>> mTables;
  uint64_t mTrial = 0;
  // Per-atom phase tables of the trial: exp(-2 pi i (h x + k y + l z)).
  std::vector<float> mExRe, mExIm, mEyRe, mEyIm, mEzRe, mEzIm;
  std::vector<const Table*> mAtomTables;
  std::vector<int> mOrder;
  std::vector<float> mBinRe, mBinIm;
  std::vector<float> mSumRe, mSumIm, mAccRe, mAccIm;  // per order of a column
  float* mBlock = nullptr;  // n x ny x nx complex, fftwf allocated
  void* mPlan = nullptr;    // fftwf_plan of mBlock, backward, in place
};
