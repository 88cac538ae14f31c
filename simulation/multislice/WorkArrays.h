// Working arrays of the simulation's runs: allocation that reports failure
// instead of leaving a half-made array, and the arrays of one image run.
#pragma once

#include <memory>
#include <new>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"

class TSimulation;

// A new nx x ny array of the given space, or null when it cannot be had.
inline TArray* NewWorkArray(int nx, int ny, ArraySpace space) noexcept {
  try {
    auto* a = new TArray(nx, ny, space);
    if (!TArray::AssertArray(&a)) return nullptr;
    return a;
  } catch (...) {
    return nullptr;
  }
}

// A new complex nx x ny array; throws std::bad_alloc, for runs that unwind
// on failure.
inline TArray* NewComplexWorkArrayOrThrow(int nx, int ny) {
  auto* a = new TArray(nx, ny, ComplexArraySpace);
  if (!TArray::AssertArray(&a)) throw std::bad_alloc();
  return a;
}

// The arrays of an image run on the simulation: fImage, fWaveFunction (also
// fImagePlaneWave), the image-beam lists with room for every beam of h in
// [-nx/2, nx/2] and k in [-ny/2, ny/2] that may pass the aperture, so
// (nx + 1)(ny + 1) entries, and a plan pair of the grid. fNumImageBeams is
// 0. False when any of them cannot be had; what was made stays with the
// simulation (and plans) for the caller's release.
bool AllocateImageRunArrays(TSimulation& sim, std::unique_ptr<FFTWFloatPlanPair>& plans);
// Their release, with the phase plate's: the arrays and beam lists deleted,
// the pointers (fImagePlaneWave too) null and fNumImageBeams 0.
void ReleaseImageRunArrays(TSimulation& sim);
