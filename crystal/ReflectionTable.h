#pragma once
// The structure factors of a reciprocal-lattice table: for every index triple
// of the half ranges H, K, L (h fastest, l slowest), |g| and, inside g-max,
// the modulus of the Fourier coefficient of the crystal potential in volts,
// 47.874 / V |sum_j o_j f_j(g) exp(-2 pi i (h x_j + k y_j + l z_j))|.
// The atoms' amplitudes come from the crystal's ScatteringFactor, evaluated
// once per reflection for each distinct atom type and B (the thermal factor
// is inside f), so atoms of one element with different B keep their own.
//
// The l planes are shared out to the engine's part threads and the caller;
// each record is computed by one thread alone in a fixed order, so the table is the same
// at any thread count.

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

// Fills table (ReflectionCount(H, K, L) records). threads: workers to use
// (0: the engine's thread count). planeDone(done, total) runs on the
// calling thread after each finished plane, in increasing order of done.
void FillReflectionTable(const TCrystal& crystal, TReflection* table, int H, int K, int L, float gMax, int threads,
                         const std::function<void(int done, int total)>& planeDone);
