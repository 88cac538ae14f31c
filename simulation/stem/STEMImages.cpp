// STEM images over an area and along a line: slice potentials from the
// potential driver on the run's grid, their gratings, then every probe
// position as one multislice run whose transmission reads the probe's window
// of the periodic gratings. Frozen phonons scan once per configuration and
// average the detector intensities.

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "simulation/microscope/ElectronWavelength.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/stem/STEMProbe.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/stem/TSTEMSimulation.h"

namespace stem_images {

void FreeSlices(QList<TArray*>& arrays) {
  for (TArray* array : arrays) {
    delete static_cast<TPotentialTaskRecord*>(array->info);
    array->info = nullptr;
    delete array;
  }
  arrays.clear();
}

// The simulation members a run changes, put back however it ends.
struct SavedMembers {
  TSimulation& s;
  int nx, ny, numSlices, specimenSlices;
  float gMax, sliceThickness;
  explicit SavedMembers(TSimulation& sim)
      : s(sim), nx(sim.fNx), ny(sim.fNy), numSlices(sim.fNumSlices), specimenSlices(sim.fSpecimen->mNumSlices),
        gMax(sim.fGMax), sliceThickness(sim.fSliceThickness) {}
  ~SavedMembers() {
    s.fNx = nx;
    s.fNy = ny;
    s.fNumSlices = numSlices;
    s.fSpecimen->mNumSlices = specimenSlices;
    s.fGMax = gMax;
    s.fSliceThickness = sliceThickness;
  }
};

}  // namespace stem_images

int STEMPixelsPerCellEdge(double edge, double sampling, int step) {
  step = std::max(step, 1);
  if (!(edge > 0.0) || !(sampling > 0.0)) return step;
  return step * std::max(1, inear(edge / (sampling * step)));
}

STEMScanLayout STEMAreaScan(int potNx, int potNy, int step, double top, double left, double bottom, double right) {
  STEMScanLayout layout;
  if (step < 1 || potNx < 1 || potNy < 1) return layout;
  const int x0 = inear(left * potNx), y0 = inear(top * potNy);
  const double x1 = right * potNx, y1 = bottom * potNy;
  while (x0 + layout.width * step < x1) ++layout.width;
  while (y0 + layout.height * step < y1) ++layout.height;
  layout.positions.reserve(size_t(layout.width) * layout.height);
  for (int r = 0; r < layout.height; ++r)
    for (int c = 0; c < layout.width; ++c) {
      // Image row r lies (y0 + r·step)/H below the top: fraction y = 1 − that.
      const int py = ((potNy - (y0 + r * step)) % potNy + potNy) % potNy;
      const int px = ((x0 + c * step) % potNx + potNx) % potNx;
      layout.positions.push_back({px, py, r * layout.width + c});
    }
  return layout;
}

STEMScanLayout STEMLineScan(int potNx, int potNy, double dx, double dy, double gamma, int step, const double start[2],
                            const double end[2]) {
  STEMScanLayout layout;
  if (step < 1 || potNx < 1 || potNy < 1) return layout;
  const double Dx = end[0] - start[0], Dy = end[1] - start[1];
  const double lx = Dx * potNx * dx, ly = Dy * potNy * dy;
  const double L2 = lx * lx + ly * ly + 2.0 * lx * ly * std::cos(gamma);
  if (!(L2 > 0.0)) return layout;
  const double L = std::sqrt(L2), mean = 0.5 * (dx + dy);
  const int n = int(L / mean + 1e-9);
  if (n <= 0) return layout;
  for (int k = 0; k * step < n; ++k) {
    const double t = double(k) * step / n;
    const int px = inear((start[0] + t * Dx) * potNx), py = inear((start[1] + t * Dy) * potNy);
    layout.positions.push_back({((px % potNx) + potNx) % potNx, ((py % potNy) + potNy) % potNy, k});
  }
  layout.width = int(layout.positions.size());
  layout.height = 1;
  layout.stepLength = step * L / n;
  return layout;
}

bool TSTEMSimulation::CalculateConcurrentMultisliceSTEMImage() { return RunSTEMScan(false); }

bool TSTEMSimulation::CalculateConcurrentMultisliceLineScanSTEMImage() { return RunSTEMScan(true); }

