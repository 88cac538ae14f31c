#include "simulation/stem/STEMGrid.h"

#include <algorithm>
#include <cmath>

STEMGrid MakeSTEMGrid(int nx, int ny, double dx, double dy, double gammaRadians) {
  STEMGrid g;
  g.reciprocal.nx = nx;
  g.reciprocal.ny = ny;
  g.dx = dx;
  g.dy = dy;
  double c = std::cos(gammaRadians);
  if (std::abs(c) < 1e-12) c = 0.0;  // a right angle exactly
  g.cosGamma = c;
  g.sinGamma = std::sin(gammaRadians);
  if (!(gammaRadians > 0.0 && gammaRadians < std::acos(-1.0)) || !(g.sinGamma > 0.0)) g.sinGamma = 0.0;
  if (nx > 0 && ny > 0 && dx > 0.0 && dy > 0.0 && g.sinGamma > 0.0) {
    g.reciprocal.aStar = 1.0 / (double(nx) * dx * g.sinGamma);
    g.reciprocal.bStar = 1.0 / (double(ny) * dy * g.sinGamma);
    g.reciprocal.cosGammaStar = -c;
    g.gMax = (2.0 / 3.0) * std::min(0.5 / dx, 0.5 / dy);
  }
  return g;
}

double STEMAngleToFrequency(double milliradians, double wavelength) {
  return wavelength > 0.0 ? std::tan(milliradians * 0.001) / wavelength : 0.0;
}

double STEMFrequencyToAngle(double frequency, double wavelength) {
  return 1000.0 * std::atan(frequency * wavelength);
}

double STEMLargestAngle(const STEMGrid& grid, double wavelength) { return STEMFrequencyToAngle(grid.gMax, wavelength); }
