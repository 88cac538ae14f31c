#pragma once
// The g refinement and the moiré image of the geometric phase analysis.
// A linear ramp of the phase over a region means g lies off the reflection:
// the least-squares plane over the region gives the correction, and the
// phase image is corrected in place. The moiré image adds back 1/M of the
// lattice ramp, which shows the fringes magnified M times.

#include <vector>

struct GPAPhasePlane {
  double meanX = 0, meanY = 0;  // means of (φ − φ̄)·i and (φ − φ̄)·j over the region
  float slopeX = 0, slopeY = 0; // radians per pixel
  float mean = 0;               // φ̄
  int left = 0, top = 0, right = 0, bottom = 0;  // the region used (clipped)
};

// Fits the plane over columns left .. right−1 and rows top .. bottom−1 of a
// W x H phase image, the region first clipped to the image. False when the
// clipped region is under 2 pixels wide or high (its slope is undefined).
bool FitGeometricPhasePlane(const std::vector<float>& phase, int width, int height, int left, int top, int right,
                            int bottom, GPAPhasePlane& plane);

// Subtracts the plane (through φ̄ at the region's centre, whole-number
// halves) from every pixel and wraps the result into −π..π.
void RemoveGeometricPhasePlane(std::vector<float>& phase, int width, int height, const GPAPhasePlane& plane);

// The correction of g in Fourier pixels: (W·sx/2π, H·sy/2π).
void GeometricPhasePlaneShift(const GPAPhasePlane& plane, int width, int height, double& dx, double& dy);

// The moiré phase of magnification M: v = P + 2π(x·Gx/W + y·Gy/H)/M, then
// v − 2π·trunc(v/2π) (strictly between −2π and 2π, the sign of v kept).
// G relative to the centre of the transform in Fourier pixels.
std::vector<float> GeometricPhaseMoire(const std::vector<float>& phase, int width, int height, float gX, float gY,
                                       int magnification);

// The remainder rule of the moiré image for one value.
float MoireRemainder(float v);
