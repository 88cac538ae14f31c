#include "image/microscope/TSTEMDetector.h"

#include <algorithm>
#include <cmath>

TSTEMDetector::TSTEMDetector(const TMicroscope* source)
    : microscope(source ? std::make_unique<TMicroscope>(*source) : std::make_unique<TMicroscope>()) {}

TSTEMDetector::TSTEMDetector(const TSTEMDetector& other)
    : innerRadius(other.innerRadius),
      outerRadius(other.outerRadius),
      displayGMax(other.displayGMax),
      microscope(std::make_unique<TMicroscope>(*other.microscope)),
      numSegments(other.numSegments),
      segments(other.segments) {}

TSTEMDetector& TSTEMDetector::operator=(const TSTEMDetector& other) {
  if (this == &other) return *this;
  innerRadius = other.innerRadius;
  outerRadius = other.outerRadius;
  displayGMax = other.displayGMax;
  *microscope = *other.microscope;
  numSegments = other.numSegments;
  segments = other.segments;
  return *this;
}

void TSTEMDetector::SetSegments(int n, int rotation) {
  numSegments = std::max(n, 1);
  segments.clear();
  const int start = ((rotation % 360) + 360) % 360;
  for (int i = 0; i < numSegments; ++i)
    segments.emplace_back(start + i * 360 / numSegments, start + (i + 1) * 360 / numSegments);
}

void TSTEMDetector::RotateSegments(int degrees) {
  const int turn = ((degrees % 360) + 360) % 360;
  for (auto& s : segments) {
    s.first += turn, s.second += turn;
    if (s.first >= 360) s.first -= 360, s.second -= 360;
  }
}

double TSTEMDetector::RadiusToMilliradians(double q) const {
  return 1000.0 * std::atan(double(microscope->wavelength) * q);
}

double TSTEMDetector::MilliradiansToRadius(double angle) const {
  return microscope->wavelength > 0.0f ? std::tan(angle / 1000.0) / double(microscope->wavelength) : 0.0;
}
