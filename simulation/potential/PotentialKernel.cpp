#include "simulation/potential/PotentialKernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <new>

#include "core/numeric/Abort.h"
#include "core/numeric/OutOfMemory.h"
#include "crystal/TCrystal.h"
#include "simulation/cbed/AtomScatteringFactor.h"

namespace {

const double kTwoPi = 4.0 * std::asin(1.0);

// Atoms that share type, atomic number and Debye-Waller factor share their
// scattering factors.
struct AtomGroup {
  int16_t type = 0;
  int16_t Z = 0;
  float B = 0.0f;
  const char* symbol = nullptr;
  std::vector<int> atoms;  // indices into the request's atom list
};

std::vector<AtomGroup> GroupAtoms(const PotentialKernelRequest& r) {
  std::vector<int> indices = r.selection;
  if (indices.empty())
    for (int i = r.begin; i < r.end; ++i) indices.push_back(i);
  std::vector<AtomGroup> groups;
  for (int i : indices) {
    const TAtom& atom = r.atoms[i];
    const float B = float(atom.debyeWaller);
    auto found = std::find_if(groups.begin(), groups.end(), [&](const AtomGroup& g) {
      return g.type == int16_t(atom.type) && g.Z == atom.atomicNumber && g.B == B;
    });
    if (found == groups.end()) {
      groups.push_back(AtomGroup{int16_t(atom.type), atom.atomicNumber, B, atom.symbol, {}});
      found = groups.end() - 1;
    }
    found->atoms.push_back(i);
  }
  return groups;
}

// The slab mean of exp(2 pi i n z) over a slice of thickness 1/numSlices,
// sin(pi n/numSlices) / (pi n/numSlices), for n = 0 .. half.
std::vector<double> SlabWeights(int half, int numSlices) {
  std::vector<double> w(size_t(half) + 1, 1.0);
  for (int n = 1; n <= half; ++n) w[size_t(n)] = SlabWeight(n, numSlices);
  return w;
}

// Largest |l| any coefficient inside the band limit can have: g.c = l gives
// |g| >= |l| / |c|, and |c|^2 is the cc element of the direct metric.
int MaxOrder(const ReciprocalMetric& m, double gLimit2) {
  const double det = m.aa * (m.bb * m.cc - m.bc * m.bc) - m.ab * (m.ab * m.cc - m.bc * m.ac) +
                     m.ac * (m.ab * m.bc - m.bb * m.ac);
  if (det <= 0.0) return 0;
  const double c2 = (m.aa * m.bb - m.ab * m.ab) / det;
  return int(std::floor(std::sqrt(gLimit2 * c2) + 1e-9));
}

struct OrderRange {
  int first = 0, last = -1;
  bool empty() const { return last < first; }
};

// The orders l in [lowest, highest] with |g(h, k, l)|^2 <= limit.
OrderRange Orders(const ReciprocalMetric& m, double limit, int h, int k, int lowest, int highest) {
  OrderRange range;
  if (m.cc <= 0.0) {
    if (lowest <= 0 && highest >= 0 && m.length2(h, k, 0) <= limit) range.first = range.last = 0;
    return range;
  }
  const double b = double(h) * m.ac + double(k) * m.bc;
  const double c = m.length2(h, k, 0) - limit;
  const double disc = b * b - m.cc * c;
  if (disc < 0.0) return range;
  const double root = std::sqrt(disc);
  int lo = int(std::ceil((-b - root) / m.cc)) - 1;
  int hi = int(std::floor((-b + root) / m.cc)) + 1;
  lo = std::max(lo, lowest);
  hi = std::min(hi, highest);
  while (lo <= hi && m.length2(h, k, lo) > limit) ++lo;
  while (hi >= lo && m.length2(h, k, hi) > limit) --hi;
  range.first = lo;
  range.last = hi;
  return range;
}

// The phase tables of one kernel in one block of memory, kept by the thread
// that made the kernel for its next one. The image calculations make a
// kernel per slice of every configuration, on several workers at once:
// fresh tables each time were zero-filled and faulted in page by page, and
// freeing them shot down the other threads' page mappings, work that grew
// with the number of threads. A kernel made while another one of the same
// thread is alive (a calculation started from the events processed while
// one waits) gets a block of its own. Blocks above kKeptFloats are not kept.
class TableLease {
public:
  TableLease() = default;
  TableLease(const TableLease&) = delete;
  TableLease& operator=(const TableLease&) = delete;
  ~TableLease() {
    if (!block) return;
    Spare& kept = spare();
    if (capacity <= kKeptFloats && kept.count < kKeptBlocks) kept.blocks[kept.count++] = {std::move(block), capacity};
  }

