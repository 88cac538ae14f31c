#pragma once
// An annular, segmented STEM detector of a microscope: the annulus from the
// inner to the outer radius (1/Å; the angle of a radius q is
// 1000·atan(λ·q) mrad through the detector's own microscope copy), cut into
// azimuthal segments, each a range of degrees counter-clockwise from +x.
// displayGMax is the spatial frequency the detector's drawing reaches.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "image/microscope/TMicroscope.h"

struct TSTEMDetector {
  // A copy of the microscope (a default one for null); one segment 0 to 360.
  explicit TSTEMDetector(const TMicroscope* microscope);
  TSTEMDetector(const TSTEMDetector& other);
  TSTEMDetector& operator=(const TSTEMDetector& other);

  // n equal segments (at least 1), the first starting at `rotation` degrees.
  void SetSegments(int n, int rotation);
  // Every segment turned by the angle (degrees; ends kept within 0 .. 720).
  void RotateSegments(int degrees);
  // The angle (mrad) of a radius (1/Å) and back, through λ.
  double RadiusToMilliradians(double q) const;
  double MilliradiansToRadius(double angle) const;

  double innerRadius = 0.0;
  double outerRadius = 0.0;
  double displayGMax = 10.0;
  std::unique_ptr<TMicroscope> microscope;
  int32_t numSegments = 1;
  std::vector<std::pair<int32_t, int32_t>> segments{{0, 360}};
};
