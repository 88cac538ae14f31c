// The simulation's potential driver: fixes the sampling grid, chooses one of
// eight routes (2-D or 3-D potentials, the whole cell or sub-slices, serial
// or concurrent) and appends the slice potentials, in slice order, to a new
// ".pout", from which the multislice run reads them back.
//
// Every 3-D route writes the slab means of the band-limited potential (the
// full 3-D routes take them from the volume's coefficients, the slab route
// from the kernel), and the concurrent 2-D routes equal the serial ones, so
// the route only decides speed and progress. A slice is written only when
// it is complete: a stop or a failure ends the run before its unfinished
// slice, and a record that could not be written whole is cut off again.

#include "simulation/multislice/PotentialDriver.h"

#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/potential/MagneticVectorPotential.h"
#include "simulation/potential/PotentialKernel.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Sets the specimen's route switch for the length of a serial route.
class SpecimenRouteSwitch {
public:
  explicit SpecimenRouteSwitch(bool concurrent) : previous(TSpecimen::useConcurrentCalculation) {
    TSpecimen::useConcurrentCalculation = concurrent;
  }
  ~SpecimenRouteSwitch() { TSpecimen::useConcurrentCalculation = previous; }
  SpecimenRouteSwitch(const SpecimenRouteSwitch&) = delete;
  SpecimenRouteSwitch& operator=(const SpecimenRouteSwitch&) = delete;

private:
  bool previous;
};

// Lets the interface breathe between slices; true when the user stopped.
bool Stopped() {
  ProcessEngineEvents();
  return gAbort.load();
}

void FreeTaskArrays(QList<TArray*>& arrays) {
  for (TArray* array : arrays) {
    delete static_cast<TPotentialTaskRecord*>(array->info);
    array->info = nullptr;
    delete array;
  }
  arrays.clear();
}

// Progress of a run counts its whole work, in kernel rows (TransformCycles):
// every row, every transform, the slab means of a volume and every record
// written, so the bar is full only when the last record is in the file. The
// steps count what they can as they go; the driver brings the count up to
// the mark of each finished step (an empty sub-slice counts no rows).

// The slab means of a volume: the forward transform of the volume shared
// among the slabs, and one cycle for each slab's sum, transform and record.
int SlabCycles(int volumeTransform, int slabs) { return (volumeTransform + slabs - 1) / slabs + 1; }

// The kernel's atoms of each sub-slice, on average.
int SubSliceAtoms(const TSpecimen& specimen) {
  const int n = std::max(specimen.mNumSlices, 1);
  return (specimen.mNumAtoms + n - 1) / n;
}

void CountRunTo(TSimulation& simulation, int mark) {
  const int done = gProgressDialog ? gProgressDialog->cyclesCompleted() : simulation.fCyclesCompleted;
  if (mark > done) simulation.addCyclesCompleted(mark - done, true, nullptr);
}

TPotentialTaskRecord* SliceRecord(TSimulation* simulation, int index, int count) {
  TSpecimen* specimen = simulation->fSpecimen;
  return new TPotentialTaskRecord{simulation, specimen, index, count, 0, float(specimen->mC),
                                  simulation->fSliceThickness};
}

}  // namespace

bool SubSlicing(const TSpecimen& specimen) {
  return specimen.mFull3DUnitCell && (specimen.mNumSlices > 1 || specimen.mSliceOption != 0);
}

int VolumePlanesForSlabs(const TSpecimen& specimen, int nx, int ny, int nz) {
  // The volume's band limit along c, (planes/2 - 1)/c, must reach the plane
  // limit of the grid.
  const double g = std::sqrt(PlaneBandLimit2(specimen, nx, ny));
  int planes = int(std::ceil(2.0 * (g * specimen.mC + 1.0) - 1e-9));
  planes += planes % 2;
  return std::max(nz, planes);
}

