#include "simulation/multislice/PotentialTasks.h"

#include <algorithm>
#include <cstring>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/TProgressIndicator.h"
#include "crystal/SlabMembership.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

PotentialVoltage TaskVoltage(const TPotentialTaskRecord& record) {
  return VoltageOf(record.simulation ? record.simulation : record.specimen->mSimulation);
}

// One finished task: a cycle on the simulation's counters and display, or on
// the open display (worker threads only add to the counters).
void ReportTaskCycle(const TPotentialTaskRecord& record) {
  const char* text = "Calculating Projected Potentials...";
  if (record.simulation)
    record.simulation->addCyclesCompleted(1, true, text);
  else if (gProgressDialog)
    gProgressDialog->addCyclesCompleted(1, true, text);
}

void ZeroComplex(float* data, int64_t complexCount) { std::memset(data, 0, size_t(complexCount) * 2 * sizeof(float)); }

}  // namespace

bool AtomInSlice(double zFraction, double cellC, int index, int count) {
  return SlabOfHeight(zFraction, cellC, count).slab == index;
}

void Calculate2DPotential(TArray* array, fftwf_plan plan) {
  auto* record = static_cast<TPotentialTaskRecord*>(array->info);
  array->MakeComplex();
  ZeroComplex(array->data, array->count);
  TSpecimen& specimen = *record->specimen;
  if (!specimen.mAtoms || specimen.mNumAtoms <= 0) return;
  PotentialKernelRequest r = SpecimenKernelRequest(specimen, PotentialForm::Projected, array->width, array->height,
                                                   1, TaskVoltage(*record));
  for (int i = 0; i < specimen.mNumAtoms; ++i)
    if (AtomInSlice(specimen.mAtoms[i].z, specimen.mC, record->index, record->count)) r.selection.push_back(i);
  r.scale *= std::max(record->count, 1);
  r.dropImaginary = false;
  // The slices run side by side; the threads left over share each slice's
  // kernel rows (a cell of two slices on eight threads gives four to each).
  r.threads = std::max(1, PotentialThreadCount() / std::max(record->count, 1));
  // Stopped in the kernel: left as it is, the run ends.
  if (!r.selection.empty() && !RunPotentialKernel(r, array->data)) return;
  array->IFFTW(plan, true, false);
  ReportTaskCycle(*record);
}

void CalculateFull2DPotential(TArray* array, fftwf_plan plan) {
  auto* record = static_cast<TPotentialTaskRecord*>(array->info);
  array->MakeComplex();
  ZeroComplex(array->data, array->count);
  TSpecimen& specimen = *record->specimen;
  if (!specimen.mAtoms || specimen.mNumAtoms <= 0) return;
  PotentialKernelRequest r = SpecimenKernelRequest(specimen, PotentialForm::Projected, array->width, array->height,
                                                   1, TaskVoltage(*record));
  AtomShare(specimen.mNumAtoms, record->index, record->count, &r.begin, &r.end);
  r.threads = 1;
  RunPotentialKernel(r, array->data);
  array->IFFTW(plan, true, false);
  ReportTaskCycle(*record);
}

void CalculateFull3DPotential(TArray3D* array, fftwf_plan plan) {
  auto* record = static_cast<TPotentialTaskRecord*>(array->taskRecord);
  array->MakeComplex();
  ZeroComplex(array->data, array->count);
  TSpecimen& specimen = *record->specimen;
  if (!specimen.mAtoms || specimen.mNumAtoms <= 0) return;
  PotentialKernelRequest r =
      SpecimenKernelRequest(specimen, PotentialForm::Volume, array->nx, array->ny, array->nz, TaskVoltage(*record));
  AtomShare(specimen.mNumAtoms, record->index, record->count, &r.begin, &r.end);
  r.threads = 1;
  if (!RunPotentialKernel(r, array->data)) return;  // stopped: left in reciprocal space
  auto* c = reinterpret_cast<fftwf_complex*>(array->data);
  fftwf_execute_dft(plan, c, c);
  array->storageMode = RealSpaceStorage;
  ReportTaskCycle(*record);
}