  // Room for count atoms' tables of nxT, nyT and nzT entries; the contents
  // are left as they are.
  void assign(size_t count, int nxT, int nyT, int nzT) {
    xSize = count * size_t(nxT);
    ySize = count * size_t(nyT);
    zSize = count * size_t(nzT);
    atoms = count;
    const size_t needed = 2 * (xSize + ySize + zSize) + atoms;
    if (!block) {
      Spare& kept = spare();
      if (kept.count > 0) {
        Kept& last = kept.blocks[--kept.count];
        block = std::move(last.block);
        capacity = last.capacity;
      }
    }
    if (!block || capacity < needed) {
      block.reset();
      try {
        block.reset(new float[needed]);  // not zero-filled: every entry is written
      } catch (const std::bad_alloc&) {
        throw AllocationFailure(int64_t(needed * sizeof(float)));
      }
      capacity = needed;
    }
  }
  float* exRe() const { return block.get(); }
  float* exIm() const { return exRe() + xSize; }
  float* eyRe() const { return exIm() + xSize; }
  float* eyIm() const { return eyRe() + ySize; }
  float* ezRe() const { return eyIm() + ySize; }
  float* ezIm() const { return ezRe() + zSize; }
  float* occupancy() const { return ezIm() + zSize; }

private:
  struct Kept {
    std::unique_ptr<float[]> block;
    size_t capacity = 0;
  };
  static constexpr size_t kKeptFloats = size_t(4) << 20;  // 16 MB
  static constexpr size_t kKeptBlocks = 2;
  // Room for the kept blocks from the start: a lease's end keeps its block
  // without allocating (in a destructor, a failed allocation would end the
  // program).
  struct Spare {
    std::array<Kept, kKeptBlocks> blocks;
    size_t count = 0;
  };
  static Spare& spare() {
    thread_local Spare kept;
    return kept;
  }

  std::unique_ptr<float[]> block;
  size_t capacity = 0;
  size_t xSize = 0, ySize = 0, zSize = 0, atoms = 0;
};

// Adjacent h rows one worker takes at a time.
constexpr int kRowsPerBlock = 8;

class Kernel {
public:
  Kernel(const PotentialKernelRequest& request, float* out) : r(request), out(out) {
    groups = GroupAtoms(r);
    halfX = r.nx / 2;
    halfY = r.ny / 2;
    switch (r.form) {
      case PotentialForm::Projected: halfL = 0; break;
      case PotentialForm::Slab: halfL = MaxOrder(r.metric, r.gLimit2); break;
      case PotentialForm::Volume: halfL = std::min(r.nz / 2, MaxOrder(r.metric, r.gLimit2)); break;
    }
    buildTables();
  }

