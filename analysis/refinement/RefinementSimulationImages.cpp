// The refinement simulation's results as images: the image of the current
// exit wave, or the exit wave itself as amplitude, phase or complex wave,
// put into an image of the calculation's size, calibrated in Angstrom over
// the cell, drawn with the cell's angle and the right way up.

#include <algorithm>
#include <cmath>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/relaxation/TRefinementSpecimen.h"

namespace {

// Fills the image with the pixels (nx x ny, real or interleaved complex);
// an image of another size is made anew with the cell's calibration.
void PutIntoImage(TImage* image, const float* pixels, int nx, int ny, bool complex, float gamma, double a,
                  double b) {
  const ImageDataType type = complex ? ComplexFloatData : FloatData;
  if (image->Width() != nx || image->Height() != ny) {
    *image = TImage(nx, ny, nullptr, gamma, type);
    image->mPhysicalWidth = float(a);
    image->mPhysicalHeight = float(b);
    image->mCalibrationX = float(a / nx);
    image->mCalibrationY = float(b / ny);
    image->mCalibrationUnit = kAngstrom;
    image->UpdateCalibrationUnitString();
  }
  image->SetData(pixels, type, false);
  image->mGamma = gamma;
  FlipCellRows(*image);
}

}  // namespace

bool TRefinementSimulation::CalculateNewImage(TImage* image) {
  if (!image || !CalculateNewImage()) return false;
  PutIntoImage(image, mImage->data, fNx, fNy, false, fSpecimen->GetSpecimenGamma(), fSpecimen->mA, fSpecimen->mB);
  return true;
}

bool TRefinementSimulation::CalculateNewExitWaveFunction(TImage* image, ExitWaveMode mode) {
  if (!image || !CalculateNewExitWaveFunction()) return false;
  // The image-formation array is free while waves are compared: the wave
  // goes back to real space there.
  TArray& wave = *fImage;
  wave.MakeComplex();
  std::copy(fWaveFunction->data, fWaveFunction->data + 2 * int64_t(fNx) * fNy, wave.data);
  wave.IFFT(mPlans->backward, true, true);
  const int64_t n = int64_t(fNx) * fNy;
  const float gamma = fSpecimen->GetSpecimenGamma();
  if (mode == ExitWaveMode::ComplexExitWave) {
    PutIntoImage(image, wave.data, fNx, fNy, true, gamma, fSpecimen->mA, fSpecimen->mB);
  } else {
    float* z = wave.data;
    // In place: pixel i's value goes to float i, which no later pixel reads.
    for (int64_t i = 0; i < n; ++i) {
      const float re = z[2 * i], im = z[2 * i + 1];
      z[i] = mode == ExitWaveMode::Amplitude ? std::sqrt(re * re + im * im) : std::atan2(im, re);
    }
    PutIntoImage(image, z, fNx, fNy, false, gamma, fSpecimen->mA, fSpecimen->mB);
  }
  wave.storageMode = ReciprocalSpaceStorage;
  wave.InvalidateStatistics();
  return true;
}
