#pragma once
// The structure factors of a reciprocal-lattice table: for every index triple
// of the half ranges H, K, L (h fastest, l slowest), |g| and, inside g-max,
// the modulus of the Fourier coefficient of the crystal potential in volts,
// 47.874 / V |sum_j o_j f_j(g) exp(-2 pi i (h x_j + k y_j + l z_j))|.
// The atoms' amplitudes come from the crystal's ScatteringFactor, evaluated
// once per reflection for each distinct atom type and B (the thermal factor
// is inside f), so atoms of one element with different B keep their own.
//
// The rows are shared out to the engine's part threads; each record is
// computed by one thread alone in a fixed order, so the table is the same at
// any thread count.

#include <cstdint>
#include <functional>

class TCrystal;
struct TReflection;

// 47.874 V A^2: a sum of electron scattering amplitudes (A) over the cell
// volume (A^3) is the potential coefficient in volts.
constexpr double kVoltsPerAmplitudeDensity = 47.874;

// The record count (2H+1)(2K+1)(2L+1) as a 64-bit number.
int64_t ReflectionCount(int64_t H, int64_t K, int64_t L);
// True when a table of that many records may be allocated: within the
// machine's memory (half of it) and the address space.
bool ReflectionTableFits(int64_t records);

// Fills table (ReflectionCount(H, K, L) records), row by row (a row: the
// h of one k and l), on the engine's part threads while the caller waits
// (on the interface thread handling its events); with no thread to be had
// the caller does the rows. threads: workers to use (0: the engine's thread
// count). progress(done, total) is asked on the calling thread as rows
// finish and whenever the caller wakes meanwhile, with the structure
// factors summed so far and in all (the reflections inside g-max, counted
// before the fill); answering false stops the fill, the workers at their
// next reflection. True when every record was filled; false when stopped
// (the table is then incomplete).
bool FillReflectionTable(const TCrystal& crystal, TReflection* table, int H, int K, int L, float gMax, int threads,
                         const std::function<bool(int64_t done, int64_t total)>& progress);
