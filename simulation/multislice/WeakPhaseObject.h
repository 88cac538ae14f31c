#pragma once
// The weak-phase-object series (TSimulation::CalculateWeakPhaseObject): how
// the image of a thin specimen builds up as the resolution limit is raised.
// The Fourier coefficients of the projected potential are computed once and
// turned into beam amplitudes; each image of the series is the intensity of
// the beams inside one resolution limit.

#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/numeric/Vectors.h"

class TArray;

// One beam of the series: its amplitude, |g|² (1/Å²) and frequency indices.
struct WPOBeam {
  Cmplx amplitude;
  float g2 = 0.0f;
  int16_t h = 0, k = 0;
};

// The beams of the coefficients (complex nx × ny, unshifted order, volts)
// with g² < 1.1/endResolution² and |Re V| > 0.005 V, sorted by ascending g²
// (beams of equal g² keep their scan order, h outer, k inner). A beam's
// amplitude is s·V, the central beam's real part 1 − s·Re V(0, 0). The
// metric is the specimen's (a*, b* in 1/Å, cos γ*).
std::vector<WPOBeam> WPOBeamList(const TArray& coefficients, double aStar, double bStar, double cosGammaStar,
                                 double s, float endResolution);

// The image of the beams with g² ≤ 1/resolution² + 0.001 (a prefix of the
// sorted list): their amplitudes at (h, k) in a zero complex nx × ny array,
// inverse transformed without scaling, as intensities into a real array.
// *lastBeam is the index of the last beam placed (0 when none).
bool WPOImage(const std::vector<WPOBeam>& beams, float resolution, TArray& image, int* lastBeam);

// The info record of a weak-phase-object image: its text is its status line.
class TWPOObjectInfo : public TObjectInfo {
public:
  explicit TWPOObjectInfo(const char* text) : TObjectInfo(text) {}
  void Show() override;
};