namespace {

// The slab means [first, first + n) of `count` slabs from a volume's
// coefficients (complex nx x ny x nz in FFT order, times norm): the
// coefficients inside the plane band limit, each order l along c weighted by
// the slab mean of exp(2 pi i l z), into out[j] (complex nx x ny, reciprocal
// space). Each sum adds the orders in ascending l, whatever n is.
void SumSlabMeans(const TSpecimen& specimen, const float* volume, int nx, int ny, int nz, double norm, int count,
                  int first, int n, TArray* const* out) {
  const ReciprocalMetric metric = ReciprocalMetricOf(specimen);
  const double limit = PlaneBandLimit2(specimen, nx, ny);
  const int halfL = (nz - 1) / 2;  // the Nyquist plane of an even nz is outside every band limit
  const int orders = 2 * halfL + 1;
  const auto signedIndex = [](int i, int m) { return i <= m / 2 ? i : i - m; };
  // The weights by order, then slab: the slabs of one order lie together.
  std::vector<double> weightRe(size_t(orders) * size_t(n)), weightIm(weightRe.size());
  for (int l = -halfL; l <= halfL; ++l)
    for (int j = 0; j < n; ++j) {
      const double centre = (double(first + j) + 0.5) / double(count);
      const std::complex<double> w = SlabWeight(l, count) * std::polar(norm, 2.0 * M_PI * double(l) * centre);
      weightRe[size_t(l + halfL) * size_t(n) + size_t(j)] = w.real();
      weightIm[size_t(l + halfL) * size_t(n) + size_t(j)] = w.imag();
    }
  for (int j = 0; j < n; ++j) {
    out[j]->MakeComplex();
    out[j]->storageMode = ReciprocalSpaceStorage;
  }
  // Rows of the slabs on the part threads; each column of the volume is read once
  // for all n slabs.
  RunInParallel(ny, TSimulation::useConcurrentCalculation ? EngineThreadCount() : 1, [&](int y) {
    std::vector<double> sumRe(static_cast<size_t>(n)), sumIm(static_cast<size_t>(n));
    const int k = signedIndex(y, ny);
    for (int x = 0; x < nx; ++x) {
      const int h = signedIndex(x, nx);
      std::fill(sumRe.begin(), sumRe.end(), 0.0);
      std::fill(sumIm.begin(), sumIm.end(), 0.0);
      for (int l = -halfL; l <= halfL; ++l) {
        if (metric.length2(h, k, l) > limit) continue;
        const int z = l < 0 ? l + nz : l;
        const float* v = volume + 2 * (int64_t(x) + int64_t(nx) * (int64_t(y) + int64_t(ny) * z));
        const double re = v[0], im = v[1];
        const double* wr = weightRe.data() + size_t(l + halfL) * size_t(n);
        const double* wi = weightIm.data() + size_t(l + halfL) * size_t(n);
        for (int j = 0; j < n; ++j) {
          sumRe[size_t(j)] += re * wr[j] - im * wi[j];
          sumIm[size_t(j)] += re * wi[j] + im * wr[j];
        }
      }
      for (int j = 0; j < n; ++j) {
        out[j]->data[2 * (int64_t(y) * nx + x)] = float(sumRe[size_t(j)]);
        out[j]->data[2 * (int64_t(y) * nx + x) + 1] = float(sumIm[size_t(j)]);
      }
    }
  });
}

}  // namespace

bool VolumeSlabMeans(const TSpecimen& specimen, TArray3D* volume, int count, TArray* slab,
                     const std::function<bool(int, TArray*)>& take) {
  const int nx = volume->nx, ny = volume->ny, nz = volume->nz;
  count = std::max(count, 1);
  volume->MakeComplex();
  auto* c = reinterpret_cast<fftwf_complex*>(volume->data);
  fftwf_plan forward;
  {
    const FFTWPlannerLock lock;
    forward = fftwf_plan_dft_3d(nz, ny, nx, c, c, FFTW_FORWARD, FFTW_ESTIMATE);
  }
  if (!forward) {
    PutMessage("Unable to create the FFT plan for the volume");
    return false;
  }
  fftwf_execute(forward);
  {
    const FFTWPlannerLock lock;
    fftwf_destroy_plan(forward);
  }
  volume->storageMode = ReciprocalSpaceStorage;
  const double norm = 1.0 / (double(nx) * double(ny) * double(nz));
  FFTWFloatPlanPair plans(nx, ny, FFTWPlanUse::Few);
  for (int s = 0; s < count; ++s) {
    SumSlabMeans(specimen, volume->data, nx, ny, nz, norm, count, s, 1, &slab);
    slab->IFFTW(plans.backward, true, false);
    if (!take(s, slab)) return false;
  }
  return true;
}

void SlabMeansOfCoefficients(const TSpecimen& specimen, const TArray3D& coefficients, int count, TArray* const* slabs,
                             const FFTWFloatPlanPair& plans) {
  count = std::max(count, 1);
  SumSlabMeans(specimen, coefficients.data, coefficients.nx, coefficients.ny, coefficients.nz, 1.0, count, 0, count,
               slabs);
  for (int s = 0; s < count; ++s) slabs[s]->IFFTW(plans.backward, true, false);
}