  bool run() {
    const int numRows = r.nx;  // h = 1 - nx/2 .. nx/2
    if (r.reflections) rowReflections.assign(size_t(numRows), {});
    std::atomic<bool> stopped{false};
    // Rows in blocks of adjacent h: a row writes one column of the output
    // (and its mate), so workers on neighbouring rows would share every
    // cache line of their columns.
    const int blocks = (numRows + kRowsPerBlock - 1) / kRowsPerBlock;
    RunInParallel(
        blocks, r.threads,
        [&](int block) {
          if (stopped.load(std::memory_order_relaxed) || gAbort.load()) {
            stopped = true;
            return;
          }
          runBlock(block * kRowsPerBlock, std::min(numRows, (block + 1) * kRowsPerBlock));
        },
        r.tick);
    if (r.reflections)
      for (auto& list : rowReflections) r.reflections->insert(r.reflections->end(), list.begin(), list.end());
    return !stopped;
  }

private:
  // Per-atom phase tables, atoms in group order: ex over h, ey over k, ez
  // over l (with the slab weights for the Slab form).
  void buildTables() {
    const int nxT = 2 * halfX + 1, nyT = 2 * halfY + 1, nzT = 2 * halfL + 1;
    std::vector<int> order;  // atom indices in group order
    for (const AtomGroup& g : groups) order.insert(order.end(), g.atoms.begin(), g.atoms.end());
    const int count = int(order.size());
    tables.assign(size_t(count), nxT, nyT, nzT);
    exRe = tables.exRe();
    exIm = tables.exIm();
    eyRe = tables.eyRe();
    eyIm = tables.eyIm();
    ezRe = tables.ezRe();
    ezIm = tables.ezIm();
    occupancy = tables.occupancy();
    const double zCentre = (double(r.slice) + 0.5) / double(std::max(r.numSlices, 1));
    const bool slab = r.form == PotentialForm::Slab;
    const std::vector<double> weights = SlabWeights(halfL, std::max(r.numSlices, 1));
    // A few table entries per atom and order: worth sharing out only for large
    // cells.
    constexpr int kAtomsPerTask = 64;
    const int threads = count >= 32 * kAtomsPerTask ? r.threads : 1;
    RunInParallel((count + kAtomsPerTask - 1) / kAtomsPerTask, threads, [&](int task) {
      for (int a = task * kAtomsPerTask; a < std::min(count, (task + 1) * kAtomsPerTask); ++a) {
        const TAtom& atom = r.atoms[order[size_t(a)]];
        occupancy[size_t(a)] = float(atom.occupancy);
        PhaseTable(atom.x, halfX, &exRe[size_t(a) * nxT], &exIm[size_t(a) * nxT]);
        PhaseTable(atom.y, halfY, &eyRe[size_t(a) * nyT], &eyIm[size_t(a) * nyT]);
        if (slab)
          PhaseTable(atom.z - zCentre, halfL, &ezRe[size_t(a) * nzT], &ezIm[size_t(a) * nzT], weights.data());
        else
          PhaseTable(atom.z, halfL, &ezRe[size_t(a) * nzT], &ezIm[size_t(a) * nzT]);
      }
    });
  }

  struct Column {
    int k;
    OrderRange orders;
    int offset;  // into the row's structure sums
  };

  void factors(const AtomGroup& g, double g2, double& f, double& fAbs, double& fLenz, bool lenzLine) const {
    f = r.factors->ScatteringFactor(float(g2), g.type, g.Z, g.B);
    fAbs = 0.0;
    const double s = 0.5 * std::sqrt(g2);
    if (r.absorption.model == 3 && g.B >= 0.001f && g.B <= 2.0f) {
      double elastic = 0.0, absorptive = 0.0;
      if (atomScatteringFactor(g.symbol, g.B, s, r.absorption.kiloVolts, elastic, absorptive) == 0) {
        f = elastic;
        fAbs = absorptive;
      } else {
        f = fAbs = 0.0;
      }
    }
    fLenz = 0.0;
    if (lenzLine && r.absorption.lenz && r.absorption.any())
      fLenz = InelasticAbsorptionLenzModel(float(s), g.Z, g.B, float(r.absorption.kiloVolts),
                                           float(r.absorption.wavelength));
  }

  float* slot(int h, int k, int l) const {
    const int x = h < 0 ? h + r.nx : h;
    const int y = k < 0 ? k + r.ny : k;
    const int z = l < 0 ? l + r.nz : l;
    return out + 2 * (int64_t(x) + int64_t(r.nx) * (int64_t(y) + int64_t(r.ny) * z));
  }

