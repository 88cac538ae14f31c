#pragma once

#include <cmath>

class TMicroscope;

// The damping of an image Fourier component q = (qx, qy) (1/Å) by specimen
// or image vibration of standard deviations vx, vy (Å) along axes turned by
// the vibration angle (degrees): exp(−π²(vx² x'² + vy² y'²)), (x', y') the
// component in the vibration's axes, 0 once the exponent reaches 9 and 1
// without vibration. Linear images damp each beam by it, non-linear images
// each beam pair by its difference frequency.
class VibrationEnvelope {
public:
  VibrationEnvelope(double vx, double vy, double angleDegrees);
  explicit VibrationEnvelope(const TMicroscope& microscope);
  bool Vibrates() const { return vibrates; }
  double operator()(double qx, double qy) const {
    if (!vibrates) return 1.0;
    const double e = Exponent(qx, qy);
    return e < kCut ? std::exp(-e) : 0.0;
  }
  // −ln of the damping (0 without vibration); from kCut on the damping is 0.
  double Exponent(double qx, double qy) const {
    if (!vibrates) return 0.0;
    const double x = qx * cosAngle - qy * sinAngle, y = qx * sinAngle + qy * cosAngle;
    return factorX * x * x + factorY * y * y;
  }
  static constexpr double kCut = 9.0;

private:
  bool vibrates = false;
  double factorX = 0.0, factorY = 0.0;  // π² vx², π² vy²
  double cosAngle = 1.0, sinAngle = 0.0;
};
