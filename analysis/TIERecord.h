#pragma once
// The record of a focal-series reconstruction and image alignment, and the
// application's own record gTIERecord, which keeps its settings from one
// run of a reconstruction to the next. For now it holds what the stored
// default microscope and the image readers fill in; the reconstruction
// code adds its settings here.

#include <cstdint>

#include "simulation/microscope/TMicroscope.h"

struct TIERecord {
  // The microscope of the reconstruction, in the units the user edits:
  // voltage kV, Cs and Cs5 in mm, focus spread Å, divergence mrad,
  // aperture 1/Å (unlike gMicroscope, which keeps Å and rad).
  TMicroscope microscope;
  float sampling = 1.0f;          // Å per pixel
  int16_t numberOfImages = 10;    // images of the series
};

extern TIERecord gTIERecord;
