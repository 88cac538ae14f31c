// The specimen's projected potentials: serial and concurrent routes over the
// one coefficient kernel, the STEM and weak-phase-object forms, single
// structure factors and the reflection table.

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/TProgressClient.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

void ClearComplex(TArray* array) {
  array->MakeComplex();
  std::memset(array->data, 0, size_t(array->count) * 2 * sizeof(float));
  array->storageMode = ReciprocalSpaceStorage;
}

// "Potential: n Perc. completed" texts every tenth of the rows.
class RowStatus {
public:
  RowStatus(const TSpecimen& specimen, int nx, bool show) : specimen(specimen), nx(nx), show(show && nx >= 10) {}
  std::atomic<int> rows{0};
  void tick() {
    // One cycle of the open progress display per finished row.
    const int done = rows.load();
    if (gProgressDialog && done > counted) gProgressDialog->addCyclesCompleted(done - counted, true, nullptr);
    counted = done;
    if (!show) return;
    const int step = nx / 10;
    const int tenth = done / step;
    if (tenth == shown) return;
    shown = tenth;
    const int percent = inear(float(tenth * step) * 10.0f / float(step));
    const bool subSlices = specimen.mFull3DUnitCell && (specimen.mNumSlices > 1 || specimen.mSliceOption);
    if (subSlices)
      WriteStatus(QString::asprintf("Potential [%d of %d]: %d Perc. completed", specimen.mCurrentSubSlice,
                                    specimen.mNumSlices, percent)
                      .toLatin1()
                      .constData());
    else
      WriteStatus(QString::asprintf("Potential: %d Perc. completed", percent).toLatin1().constData());
  }

private:
  const TSpecimen& specimen;
  int nx;
  bool show;
  int shown = 0;
  int counted = 0;
};

}  // namespace

// Keeps the reflections above 0.1 V of the shortest g, at most 400 (the
// first 400 met in loop order would be those of the most negative h').
void FillReflectionTable(TSpecimen& specimen, std::vector<KernelReflection> found) {
  if (found.empty()) return;  // the table keeps the rows of the last call
  std::stable_sort(found.begin(), found.end(),
                   [](const KernelReflection& a, const KernelReflection& b) { return a.u < b.u; });
  ReflectionTable& t = specimen.mReflectionTable;
  const int rows = std::min<int>(int(found.size()), kMaxReflectionTableRows);
  for (int i = 0; i < rows; ++i) {
    const KernelReflection& r = found[size_t(i)];
    const TVector hkl = specimen.mLatticeTransform * TVector{double(r.h), double(r.k), 0.0, 0.0};
    t.hPrime[i] = r.h;
    t.kPrime[i] = r.k;
    t.h[i] = int16_t(inear(hkl.x));
    t.k[i] = int16_t(inear(hkl.y));
    t.l[i] = int16_t(inear(hkl.z));
    t.u[i] = r.u;
    t.realPart[i] = float(r.elasticRe);
    t.imagPart[i] = float(r.elasticIm);
    t.elastic[i] = float(std::hypot(r.elasticRe, r.elasticIm));
    t.phonon[i] = float(r.phonon);
    t.inelastic[i] = float(r.inelastic);
  }
  t.numRows = int16_t(rows);
}

namespace {

void ListReflectionTable(const ReflectionTable& t) {
  Report("\n\n\th\tk\tl\th'\tk'\tu[A-1]\td[A]\tReal\tImag\tElas\tPhonon\tInEl");
  Report("\n");
  for (int i = 0; i < t.numRows; ++i)
    Report(QString::asprintf("\n\t%3d\t%3d\t%3d\t%3d\t%3d\t%6.4f\t%6.4f\t%6.2f\t%7.2f\t%6.2f\t%6.4f\t%6.4f", t.h[i],
                             t.k[i], t.l[i], t.hPrime[i], t.kPrime[i], t.u[i], t.u[i] != 0.0f ? 1.0f / t.u[i] : 0.0f,
                             t.realPart[i], t.imagPart[i], t.elastic[i], t.phonon[i], t.inelastic[i]));
}

}  // namespace

