#pragma once
// Shared pieces of image formation through the objective lens: the image
// counters the status lines show, and the higher-order part of the
// aberration phase. The images themselves are members of TSimulation
// (SimulationImages.cpp: linear images and image-plane waves;
// NonLinearImaging.cpp: the transmission cross-coefficient).

#include <cstdint>

class TMicroscope;

// Number of the image being formed (reset by the driver of a run, incremented
// before each image) and the number of images of the run.
extern int32_t gImageNumber;
extern int32_t gTotalImages;

// The contribution of S3, A3, B4, D4, A4, S5, R5 and A5 to the aberration
// phase (radians) at spatial frequency |g| (1/Å) and azimuth phi (radians),
// from the microscope's transfer-function evaluator (so in the wavelength of
// the microscope's voltage; lambda is accepted for the callers that carry it
// and must be that wavelength). g2 is |g|².
float HigherOrderAberrationPhase(const TMicroscope& microscope, double lambda, double g2, double g, double phi);
