#include "simulation/relaxation/GroupSlabUpdate.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "crystal/Atoms.h"
#include "simulation/cbed/AtomScatteringFactor.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

const double kTwoPi = 4.0 * std::asin(1.0);

// Kept tables beyond those a trial needs (B refinement makes a new one per
// trial; the least recently used goes).
constexpr size_t kKeptTables = 16;

bool SameMetric(const ReciprocalMetric& a, const ReciprocalMetric& b) {
  return a.aa == b.aa && a.bb == b.bb && a.cc == b.cc && a.ab == b.ab && a.ac == b.ac && a.bc == b.bc;
}

bool SameAbsorption(const AbsorptionTerms& a, const AbsorptionTerms& b) {
  return a.model == b.model && a.alpha == b.alpha && a.lenz == b.lenz && a.kiloVolts == b.kiloVolts &&
         a.wavelength == b.wavelength;
}

}  // namespace

bool GroupSlabUpdate::Layout::operator==(const Layout& o) const {
  return nx == o.nx && ny == o.ny && planes == o.planes && count == o.count && SameMetric(metric, o.metric) &&
         limit == o.limit && scale == o.scale && SameAbsorption(absorption, o.absorption) && electron == o.electron &&
         fiveParameter == o.fiveParameter;
}

GroupSlabUpdate::GroupSlabUpdate() = default;

GroupSlabUpdate::~GroupSlabUpdate() {
  const FFTWPlannerLock lock;
  if (mPlan) fftwf_destroy_plan(static_cast<fftwf_plan>(mPlan));
  if (mBlock) fftwf_free(mBlock);
}

void GroupSlabUpdate::Forget() { mTables.clear(); }

// The coefficients of the layout, column by column: every (h, k) of the grid
// with the orders l inside both band limits (a sphere meets each column in
// one interval), |l| below half the planes.
void GroupSlabUpdate::prepare(const Layout& layout) {
  mLayout = layout;
  mTables.clear();
  mColumns.clear();
  const int halfX = layout.nx / 2, halfY = layout.ny / 2;
  mHalfL = layout.planes > 0 ? (layout.planes - 1) / 2 : 0;
  int offset = 0;
  mRuns.clear();
  if (layout.planes == 0) {
    prepareProjected(layout);
    return finishPreparing(layout);
  }
  for (int h = 1 - halfX; h <= halfX; ++h)
    for (int k = 1 - halfY; k <= halfY; ++k) {
      Column c;
      c.h = h, c.k = k;
      for (int l = -mHalfL; l <= mHalfL; ++l) {
        if (layout.metric.length2(h, k, l) > layout.limit) continue;
        if (c.lLast < c.lFirst) c.lFirst = l;
        c.lLast = l;
      }
      if (c.lLast < c.lFirst) continue;
      const int x = h < 0 ? h + layout.nx : h, y = k < 0 ? k + layout.ny : k;
      c.pixel = int64_t(y) * layout.nx + x;
      c.offset = offset;
      offset += c.lLast - c.lFirst + 1;
      mColumns.push_back(c);
    }
  mCoefficients = offset;
  finishPreparing(layout);
}

// The projected potential's coefficients row by row in k, each row as runs
// of consecutive h whose pixels are consecutive too (negative h, then the
// others), so that a trial runs along memory.
void GroupSlabUpdate::prepareProjected(const Layout& layout) {
  const int halfX = layout.nx / 2, halfY = layout.ny / 2;
  int offset = 0;
  for (int k = 1 - halfY; k <= halfY; ++k) {
    const int y = k < 0 ? k + layout.ny : k;
    int low = 1, high = 0;
    for (int h = 1 - halfX; h <= halfX; ++h) {
      if (layout.metric.length2(h, k, 0) > layout.limit) continue;
      if (high < low) low = h;
      high = h;
    }
    if (high < low) continue;
    for (const auto& [first, last] : {std::pair{low, std::min(high, -1)}, std::pair{std::max(low, 0), high}}) {
      if (last < first) continue;
      Run run;
      run.h = first, run.k = k, run.length = last - first + 1, run.offset = offset;
      run.pixel = int64_t(y) * layout.nx + (first < 0 ? first + layout.nx : first);
      mRuns.push_back(run);
      for (int h = first; h <= last; ++h) {
        Column c;
        c.h = h, c.k = k, c.lFirst = c.lLast = 0, c.offset = offset++;
        c.pixel = int64_t(y) * layout.nx + (h < 0 ? h + layout.nx : h);
        mColumns.push_back(c);
      }
    }
  }
  mCoefficients = offset;
}