// ---- the driver ---------------------------------------------------------------------------------

void TSimulation::FitPlanesToSlices() {
  const int perCell = std::max(fSlicesPerCell, 1);
  fNz -= fNz % perCell;
  if (fNz <= 0) fNz = perCell;
}

int TSimulation::PotentialRoute() const {
  if (fUse3DPotential) {
    if (EngineShiftKeyDown()) return kRouteSerial3DShift;
    if (useConcurrentCalculation) return kRouteConcurrent3D;
    return fNz == fSlicesPerCell ? kRouteSerial3DPlanes : kRouteSlabs3D;
  }
  const bool subSlices = fSpecimen && SubSlicing(*fSpecimen);
  if (useConcurrentCalculation) return subSlices ? kRouteConcurrentSubSlices : kRouteConcurrent2D;
  return subSlices ? kRouteSerialSubSlices : kRouteSerial2D;
}

bool TSimulation::appendPotentialRecord(const TArray* slice) {
  if (!fPotentialFile || !fPotential) return false;
  if (slice != fPotential) {
    if (slice->width != fPotential->width || slice->height != fPotential->height) return false;
    fPotential->MakeComplex();
    std::memcpy(fPotential->data, slice->data, size_t(fPotential->count) * 2 * sizeof(float));
  }
  const qint64 end = fPotentialFile->size();
  if (StorePotential()) return true;
  // Cut a part-written record off again, so the file holds whole slices.
  fPotentialFile->resize(end);
  fPotentialFile->seek(end);
  PutMessage("Error writing the file " + ResultFilePath(".pout"));
  return false;
}

bool TSimulation::CalculatePotential(bool report) {
  if (!fSpecimen) {
    PutMessage("There is no specimen whose potential could be calculated");
    return false;
  }
  if (const QString narrow = fSpecimen->NarrowCellRefusal(fSpecimen->mGMax); !narrow.isEmpty()) {
    PutMessage("The potential cannot be calculated: " + narrow);
    return false;
  }
  TakeSpecimenGrid();
  FitPlanesToSlices();
  // Option held: the magnetic vector potential of the specimen is shown
  // first (the command layer has also chosen the serial routes).
  if (EngineOptionKeyDown()) ShowMagneticVectorPotentialMaps(fSpecimen, fNx, fNy, fNz);
  const int route = PotentialRoute();
  const bool concurrent2D = route == kRouteConcurrentSubSlices || route == kRouteConcurrent2D;
  const bool serial2D = route == kRouteSerialSubSlices || route == kRouteSerial2D;

  try {
    if (!concurrent2D || !fPotential || fPotential->Width() != fNx || fPotential->Height() != fNy) {
      delete fPotential;
      fPotential = nullptr;
      fPotential = new TArray(fNx, fNy, ComplexArraySpace);
    }
  } catch (...) {
    PutOutOfMemory("making the projected potential");
    return false;
  }
  // The serial 2-D routes always keep their report; the others on request.
  if (serial2D || report) OpenPotentialPrintFile();
  if (!OpenPotentialFile(kWriteFile)) {
    ClosePrintFile();
    delete fPotential;
    fPotential = nullptr;
    return false;
  }

  const int atoms = fSpecimen->mNumAtoms;
  if (report) switch (route) {
      case kRouteSerial3DShift:
      case kRouteSerial3DPlanes:
        openProgressDialog("Calculating 3D Potential(s)", "Non-Concurrent Calculation");
        break;
      case kRouteConcurrent3D:
        openProgressDialog("Calculating 3D Potential", "Setting up Concurrent Threads");
        break;
      case kRouteConcurrentSubSlices:
      case kRouteConcurrent2D:
        if (atoms >= kProgressAtomsSubSlices) openProgressDialog("Calculating Potential(s)", "");
        break;
      case kRouteSerialSubSlices:
        if (atoms >= kProgressAtomsSubSlices) openProgressDialog("Calculating Potential(s)", "Setting up for Sub-Slicing");
        break;
      case kRouteSerial2D:
        if (atoms >= kProgressAtomsSingleSlice)
          openProgressDialog("Calculating Potential(s)", "Setting up for single slice Potential");
        break;
      default:
        break;
    }

  bool ok = false;
  // The slab route shows no progress.
  if (route != kRouteSlabs3D) startTimer(nullptr, potentialRunCycles(route));
  fCountingWholeRun = true;
  try {
    ok = runPotentialRoute(route, report);
  } catch (const std::bad_alloc&) {
    PutOutOfMemory("calculating the projected potential");
  } catch (const char* text) {
    PutMessage(text);
  }
  fCountingWholeRun = false;
  // Only a finished calculation replaces the earlier ".pout".
  if (ok) ok = FinishPotentialFile();
  endPotentialRun();
  return ok;
}

