#pragma once
// The beams of the Bloch-wave CBED calculation, chosen in two stages.
//
// Once per calculation CountInitialBeams and gselct collect every reflection
// within g-max that is excited somewhere in the illumination disk, or whose
// estimated perturbation strength is large enough (gcheck); the list starts
// with 000, holds the zero-order Laue zone next, sorted by length, and the
// higher-order zones after it. Reflections with a vanishing structure factor
// are then removed (RemoveForbiddenReflections).
//
// Per beam direction bmchk splits the beams into strong ones, which enter the
// eigenproblem, and weak ones, which enter through a second-order (Bethe)
// correction.
//
// Vectors are float triples of crystal components: reciprocal ones (h, k, l)
// for reflections and tangential wave vectors, direct ones [u v w] for the
// zone axis and the surface normal; lengths use the metric of
// AtomScatteringFactor.h, which metrim must have set. The excitation of g for
// the tangential component T is
//   xi(g, T) = 2 Kz (g . z^) - (2T + g) . G* . g   (1/A^2),
// 2K s_g, 0 at the Bragg condition.

#include <cstdint>
#include <limits>
#include <vector>

class TCrystal;
class TSpecimen;

// 2x (n^ . g) - (2K + g) . G* . g, n^ . g the plain sum of products.
double excit(float* g, float* K, float* nHat, float x);

// Sorts n reflections (three int32 each) with their keys into ascending key
// order by insertion; equal keys keep their order.
void sortin(int* hkl, float* key, int n);

// Whether reflection g enters the beam set: 0 < |g| <= gMax, and its
// excitation at the centre and four edge points of the disk (the columns T1,
// T2, T3 of the row-major KT, and 2T1 - T2, 2T1 - T3) changes sign, or comes
// within maxExcitation, or its strength estimate exceeds minStrength.
bool gcheck(int* hkl, float gMax, float minStrength, float maxExcitation, float* zHat, float* KT, float Kz,
            float strengthScale, float* invK2, int numElements, bool fiveTilts);

// How CountInitialBeams ended.
enum class BeamCount { kCounted, kBoxTooLarge, kNoMemory, kStopped };

// The number of reflections gselct selects (000 included) into n, counted
// no further than most + 1. kBoxTooLarge (n = 0, nothing said) when the
// candidate box, whose bytes go to boxBytes, would not fit a quarter of the
// memory; kNoMemory when the candidate store cannot be made (after "Unable
// to allocate the numbr of beams"). A box of a million candidates or more
// is searched under the progress display (the open one, else one of its
// own), its line "Counting the beams within g-max ..."; its Stop ends the
// count with kStopped (n = 0, nothing said, gAbort left set). gselct
// searches the same way ("Listing the beams ...") and answers false, with
// n = 0, when stopped.
BeamCount CountInitialBeams(TSpecimen* specimen, int& n, float* q, float* r, float* o, float* zHat, float lambda,
                            float* KT, float gMax, float minStrength, float maxExcitation, float* elementZ,
                            int numElements, float uFactor, bool fiveTilts,
                            int most = std::numeric_limits<int>::max(), double* boxBytes = nullptr);

// Fills hkl (capacity: the count of CountInitialBeams, three int32 each) with
// the selected reflections in their order, and sets n; false when stopped.
bool gselct(TSpecimen* specimen, int& n, int* hkl, float* q, float* r, float* o, float* zHat, float lambda, float* KT,
            float gMax, float minStrength, float maxExcitation, float* elementZ, int numElements, float uFactor,
            bool fiveTilts);

// Removes the reflections (beyond 000) whose structure factor with B =
// 0.25 A^2 for every atom has |F|^2 < 1e-5, keeping the order and dropping
// repeated triples; hkl holds 3 n ints and n becomes the number kept.
void RemoveForbiddenReflections(const TCrystal& crystal, std::vector<int>& hkl, int& n);

// Classification of one beam direction. xi: the excitation of every beam;
// forced: the output beams, strong when they are near enough; the potential
// matrix Ure + i Uim by columns with leading dimension ld. On return list
// holds the nStrong strong beams (ascending) and then the nWeak weak ones
// (ascending); work and status have n entries. The thirteen-argument form
// makes its own work and status arrays.
bool bmchk(int* list, int& nStrong, int& nWeak, float* xi, int* forced, int numForced, float strongLimit,
           float maxExcitation, float couplingFactor, float* Ure, float* Uim, int ld, int n, float* work, int* status);
bool bmchk(int* list, int& nStrong, int& nWeak, float* xi, int* forced, int numForced, float strongLimit,
           float maxExcitation, float couplingFactor, float* Ure, float* Uim, int ld, int n);

// The memory the Bloch-wave calculation measures its needs against: what a
// new block can take now (MemoryCanBeHadBytes, within the physical memory),
// or a limit set in its place (0 restores the query); the previous limit is
// returned.
uint64_t BlochWaveMemoryBytes();
uint64_t SetBlochWaveMemoryLimit(uint64_t bytes);