void GroupSlabUpdate::finishPreparing(const Layout& layout) {
  mBinRe.assign(size_t(layout.count), 0.0f);
  mBinIm.assign(size_t(layout.count), 0.0f);
  const FFTWPlannerLock lock;
  if (mPlan) fftwf_destroy_plan(static_cast<fftwf_plan>(mPlan));
  if (mBlock) fftwf_free(mBlock);
  mPlan = nullptr;
  const size_t complexCount = size_t(layout.count) * size_t(layout.ny) * size_t(layout.nx);
  mBlock = reinterpret_cast<float*>(fftwf_alloc_complex(complexCount));
  if (!mBlock) return;
  auto* c = reinterpret_cast<fftwf_complex*>(mBlock);
  mPlan = layout.count > 1
              ? fftwf_plan_dft_3d(layout.count, layout.ny, layout.nx, c, c, FFTW_BACKWARD, FFTWPlannerFlags())
              : fftwf_plan_dft_2d(layout.ny, layout.nx, c, c, FFTW_BACKWARD, FFTWPlannerFlags());
  std::memset(mBlock, 0, complexCount * 2 * sizeof(float));  // planning may have written it
}

// The scattering factor of every coefficient for atoms of this type and B,
// with its absorptive part as the coefficient kernel forms them, times the
// potential's scale and the slab weight sinc(pi l/n) exp(i pi l/n).
const GroupSlabUpdate::Table& GroupSlabUpdate::table(const TSpecimen& specimen, const TAtom& atom) {
  const float B = float(atom.debyeWaller);
  for (const auto& t : mTables)
    if (t->type == atom.type && t->Z == atom.atomicNumber && t->B == B) {
      t->used = mTrial;
      return *t;
    }
  if (mTables.size() >= kKeptTables) {
    auto oldest = std::min_element(mTables.begin(), mTables.end(),
                                   [](const auto& a, const auto& b) { return a->used < b->used; });
    if ((*oldest)->used != mTrial) mTables.erase(oldest);
  }
  auto t = std::make_unique<Table>();
  t->type = atom.type, t->Z = atom.atomicNumber, t->B = B, t->used = mTrial;
  t->re.resize(size_t(mCoefficients));
  t->im.resize(size_t(mCoefficients));
  const AbsorptionTerms& ab = mLayout.absorption;
  const int n = mLayout.count;
  for (const Column& c : mColumns) {
    const bool lenzLine = c.h == 0 && c.k == 0 && ab.lenz && ab.any();
    for (int l = c.lFirst; l <= c.lLast; ++l) {
      const double g2 = mLayout.metric.length2(c.h, c.k, l);
      double f = specimen.ScatteringFactor(float(g2), atom.type, atom.atomicNumber, B);
      double fAbs = 0.0;
      const double s = 0.5 * std::sqrt(g2);
      if (ab.model == 3 && B >= 0.001f && B <= 2.0f) {
        double elastic = 0.0, absorptive = 0.0;
        if (atomScatteringFactor(atom.symbol, B, s, ab.kiloVolts, elastic, absorptive) == 0) {
          f = elastic;
          fAbs = absorptive;
        } else {
          f = fAbs = 0.0;
        }
      }
      const double lenz = lenzLine ? InelasticAbsorptionLenzModel(float(s), atom.atomicNumber, B,
                                                                  float(ab.kiloVolts), float(ab.wavelength))
                                   : 0.0;
      const double fa = ab.model == 2 ? ab.alpha * f + lenz : (ab.model == 3 ? fAbs + lenz : 0.0);
      const double w = mLayout.scale * SlabWeight(l, n);
      const double angle = M_PI * double(l) / double(n);
      const double wr = w * std::cos(angle), wi = w * std::sin(angle);
      const size_t at = size_t(c.offset + l - c.lFirst);
      t->re[at] = float(f * wr - fa * wi);
      t->im[at] = float(f * wi + fa * wr);
    }
  }
  mTables.push_back(std::move(t));
  return *mTables.back();
}

void GroupSlabUpdate::phases(const TAtom& atom, int index) {
  const int halfX = mLayout.nx / 2, halfY = mLayout.ny / 2;
  const size_t nxT = size_t(2 * halfX + 1), nyT = size_t(2 * halfY + 1), nzT = size_t(2 * mHalfL + 1);
  PhaseTable(atom.x, halfX, &mExRe[size_t(index) * nxT], &mExIm[size_t(index) * nxT]);
  PhaseTable(atom.y, halfY, &mEyRe[size_t(index) * nyT], &mEyIm[size_t(index) * nyT]);
  PhaseTable(atom.z, mHalfL, &mEzRe[size_t(index) * nzT], &mEzIm[size_t(index) * nzT]);
}