  void store(int h, int k, int l, std::complex<double> e, std::complex<double> absorptive, bool mate) const {
    if (r.dropImaginary && !r.absorption.any()) e.imag(0.0);
    float* p = slot(h, k, l);
    p[0] = float(e.real() - absorptive.imag());
    p[1] = float(e.imag() + absorptive.real());
    if (!mate) return;
    float* q = slot(-h, -k, -l);
    q[0] = float(e.real() + absorptive.imag());
    q[1] = float(-e.imag() + absorptive.real());
  }

  // The rows of one block: the coefficients each row needs, structure sums
  // of all of them atom by atom (an atom's tables stay in the cache for the
  // whole block), then scattering factors and stores row by row.
  struct RowWork {
    int h = 0, row = 0;
    std::vector<Column> columns;
    int size = 0;
    std::vector<float> sRe, sIm;
  };

  void runBlock(int firstRow, int endRow) {
    const bool volume = r.form == PotentialForm::Volume;
    const int kFirst = volume ? 1 - halfY : 0;
    std::vector<RowWork> block;
    for (int row = firstRow; row < endRow; ++row) {
      RowWork w;
      w.h = 1 - halfX + row;
      w.row = row;
      for (int k = kFirst; k <= halfY; ++k) {
        OrderRange orders = volume ? Orders(r.metric, r.gLimit2, w.h, k, 0, halfL)
                                   : Orders(r.metric, r.gLimit2, w.h, k, -halfL, halfL);
        if (orders.empty()) continue;
        w.columns.push_back(Column{k, orders, w.size});
        w.size += orders.last - orders.first + 1;
      }
      if (w.columns.empty()) {
        if (r.rowsDone) r.rowsDone->fetch_add(1);
        continue;
      }
      const size_t sums = groups.size() * size_t(w.size);
      try {
        w.sRe.assign(sums, 0.0f);
        w.sIm.assign(sums, 0.0f);
      } catch (const std::bad_alloc&) {
        throw AllocationFailure(int64_t(sums * sizeof(float)));
      }
      block.push_back(std::move(w));
    }
    accumulate(block);
    for (RowWork& w : block) {
      combine(w.h, w.row, w.columns, w.size, w.sRe, w.sIm);
      if (r.rowsDone) r.rowsDone->fetch_add(1);
    }
  }

  // Structure sums per group: S(k, l) = sum o exp(-2 pi i (h x + k y + l z)),
  // the atoms in group order for every coefficient.
  void accumulate(std::vector<RowWork>& block) const {
    int first = 0;  // the group's first atom in table order
    for (size_t gi = 0; gi < groups.size(); ++gi) {
      const int end = first + int(groups[gi].atoms.size());
      if (halfL == 0)
        accumulateFlat(block, gi, first, end);
      else
        for (int a = first; a < end; ++a) accumulateOrders(block, gi, a);
      first = end;
    }
  }

  // One order (projected potentials): a row's columns are the consecutive k
  // of one interval, one slot each. The atoms [first, end) of group gi pass
  // over a row kAtomsPerPass at a time, so that the row's sums are loaded
  // and stored once per pass instead of once per atom; every sum still adds
  // the atoms one by one in table order, the same bits as atom by atom.
  void accumulateFlat(std::vector<RowWork>& block, size_t gi, int first, int end) const {
    const int nxT = 2 * halfX + 1, nyT = 2 * halfY + 1;
    for (int a = first; a < end; a += kAtomsPerPass) {
      const int atoms = std::min(kAtomsPerPass, end - a);
      for (RowWork& w : block) {
        AtomPass pass;
        const int k0 = w.columns.front().k;
        for (int j = 0; j < atoms; ++j) {
          const size_t at = size_t(a + j);
          const float o = occupancy[at];
          pass.pRe[j] = o * exRe[at * nxT + size_t(w.h + halfX)];
          pass.pIm[j] = o * exIm[at * nxT + size_t(w.h + halfX)];
          pass.cRe[j] = &eyRe[at * nyT + size_t(halfY + k0)];
          pass.cIm[j] = &eyIm[at * nyT + size_t(halfY + k0)];
        }
        float* gRe = &w.sRe[gi * size_t(w.size)];
        float* gIm = &w.sIm[gi * size_t(w.size)];
        if (atoms == kAtomsPerPass)
          addFullPass(pass, w.size, gRe, gIm);
        else
          for (int j = 0; j < atoms; ++j) addAtom(pass, j, w.size, gRe, gIm);
      }
    }
  }

