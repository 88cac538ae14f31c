#pragma once
// Image formation from an exit wave for the reconstructions, the
// aberration-correction window and the script: the coherent transfer
// function as an image, the linear image (each beam damped by the
// envelopes of partial coherence and vibration) and the non-linear image
// (every pair of beams weighted by the transmission cross-coefficient).
//
// The microscope is in the units of image formation: focus, Cs, C5 and the
// aberrations in Å, their angles in degrees, the divergence in rad (spread
// of focus and divergence as half widths at half maximum), apertures in
// 1/Å, aperture and optic-axis offsets in pixels of the frequency grid. A
// wave of nx × ny pixels of `sampling` Å has frequency steps du = 1/(nx·s),
// dv = 1/(ny·s). The forward transform is unscaled, the inverse divided by
// nx·ny, so a vacuum wave of 1 images to 1.

class TArray;
class TImage;
class TMicroscope;

// The complex transfer function E_s·E_t·e^{−iχ} times the aperture (and the
// phase plate) in centred storage: column i has h = i − nx/2, row j has
// k = ny/2 − j (the largest k in row 0). No vibration. The image keeps its
// size, becomes complex and is calibrated du × dv per pixel in 1/Å.
void CalculateCTF(TImage* image, const TMicroscope* microscope, float sampling);

// The linear image of an unscaled spectrum (transform storage; not
// changed) into `image` (nx × ny; becomes real, real-space storage). False
// after a message when the sizes differ or a transform fails.
bool CalculateLinearImage(const TArray* spectrum, const TMicroscope* microscope, float sampling, TArray* image);

// The recorded intensity of a complex wave (real space; not changed):
// linear or non-linear imaging of its transform into `image`.
bool CalculateImageFromWaveFunction(const TArray* wave, const TMicroscope* microscope, float sampling, TArray* image,
                                    bool linear);
