#pragma once
// The pair sum of partially coherent (non-linear) image formation: every
// ordered pair of beams g1, g2 of a beam list adds
//   ψ(g1) e^{−iχ(g1)} · conj(ψ(g2) e^{−iχ(g2)}) · Et(g1, g2) Es(g1, g2) · V(g1 − g2)
// to the image spectrum at the difference frequency (h1 − h2, k1 − k2), the
// pair envelopes from TransferFunction and V the vibration envelope of the
// difference frequency. Pairs whose difference cannot be stored in the
// nx × ny spectrum (|2Δh| ≥ nx or |2Δk| ≥ ny) add nothing. The simulation's
// images and the reconstructions' non-linear images share it; each task of
// a parallel sum adds its range of first beams into a spectrum of its own.

#include <complex>
#include <cstdint>

class TransferFunction;
class VibrationEnvelope;

struct BeamPairSet {
  int nx = 0, ny = 0;  // the spectrum, in transform storage
  int beams = 0;
  const int32_t* h = nullptr;  // integer frequency of each beam
  const int32_t* k = nullptr;
  const std::complex<double>* lensed = nullptr;  // ψ e^{−iχ} of each beam
  const double* gx = nullptr;  // frequency from the optic axis, 1/Å
  const double* gy = nullptr;
  const TransferFunction* lens = nullptr;
  bool coherent = false;  // no focus spread and no divergence: envelopes 1
  const VibrationEnvelope* vibration = nullptr;
  // The difference frequency (Δh, Δk) in 1/Å: qx = Δh·qxPerH + Δk·qxPerK,
  // qy = Δk·qyPerK.
  double qxPerH = 0.0, qxPerK = 0.0, qyPerK = 0.0;
  // When given, pairs with intensity[1]·intensity[2] below the threshold
  // are skipped before any envelope is evaluated.
  const double* intensity = nullptr;
  double pairThreshold = 0.0;
};

// Adds the pairs of first beams first … end − 1 with every beam, in list
// order, to spectrum (nx·ny values, transform storage).
void AddBeamPairs(const BeamPairSet& set, int first, int end, std::complex<double>* spectrum);