  // Up to kAtomsPerPass atoms of one row: x phase times occupancy, and
  // their y tables from the row's first k.
  static constexpr int kAtomsPerPass = 4;
  struct AtomPass {
    float pRe[kAtomsPerPass] = {}, pIm[kAtomsPerPass] = {};
    const float* cRe[kAtomsPerPass] = {};
    const float* cIm[kAtomsPerPass] = {};
  };

  static void addFullPass(const AtomPass& p, int size, float* __restrict gRe, float* __restrict gIm) {
    const float *c0Re = p.cRe[0], *c0Im = p.cIm[0], *c1Re = p.cRe[1], *c1Im = p.cIm[1];
    const float *c2Re = p.cRe[2], *c2Im = p.cIm[2], *c3Re = p.cRe[3], *c3Im = p.cIm[3];
    for (int i = 0; i < size; ++i) {
      float re = gRe[i], im = gIm[i];
      re += p.pRe[0] * c0Re[i] - p.pIm[0] * c0Im[i];
      im += p.pRe[0] * c0Im[i] + p.pIm[0] * c0Re[i];
      re += p.pRe[1] * c1Re[i] - p.pIm[1] * c1Im[i];
      im += p.pRe[1] * c1Im[i] + p.pIm[1] * c1Re[i];
      re += p.pRe[2] * c2Re[i] - p.pIm[2] * c2Im[i];
      im += p.pRe[2] * c2Im[i] + p.pIm[2] * c2Re[i];
      re += p.pRe[3] * c3Re[i] - p.pIm[3] * c3Im[i];
      im += p.pRe[3] * c3Im[i] + p.pIm[3] * c3Re[i];
      gRe[i] = re;
      gIm[i] = im;
    }
  }

  static void addAtom(const AtomPass& p, int j, int size, float* __restrict gRe, float* __restrict gIm) {
    const float pRe = p.pRe[j], pIm = p.pIm[j];
    const float *cRe = p.cRe[j], *cIm = p.cIm[j];
    for (int i = 0; i < size; ++i) {
      gRe[i] += pRe * cRe[i] - pIm * cIm[i];
      gIm[i] += pRe * cIm[i] + pIm * cRe[i];
    }
  }

  // Orders in l (slab and 3-D forms): atom a of group gi over every column
  // of every row of the block.
  void accumulateOrders(std::vector<RowWork>& block, size_t gi, int a) const {
    const int nxT = 2 * halfX + 1, nyT = 2 * halfY + 1, nzT = 2 * halfL + 1;
    const float o = occupancy[size_t(a)];
    const float* yRe = &eyRe[size_t(a) * nyT + size_t(halfY)];
    const float* yIm = &eyIm[size_t(a) * nyT + size_t(halfY)];
    const float* zRe = &ezRe[size_t(a) * nzT + size_t(halfL)];
    const float* zIm = &ezIm[size_t(a) * nzT + size_t(halfL)];
    for (RowWork& w : block) {
      float* gRe = &w.sRe[gi * size_t(w.size)];
      float* gIm = &w.sIm[gi * size_t(w.size)];
      const float pRe = o * exRe[size_t(a) * nxT + size_t(w.h + halfX)];
      const float pIm = o * exIm[size_t(a) * nxT + size_t(w.h + halfX)];
      for (const Column& c : w.columns) {
        const float qRe = pRe * yRe[c.k] - pIm * yIm[c.k];
        const float qIm = pRe * yIm[c.k] + pIm * yRe[c.k];
        float* outRe = gRe + c.offset - c.orders.first;
        float* outIm = gIm + c.offset - c.orders.first;
        for (int l = c.orders.first; l <= c.orders.last; ++l) {
          outRe[l] += qRe * zRe[l] - qIm * zIm[l];
          outIm[l] += qRe * zIm[l] + qIm * zRe[l];
        }
      }
    }
  }

