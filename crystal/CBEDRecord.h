#pragma once
// The parameters of a CBED calculation: what the set-up pane and the
// parameter dialog let the user choose and what the multislice and
// Bloch-wave calculations read. A plain record, copied field by field and
// owned by the simulation that points to it. Kept in the crystal model so
// that the reciprocal lattice's set-up pattern reads it without depending on
// the simulation.

#include <cstdint>

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

// The corners of the CBED output image in the plane of the pattern, in 1/A,
// x to the right and y upwards.
struct CBEDImageRect {
  double topLeft[2] = {-0.5, 0.5};
  double topRight[2] = {0.5, 0.5};
  double bottomLeft[2] = {-0.5, -0.5};
  double bottomRight[2] = {0.5, -0.5};
};

struct CBEDRecord {
  CBEDRecord();

  // Whether reflection (h, k, l) lies inside the output image: its point on
  // the set-up pane (hklToImage) within imageRect grown by the disk radius
  // in pane pixels when partial beams count, shrunk by it otherwise; the
  // edges count as inside.
  bool IsWithinImage(const TVector& hkl) const;
  // The output pixel size t = diskRadius / diskRadiusPixels (1/A per pixel).
  double OutputPixelSize() const;
  // The output image size in pixels before it is rounded down to even, from
  // the corners and t; false when t is not a positive finite size.
  bool OutputImageExtent(int64_t& width, int64_t& height) const;
  // The same, each rounded down to an even number.
  bool OutputImageSize(int64_t& width, int64_t& height) const;

  uint8_t useBlochWave;                 // 1: Bloch waves; any other value: multislice
  uint8_t snapToSpotDistances;          // set-up pane: disk radius from the spot distances
  uint8_t includePartialBeams;          // a reflection counts when its disk overlaps the image
  TVector zoneAxis;                     // [u v w] (t: fourth hexagonal index)
  TVector surfaceNormal;                // [u v w]
  TVector tiltDirection;                // tilt at the zero disk's centre, (h, k, l)
  TVector xAxis;                        // (h, k, l) along the pattern's horizontal axis
  float voltage;                        // kV
  float thickness;                      // A
  float diskRadius;                     // 1/A; -1 until chosen
  int64_t diskRadiusPixels;             // disk radius in output pixels = directions across it
  float maxExcitation;                  // 1/A^2, for 2K s_g
  float gMaxCalculation;                // 1/A
  float minWeakBeamStrength;
  float strongBeamExcitation;           // 1/A^2
  float couplingFactor;
  float absorptionRatio;                // U'0 / U0
  float reciprocalPerPixel;             // set-up pane scale, 1/A per pane pixel
  float unusedFloats[3];                // kept for the set-up pane
  CBEDImageRect imageCorners;           // output image corners, 1/A
  TMatrix hklToPattern;                 // (h, k, l, 1) -> pattern (x, y) in 1/A (rows 0, 1)
  TMatrix hklToImage;                   // (h, k, l, 1) -> set-up pane pixels (rows 0, 1)
  TRect imageRect;                      // the output image in set-up pane pixels
  int64_t unusedInteger;                // kept for the set-up pane
  float gMaxDisplay;                    // half-width of the set-up pane's view, 1/A
};

// The process-wide record with the defaults; nothing reads it.
extern CBEDRecord gCBEDRecord;