bool GroupSlabUpdate::Apply(const TSpecimen& specimen, const TAtom* atoms, int numAtoms, int nx, int ny, int planes,
                            int count, const AbsorptionTerms& absorption, TArray* const* old, TArray* const* work) {
  count = std::max(count, 1);
  Layout layout;
  layout.nx = nx, layout.ny = ny, layout.planes = planes, layout.count = count;
  layout.metric = ReciprocalMetricOf(specimen);
  layout.limit = planes > 0 ? std::min(VolumeBandLimit2(specimen, nx, ny, planes), PlaneBandLimit2(specimen, nx, ny))
                             : PlaneBandLimit2(specimen, nx, ny);
  layout.scale = specimen.mVolume > 0.0 ? kPotentialScale / specimen.mVolume : 0.0;
  layout.absorption = absorption;
  layout.electron = specimen.mUseElectronScatteringParameters;
  layout.fiveParameter = specimen.mUse5ParameterXRayFit;
  if (!(layout == mLayout) || !mBlock) prepare(layout);
  if (!mBlock || !mPlan) {
    PutMessage("Unable to create the FFT plan for the slab potentials");
    return false;
  }
  ++mTrial;
  const int halfX = nx / 2, halfY = ny / 2;
  const size_t nxT = size_t(2 * halfX + 1), nyT = size_t(2 * halfY + 1), nzT = size_t(2 * mHalfL + 1);
  // Atoms of one table side by side, so that their structure sum meets the
  // table once.
  std::vector<int>& order = mOrder;
  order.resize(size_t(std::max(numAtoms, 0)));
  for (int a = 0; a < numAtoms; ++a) order[size_t(a)] = a;
  mAtomTables.assign(size_t(std::max(numAtoms, 0)), nullptr);
  for (int a = 0; a < numAtoms; ++a) mAtomTables[size_t(a)] = &table(specimen, atoms[a]);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return mAtomTables[size_t(a)] < mAtomTables[size_t(b)]; });
  mExRe.resize(size_t(numAtoms) * nxT), mExIm.resize(mExRe.size());
  mEyRe.resize(size_t(numAtoms) * nyT), mEyIm.resize(mEyRe.size());
  mEzRe.resize(size_t(numAtoms) * nzT), mEzIm.resize(mEzRe.size());
  for (int j = 0; j < numAtoms; ++j) phases(atoms[order[size_t(j)]], j);

  // The block is all 0 here (made so, and cleared again as it is added).
  const int64_t plane = int64_t(nx) * ny;
  if (planes == 0)
    projectedSums(atoms, numAtoms);
  else
    slabSums(atoms, numAtoms);
  fftwf_execute(static_cast<fftwf_plan>(mPlan));
  for (int s = 0; s < count; ++s) {
    work[s]->MakeComplex();
    float* w = work[s]->data;
    const float* o = old[s]->data;
    float* b = mBlock + 2 * int64_t(s) * plane;
    for (int64_t i = 0; i < 2 * plane; ++i) {
      w[i] = o[i] + b[i];
      b[i] = 0.0f;
    }
    work[s]->InvalidateStatistics();
  }
  return true;
}

// Along each run: the structure sum of each table's atoms times the table.
void GroupSlabUpdate::projectedSums(const TAtom* atoms, int numAtoms) {
  const int halfX = mLayout.nx / 2, halfY = mLayout.ny / 2;
  const size_t nxT = size_t(2 * halfX + 1), nyT = size_t(2 * halfY + 1);
  const std::vector<int>& order = mOrder;
  const size_t longest = size_t(mLayout.nx);
  mSumRe.resize(longest), mSumIm.resize(longest), mAccRe.resize(longest), mAccIm.resize(longest);
  float* __restrict sRe = mSumRe.data();
  float* __restrict sIm = mSumIm.data();
  float* __restrict accRe = mAccRe.data();
  float* __restrict accIm = mAccIm.data();
  for (const Run& run : mRuns) {
    const int n = run.length;
    bool firstTable = true;
    for (int j = 0; j < numAtoms;) {
      const Table& t = *mAtomTables[size_t(order[size_t(j)])];
      for (bool firstAtom = true; j < numAtoms && mAtomTables[size_t(order[size_t(j)])] == &t; ++j, firstAtom = false) {
        const size_t at = size_t(j);
        const float o = float(atoms[order[at]].occupancy);
        const float yr = o * mEyRe[at * nyT + size_t(run.k + halfY)], yi = o * mEyIm[at * nyT + size_t(run.k + halfY)];
        const float* __restrict xRe = mExRe.data() + at * nxT + size_t(run.h + halfX);
        const float* __restrict xIm = mExIm.data() + at * nxT + size_t(run.h + halfX);
        if (firstAtom) {
          for (int i = 0; i < n; ++i) {
            sRe[i] = xRe[i] * yr - xIm[i] * yi;
            sIm[i] = xRe[i] * yi + xIm[i] * yr;
          }
        } else {
          for (int i = 0; i < n; ++i) {
            sRe[i] += xRe[i] * yr - xIm[i] * yi;
            sIm[i] += xRe[i] * yi + xIm[i] * yr;
          }
        }
      }
      const float* __restrict tRe = t.re.data() + run.offset;
      const float* __restrict tIm = t.im.data() + run.offset;
      if (firstTable) {
        for (int i = 0; i < n; ++i) {
          accRe[i] = tRe[i] * sRe[i] - tIm[i] * sIm[i];
          accIm[i] = tRe[i] * sIm[i] + tIm[i] * sRe[i];
        }
      } else {
        for (int i = 0; i < n; ++i) {
          accRe[i] += tRe[i] * sRe[i] - tIm[i] * sIm[i];
          accIm[i] += tRe[i] * sIm[i] + tIm[i] * sRe[i];
        }
      }
      firstTable = false;
    }
    if (firstTable) continue;  // no atoms: the block keeps its zeros
    float* p = mBlock + 2 * run.pixel;
    for (int i = 0; i < n; ++i) {
      p[2 * i] = accRe[i];
      p[2 * i + 1] = accIm[i];
    }
  }
}

