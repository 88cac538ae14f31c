#pragma once

#include "image/microscope/VibrationEnvelope.h"

class TMicroscope;

// The objective lens's transfer function for one microscope: the aberration
// phase χ and the damping envelopes of partial temporal and spatial
// coherence. Every image, CTF, reconstruction and live-control calculation
// evaluates it here. The coefficients are taken from the microscope on
// construction, in double precision, with the wavelength of its voltage.
//
// χ(g) = πλ f g² + ½πλ³ Cs g⁴ + ⅓πλ⁵ C5 g⁶
//      + πλ A1 g² cos 2(φ−φA1)
//      + ⅔πλ² g³ (B2 cos(φ−φB2) + A2 cos 3(φ−φA2))
//      + ½πλ³ g⁴ (S3 cos 2(φ−φS3) + A3 cos 4(φ−φA3))
//      + ⅖πλ⁴ g⁵ (B4 cos(φ−φB4) + D4 cos 3(φ−φD4) + A4 cos 5(φ−φA4))
//      + ⅓πλ⁵ g⁶ (S5 cos 2(φ−φS5) + R5 cos 4(φ−φR5) + A5 cos 6(φ−φA5))
// with φ the azimuth of g = (gx, gy) in a Cartesian frame, gx along the
// first axis, both in 1/Å. The spread of focus and the divergence are half
// widths at half maximum; the envelopes use the standard deviations
// Δ/√(2 ln 2) and θ/√(ln 2):
//   Et(g) = exp(−½ π²λ² σΔ² g⁴),
//   Es(g) = exp(−π² α² g² (f + λ² Cs g²)²).
// For a pair of beams g1, g2 (the term ψ(g1)ψ*(g2) of a non-linear image)
// the envelopes of the transmission cross-coefficient are
//   Et(g1, g2) = exp(−½ π²λ² σΔ² (g1² − g2²)²),
//   Es(g1, g2) = exp(−π² α² |g1 (f + λ²Cs g1²) − g2 (f + λ²Cs g2²)|²);
// with g2 = 0 they are the linear envelopes of g1, and a beam paired with
// itself is not damped. The vibration envelope (VibrationEnvelope.h) damps
// an image frequency q, measured from the centre of the grid: a linear image
// damps each beam by it, a non-linear image each pair by g1 − g2.
class TransferFunction {
public:
  explicit TransferFunction(const TMicroscope& microscope);

  // The focus (Å) of χ and of the spatial envelope; the microscope's focus
  // until set (focal series).
  void SetFocus(double focusAngstrom) { focus = focusAngstrom; }
  double Focus() const { return focus; }
  double Wavelength() const { return lambda; }

  double Chi(double gx, double gy) const;
  double TemporalEnvelope(double gx, double gy) const;
  double SpatialEnvelope(double gx, double gy) const;
  double Envelope(double gx, double gy) const { return TemporalEnvelope(gx, gy) * SpatialEnvelope(gx, gy); }
  // The specimen vibration's damping of the image frequency (qx, qy), 0 once
  // its exponent reaches 9.
  double VibrationDamping(double qx, double qy) const { return vibration(qx, qy); }
  const VibrationEnvelope& Vibration() const { return vibration; }
  // The round part of χ at |g| (defocus, Cs and C5; no azimuthal term).
  double IsotropicChi(double g) const;
  // The terms of χ from the fourth order on that depend on the azimuth (S3,
  // A3, B4, D4, A4, S5, R5, A5).
  double HigherOrderChi(double gx, double gy) const;
  // Whether χ depends on the azimuth at all.
  bool HasAzimuthalTerms() const;
  // The pair envelopes (g1 = (g1x, g1y), g2 = (g2x, g2y)).
  double TemporalEnvelope(double g1x, double g1y, double g2x, double g2y) const;
  double SpatialEnvelope(double g1x, double g1y, double g2x, double g2y) const;
  // −ln of the product of both pair envelopes, for sums over many pairs
  // that take one exponential per pair.
  double PairEnvelopeExponent(double g1x, double g1y, double g2x, double g2y) const {
    const double a2 = g1x * g1x + g1y * g1y, b2 = g2x * g2x + g2y * g2y;
    const double w1 = focus + lambdaSquaredCs * a2, w2 = focus + lambdaSquaredCs * b2;
    const double dx = g1x * w1 - g2x * w2, dy = g1y * w1 - g2y * w2;
    return pairTemporal * (a2 - b2) * (a2 - b2) + pairSpatial * (dx * dx + dy * dy);
  }

private:
  struct AzimuthalTerm {
    int order;         // n of cos n(φ − φa)
    double magnitude;  // prefactor times the aberration
    double azimuth;    // radians
  };
  double lambda;
  double focus;
  double cs;
  double cs5;
  double focusSpreadSigma;   // Å
  double divergenceSigma;    // rad
  double pairTemporal;       // ½ (π λ σΔ)²
  double pairSpatial;        // (π σα)²
  double lambdaSquaredCs;    // λ² Cs
  VibrationEnvelope vibration;
  // Azimuth-dependent terms grouped by the power of |g| they multiply.
  AzimuthalTerm a1;                  // g²
  AzimuthalTerm g3Terms[2];          // B2, A2
  AzimuthalTerm g4Terms[2];          // S3, A3
  AzimuthalTerm g5Terms[3];          // B4, D4, A4
  AzimuthalTerm g6Terms[3];          // S5, R5, A5
};
