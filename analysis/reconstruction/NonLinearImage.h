#pragma once
// Partially coherent (non-linear) image formation of an exit wave: the image
// spectrum is the sum over ordered pairs of beams of
// b1 · conj(b2) · E(g1, g2) · V(g1 − g2), b = a e^{−iχ}, E the pair
// envelopes of focus spread and divergence and V the vibration of the
// difference frequency (BeamPairSum.h). Units and grid as in
// ImageFromWave.h.
//
// The beams are the frequencies of the transform that pass the aperture and
// whose amplitude a = Ψ/(nx·ny) has |a|² above ε = 10^(−p), p the
// microscope's intensity-threshold exponent (a phase plate multiplies the
// spectrum first); pairs with |a1|²·|a2|² below ε are skipped. The image is
// the modulus of the inverse transform of the spectrum.

#include <functional>

class TArray;
class TMicroscope;

// On the engine's part threads: `tasks` tasks (0: the engine's thread count)
// share the pair sum by the difference frequency's row (ranges of about
// equal numbers of pairs, several per task, taken as tasks become free), all
// adding into one spectrum; every value receives its pairs in list order,
// so the image is the same to the last bit for any number of tasks and
// equals the serial route's. `spectrum` is the unscaled transform
// (transform storage; not changed); `image` (nx × ny) becomes the real
// image. False after a message when the sizes differ or memory runs out.
bool CalculateConcurrentNonLinearImage(const TArray* spectrum, const TMicroscope* microscope, float sampling,
                                       TArray* image, int tasks = 0);

// The same on the calling thread. Every 1000 first beams it lets the
// interface handle its events and stops when the user has cancelled; a
// cancelled image says so in a message, leaves `image` zero and returns
// false.
bool CalculateNonLinearImage(const TArray* spectrum, const TMicroscope* microscope, float sampling, TArray* image);

// The mutual coherence envelope of one beam pair: with u1 = c3·g1sq + c1,
// u2 = c3·g2sq + c1,
// exp(t·(g1sq − g2sq)² − (u1²·g1sq + u2²·g2sq − 2·u1·u2·(x1·x2·dusq + y1·y2·dvsq))),
// where c1 = π α' C1, c3 = π α' C3 λ², t = −½ π² λ² σΔ² (α', σΔ the standard
// deviations of divergence and focus spread), x, y in grid pixels from the
// optic axis and dusq, dvsq the squared frequency steps.
float XTransferFunction(float x1, float y1, float x2, float y2, float g1sq, float g2sq, float c1, float c3, float t,
                        float dusq, float dvsq);
