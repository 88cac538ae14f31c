// The specimen's three-dimensional potentials: the full potential of the cell
// (serial and concurrent over the one kernel) and the slice potentials from
// z-resolved structure factors.

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/potential/PotentialTasks.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

void ClearVolume(TArray3D* volume) {
  volume->MakeComplex();
  std::memset(volume->data, 0, size_t(volume->count) * 2 * sizeof(float));
  volume->storageMode = ReciprocalSpaceStorage;
}

bool TransformVolume(TArray3D* volume) {
  FloatVolumePlan plan(volume->nx, volume->ny, volume->nz);
  if (!plan.backward) {
    PutMessage("Unable to create the FFT plan for the volume");
    return false;
  }
  auto* c = reinterpret_cast<fftwf_complex*>(volume->data);
  fftwf_execute_dft(plan.backward, c, c);
  volume->storageMode = RealSpaceStorage;
  return true;
}

}  // namespace

bool TSpecimen::CalculateFull3DPotential(TArray3D* potential, bool status) {
  if (useConcurrentCalculation) {
    CalculateConcurrent3DPotential(potential, status);
    return true;
  }
  const int nx = potential->nx, ny = potential->ny, nz = potential->nz;
  ClearVolume(potential);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, nz, true)) return false;
  EnsureScatteringRecords(*this);
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Volume, nx, ny, nz, VoltageOf(mSimulation));
  std::atomic<int> rows{0};
  int shown = 0, counted = 0;
  r.rowsDone = &rows;
  r.tick = [&] {
    // One cycle of the open display per (h, k) column: ny per row.
    const int done = rows.load();
    if (gProgressDialog && done > counted) gProgressDialog->addCyclesCompleted((done - counted) * ny, true, nullptr);
    counted = done;
    if (!status || nx < 10) return;
    const int tenth = done / (nx / 10);
    if (tenth == shown) return;
    shown = tenth;
    WriteStatus(QString::asprintf("Potential: %d Perc. completed", tenth * 10).toLatin1().constData());
  };
  if (!RunPotentialKernel(r, potential->data)) return false;
  if (!TransformVolume(potential)) return false;
  if (status) WriteStatus("IDLE");
  return true;
}

bool TSpecimen::CalculateConcurrent3DPotential(TArray3D* potential, bool) {
  const int nx = potential->nx, ny = potential->ny, nz = potential->nz;
  ClearVolume(potential);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, nz, true)) return false;
  EnsureScatteringRecords(*this);
  FloatVolumePlan plan(nx, ny, nz);
  if (!plan.backward) {
    PutMessage("Unable to create the FFT plan for the volume");
    return false;
  }
  const int tasks = std::min(mNumAtoms, PotentialThreadCount());
  std::vector<std::unique_ptr<TArray3D>> arrays;
  std::vector<std::unique_ptr<TPotentialTaskRecord>> records;
  for (int i = 0; i < tasks; ++i) {
    arrays.push_back(std::make_unique<TArray3D>(nx, ny, nz, ComplexArraySpace));
    records.push_back(std::make_unique<TPotentialTaskRecord>(
        TPotentialTaskRecord{nullptr, this, i, tasks, 0, float(mC), float(mC)}));
    arrays.back()->taskRecord = records.back().get();
  }
  RunInParallel(tasks, tasks, [&](int i) { ::CalculateFull3DPotential(arrays[size_t(i)].get(), plan.backward); });
  bool complete = true;
  const int64_t floats = potential->FloatCount();
  for (auto& array : arrays) {
    complete = complete && array->storageMode == RealSpaceStorage;
    for (int64_t i = 0; i < floats; ++i) potential->data[i] += array->data[i];
    array->taskRecord = nullptr;
  }
  potential->storageMode = RealSpaceStorage;
  return complete;
}

bool TSpecimen::Calculate3DPotential(TArray* potential, int16_t slice, bool status) {
  const int nx = potential->width, ny = potential->height;
  potential->MakeComplex();
  std::memset(potential->data, 0, size_t(potential->count) * 2 * sizeof(float));
  potential->storageMode = ReciprocalSpaceStorage;
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return false;
  EnsureScatteringRecords(*this);
  if (status) WriteStatus("Starting... Potential: 0 Perc. completed");
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Slab, nx, ny, 1, VoltageOf(mSimulation));
  r.slice = slice;
  std::vector<KernelReflection> found;
  r.reflections = &found;
  std::atomic<int> rows{0};
  int shown = 0;
  r.rowsDone = &rows;
  r.tick = [&] {
    if (!status || nx < 10) return;
    const int tenth = rows.load() / (nx / 10);
    if (tenth == shown) return;
    shown = tenth;
    WriteStatus(QString::asprintf("Potential(%d): %d Perc. completed", slice + 1, tenth * 10).toLatin1().constData());
  };
  if (!RunPotentialKernel(r, potential->data)) return false;
  FillReflectionTable(*this, std::move(found));
  SortStructureFactors();
  FFTWFloatPlanPair plans(nx, ny);
  potential->IFFTW(plans.backward, true, false);
  if (status) WriteStatus("IDLE");
  return true;
}
