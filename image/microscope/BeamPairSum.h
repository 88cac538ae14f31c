#pragma once
// The pair sum of partially coherent (non-linear) image formation: every
// ordered pair of beams g1, g2 of a beam list adds
//   ψ(g1) e^{−iχ(g1)} · conj(ψ(g2) e^{−iχ(g2)}) · Et(g1, g2) Es(g1, g2) · V(g1 − g2)
// to the image spectrum at the difference frequency (h1 − h2, k1 − k2), the
// pair envelopes from TransferFunction and V the vibration envelope of the
// difference frequency. Pairs whose difference cannot be stored in the
// nx × ny spectrum (|2Δh| ≥ nx or |2Δk| ≥ ny) add nothing. The simulation's
// images and the reconstructions' non-linear images share it.
//
// Two ways to split it over threads: AddBeamPairs takes a range of first
// beams, each task into a spectrum of its own; BeamPairRows splits the
// difference frequencies, so that all tasks add into one spectrum and the
// sum does not depend on the split at all.

#include <complex>
#include <cstdint>
#include <vector>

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

// The pair sum split by the row Δk = k1 − k2 of the difference frequency
// into parts of about equal numbers of pairs (the row counts of the list's
// beams decide). Part j adds, into the one spectrum of the whole sum, the
// pairs whose Δk lies in its range of rows: parts write disjoint rows,
// which are apart in memory, so they may run at once on one spectrum. Each
// value receives its pairs in the order of the first beams in the list, the
// order AddBeamPairs(set, 0, beams) adds them in (a first beam has at most
// one partner per difference), so the sum equals that of AddBeamPairs to
// the last bit whatever the number of parts and whichever thread runs
// which. The beams may be listed in any order. It keeps copies of the
// beams, ordered by k; the set's lens and vibration must outlive it.
class BeamPairRows {
public:
  // At most `parts` parts (at least one while there are beams), none empty;
  // each holds its share of the pairs to within half a row at either end.
  BeamPairRows(const BeamPairSet& set, int parts);
  BeamPairRows(const BeamPairRows&) = delete;
  BeamPairRows& operator=(const BeamPairRows&) = delete;

  int Parts() const { return int(partRows.size()) - 1; }
  // Adds the pairs of part `part` to spectrum (nx·ny values, transform
  // storage).
  void Add(int part, std::complex<double>* spectrum) const;

private:
  BeamPairSet sorted;           // the set over the copies below
  std::vector<int32_t> h, k;    // the beams ordered by k (stable)
  std::vector<std::complex<double>> lensed;
  std::vector<double> gx, gy, intensity;
  std::vector<int> position;    // of list beam g in the copies
  int lowestK = 0;
  std::vector<int> rowStart;    // first copy with k ≥ lowestK + r, r = 0 … span + 1
  std::vector<int> partRows;    // Δk from partRows[j] to partRows[j + 1] − 1
};