  void combine(int h, int row, const std::vector<Column>& columns, int size, const std::vector<float>& sRe,
               const std::vector<float>& sIm) {
    const bool volume = r.form == PotentialForm::Volume;
    const AbsorptionTerms& ab = r.absorption;
    for (const Column& c : columns) {
      std::complex<double> eSum, aSum, lSum;
      const bool lenzLine = h == 0 && c.k == 0;
      for (int l = c.orders.first; l <= c.orders.last; ++l) {
        const double g2 = r.metric.length2(h, c.k, l);
        std::complex<double> e, a, lenz;
        const size_t at = size_t(c.offset + l - c.orders.first);
        for (size_t gi = 0; gi < groups.size(); ++gi) {
          const std::complex<double> s(sRe[gi * size_t(size) + at], sIm[gi * size_t(size) + at]);
          if (s == 0.0) continue;
          double f, fAbs, fLenz;
          factors(groups[gi], g2, f, fAbs, fLenz, lenzLine);
          e += f * s;
          a += fAbs * s;
          lenz += fLenz * s;
        }
        e *= r.scale;
        a *= r.scale;
        lenz *= r.scale;
        if (volume) {
          store(h, c.k, l, e, absorptive(e, a, lenz), l > 0);
        } else {
          eSum += e;
          aSum += a;
          lSum += lenz;
        }
      }
      if (volume) continue;
      store(h, c.k, 0, eSum, absorptive(eSum, aSum, lSum), c.k > 0);
      if (r.reflections && std::abs(eSum) > 0.1) {
        KernelReflection k;
        k.h = int16_t(h);
        k.k = int16_t(c.k);
        k.u = float(std::sqrt(r.metric.length2(h, c.k, 0)));
        k.elasticRe = eSum.real();
        k.elasticIm = eSum.imag();
        k.phonon = ab.model == 2 ? ab.alpha * std::abs(eSum) : (ab.model == 3 ? std::abs(aSum) : 0.0);
        k.inelastic = ab.any() && ab.lenz ? std::abs(lSum) : 0.0;
        rowReflections[size_t(row)].push_back(k);
      }
    }
  }

  // The imaginary potential's coefficient for the stored E + i * it.
  std::complex<double> absorptive(std::complex<double> e, std::complex<double> a, std::complex<double> lenz) const {
    const AbsorptionTerms& ab = r.absorption;
    const std::complex<double> l = ab.lenz ? lenz : std::complex<double>(0.0);
    if (ab.model == 2) return ab.alpha * e + l;
    if (ab.model == 3) return a + l;
    return 0.0;
  }

  const PotentialKernelRequest& r;
  float* out;
  std::vector<AtomGroup> groups;
  int halfX = 0, halfY = 0, halfL = 0;
  // Every entry is written by buildTables before it is read.
  TableLease tables;
  float *exRe = nullptr, *exIm = nullptr, *eyRe = nullptr, *eyIm = nullptr, *ezRe = nullptr, *ezIm = nullptr,
        *occupancy = nullptr;
  std::vector<std::vector<KernelReflection>> rowReflections;
};

}  // namespace

void PhaseTable(double t, int half, float* re, float* im, const double* weights) {
  const double phase = kTwoPi * (t - std::floor(t));  // the same powers, a smaller angle
  const double c1 = std::cos(phase), s1 = std::sin(phase);
  double c = 1.0, s = 0.0;
  re[half] = 1.0f;
  im[half] = -0.0f;
  for (int n = 1; n <= half; ++n) {
    const double next = c * c1 - s * s1;
    s = s * c1 + c * s1;
    c = next;
    const double w = weights ? weights[n] : 1.0;
    re[half + n] = float(w * c);
    im[half + n] = float(-w * s);
    re[half - n] = float(w * c);
    im[half - n] = float(w * s);
  }
}

double SlabWeight(int l, int numSlices) {
  if (l == 0) return 1.0;
  if (l % numSlices == 0) return 0.0;
  const double x = M_PI * double(l) / double(numSlices);
  return std::sin(x) / x;
}