bool TSpecimen::Calculate2DPotential(TArray* potential, bool report) {
  if (useConcurrentCalculation) return CalculateConcurrent2DPotential(potential, report);
  const int nx = potential->width, ny = potential->height;
  ClearComplex(potential);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, 0, report)) return false;
  EnsureScatteringRecords(*this);
  if (report) WriteStatus("Starting... Potential: 0 Perc. completed");
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Projected, nx, ny, 1, VoltageOf(mSimulation));
  std::vector<KernelReflection> found;
  r.reflections = &found;
  RowStatus status(*this, nx, report);
  r.rowsDone = &status.rows;
  r.tick = [&] { status.tick(); };
  if (!RunPotentialKernel(r, potential->data)) return false;
  FillReflectionTable(*this, found);
  SortStructureFactors();
  if (report) ListReflectionTable(mReflectionTable);
  if (!TransformToRealSpace(potential, r.threads)) return false;
  if (report && !(mFull3DUnitCell && mCurrentSubSlice != mNumSlices)) WriteStatus("IDLE");
  return true;
}

bool TSpecimen::CalculateConcurrent2DPotential(TArray* potential, bool) {
  const int nx = potential->width, ny = potential->height;
  ClearComplex(potential);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return false;
  EnsureScatteringRecords(*this);
  // The serial route's kernel and transform without the reflection table:
  // the rows are shared by the part threads, so the two routes give the
  // same bits.
  return KernelThenTransform(
      SpecimenKernelRequest(*this, PotentialForm::Projected, nx, ny, 1, VoltageOf(mSimulation)), potential);
}

bool TSpecimen::CalculatePotential(TArray* potential) {
  const int nx = potential->width, ny = potential->height;
  ClearComplex(potential);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return false;
  EnsureScatteringRecords(*this);
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Projected, nx, ny, 1, VoltageOf(mSimulation));
  // ny cycles of the simulation's progress per finished row.
  std::atomic<int> rows{0};
  int counted = 0;
  r.rowsDone = &rows;
  r.tick = [&] {
    const int done = rows.load();
    TProgressClient* progress = SimulationProgress(mSimulation);
    if (progress && done > counted)
      progress->addCyclesCompleted((done - counted) * ny, true, "Computing Fourier Coefficients...");
    counted = done;
  };
  return KernelThenTransform(r, potential);
}

bool TSpecimen::CalculateWPOPotential(TArray* coefficients) {
  const int nx = coefficients->width, ny = coefficients->height;
  ClearComplex(coefficients);
  if (!mAtoms || mNumAtoms <= 0) return true;
  if (!CheckPotentialGrid(*this, nx, ny, 0, true)) return false;
  EnsureScatteringRecords(*this);
  PotentialKernelRequest r = SpecimenKernelRequest(*this, PotentialForm::Projected, nx, ny, 1, VoltageOf(mSimulation));
  r.absorption = AbsorptionTerms();
  r.dropImaginary = InversionSymmetricAboutOrigin(mAtoms, 0, mNumAtoms, false);
  RowStatus status(*this, nx, true);
  r.rowsDone = &status.rows;
  r.tick = [&] { status.tick(); };
  if (!RunPotentialKernel(r, coefficients->data)) return false;
  WriteStatus("IDLE");
  return true;
}

float TSpecimen::Structurefactor(float g, TVector* hkl) {
  if (!mAtoms || mNumAtoms <= 0 || mVolume <= 0.0) return 0.0f;
  EnsureScatteringRecords(*this);
  const float twoPi = float(4.0 * std::asin(1.0));
  float re = 0.0f, im = 0.0f;
  for (int i = 0; i < mNumAtoms; ++i) {
    const TAtom& atom = mAtoms[i];
    const float f = float(ScatteringFactor(g * g, atom.type, atom.atomicNumber, float(atom.debyeWaller))) *
                    float(atom.occupancy);
    const float phase = twoPi * float(hkl->x * atom.x + hkl->y * atom.y + hkl->z * atom.z);
    re += f * std::cos(phase);
    im -= f * std::sin(phase);
  }
  return float(std::hypot(re, im) * kPotentialScale / mVolume);
}

void TSpecimen::SortStructureFactors() {
  ReflectionTable& t = mReflectionTable;
  const int n = t.numRows;
  if (n < 2) return;
  auto swapRows = [&t](int a, int b) {
    std::swap(t.hPrime[a], t.hPrime[b]);
    std::swap(t.kPrime[a], t.kPrime[b]);
    std::swap(t.h[a], t.h[b]);
    std::swap(t.k[a], t.k[b]);
    std::swap(t.l[a], t.l[b]);
    std::swap(t.u[a], t.u[b]);
    std::swap(t.realPart[a], t.realPart[b]);
    std::swap(t.imagPart[a], t.imagPart[b]);
    std::swap(t.elastic[a], t.elastic[b]);
    std::swap(t.phonon[a], t.phonon[b]);
    std::swap(t.inelastic[a], t.inelastic[b]);
  };
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && t.u[j] > t.u[j + gap]; j -= gap) swapRows(j, j + gap);
}
