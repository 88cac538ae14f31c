#pragma once
// The coefficient kernel behind every potential of a specimen: the Fourier
// coefficients (V) of the potential of a set of atoms,
//
//   V(g) = scale * sum_atoms occupancy * f(|g|) * exp(-2 pi i g.r),
//
// on an nx x ny (x nz) grid, for three forms: the projected potential
// (l = 0), the mean over one slab of a cell cut into n slices (every order l
// inside the band limit, weighted sinc(pi l/n) exp(2 pi i l z_centre)), and
// the full 3-D potential (l >= 0 computed, l < 0 by the Friedel mate).
// Absorption adds an imaginary potential: alpha times the elastic one
// (model 2), the absorptive form factors of thermal diffuse scattering
// (model 3), and the Lenz model of inelastic scattering on the line
// h = k = 0 (flag).
//
// How it is fast: each atom's phase factor is the product of three per-atom
// tables (rows in h, columns in k, orders in l); the atoms are grouped by
// type and Debye-Waller factor, so that one structure sum per group and
// coefficient is formed in a vectorisable inner loop and the scattering
// factors are evaluated once per group and |g|; rows in h run in parallel,
// in blocks of adjacent rows (a row writes a column of the buffer, so
// neighbouring rows on different workers would share cache lines), and a
// block runs atom by atom over all its rows, so an atom's tables are read
// once per block (the projected form passes four atoms at a time over a
// row, so the row's sums are loaded and stored once per four atoms; each
// sum still adds the atoms in order, so the bits do not change).
// The kernel writes coefficients into the caller's buffer in FFT order and
// touches nothing else, so the task functions run kernels over shares of the
// atoms or slices on arrays of their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/progress/ParallelParts.h"
#include "simulation/specimen/AbsorptionControl.h"

class TCrystal;
struct TAtom;

// 47.874 V A^2: a sum of electron scattering factors (A) over the cell volume
// (A^3) in volts (h^2 / (2 pi m0 e) in these units).
constexpr double kPotentialScale = 47.874;

// |g|^2 = h^2 aa + k^2 bb + l^2 cc + 2 hk ab + 2 hl ac + 2 kl bc (1/A^2).
struct ReciprocalMetric {
  double aa = 0, bb = 0, cc = 0, ab = 0, ac = 0, bc = 0;
  double length2(double h, double k, double l) const {
    return h * h * aa + k * k * bb + l * l * cc + 2.0 * (h * k * ab + h * l * ac + k * l * bc);
  }
};

// The reciprocal metric of a crystal's own cell.
ReciprocalMetric ReciprocalMetricOf(const TCrystal& cell);

enum class PotentialForm { Projected, Slab, Volume };

// Absorption as the kernel applies it.
struct AbsorptionTerms {
  int32_t model = 1;       // 1 none, 2 percentage, 3 calculated factors
  double alpha = 0.0;      // percentage / 100
  bool lenz = false;       // Lenz term on h = k = 0 (models 2 and 3)
  double kiloVolts = 300.0;
  double wavelength = 0.019;  // A
  bool any() const { return model == 2 || model == 3; }
};

AbsorptionTerms AbsorptionTermsOf(const AbsorptionControl& control, double kiloVolts, double wavelength);

// One reflection met by a kernel that collects them (projected and slab forms).
struct KernelReflection {
  int16_t h = 0, k = 0;
  float u = 0;               // |g| (1/A)
  double elasticRe = 0, elasticIm = 0;  // scaled elastic coefficient (V)
  double phonon = 0;         // |absorptive| (V)
  double inelastic = 0;      // |Lenz term| (V)
};

struct PotentialKernelRequest {
  const TCrystal* factors = nullptr;  // ScatteringFactor of the atoms' types
  const TAtom* atoms = nullptr;
  int begin = 0, end = 0;  // atoms [begin, end)
  // Only these atoms (indices into atoms) when not empty; begin/end ignored.
  std::vector<int> selection;
  int nx = 0, ny = 0, nz = 1;  // nz: the Volume form's grid along c
  ReciprocalMetric metric;
  double gLimit2 = 0;  // coefficients with |g|^2 <= gLimit2
  PotentialForm form = PotentialForm::Projected;
  int slice = 0, numSlices = 1;  // Slab form
  double scale = 0;              // kPotentialScale / volume (times n for slices by atom height)
  AbsorptionTerms absorption;
  bool dropImaginary = false;  // no absorption and an inversion centre at the origin
  int threads = 1;             // rows in parallel; <= 1 on the calling thread
  std::vector<KernelReflection>* reflections = nullptr;  // rows with |elastic| > 0.1 V, in (h, k) order
  std::atomic<int>* rowsDone = nullptr;  // counted after each h row
  // Called on the calling thread a few times a second while the rows run
  // (status texts, progress); may be empty.
  std::function<void()> tick;
};

// exp(-2 pi i n t) for n = -half .. half (entry half + n), times weights[|n|]
// when given, split into real and imaginary tables: the kernel's phase
// tables. The powers come from one cosine and sine by repeated complex
// multiplication in double precision, whose rounding (about n times 1e-16)
// stays far below the tables' float precision; n < 0 is the conjugate.
void PhaseTable(double t, int half, float* re, float* im, const double* weights = nullptr);

// The mean of exp(2 pi i l z) over a slab of thickness 1/numSlices:
// sin(pi l/numSlices) / (pi l/numSlices), 0 where l is a multiple of it.
double SlabWeight(int l, int numSlices);

// Fills the coefficients into a zeroed interleaved complex buffer (nx x ny,
// or nx x ny x nz for the Volume form), in FFT order. Returns false when
// stopped (gAbort); the buffer then holds the rows finished so far.
bool RunPotentialKernel(const PotentialKernelRequest& request, float* coefficients);

// Lenz-model inelastic scattering amplitude (A) at s = |g|/2 (1/A) of an
// atom of atomic number Z, for electrons of E0 kV and wavelength lambda (A);
// the third argument is not read.
double InelasticAbsorptionLenzModel(float s, int16_t Z, float unused, float kiloVolts, float wavelength);

// True when every atom of [begin, end) has a partner of the same type,
// occupancy and B at -r (modulo the cell; z only when withZ), so that the
// elastic coefficients are real.
bool InversionSymmetricAboutOrigin(const TAtom* atoms, int begin, int end, bool withZ);
