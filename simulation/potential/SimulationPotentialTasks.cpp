// The simulation's concurrent potential routes: slices by atom height, and
// shares of the atoms in 2-D and 3-D, each a map of a task function over its
// work arrays with one shared plan.

#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/PotentialTasks.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/progress/EngineHooks.h"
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
  FFTWFloatPlanPair plans(nx, ny);
  const int first = int(slices.size());
  for (int i = 0; i < n; ++i) {
    auto* array = new TArray(nx, ny, ComplexArraySpace);
    array->info = NewRecord(this, i, n);
    slices.append(array);
  }
  startTimer(nullptr, n);
  RunInParallel(n, n, [&](int i) { ::Calculate2DPotential(slices[first + i], plans.backward); });
  stopTimer();
}

void TSimulation::CalculateConcurrent2DPotential(TArray* potential) {
  potential->MakeComplex();
  std::memset(potential->data, 0, size_t(potential->count) * 2 * sizeof(float));
  potential->storageMode = RealSpaceStorage;
  if (!fSpecimen || !fSpecimen->mAtoms || fSpecimen->mNumAtoms <= 0) return;
  EnsureScatteringRecords(*fSpecimen);
  const int nx = potential->width, ny = potential->height;
  const int tasks = std::min(fSpecimen->mNumAtoms, PotentialThreadCount());
  FFTWFloatPlanPair plans(nx, ny);
  std::vector<std::unique_ptr<TArray>> arrays;
  std::vector<std::unique_ptr<TPotentialTaskRecord>> records;
  for (int i = 0; i < tasks; ++i) {
    arrays.push_back(std::make_unique<TArray>(nx, ny, ComplexArraySpace));
    records.emplace_back(NewRecord(this, i, tasks));
    arrays.back()->info = records.back().get();
  }
  startTimer(nullptr, tasks);
  RunInParallel(tasks, tasks, [&](int i) { ::CalculateFull2DPotential(arrays[size_t(i)].get(), plans.backward); });
  stopTimer();
  const int64_t floats = potential->FloatCount();
  for (auto& array : arrays) {
    for (int64_t i = 0; i < floats; ++i) potential->data[i] += array->data[i];
    array->info = nullptr;
  }
}

void TSimulation::CalculateConcurrent3DPotential(TArray3D* potential) {
  if (!fSpecimen || !fSpecimen->mAtoms || fSpecimen->mNumAtoms <= 0) return;
  EnsureScatteringRecords(*fSpecimen);
  potential->MakeComplex();
  const int nx = potential->nx, ny = potential->ny, nz = potential->nz;
  FloatVolumePlan plan(nx, ny, nz);
  if (!plan.backward) return;
  const int tasks = std::min(fSpecimen->mNumAtoms, PotentialThreadCount());
  std::vector<std::unique_ptr<TArray3D>> arrays;
  std::vector<std::unique_ptr<TPotentialTaskRecord>> records;
  for (int i = 0; i < tasks; ++i) {
    arrays.push_back(std::make_unique<TArray3D>(nx, ny, nz, ComplexArraySpace));
    records.emplace_back(NewRecord(this, i, tasks));
    arrays.back()->taskRecord = records.back().get();
  }
  startTimer(QString::asprintf("Calculating Full 3D Potentials using %d Threads", tasks).toLatin1().constData(),
             tasks);
  RunInParallel(tasks, tasks, [&](int i) { ::CalculateFull3DPotential(arrays[size_t(i)].get(), plan.backward); });
  stopTimer();
  const int64_t floats = potential->FloatCount();
  for (auto& array : arrays) {
    for (int64_t i = 0; i < floats; ++i) potential->data[i] += array->data[i];
    array->taskRecord = nullptr;
  }
  potential->storageMode = RealSpaceStorage;
}
