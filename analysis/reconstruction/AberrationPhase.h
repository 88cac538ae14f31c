#pragma once
// The aberration phase of a coefficient table and the exit wave corrected for
// it. χ(k) = Σ (λ·k)^N·(x·cos mφ + y·sin mφ) over the terms C02, C03, C11,
// C04, C12, C05, C13, C21, C06 and C22 (and C10, defocus, when asked for),
// with k in 1/Å, φ = atan2(ky, kx) and λ in Å; in radians, in double
// precision. The corrected wave multiplies the spectrum by exp(−iχ) below
// 1.5 1/Å and clears every frequency at or beyond it.

#include "image/microscope/AberrationTerm.h"

class TImage;

// The frequency limit of every corrected wave, squared (1/Å²).
constexpr double kCorrectedWaveLimit2 = 2.25;

// The signed frequency index of array position j of a transform of n:
// j up to n/2, j − n above.
inline int SignedFrequencyIndex(int j, int n) { return j <= n / 2 ? j : j - n; }

double AberrationPhase(const AberrationTable& table, double wavelength, double kx, double ky, bool withDefocus);

// A new complex image (owned by the caller): the wave with the phase of the
// table removed, of the wave's size and calibration. The wave must be
// calibrated in Å or nm; its pixel sizes give the frequency steps
// 1/(width·size) and 1/(height·size). The frequency index j counts as j for
// j ≤ width/2 and as j − width above (height likewise).
TImage* CorrectedExitWave(const TImage& wave, const AberrationTable& table, double wavelength, bool withDefocus);

// A radial profile r(0 … n−1) (r(0) at the centre) mirrored about position n
// into (r(n−1), r(n−1), …, r(1), r(0), r(1), …, r(n−1)), Fourier-interpolated
// by the factor, and the half from the centre outward returned as a new real
// image of n·factor values (owned by the caller) with the oversampled pixel
// size. Null for an empty profile or a factor below 1.
TImage* OverSampleRadialFunction(const TImage* profile, int factor);
