#pragma once
// The option records of the four calculations of the geometric phase
// analysis window. Plain values without defaults: each calculation fills a
// fresh record, lets the user edit it in its dialog and reads it back only
// when the dialog was accepted.

#include <cstdint>

struct TCalculateGeometricPhaseData {
  int16_t maskType;          // 0 sharp circular, 1 soft circular, 2 Gaussian
  float maskRadius;          // radius in Fourier pixels (the Gaussian's width)
  bool phaseImage;           // store the geometric phase image
  bool localGVector;         // store the x and y components of the local g
  bool amplitudeImage;       // store the amplitude image
  bool braggFilteredImage;   // store the Bragg-filtered image
};

struct TCalculateGeometricPhaseDisplacementData {
  int16_t latticeCoordinates;  // 0 picture coordinates (x, y), 1 lattice coordinates (a, b)
  double g1H;                  // Miller indices of g1 and g2 (whole values)
  double g1K;
  double g2H;
  double g2K;
};

struct TCalculateGeometricPhaseStrainData {
  bool deformationMatrix;     // "Dxx", "Dxy", "Dyx", "Dyy"
  bool symmetricStrain;       // "exx'", "exy'", "eyy'"
  bool rigidRotation;         // "Rigid Rotation Angle [rad]"
  bool principalStrains;      // "e1", "e2"
  bool principalStrainAngle;  // "Principal Strain Orientation Angle [rad]"
};

struct TCalculateGeometricPhaseLatticeData {
  double g1H;  // Miller indices of g1 and g2 (whole values)
  double g1K;
  double g2H;
  double g2K;
};
