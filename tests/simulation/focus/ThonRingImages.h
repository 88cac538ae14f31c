#pragma once
// Amorphous-like test images with Thon rings of a known focus: a random
// weak phase object exp(i phi) (phi Gaussian per pixel, from a splitmix64
// stream so the numpy script fixtures/make_thon_ring_reference.py draws the
// same numbers) imaged through exp(-i chi) and the temporal and spatial
// envelopes, |psi|^2, then counted with Poisson noise.

#include <cstdint>
#include <vector>

class TImage;

struct ThonRingSettings {
  int size = 512;
  float sampling = 0.2f;     // Å per pixel
  double voltage = 300.0;    // kV
  double cs = 0.6;           // mm
  double focus = -900.0;     // Å
  double delta = 30.0;       // Å, spread of focus (1/e half width)
  double divergence = 0.2;   // mrad (1/e half angle)
  double phaseSigma = 0.05;  // rad
  uint64_t seed = 1;
  double dose = 0.0;         // electrons per pixel; 0: no noise
};

// The image intensity, row-major.
std::vector<float> ThonRingIntensity(const ThonRingSettings& settings);
// The image, calibrated in Å.
TImage* MakeThonRingImage(const ThonRingSettings& settings);

// The painter tests need a GUI application (offscreen unless a platform is
// set); made once per test program.
void EnsureFocusTestGui();
