#include "simulation/microscope/BeamPairSum.h"

#include <cmath>

#include "simulation/microscope/TransferFunction.h"
#include "simulation/microscope/VibrationEnvelope.h"

void AddBeamPairs(const BeamPairSet& s, int first, int end, std::complex<double>* spectrum) {
  for (int g = first; g < end; ++g) {
    const size_t i = size_t(g);
    const std::complex<double> ag = s.lensed[i];
    if (ag == 0.0) continue;
    for (int p = 0; p < s.beams; ++p) {
      const size_t j = size_t(p);
      const int dh = s.h[i] - s.h[j], dk = s.k[i] - s.k[j];
      if (2 * dh <= -s.nx || 2 * dh >= s.nx || 2 * dk <= -s.ny || 2 * dk >= s.ny) continue;
      if (s.intensity && s.intensity[i] * s.intensity[j] < s.pairThreshold) continue;
      // One exponential per pair: vibration and both coherence envelopes.
      double exponent = s.vibration->Exponent(dh * s.qxPerH + dk * s.qxPerK, dk * s.qyPerK);
      if (exponent >= VibrationEnvelope::kCut) continue;
      if (!s.coherent) exponent += s.lens->PairEnvelopeExponent(s.gx[i], s.gy[i], s.gx[j], s.gy[j]);
      const double e = exponent == 0.0 ? 1.0 : std::exp(-exponent);
      const int x = dh < 0 ? dh + s.nx : dh, y = dk < 0 ? dk + s.ny : dk;
      spectrum[size_t(y) * size_t(s.nx) + size_t(x)] += e * ag * std::conj(s.lensed[j]);
    }
  }
}
