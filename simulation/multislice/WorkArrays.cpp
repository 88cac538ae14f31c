#include "simulation/multislice/WorkArrays.h"

#include <cstdint>

#include "simulation/multislice/TSimulation.h"

bool AllocateImageRunArrays(TSimulation& sim, std::unique_ptr<FFTWFloatPlanPair>& plans) {
  const int nx = sim.fNx, ny = sim.fNy;
  sim.fImage = NewWorkArray(nx, ny, ComplexArraySpace);
  sim.fWaveFunction = NewWorkArray(nx, ny, ComplexArraySpace);
  sim.fImagePlaneWave = sim.fWaveFunction;
  const int capacity = (nx + 1) * (ny + 1);
  try {
    sim.fImageBeams = new TArray(capacity, ComplexArraySpace);
    if (!TArray::AssertArray(&sim.fImageBeams)) sim.fImageBeams = nullptr;
    sim.fImageBeamH = new int32_t[size_t(capacity)];
    sim.fImageBeamK = new int32_t[size_t(capacity)];
    plans = std::make_unique<FFTWFloatPlanPair>(nx, ny);
  } catch (...) {
  }
  sim.fNumImageBeams = 0;
  return sim.fImage && sim.fWaveFunction && sim.fImageBeams && sim.fImageBeamH && sim.fImageBeamK && plans &&
         plans->isValid();
}

void ReleaseImageRunArrays(TSimulation& sim) {
  delete sim.fImage;
  delete sim.fWaveFunction;
  delete sim.fImageBeams;
  delete sim.fPhasePlate;
  delete[] sim.fImageBeamH;
  delete[] sim.fImageBeamK;
  sim.fImage = sim.fWaveFunction = sim.fImagePlaneWave = sim.fImageBeams = sim.fPhasePlate = nullptr;
  sim.fImageBeamH = sim.fImageBeamK = nullptr;
  sim.fNumImageBeams = 0;
}
