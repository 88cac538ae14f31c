#include "simulation/potential/SpecimenPotentialSetup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/potential/ParallelTransform.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Written once before main (TSimulation.cpp), read by any thread after.
constinit SimulationOfSpecimen gSimulationOfSpecimen;

}  // namespace

void SetSimulationOfSpecimen(const SimulationOfSpecimen& answers) { gSimulationOfSpecimen = answers; }

TProgressClient* SimulationProgress(TSimulation* simulation) {
  return simulation && gSimulationOfSpecimen.progress ? gSimulationOfSpecimen.progress(simulation) : nullptr;
}

PotentialVoltage VoltageOf(const TSimulation* simulation) {
  PotentialVoltage voltage;
  const TMicroscope* microscope =
      simulation && gSimulationOfSpecimen.microscope ? gSimulationOfSpecimen.microscope(simulation) : nullptr;
  if (microscope && microscope->voltage > 0.0f) {
    voltage.kiloVolts = microscope->voltage;
    voltage.wavelength = microscope->wavelength > 0.0f ? double(microscope->wavelength)
                                                       : ElectronWavelength(microscope->voltage);
  }
  return voltage;
}

bool CheckPotentialGrid(const TSpecimen& specimen, int nx, int ny, int nz, bool checkWidth) {
  auto fail = [](const char* text) {
    PutMessage(text);
    return false;
  };
  if (checkWidth && nx >= -1 && nx <= 1) return fail("Error: Width of calculation is zero");
  if (ny >= -1 && ny <= 1) return fail("Error: Height of calculation is zero");
  if (nz != 0 && nz >= -1 && nz <= 1) return fail("Error: Height of calculation is zero");
  if (specimen.mAStar == 0.0) return fail("Error: A* is zero");
  if (specimen.mBStar == 0.0) return fail("Error: B* is zero");
  if (nz != 0 && specimen.mCStar == 0.0) return fail("Error: C* is zero");
  return true;
}

double PlaneBandLimit2(const TSpecimen& specimen, int nx, int ny) {
  const double g = std::min((nx / 2 - 1) * specimen.mAStar * specimen.mSinGammaStar,
                            (ny / 2 - 1) * specimen.mBStar * specimen.mSinGammaStar);
  return g > 0.0 ? g * g : 0.0;
}

double VolumeBandLimit2(const TSpecimen& specimen, int nx, int ny, int nz) {
  const double g = std::min({(nx / 2 - 1) / specimen.mA, (ny / 2 - 1) / specimen.mB, (nz / 2 - 1) / specimen.mC});
  return g > 0.0 ? g * g : 0.0;
}

PotentialKernelRequest SpecimenKernelRequest(const TSpecimen& specimen, PotentialForm form, int nx, int ny, int nz,
                                             const PotentialVoltage& voltage) {
  PotentialKernelRequest r;
  r.factors = &specimen;
  r.atoms = specimen.mAtoms;
  r.begin = 0;
  r.end = specimen.mAtoms ? specimen.mNumAtoms : 0;
  r.nx = nx;
  r.ny = ny;
  r.nz = form == PotentialForm::Volume ? nz : 1;
  r.metric = ReciprocalMetricOf(specimen);
  r.gLimit2 = form == PotentialForm::Volume ? VolumeBandLimit2(specimen, nx, ny, nz) : PlaneBandLimit2(specimen, nx, ny);
  r.form = form;
  r.numSlices = std::max(specimen.mNumSlices, 1);
  r.scale = specimen.mVolume > 0.0 ? kPotentialScale / specimen.mVolume : 0.0;
  r.absorption = AbsorptionTermsOf(specimen.mAbsorption, voltage.kiloVolts, voltage.wavelength);
  // Imaginary parts vanish exactly for atoms symmetric about the origin (in
  // projection for the projected form); a slab of a cell has no such symmetry.
  if (form != PotentialForm::Slab && !r.absorption.any())
    r.dropImaginary = InversionSymmetricAboutOrigin(r.atoms, r.begin, r.end, form == PotentialForm::Volume);
  r.threads = PotentialThreadCount();
  return r;
}

void EnsureScatteringRecords(TSpecimen& specimen) {
  // Also when an atom's element changed with the number of types the same:
  // the records are per type, and a record of the old element would give
  // the potential of the old one.
  if (!specimen.ScatteringFactorsCurrent()) specimen.updateScatteringFactors();
}

int PotentialThreadCount() { return EngineThreadCount(); }

void AtomShare(int numAtoms, int index, int count, int* begin, int* end) {
  const int per = count > 0 ? numAtoms / count : numAtoms;
  *begin = index * per;
  *end = index == count - 1 ? numAtoms : (index + 1) * per;
}

FloatVolumePlan::FloatVolumePlan(int nx, int ny, int nz) {
  const size_t floats = 2 * size_t(nx) * size_t(ny) * size_t(nz);
  float* scratch = static_cast<float*>(fftwf_malloc(floats * sizeof(float)));
  if (!scratch) return;
  {
    const FFTWPlannerLock lock;
    auto* c = reinterpret_cast<fftwf_complex*>(scratch);
    backward = fftwf_plan_dft_3d(nz, ny, nx, c, c, FFTW_BACKWARD, FFTWPlannerFlags());
  }
  fftwf_free(scratch);
}

FloatVolumePlan::~FloatVolumePlan() {
  if (!backward) return;
  const FFTWPlannerLock lock;
  fftwf_destroy_plan(backward);
}

bool TransformToRealSpace(TArray* potential, int threads) {
  potential->MakeComplex();
  if (!ParallelTransform(potential->data, potential->width, potential->height, 1, FFTW_BACKWARD, threads)) {
    PutMessage("Unable to create the FFT plan for the potential");
    return false;
  }
  potential->storageMode = RealSpaceStorage;
  return true;
}

bool TransformToRealSpace(TArray3D* potential, int threads) {
  potential->MakeComplex();
  if (!ParallelTransform(potential->data, potential->nx, potential->ny, potential->nz, FFTW_BACKWARD, threads)) {
    PutMessage("Unable to create the FFT plan for the volume");
    return false;
  }
  potential->storageMode = RealSpaceStorage;
  return true;
}

int TransformCycles(int nx, int ny, int nz, int atoms) {
  nx = std::max(nx, 1), ny = std::max(ny, 1), nz = std::max(nz, 1);
  const double points = double(nx) * double(ny) * double(nz);
  // A volume's kernel computes the orders l >= 0 and takes l < 0 from the
  // Friedel mates.
  const double orders = nz > 1 ? 0.5 * double(nz) : 1.0;
  const double perRow = double(ny) * orders * double(std::max(atoms, 1));
  const double cycles = std::ceil(points * std::log2(std::max(points, 2.0)) / perRow);
  return int(std::clamp(cycles, 1.0, 64.0 * double(nx)));
}

bool KernelThenTransform(const PotentialKernelRequest& request, TArray* potential) {
  return RunPotentialKernel(request, potential->data) && TransformToRealSpace(potential, request.threads);
}

bool KernelThenTransform(const PotentialKernelRequest& request, TArray3D* potential) {
  return RunPotentialKernel(request, potential->data) && TransformToRealSpace(potential, request.threads);
}
