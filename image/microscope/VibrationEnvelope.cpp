#include "image/microscope/VibrationEnvelope.h"

#include <numbers>

#include "image/microscope/TMicroscope.h"

VibrationEnvelope::VibrationEnvelope(double vx, double vy, double angleDegrees)
    : vibrates(vx != 0.0 || vy != 0.0), factorX(std::numbers::pi * std::numbers::pi * vx * vx),
      factorY(std::numbers::pi * std::numbers::pi * vy * vy),
      cosAngle(std::cos(angleDegrees * std::numbers::pi / 180.0)),
      sinAngle(std::sin(angleDegrees * std::numbers::pi / 180.0)) {}

VibrationEnvelope::VibrationEnvelope(const TMicroscope& m)
    : VibrationEnvelope(m.vibrationX, m.vibrationY, m.vibrationAngle) {}
