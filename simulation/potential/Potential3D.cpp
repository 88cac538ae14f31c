// The specimen's three-dimensional potentials: the full potential of the cell
// (serial and concurrent over the one kernel) and the slice potentials from
// z-resolved structure factors, whose reflection tables and first values go
// to the open potential print file.

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "simulation/specimen/PrintFile.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

void ClearVolume(TArray3D* volume) {
  volume->MakeComplex();
  std::memset(volume->data, 0, size_t(volume->count) * 2 * sizeof(float));
  volume->storageMode = ReciprocalSpaceStorage;
}

void PrintReflectionTable(const ReflectionTable& t) {
  if (!gPrintFile) return;
  for (int i = 0; i < t.numRows; ++i)
    WritePrintFileOnly(QString::asprintf("\n %3d %3d %3d   %3d %3d     %6.4f  %6.4f   %6.2f  %7.2f   %6.2f", t.h[i], t.k[i],
                                t.l[i], t.hPrime[i], t.kPrime[i], t.u[i], t.u[i] != 0.0f ? 1.0f / t.u[i] : 0.0f,
                                t.realPart[i], t.imagPart[i], t.elastic[i]));
}

}  // namespace

bool TSpecimen::CalculateFull3DPotential(TArray3D* potential, bool status) {
  if (useConcurrentCalculation) return CalculateConcurrent3DPotential(potential, status);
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
  if (!KernelThenTransform(r, potential)) return false;
  if (status) WriteStatus("IDLE");
  return true;
}

bool TSpecimen::CalculateConcurrent3DPotential(TArray3D* potential, bool) {
  const int nx = potential->nx, ny = potential->ny, nz = potential->nz;
  ClearVolume(potential);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, nz, true)) return false;
  EnsureScatteringRecords(*this);
  // The serial route's kernel and transform, the rows shared by the part
  // threads: the same bits as the serial route.
  return KernelThenTransform(
      SpecimenKernelRequest(*this, PotentialForm::Volume, nx, ny, nz, VoltageOf(mSimulation)), potential);
}

bool TSpecimen::Calculate3DPotential(TArray* potential, int16_t slice, bool status) {
  const int nx = potential->width, ny = potential->height;
  WritePrintFileOnly("\n\n     (hkl)       (h'k')    u[A-1]    d[A]     Real     Imag     Mag");
  WritePrintFileOnly("\n");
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
  PrintReflectionTable(mReflectionTable);
  if (!TransformToRealSpace(potential, r.threads)) return false;
  const float* v = potential->data;
  WritePrintFileOnly(QString::asprintf("\n\n Potential:\n %f %f %f %f %f %f %f %f %f %f", v[0], v[1], v[2], v[3], v[4], v[5],
                              v[6], v[7], v[8], v[9]));
  if (status) WriteStatus("IDLE");
  return true;
}
