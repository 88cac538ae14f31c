#pragma once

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
  // Azimuth-dependent terms grouped by the power of |g| they multiply.
  AzimuthalTerm a1;                  // g²
  AzimuthalTerm g3Terms[2];          // B2, A2
  AzimuthalTerm g4Terms[2];          // S3, A3
  AzimuthalTerm g5Terms[3];          // B4, D4, A4
  AzimuthalTerm g6Terms[3];          // S5, R5, A5
};
