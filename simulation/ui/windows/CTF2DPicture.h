#pragma once
// The picture of the 2-D transfer-function window: an N × N image of the
// whole reciprocal plane from −gmax to gmax, the zero frequency at pixel
// (N/2, N/2), gx to the right and gy up. Values of χ and of the envelopes
// come from the microscope's TransferFunction; the phase plate adds its
// shift (units of π) to χ at every frequency.

#include <QString>

class TMicroscope;

struct CTF2DSettings {
  float gmax = 1.25f;        // 1/Å, half the width of the shown range
  int displayMode = 1;       // 0 cos χ, 1 sin χ, 2 the damping envelope
  bool modulusSquare = false;
  bool linearDamping = true; // false: the envelope of a pair of frequencies
  int coherence = 0;         // 0 both envelopes, 1 temporal, 2 spatial
  float g1g2Angle = 0.0f;    // degrees between the pair's frequencies
};

// Fills pixels (n × n floats, row by row). Modes 0 and 1 are damped by both
// envelopes. In mode 2 with non-linear damping the rows stand for g1 and the
// columns for g2 (both from −gmax, g1 along +gx, g2 at the given angle to
// it); row n/2 (g1 = 0) is then the linear envelope of g2.
void ComputeCTFPicture(const TMicroscope& microscope, const CTF2DSettings& settings, int n, float* pixels);

// The name "Create Image" gives the picture.
QString CTFPictureName(const CTF2DSettings& settings);
