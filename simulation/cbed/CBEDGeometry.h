#pragma once
// The geometry of a CBED pattern, shared by the multislice and the
// Bloch-wave calculations: the beam directions across the disk, the
// tangential wave vector of each, the pattern-plane position of a
// reflection and the Laue-circle centre of a direction in the reciprocal
// frame of the calculation grid.
//
// The pattern plane has x to the right and y upwards (1/A), given by the
// record's hklToPattern. Direction (kx, ky) of the disk has the tangential
// wave-vector component
//   K_t = -tiltDirection + kx·t·x^ + ky·t·y^,
// t the output pixel size; its beam g leaves along K_t + g and lands at the
// pattern position of g offset by (kx·t, ky·t), which is output pixel
// (px + kx, py - ky) of g's disk centre (px, py). The multislice propagator
// of the direction is the Laue-circle form with centre -K_t.

#include <QString>

#include <cstdint>
#include <vector>

#include "core/numeric/Vectors.h"

struct CBEDRecord;
class TSpecimen;

// The convergence semi-angle (mrad) of a disk of radius R (1/A) at kV:
// asin(lambda R), the relativistic wavelength.
double CBEDConvergenceMilliradians(double diskRadius, double kiloVolts);
// "Convergence semi-angle: 5.123 mrad (disk radius 0.2500 1/A)" of the
// record's disk and voltage, for the logs of both calculations.
QString CBEDConvergenceText(const CBEDRecord& record);

// Every integer offset (kx, ky) with kx² + ky² <= r², row by row: ky from -r
// to r, and within a row kx from -r to r. None for a negative r.
struct CBEDBeamDirection {
  int kx = 0, ky = 0;
};
std::vector<CBEDBeamDirection> CBEDBeamDirections(int64_t radiusPixels);

class CBEDFrame {
public:
  // The frame of the record's pattern over the specimen's grid (its matrix
  // from grid indices to the crystal's reciprocal indices).
  CBEDFrame(const CBEDRecord& record, const TSpecimen& specimen);

  // Whether the grid's reciprocal axes span the pattern plane.
  bool IsValid() const { return mValid; }
  // Output pixel size t (1/A per pixel).
  double PixelSize() const { return mPixelSize; }

  // Pattern-plane position (1/A) of reflection (h, k, l), and of grid
  // reflection (column, row).
  void PatternPosition(const TVector& hkl, double& x, double& y) const;
  void GridPatternPosition(int column, int row, double& x, double& y) const;
  // Output pixel of the pattern position (x, y): the image's top-left
  // corner is pixel (0, 0), rows grow downwards.
  void OutputPixel(double x, double y, int& px, int& py) const;

  // K_t of direction (kx, ky) in pattern components (1/A).
  void TangentialWaveVector(int kx, int ky, double& x, double& y) const;
  // The Laue-circle centre -K_t of direction (kx, ky) in the grid's
  // reciprocal lattice units (along a* and b* of the grid), as the
  // propagator takes it.
  void GridLaueCentre(int kx, int ky, double& u, double& v) const;

private:
  void PatternComponents(const TVector& hkl, double w, double& x, double& y) const;

  TMatrix mHKLToPattern;
  TMatrix mGridToHKL;
  double mPixelSize = 0.0;
  double mLeft = 0.0, mTop = 0.0;  // the image's top-left corner
  double mTiltX = 0.0, mTiltY = 0.0;  // tiltDirection in the pattern
  // Inverse of the pattern components of the grid's a* and b* (columns).
  double mInverse[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  bool mValid = false;
};