int TSimulation::potentialRunCycles(int route) const {
  const int atoms = fSpecimen->mNumAtoms, perCell = std::max(fSlicesPerCell, 1);
  const int plane = fNx + TransformCycles(fNx, fNy, 1, atoms) + 1;
  const int volume = TransformCycles(fNx, fNy, VolumePlanesForSlabs(*fSpecimen, fNx, fNy, fNz), atoms);
  switch (route) {
    case kRouteSerial3DShift:
    case kRouteSerial3DPlanes:  // the serial kernel counts ny per row
      return fNy * (fNx + volume + perCell * SlabCycles(volume, perCell));
    case kRouteConcurrent3D:
      return fNx + volume + perCell * SlabCycles(volume, perCell);
    case kRouteConcurrentSubSlices:  // one per slice task, one for the records
      return std::max(fSpecimen->mNumSlices, 1) + 1;
    case kRouteSerialSubSlices:
      return std::max(fSpecimen->mNumSlices, 1) * (fNx + TransformCycles(fNx, fNy, 1, SubSliceAtoms(*fSpecimen)) + 1);
    case kRouteConcurrent2D:
    case kRouteSerial2D:
      return plane;
    default:
      return 0;
  }
}

void TSimulation::endPotentialRun() {
  if (fSpecimen && fSpecimen->SequenceRunning()) fSpecimen->EndSubSliceSequence();
  stopTimer();  // counters, progress display, elapsed time
  ClosePotentialFile();
  ClosePrintFile();
  delete fPotential;
  fPotential = nullptr;
}

bool TSimulation::runPotentialRoute(int route, bool report) {
  switch (route) {
    case kRouteSerial3DShift:
    case kRouteConcurrent3D:
    case kRouteSerial3DPlanes:
    case kRouteSlabs3D:
      return run3DPotentialRoute(route, report);
    case kRouteConcurrentSubSlices:
      return CalculateConcurrentPotentials();
    case kRouteConcurrent2D:
      CalculateConcurrent2DPotential(fPotential);
      if (Stopped() || !appendPotentialRecord(fPotential)) return false;
      CountRunTo(*this, fTotalCycles);
      return true;
    case kRouteSerialSubSlices:
      return runSubSlices(report);
    case kRouteSerial2D: {
      SpecimenRouteSwitch serial(false);
      setMessage("Calculating Single Potential");
      if (!fSpecimen->Calculate2DPotential(fPotential, report) || Stopped()) return false;
      CountRunTo(*this, fTotalCycles - 1);
      if (!appendPotentialRecord(fPotential)) return false;
      CountRunTo(*this, fTotalCycles);
      return true;
    }
    default:
      return false;
  }
}

bool TSimulation::runSubSlices(bool report) {
  SpecimenRouteSwitch serial(false);
  TSpecimen& specimen = *fSpecimen;
  specimen.InitializeSubSliceSequence(false);
  const int n = std::max(specimen.mNumSlices, 1);
  const int perSlice = fTotalCycles / n;
  for (int i = 0; i < n; ++i) {
    specimen.SetSubSliceSequence(i);
    setMessage(QString::asprintf("Calculating Potential # %d of %d", i + 1, n).toLatin1().constData());
    if (!specimen.Calculate2DPotential(fPotential, report) || Stopped()) return false;
    CountRunTo(*this, (i + 1) * perSlice - 1);
    if (!appendPotentialRecord(fPotential)) return false;
    CountRunTo(*this, (i + 1) * perSlice);
  }
  specimen.EndSubSliceSequence();
  return true;
}

