#include "image/microscope/BeamPairSum.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "image/microscope/TransferFunction.h"
#include "image/microscope/VibrationEnvelope.h"

namespace beam_pair_sum {

// The pair of beams i (first) and j of a set; the first beam's lensed
// amplitude is ag.
inline void AddPair(const BeamPairSet& s, size_t i, size_t j, std::complex<double> ag,
                    std::complex<double>* spectrum) {
  const int dh = s.h[i] - s.h[j], dk = s.k[i] - s.k[j];
  if (2 * dh <= -s.nx || 2 * dh >= s.nx || 2 * dk <= -s.ny || 2 * dk >= s.ny) return;
  if (s.intensity && s.intensity[i] * s.intensity[j] < s.pairThreshold) return;
  // One exponential per pair: vibration and both coherence envelopes.
  double exponent = s.vibration->Exponent(dh * s.qxPerH + dk * s.qxPerK, dk * s.qyPerK);
  if (exponent >= VibrationEnvelope::kCut) return;
  if (!s.coherent) exponent += s.lens->PairEnvelopeExponent(s.gx[i], s.gy[i], s.gx[j], s.gy[j]);
  const double e = exponent == 0.0 ? 1.0 : std::exp(-exponent);
  const int x = dh < 0 ? dh + s.nx : dh, y = dk < 0 ? dk + s.ny : dk;
  spectrum[size_t(y) * size_t(s.nx) + size_t(x)] += e * ag * std::conj(s.lensed[j]);
}

} // namespace beam_pair_sum

void AddBeamPairs(const BeamPairSet& s, int first, int end, std::complex<double>* spectrum) {
  for (int g = first; g < end; ++g) {
    const std::complex<double> ag = s.lensed[size_t(g)];
    if (ag == 0.0) continue;
    for (int p = 0; p < s.beams; ++p) beam_pair_sum::AddPair(s, size_t(g), size_t(p), ag, spectrum);
  }
}

BeamPairRows::BeamPairRows(const BeamPairSet& set, int parts) : sorted(set) {
  const int n = set.beams;
  partRows.assign(1, 0);
  if (n <= 0) return;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return set.k[a] < set.k[b]; });
  position.resize(size_t(n));
  h.resize(size_t(n)), k.resize(size_t(n)), lensed.resize(size_t(n));
  gx.resize(size_t(n)), gy.resize(size_t(n));
  if (set.intensity) intensity.resize(size_t(n));
  for (int q = 0; q < n; ++q) {
    const size_t from = size_t(order[size_t(q)]), to = size_t(q);
    position[from] = q;
    h[to] = set.h[from], k[to] = set.k[from], lensed[to] = set.lensed[from];
    gx[to] = set.gx[from], gy[to] = set.gy[from];
    if (set.intensity) intensity[to] = set.intensity[from];
  }
  sorted.h = h.data(), sorted.k = k.data(), sorted.lensed = lensed.data();
  sorted.gx = gx.data(), sorted.gy = gy.data();
  sorted.intensity = set.intensity ? intensity.data() : nullptr;

  // Beams per row, and where each row starts among the copies.
  lowestK = k.front();
  const int span = k.back() - lowestK;
  std::vector<double> count(size_t(span) + 1, 0.0);
  for (int32_t v : k) count[size_t(v - lowestK)] += 1.0;
  rowStart.assign(size_t(span) + 2, 0);
  for (int r = 0; r <= span; ++r) rowStart[size_t(r) + 1] = rowStart[size_t(r)] + int(count[size_t(r)]);

  // The differences the spectrum can hold, and the pairs of each.
  const int lowest = std::max(-span, -((set.ny - 1) / 2)), highest = std::min(span, (set.ny - 1) / 2);
  if (lowest > highest) return;
  std::vector<double> work(size_t(highest - lowest) + 1, 0.0);
  double total = 0.0;
  for (int d = lowest; d <= highest; ++d) {
    double pairs = 0.0;
    for (int r = std::max(0, d); r <= span && r - d <= span; ++r) pairs += count[size_t(r)] * count[size_t(r - d)];
    work[size_t(d - lowest)] = pairs;
    total += pairs;
  }
  // Row ranges of about equal work: a row belongs to the part its middle
  // falls in, so a part differs from its share by at most half a row at
  // either end. Parts no row falls in are left out.
  parts = std::max(parts, 1);
  partRows.clear();
  double before = 0.0;
  int previous = -1;
  for (int d = lowest; d <= highest; ++d) {
    const double w = work[size_t(d - lowest)];
    const int part = std::min(parts - 1, int(double(parts) * (before + 0.5 * w) / total));
    if (part != previous) partRows.push_back(d);
    previous = part;
    before += w;
  }
  partRows.push_back(highest + 1);
}

void BeamPairRows::Add(int part, std::complex<double>* spectrum) const {
  if (part < 0 || part >= Parts()) return;
  const int first = partRows[size_t(part)], end = partRows[size_t(part) + 1];
  const int span = int(rowStart.size()) - 2;
  for (int g = 0; g < sorted.beams; ++g) {
    const size_t i = size_t(position[size_t(g)]);
    const std::complex<double> ag = lensed[i];
    if (ag == 0.0) continue;
    // Partners with Δk = k(g) − k(p) in [first, end): k(p) in
    // (k(g) − end, k(g) − first], a run of the copies.
    const int low = std::max(0, k[i] - end + 1 - lowestK), high = std::min(span, k[i] - first - lowestK);
    if (low > high) continue;
    const int from = rowStart[size_t(low)], to = rowStart[size_t(high) + 1];
    for (int q = from; q < to; ++q) beam_pair_sum::AddPair(sorted, i, size_t(q), ag, spectrum);
  }
}
