#pragma once
// The cross transmission function (transmission cross-coefficient) of two
// beams g1 and g2 that interfere in a partially coherent image and give the
// image Fourier component G = g1 − g2:
//   T(g1, g2; f) = cos(χ(g1) − χ(g2)) · Et(g1, g2) · Es(g1, g2),
// χ and the pair envelopes of the focus spread and the divergence evaluated
// by TransferFunction at focus f. Beams are given by their zone-plane
// components in 1/Å (x along a*, the frame every image calculation uses).

class TMicroscope;
class TransferFunction;

struct ZonePlaneFrequency {
  double x = 0.0, y = 0.0;
};

// The zone-plane components of the 2-D reflection h a* + k b* of a zone
// cell with reciprocal edges a*, b* (1/Å) at the angle γ*.
ZonePlaneFrequency ZonePlaneComponents(int h, int k, double aStar, double bStar, double cosGammaStar,
                                       double sinGammaStar);

// T of the pair at the evaluator's focus.
double CrossTransmission(const TransferFunction& lens, ZonePlaneFrequency g1, ZonePlaneFrequency g2);

// T of the pair over n foci: lo = the smaller of the two limits, hi the
// larger, step (hi − lo)/n, focusAxis[i] = lo + i·step (single precision),
// curve[i] = T at focusAxis[i], so the last sample lies one step below hi.
// Equal limits fill the axis with that focus and leave the curve as it was.
void CrossTransmissionFocusCurve(const TMicroscope& microscope, ZonePlaneFrequency g1, ZonePlaneFrequency g2,
                                 float firstLimit, float secondLimit, int n, float* focusAxis, float* curve);