bool TSimulation::run3DPotentialRoute(int route, bool report) {
  const int perCell = std::max(fSlicesPerCell, 1);
  if (route == kRouteSlabs3D) {
    SpecimenRouteSwitch serial(false);
    for (int s = 0; s < perCell; ++s) {
      if (!fSpecimen->Calculate3DPotential(fPotential, int16_t(s), report) || Stopped()) return false;
      if (!appendPotentialRecord(fPotential)) return false;
    }
    return true;
  }
  const int planes = VolumePlanesForSlabs(*fSpecimen, fNx, fNy, fNz);
  auto volume = std::make_unique<TArray3D>(fNx, fNy, planes, ComplexArraySpace);
  if (route == kRouteConcurrent3D) {
    std::memset(volume->data, 0, size_t(volume->count) * 2 * sizeof(float));
    CalculateConcurrent3DPotential(volume.get());
    // A stop leaves untransformed shares in the sum: nothing is written.
    if (gAbort) return false;
  } else {
    SpecimenRouteSwitch serial(false);
    if (!fSpecimen->CalculateFull3DPotential(volume.get(), report) || Stopped()) return false;
  }
  // The slab means and their records end the run's count (potentialRunCycles).
  const int perSlab = SlabCycles(TransformCycles(fNx, fNy, planes, fSpecimen->mNumAtoms), perCell) *
                      (route == kRouteConcurrent3D ? 1 : fNy);
  const int volumeDone = fTotalCycles - perCell * perSlab;
  CountRunTo(*this, volumeDone);
  return VolumeSlabMeans(*fSpecimen, volume.get(), perCell, fPotential, [&](int s, TArray* slab) {
    if (Stopped() || !appendPotentialRecord(slab)) return false;
    CountRunTo(*this, volumeDone + (s + 1) * perSlab);
    return true;
  });
}

bool TSimulation::CalculateConcurrentPotentials() {
  const int n = std::max(fSpecimen ? fSpecimen->mNumSlices : 1, 1);
  setStatus(QString::asprintf("Calculating %d projected potentials...", n).toLatin1().constData());
  QList<TArray*> slices;
  bool ok = true;
  try {
    CalculateConcurrentPotentials(slices);
  } catch (...) {
    PutOutOfMemory("calculating the projected potentials");
    ok = false;
  }
  if (ok && gAbort) ok = false;
  for (int i = 0; ok && i < int(slices.size()); ++i) ok = !Stopped() && appendPotentialRecord(slices[i]);
  FreeTaskArrays(slices);
  if (ok && fCountingWholeRun) CountRunTo(*this, fTotalCycles);
  return ok;
}

bool TSimulation::CalculatePotentials(QList<TArray*>& slices) {
  if (!fSpecimen) return false;
  if (const QString narrow = fSpecimen->NarrowCellRefusal(fSpecimen->mGMax); !narrow.isEmpty()) {
    PutMessage("The potential cannot be calculated: " + narrow);
    return false;
  }
  TakeSpecimenGrid();
  QList<TArray*> made;
  try {
    if (!fPotential || fPotential->Width() != fNx || fPotential->Height() != fNy) {
      delete fPotential;
      fPotential = nullptr;
      fPotential = new TArray(fNx, fNy, ComplexArraySpace);
    }
    if (fUse3DPotential) {
      FitPlanesToSlices();
      const int perCell = std::max(fSlicesPerCell, 1);
      auto volume = std::make_unique<TArray3D>(fNx, fNy, VolumePlanesForSlabs(*fSpecimen, fNx, fNy, fNz),
                                               ComplexArraySpace);
      std::memset(volume->data, 0, size_t(volume->count) * 2 * sizeof(float));
      CalculateConcurrent3DPotential(volume.get());
      if (gAbort) return false;
      const bool complete = VolumeSlabMeans(*fSpecimen, volume.get(), perCell, fPotential, [&](int s, TArray* slab) {
        auto* copy = new TArray(*slab);
        copy->info = SliceRecord(this, s, perCell);
        made.append(copy);
        return true;
      });
      if (!complete) {
        FreeTaskArrays(made);
        return false;
      }
    } else if (SubSlicing(*fSpecimen)) {
      CalculateConcurrentPotentials(made);
    } else {
      CalculateConcurrent2DPotential(fPotential);
      auto* copy = new TArray(*fPotential);
      copy->info = SliceRecord(this, 0, 1);
      made.append(copy);
    }
  } catch (...) {
    PutOutOfMemory("calculating the projected potentials");
    FreeTaskArrays(made);
    delete fPotential;
    fPotential = nullptr;
    return false;
  }
  if (gAbort) {
    FreeTaskArrays(made);
    return false;
  }
  slices.append(made);
  return true;
}
