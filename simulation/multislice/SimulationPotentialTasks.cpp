// The simulation's concurrent potential routes: slices by atom height, a map
// of the slice task function over the slice arrays with one shared plan; the
// projected and 3-D potentials of the cell, the kernel's rows and the
// transform's lines shared by the part threads in the caller's array (no
// work array per thread).

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

TPotentialTaskRecord* NewRecord(TSimulation* simulation, int index, int count) {
  TSpecimen* specimen = simulation->fSpecimen;
  return new TPotentialTaskRecord{simulation, specimen, index, count, 0, float(specimen->mC),
                                  simulation->fSliceThickness};
}

}  // namespace

void TSimulation::CalculateConcurrentPotentials(QList<TArray*>& slices) {
  if (!fSpecimen) return;
  EnsureScatteringRecords(*fSpecimen);
  const int nx = fNx, ny = fNy;
  const int n = std::max<int>(fSpecimen->mNumSlices, 1);
  // One inverse transform a slice.
  FFTWFloatPlanPair plans(nx, ny, FFTWPlanUse::Few);
  const int first = int(slices.size());
  for (int i = 0; i < n; ++i) {
    auto* array = new TArray(nx, ny, ComplexArraySpace);
    array->info = NewRecord(this, i, n);
    slices.append(array);
  }
  // Within the driver's run the tasks count on its counters.
  const bool own = !fCountingWholeRun;
  if (own) startTimer(nullptr, n);
  // The slices one after the other on as many threads as there are to use
  // (each slice's kernel rows shared by those left over): they finish in
  // turn, so the count moves, and after a stop no slice is begun.
  RunInParallel(n, std::min(n, PotentialThreadCount()), [&](int i) {
    if (!gAbort) ::Calculate2DPotential(slices[first + i], plans.backward);
  });
  if (own) stopTimer();
}

namespace {

// The kernel over all the specimen's atoms at the simulation's voltage, its
// rows shared by the part threads; one progress cycle per finished row,
// then the transform's (TransformCycles). Within the driver's run they count
// on its counters; otherwise the potential is a count of its own.
template <typename Array>
void RowsOnThePool(TSimulation& simulation, PotentialKernelRequest r, Array* potential, const char* title) {
  const char* text = "Calculating Projected Potentials...";
  std::atomic<int> rows{0};
  int counted = 0;
  r.rowsDone = &rows;
  r.tick = [&] {
    const int done = rows.load();
    if (done > counted) simulation.addCyclesCompleted(done - counted, true, text);
    counted = done;
  };
  const int transform = TransformCycles(r.nx, r.ny, r.nz, r.end - r.begin);
  const bool own = !simulation.fCountingWholeRun;
  if (own)
    simulation.startTimer(title, r.nx + transform);
  else if (title)
    simulation.setMessage(title);
  if (!KernelThenTransform(r, potential)) {
    if (own) simulation.stopTimer();
    return;
  }
  r.tick();
  simulation.addCyclesCompleted(transform, true, text);
  if (own) simulation.stopTimer();
}

}  // namespace

void TSimulation::CalculateConcurrent2DPotential(TArray* potential) {
  potential->MakeComplex();
  std::memset(potential->data, 0, size_t(potential->count) * 2 * sizeof(float));
  potential->storageMode = RealSpaceStorage;
  if (!fSpecimen || !fSpecimen->mAtoms || fSpecimen->mNumAtoms <= 0) return;
  EnsureScatteringRecords(*fSpecimen);
  const PotentialKernelRequest r = SpecimenKernelRequest(*fSpecimen, PotentialForm::Projected, potential->width,
                                                         potential->height, 1, VoltageOf(this));
  RowsOnThePool(*this, r, potential, nullptr);
}

void TSimulation::CalculateConcurrent3DPotential(TArray3D* potential) {
  potential->MakeComplex();
  if (!fSpecimen || !fSpecimen->mAtoms || fSpecimen->mNumAtoms <= 0) return;
  EnsureScatteringRecords(*fSpecimen);
  // The callers pass a zero array; the coefficients are written into it and
  // transformed in place.
  std::memset(potential->data, 0, size_t(potential->count) * 2 * sizeof(float));
  const PotentialKernelRequest r = SpecimenKernelRequest(*fSpecimen, PotentialForm::Volume, potential->nx,
                                                         potential->ny, potential->nz, VoltageOf(this));
  const QByteArray title =
      QString::asprintf("Calculating Full 3D Potentials using %d Threads", r.threads).toLatin1();
  RowsOnThePool(*this, r, potential, title.constData());
  potential->storageMode = RealSpaceStorage;
}