// Per column: the structure sums over its orders, times the tables, folded
// onto the slabs.
void GroupSlabUpdate::slabSums(const TAtom* atoms, int numAtoms) {
  const int halfX = mLayout.nx / 2, halfY = mLayout.ny / 2;
  const size_t nxT = size_t(2 * halfX + 1), nyT = size_t(2 * halfY + 1), nzT = size_t(2 * mHalfL + 1);
  const std::vector<int>& order = mOrder;
  const int count = mLayout.count;
  const int64_t plane = int64_t(mLayout.nx) * mLayout.ny;
  float* binRe = mBinRe.data();
  float* binIm = mBinIm.data();
  mSumRe.resize(nzT), mSumIm.resize(nzT), mAccRe.resize(nzT), mAccIm.resize(nzT);
  for (const Column& c : mColumns) {
    const int first = c.lFirst + mHalfL, orders = c.lLast - c.lFirst + 1;
    float* __restrict accRe = mAccRe.data() + first;
    float* __restrict accIm = mAccIm.data() + first;
    float* __restrict sRe = mSumRe.data() + first;
    float* __restrict sIm = mSumIm.data() + first;
    std::fill(accRe, accRe + orders, 0.0f);
    std::fill(accIm, accIm + orders, 0.0f);
    for (int j = 0; j < numAtoms;) {
      const Table& t = *mAtomTables[size_t(order[size_t(j)])];
      // The structure sum of the table's atoms over the column's orders:
      // x and y phases times occupancy, times the z phase of every order.
      std::fill(sRe, sRe + orders, 0.0f);
      std::fill(sIm, sIm + orders, 0.0f);
      for (; j < numAtoms && mAtomTables[size_t(order[size_t(j)])] == &t; ++j) {
        const size_t at = size_t(j);
        const float o = float(atoms[order[at]].occupancy);
        const float xr = mExRe[at * nxT + size_t(c.h + halfX)], xi = mExIm[at * nxT + size_t(c.h + halfX)];
        const float yr = mEyRe[at * nyT + size_t(c.k + halfY)], yi = mEyIm[at * nyT + size_t(c.k + halfY)];
        const float pRe = o * (xr * yr - xi * yi), pIm = o * (xr * yi + xi * yr);
        const float* __restrict zRe = mEzRe.data() + at * nzT + size_t(first);
        const float* __restrict zIm = mEzIm.data() + at * nzT + size_t(first);
        for (int i = 0; i < orders; ++i) {
          sRe[i] += pRe * zRe[i] - pIm * zIm[i];
          sIm[i] += pRe * zIm[i] + pIm * zRe[i];
        }
      }
      const float* __restrict tRe = t.re.data() + c.offset;
      const float* __restrict tIm = t.im.data() + c.offset;
      for (int i = 0; i < orders; ++i) {
        accRe[i] += tRe[i] * sRe[i] - tIm[i] * sIm[i];
        accIm[i] += tRe[i] * sIm[i] + tIm[i] * sRe[i];
      }
    }
    // The orders folded onto the slabs: l and l + n meet in one bin.
    std::fill(binRe, binRe + count, 0.0f);
    std::fill(binIm, binIm + count, 0.0f);
    int bin = ((c.lFirst % count) + count) % count;
    for (int i = 0; i < orders; ++i) {
      binRe[bin] += accRe[i];
      binIm[bin] += accIm[i];
      if (++bin == count) bin = 0;
    }
    for (int s = 0; s < count; ++s) {
      float* p = mBlock + 2 * (int64_t(s) * plane + c.pixel);
      p[0] = binRe[s];
      p[1] = binIm[s];
    }
  }
}