ReciprocalMetric ReciprocalMetricOf(const TCrystal& cell) {
  ReciprocalMetric m;
  m.aa = cell.mAStar * cell.mAStar;
  m.bb = cell.mBStar * cell.mBStar;
  m.cc = cell.mCStar * cell.mCStar;
  m.ab = cell.mAStar * cell.mBStar * cell.mCosGammaStar;
  m.ac = cell.mAStar * cell.mCStar * cell.mCosBetaStar;
  m.bc = cell.mBStar * cell.mCStar * cell.mCosAlphaStar;
  return m;
}

AbsorptionTerms AbsorptionTermsOf(const AbsorptionControl& control, double kiloVolts, double wavelength) {
  AbsorptionTerms terms;
  terms.model = control.model;
  terms.alpha = double(control.percentage) / 100.0;
  terms.lenz = control.flag != 0 && (control.model == 2 || control.model == 3);
  terms.kiloVolts = kiloVolts;
  terms.wavelength = wavelength;
  return terms;
}

bool RunPotentialKernel(const PotentialKernelRequest& request, float* coefficients) {
  if (!request.atoms || !request.factors || request.nx < 2 || request.ny < 2) return true;
  if (request.selection.empty() && request.end <= request.begin) return true;
  Kernel kernel(request, coefficients);
  return kernel.run();
}

double InelasticAbsorptionLenzModel(float s, int16_t Z, float /*unused*/, float kiloVolts, float wavelength) {
  const float theta = s * wavelength;
  const float gamma = kiloVolts / 511.0f + 1.0f;
  const float m0v2 = 1000.0f * kiloVolts * (gamma + 1.0f) / (gamma * gamma);  // eV
  const float thetaE = 13.5f * float(Z) * 0.5f / m0v2;
  const float k = 2590.0f * gamma * std::sqrt(1.0f - 1.0f / (gamma * gamma));  // 1/nm
  const float P = 4.0f * gamma * gamma * float(Z) / (k * k * k * k * 0.0529f * 0.0529f);
  const float theta0 = (1.0f / k) / (0.0529f * std::pow(float(Z), -0.35f));
  const float T = theta * theta + thetaE * thetaE;
  const float t0 = theta0 * theta0;
  const double value = (P / (T * T)) * (1.0 - double(t0 * t0) / double((t0 + T) * (t0 + T)));
  return 10.0 * std::sqrt(std::max(value, 0.0));
}

bool InversionSymmetricAboutOrigin(const TAtom* atoms, int begin, int end, bool withZ) {
  constexpr double kTolerance = 1e-5;
  auto fold = [](double v) { return v - std::floor(v); };
  auto near = [&](double a, double b) {
    const double d = std::fabs(fold(a) - fold(b));
    return std::min(d, 1.0 - d) < kTolerance;
  };
  // Atoms sorted by their folded x; the partner of an atom lies at x = -x.
  std::vector<std::pair<double, int>> byX;
  for (int i = begin; i < end; ++i) byX.emplace_back(fold(atoms[i].x), i);
  std::sort(byX.begin(), byX.end());
  auto partnerIn = [&](const TAtom& a, double low, double high) {
    auto it = std::lower_bound(byX.begin(), byX.end(), std::make_pair(low, -1));
    for (; it != byX.end() && it->first <= high; ++it) {
      const TAtom& b = atoms[it->second];
      if (b.type == a.type && b.atomicNumber == a.atomicNumber && b.debyeWaller == a.debyeWaller &&
          std::fabs(b.occupancy - a.occupancy) <= 1e-6 && near(-a.y, b.y) && (!withZ || near(-a.z, b.z)))
        return true;
    }
    return false;
  };
  for (int i = begin; i < end; ++i) {
    const TAtom& a = atoms[i];
    const double target = fold(-a.x);
    if (partnerIn(a, target - kTolerance, target + kTolerance)) continue;
    if (target < kTolerance && partnerIn(a, 1.0 - kTolerance, 1.0)) continue;
    if (target > 1.0 - kTolerance && partnerIn(a, 0.0, kTolerance)) continue;
    return false;
  }
  return true;
}
