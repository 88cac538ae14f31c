#pragma once
// What every STEM driver puts back when it ends, however it ends, and the
// release of its slice images.

#include <QList>

#include <cstdint>
#include <memory>

#include "core/numeric/TArray.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/stem/STEMGrid.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

class TImage;

// The image of one captured area scan (the first output thickness), made
// as the area scan's images are, and whether every position of every
// configuration was scanned.
struct STEMScanCapture {
  std::unique_ptr<TImage> image;
  bool complete = false;
};

namespace stem_images {

inline void FreeSlices(QList<TArray*>& arrays) {
  for (TArray* array : arrays) {
    delete static_cast<TPotentialTaskRecord*>(array->info);
    array->info = nullptr;
    delete array;
  }
  arrays.clear();
}

// The simulation members a run changes, put back however it ends. A run that
// extends the specimen works on a copy of it in the simulation's place, so a
// second run on the same simulation starts from the cell the first did.
struct SavedMembers {
  TSimulation& s;
  TSpecimen* specimen;
  std::unique_ptr<TSpecimen> runSpecimen;
  int nx, ny, numSlices, specimenSlices;
  float gMax, sliceThickness;
  bool countingWholeRun;
  explicit SavedMembers(TSimulation& sim)
      : s(sim), specimen(sim.fSpecimen), nx(sim.fNx), ny(sim.fNy), numSlices(sim.fNumSlices),
        specimenSlices(sim.fSpecimen->mNumSlices), gMax(sim.fGMax), sliceThickness(sim.fSliceThickness),
        countingWholeRun(sim.fCountingWholeRun) {}
  ~SavedMembers() {
    s.fSpecimen = specimen;
    runSpecimen.reset();
    s.fNx = nx;
    s.fNy = ny;
    s.fNumSlices = numSlices;
    s.fSpecimen->mNumSlices = specimenSlices;
    s.fGMax = gMax;
    s.fSliceThickness = sliceThickness;
    s.fCountingWholeRun = countingWholeRun;
  }
  // The specimen extended by na × nb × nc cells, as the run's own copy.
  void Extend(int na, int nb, int nc) {
    runSpecimen = std::make_unique<TSpecimen>(specimen);
    runSpecimen->mSimulation = &s;
    runSpecimen->Extend(int16_t(na), int16_t(nb), int16_t(nc));
    s.fSpecimen = runSpecimen.get();
  }
};

// The nPot slice potentials of the specimen on the potential grid
// potNx × potNy (in parallel), through the specimen's STEM cell sequence
// when frozen phonons or partial occupancy vary the cell; the simulation's
// size is N × N again afterwards. False when they could not be had (what
// was made is released); a stop leaves fewer slices, which the caller sees.
inline bool STEMSlicePotentials(TSimulation& s, int potNx, int potNy, int N, int nPot, bool frozen, bool partial,
                                QList<TArray*>& slices) {
  s.fNx = potNx;
  s.fNy = potNy;
  s.fSpecimen->mNumSlices = nPot;
  const bool varied = frozen || partial;
  if (varied) s.fSpecimen->InitializeSTEMUnitCellSequence(frozen, partial);
  bool failed = false;
  try {
    s.CalculateConcurrentPotentials(slices);
  } catch (...) {
    failed = true;
  }
  if (varied) s.fSpecimen->EndSTEMUnitCellSequence();
  s.fNx = N;
  s.fNy = N;
  if (failed) FreeSlices(slices);
  return !failed;
}

// A probe window a run can use (at least 2 pixels, a positive width);
// otherwise the message and false.
inline bool UsableProbeWindow(const STEMRecord& r) {
  if (r.mProbeSize >= 2 && r.mProbeWidth > 0.0f) return true;
  PutMessage("The probe window must have at least 2 pixels and a positive width");
  return false;
}

// The record's sampling after a run's grid: the pixels, the reciprocal
// steps and the window's mean width.
inline void WriteRunSampling(STEMRecord& r, const STEMGrid& grid) {
  r.mSampling[0] = float(grid.dx);
  r.mSampling[1] = float(grid.dy);
  r.mReciprocalSampling[0] = float(grid.reciprocal.aStar);
  r.mReciprocalSampling[1] = float(grid.reciprocal.bStar);
  r.mProbeWidth = float(0.5 * (grid.dx + grid.dy) * grid.Width());
}

}  // namespace stem_images