bool TSTEMSimulation::RunSTEMScan(bool lineScan) {
  using namespace stem_images;
  STEMRecord* rec = fSTEMRecord;
  if (!rec || !fSpecimen) return false;
  const int step = rec->mScanIncrement;
  if (step < 1) {
    PutMessage(QString::asprintf("The scan step is %d pixels; it must be at least 1", step));
    return false;
  }
  const bool frozen = rec->mUseFrozenPhonons;
  if (frozen && rec->mNumConfigurations < 1) {
    PutMessage(QString::asprintf("The number of frozen-phonon configurations is %d; it must be at least 1",
                                 rec->mNumConfigurations));
    return false;
  }
  const int N = rec->mProbeSize;
  if (N < 2 || !(rec->mProbeWidth > 0.0f)) {
    PutMessage("The probe window must have at least 2 pixels and a positive width");
    return false;
  }
  if (!fSpecimen->HasPartialOccupancy()) rec->mUsePartialOccupancy = false;
  const bool partial = rec->mUsePartialOccupancy;
  const bool varied = frozen || partial;

  // The grid: every cell edge a whole number of scan steps.
  const double a0 = fSpecimen->mA, b0 = fSpecimen->mB, c0 = fSpecimen->mC, gamma = fSpecimen->mGamma;
  const double s = double(rec->mProbeWidth) / N;
  const int nxCell = STEMPixelsPerCellEdge(a0, s, step), nyCell = STEMPixelsPerCellEdge(b0, s, step);
  const double dx = a0 / nxCell, dy = b0 / nyCell;
  const bool extend = rec->mExtendSpecimen && (rec->mExtendCellsWide >= 2 || rec->mExtendCellsHigh >= 2);
  const int wide = extend ? std::max(1, rec->mExtendCellsWide) : 1;
  const int high = extend ? std::max(1, rec->mExtendCellsHigh) : 1;
  const int potNx = nxCell * wide, potNy = nyCell * high;

  // The scan, before anything is computed.
  STEMScanLayout layout = lineScan ? STEMLineScan(potNx, potNy, dx, dy, gamma, step, rec->mScanLineStart,
                                                  rec->mScanLineEnd)
                                   : STEMAreaScan(potNx, potNy, step, rec->mScanArea.top, rec->mScanArea.left,
                                                  rec->mScanArea.bottom, rec->mScanArea.right);
  if (lineScan && layout.positions.empty()) {
    PutMessage("The scan line is shorter than one scan step");
    return false;
  }
  if (layout.positions.empty()) {
    PutMessage("The scan area holds no scan position");
    return false;
  }

  SavedMembers saved(*this);
  const int nCellsZ = std::max(1, inear(fThicknessEnd / c0));
  const int perCell = std::max(1, int(rec->mNumSlices));
  // Each cell down to the last thickness its own configuration.
  const int nPot = varied ? perCell * nCellsZ : perCell;
  if (varied || extend) fSpecimen->Extend(int16_t(wide), int16_t(high), int16_t(varied ? nCellsZ : 1));
  fSliceThickness = float(fSpecimen->mC / nPot);
  fNumSlices = perCell * nCellsZ;
  const int outputs = std::max(1, int(fNumThickness));
  std::vector<int> outputSlices(static_cast<size_t>(outputs));
  for (int j = 0; j < outputs; ++j) {
    const double t = double(fThicknessStart) + j * double(fThicknessStep);
    outputSlices[size_t(j)] = std::clamp(std::max(1, inear(t / c0)) * perCell, 1, fNumSlices);
  }
  const int lastSlice = outputSlices.back();

  const STEMGrid grid = MakeSTEMGrid(N, N, dx, dy, gamma);
  const double wavelength = ElectronWavelength(double(rec->voltage));
  const double sigma = InteractionConstant(double(rec->voltage));
  rec->mSampling[0] = float(dx);
  rec->mSampling[1] = float(dy);
  rec->mReciprocalSampling[0] = float(grid.reciprocal.aStar);
  rec->mReciprocalSampling[1] = float(grid.reciprocal.bStar);
  rec->mProbeWidth = float(0.5 * (dx + dy) * N);
  const STEMRingLayout rings = STEMDetectorRings(grid);
  rec->mNumDetectorRings = rings.count;
  rec->mDetectorRingWidth = float(rings.width);

  std::unique_ptr<TArray> probe;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  std::unique_ptr<TArray> detector, ringIndex;
  const bool ringMode = !lineScan && rec->mDynamicCalculation;
  const int nRings = ringMode ? rings.count : 0;
  try {
    probe = CalculateSTEMProbe(grid);
    fNx = N;
    fNy = N;
    fGMax = float(grid.gMax);
    if (!probe || !CalculateSTEMProbePropagator(grid)) return false;
    STEMDetectorOuterAngle(grid, rec->mOuterAperture, wavelength);
    detector = std::make_unique<TArray>(STEMAnnularDetector(grid, rec->mInnerAperture, rec->mOuterAperture, wavelength));
    if (ringMode) ringIndex = std::make_unique<TArray>(STEMRingIndices(grid, rings));
    plans = std::make_unique<FFTWFloatPlanPair>(N, N);
  } catch (...) {
    PutMessage("Unable to allocate sufficient memory");
    return false;
  }
  if (!plans->isValid()) return false;

  const int count = int(layout.positions.size());
  const int configurations = frozen ? rec->mNumConfigurations : 1;
  const std::uint64_t runSeed =
      fFrozenPhononSeed != 0 ? fFrozenPhononSeed : (std::uint64_t(Random::engine()()) << 32) ^ Random::engine()();
  // Fixed detector: [thickness][pixel]; rings: [thickness][ring][pixel].
  const size_t perOutput = size_t(count) * (ringMode ? size_t(std::max(nRings, 0)) : 1);
  std::vector<double> sum(size_t(outputs) * perOutput, 0.0);
  std::vector<float> values(size_t(outputs) * perOutput, 0.0f);
  int finished = 0;
  bool anyScanned = false;

  const int threads = std::max(1, EngineThreadCount());
  const int perBatch = std::max(4 * threads, std::min(count, layout.width));
  const char* title = lineScan ? "Calculating STEM Line Scan..." : "Calculating Multislice STEM Images...";
  startTimer(title, configurations * count);
  QElapsedTimer elapsed;
  elapsed.start();
  bool failed = false;

  for (int config = 0; config < configurations && !gAbort && !failed; ++config) {
    // Slice potentials of this configuration on the potential grid.
    QList<TArray*> slices;
    fNx = potNx;
    fNy = potNy;
    fSpecimen->mNumSlices = nPot;
    if (varied) {
      Random::seedThisThread(runSeed, std::uint64_t(config));
      fSpecimen->InitializeSTEMUnitCellSequence(frozen, partial);
    }
    setMessage(frozen ? QString::asprintf("Calculating Frozen Phonon Potentials # %d...", config + 1)
                            .toLatin1()
                            .constData()
                      : "Calculating Projected Potentials...");
    try {
      CalculateConcurrentPotentials(slices);
    } catch (...) {
      failed = true;
    }
    if (varied) fSpecimen->EndSTEMUnitCellSequence();
    fNx = N;
    fNy = N;
    if (!failed && gAbort) {  // stopped while the potentials ran
      FreeSlices(slices);
      break;
    }
    if (failed || int(slices.size()) != nPot) {
      FreeSlices(slices);
      failed = true;
      break;
    }
    setMessage("Calculating Phasegratings...");
    std::vector<TArray*> gratingArrays(slices.begin(), slices.end());
    CalculatePhasegratings(gratingArrays, sigma, fSliceThickness);
    std::fill(values.begin(), values.end(), 0.0f);

    // The positions, several short lines at a time.
    int done = 0;
    while (done < count && !gAbort) {
      const int batch = std::min(perBatch, count - done);
      const bool ok = RunIndependentMultislices(batch, *plans, N, N, [&](int index, MultisliceRun& run) {
        const STEMScanPosition& p = layout.positions[size_t(done + index)];
        std::memcpy(run.Propagator().data, fPropagator->data, size_t(N) * N * 2 * sizeof(float));
        std::memcpy(run.Wave().data, probe->data, size_t(N) * N * 2 * sizeof(float));
        const int x0 = p.probeX - N / 2, y0 = p.probeY - N / 2;
        std::vector<double> ringSums(static_cast<size_t>(std::max(nRings, 0)));
        int j = 0;
        for (int m = 0; m < lastSlice; ++m) {
          run.StepWindow(*gratingArrays[size_t(m % nPot)], x0, y0, false);
          while (j < outputs && outputSlices[size_t(j)] == m + 1) {
            if (ringMode) {
              std::fill(ringSums.begin(), ringSums.end(), 0.0);
              const float* w = run.Wave().data;
              const float* index = ringIndex->data;
              for (int64_t q = 0; q < int64_t(N) * N; ++q) {
                const int ring = int(index[q]);
                if (ring >= 0 && ring < nRings)
                  ringSums[size_t(ring)] += double(w[2 * q]) * w[2 * q] + double(w[2 * q + 1]) * w[2 * q + 1];
              }
              for (int k = 0; k < nRings; ++k)
                values[size_t(j) * perOutput + size_t(k) * count + p.output] = float(ringSums[size_t(k)]);
            } else {
              values[size_t(j) * count + p.output] = float(STEMDetectorIntensity(&run.Wave(), detector.get()));
            }
            ++j;
          }
          if (m + 1 < lastSlice) run.TransformWaveBackward();
        }
        return true;
      });
      if (!ok && !gAbort) failed = true;
      if (failed) break;
      done += batch;
      addCyclesCompleted(batch, true,
                         QString::asprintf("Calculating position %d of %d  ", done, count).toLatin1().constData());
    }
    FreeSlices(slices);
    if (failed) break;
    if (done == count || finished == 0) {
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += values[i];
      anyScanned = true;
      if (done == count)
        ++finished;
      else
        break;  // the partial first configuration stands for the run
    }
  }
  stopTimer();
  if (failed) {
    PutMessage("Unable to allocate sufficient memory");
    return false;
  }
  const double seconds = elapsed.elapsed() / 1000.0;
  const int averaged = std::max(finished, anyScanned ? 1 : 0);
  if (frozen)
    Report(QString::asprintf("Averaged the STEM intensities of %d frozen-phonon configuration%s of %d\n", averaged,
                             averaged == 1 ? "" : "s", configurations));

  // Output, one image per thickness.
  const SimulationCell cell = SimulationCellOf(*this);
  const float width = lineScan ? float(layout.width * layout.stepLength) : float(layout.width * step * dx);
  const float height = lineScan ? float(layout.stepLength) : float(layout.height * step * dy);
  if (ringMode) {
    std::vector<TImage3D*> volumes;
    std::vector<float> section(perOutput);
    for (int j = 0; j < outputs; ++j) {
      for (size_t i = 0; i < perOutput; ++i) section[i] = float(sum[size_t(j) * perOutput + i] / std::max(averaged, 1));
      auto* volume = new TImage3D(layout.width, layout.height, nRings, section.data(), FloatData, cell.gamma, false);
      const double t = double(fThicknessStart) + j * double(fThicknessStep);
      volume->name = QString::asprintf("STEM Detector Rings # %d at thickness %.1f ", j + 1, t);
      volumes.push_back(volume);
    }
    ShowSTEMRingVolumes(*this, std::move(volumes));
  }
  for (int j = 0; j < outputs && !ringMode; ++j) {
    TArray array(layout.width, layout.height, RealArraySpace);
    for (int i = 0; i < count; ++i) array.data[i] = float(sum[size_t(j) * count + i] / std::max(averaged, 1));
    auto* image = new TImage(&array, lineScan ? 90.0f : cell.gamma);
    CalibrateSimulationImage(*image, width, height);
    if (rec->mPointSpreadFunction > 0.0f) ApplySTEMPointSpreadFunction(image, rec);
    const double t = double(fThicknessStart) + j * double(fThicknessStep);
    image->SetName(QString::asprintf(lineScan ? "STEM Line Scan # %d at thickness %.1f "
                                              : "STEM Image # %d at thickness %.1f ",
                                     j + 1, t));
    ShowSimulationImage(*this, image);
  }
  Report("\n// //////////////////////////////////////////////////////////////// \n");
  Report(QString::asprintf("Elapsed Time for STEM Calculation  %f seconds\n", seconds));
  Report("// //////////////////////////////////////////////////////////////// \n");
  delete fPropagator;
  fPropagator = nullptr;
  return true;
}
