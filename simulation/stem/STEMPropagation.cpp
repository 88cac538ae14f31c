// The probe's way through the specimen: the probe at one position of the
// cell, propagated slice by slice on the calling thread, the complex wave
// after every slice one section of a volume. The slice potentials and
// gratings are the area scan's (same grid, same slices), so the wave after a
// thickness is the one the area scan reads its detector from.

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/STEMRecord.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMGrid.h"
#include "simulation/stem/STEMRunState.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/stem/TSTEMSimulation.h"

bool TSTEMSimulation::CalculateConcurrentMultisliceSTEMProbePropagation() {
  using namespace stem_images;
  STEMRecord* rec = fSTEMRecord;
  if (!rec || !fSpecimen) return false;
  if (fLayers) {
    PutMessage("The probe propagation needs the unit cell of a crystal; a layered specimen has none");
    return false;
  }
  const int N = rec->mProbeSize;
  if (!UsableProbeWindow(*rec)) return false;
  if (!fSpecimen->HasPartialOccupancy()) rec->mUsePartialOccupancy = false;
  const bool partial = rec->mUsePartialOccupancy;
  const double a0 = fSpecimen->mA, b0 = fSpecimen->mB, c0 = fSpecimen->mC, gamma = fSpecimen->mGamma;
  const STEMCellSampling cell = STEMCellGrid(a0, b0, rec->mProbeWidth, N, std::max(1, int(rec->mScanIncrement)));
  const int potNx = cell.nx, potNy = cell.ny;
  const int perCell = std::max(1, int(rec->mNumSlices));
  const int nCellsZ = std::max(1, inear(fThicknessEnd / c0));
  const double dz = c0 / perCell;
  const int slices = std::max(1, inear(fThicknessEnd / dz));
  // The probe centre on the potential grid; x or y of 1 is the cell's edge,
  // the same place as 0.
  const auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
  const int X = wrap(inear(rec->mScanLineStart[0] * potNx), potNx);
  const int Y = wrap(inear(rec->mScanLineStart[1] * potNy), potNy);

  SavedMembers saved(*this);
  // A partly occupied site takes its own draw in every cell down to the end.
  const int nPot = partial ? perCell * nCellsZ : perCell;
  if (partial) saved.Extend(1, 1, nCellsZ);
  fSliceThickness = float(fSpecimen->mC / nPot);
  fNumSlices = slices;

  const STEMGrid grid = MakeSTEMGrid(N, N, cell.dx, cell.dy, gamma);
  const double sigma = InteractionConstant(double(rec->voltage));
  WriteRunSampling(*rec, grid);

  std::unique_ptr<TArray> probe;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  std::unique_ptr<TArray> wave;
  std::unique_ptr<MultisliceRun> run;
  try {
    probe = CalculateSTEMProbe(grid);
    fNx = N;
    fNy = N;
    fGMax = float(grid.gMax);
    if (!probe || !CalculateSTEMProbePropagator(grid)) return false;
    plans = std::make_unique<FFTWFloatPlanPair>(N, N);
    if (!plans->isValid()) throw std::bad_alloc();  // the plans' memory cannot be had
    wave = std::make_unique<TArray>(N, N, ComplexArraySpace);
    run = std::make_unique<MultisliceRun>(*plans, *wave, *fPropagator);
  } catch (...) {
    PutMessage("Unable to allocate sufficient memory");
    return false;
  }

  // The slice potentials and their gratings, in parallel.
  QList<TArray*> potentials;
  const bool failed = !STEMSlicePotentials(*this, potNx, potNy, N, nPot, false, partial, potentials);
  if (failed || gAbort || int(potentials.size()) != nPot) {
    FreeSlices(potentials);
    if (failed) PutMessage("Unable to allocate sufficient memory");
    return !failed && gAbort;
  }
  std::vector<TArray*> gratings(potentials.begin(), potentials.end());
  CalculatePhasegratings(gratings, sigma, fSliceThickness);

  std::unique_ptr<TImage3D> volume;
  try {
    volume = std::make_unique<TImage3D>(N, N, slices, ComplexArraySpace, 90.0f);
  } catch (...) {
  }
  if (!volume || !volume->array || !volume->array->data) {
    FreeSlices(potentials);
    return false;
  }

  std::memcpy(wave->data, probe->data, size_t(N) * N * 2 * sizeof(float));
  const size_t sectionFloats = size_t(N) * N * 2;
  for (int slice = 0; slice < slices && !gAbort; ++slice) {
    ProcessEngineEvents();
    WriteStatus(QString::asprintf("Calc. Slice # %d of %d", slice + 1, slices).toLatin1().constData());
    if (gAbort) break;
    MultiplyArrayCenteredOnXYWithPeriodicArray(wave.get(), gratings[size_t(slice % nPot)], X, Y, wave.get());
    run->TransformWaveForward();
    MultiplyComplexInPlace(wave->data, fPropagator->data, wave->Count());
    run->TransformWaveBackward();
    std::memcpy(volume->array->data + size_t(slice) * sectionFloats, wave->data, sectionFloats * sizeof(float));
  }
  FreeSlices(potentials);
  run.reset();
  delete fPropagator;
  fPropagator = nullptr;
  if (gAbort) {
    Report(QString::asprintf("Stopped: the probe propagation is discarded\n"));
    return true;
  }
  volume->samplingX = float(cell.dx);
  volume->samplingY = float(cell.dy);
  volume->samplingZ = float(dz);
  volume->sizeX = float(N * cell.dx);
  volume->sizeY = float(N * cell.dy);
  volume->sizeZ = float(slices * dz);
  volume->calibrationUnit = kAngstrom;
  volume->cellAngle = SimulationCellOf(*this).gamma;
  volume->ResetData();
  volume->UpdateCalibrationUnitString();
  if (volume->currentImage) CalibrateSimulationImage(*volume->currentImage, volume->sizeX, volume->sizeY);
  volume->SetName("Probe Propagation 3D");
  Report(QString::asprintf("Probe propagated through %d slices of %.4f A at (%d, %d) of the %d x %d potential grid\n",
                           slices, dz, X, Y, potNx, potNy));
  ShowSimulationVolume(*this, volume.release());
  return true;
}
