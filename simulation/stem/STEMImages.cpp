// STEM images over an area and along a line: slice potentials from the
// potential driver on the run's grid, their gratings, then every probe
// position as one multislice run whose transmission reads the probe's window
// of the periodic gratings. Frozen phonons scan once per configuration and
// average the detector intensities. Each worker keeps one run for the whole
// job, and a detector sum reads only the pixels the detector covers.

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/multislice/BandLimitedSlices.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/STEMRecord.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/stem/STEMProbe.h"
#include "simulation/stem/STEMRunState.h"
#include "simulation/stem/STEMScan.h"
#include "simulation/stem/TSTEMSimulation.h"

namespace stem_images {

// The pixels a detector reads, in transform order: bin `bin` of a position
// collects weight·|ψ|² of pixel `pixel` (one bin for an annular detector,
// one per ring for the ring-resolved one). Pixels of weight 0 are left out,
// so a sum reads only the pixels the detector covers.
struct DetectorPixel {
  int pixel;
  int bin;
  float weight;
};

std::vector<DetectorPixel> AnnularDetectorPixels(const TArray& mask) {
  std::vector<DetectorPixel> pixels;
  for (int q = 0; q < int(mask.Count()); ++q)
    if (mask.data[q] != 0.0f) pixels.push_back({q, 0, mask.data[q]});
  return pixels;
}

std::vector<DetectorPixel> RingDetectorPixels(const TArray& ringIndex, int rings) {
  std::vector<DetectorPixel> pixels;
  for (int q = 0; q < int(ringIndex.Count()); ++q) {
    const int ring = int(ringIndex.data[q]);
    if (ring >= 0 && ring < rings) pixels.push_back({q, ring, 1.0f});
  }
  return pixels;
}

// One configuration's scan: every position a multislice run through the
// probe's window of the gratings (band-limited steps: the propagator holds
// the band limit), the detector read at each output slice.
// Values are [output][bin][pixel], one bin per ring (one for the annulus).
struct ScanJob {
  const STEMScanLayout& layout;
  int N;
  const TArray& probe;
  const BandLimitedSlices* steps;  // set once its plans are made
  std::vector<TArray*> gratings;
  int lastSlice;
  const std::vector<int>& outputSlices;
  const std::vector<DetectorPixel>& detector;
  int bins;
  std::vector<float>& values;
  // A 4-D run's patterns instead of the detector: N × N per position and
  // output, [output][position], zero frequency at (N/2, N/2), each
  // configuration's intensities added; `received` counts a position's
  // configurations.
  float* patterns = nullptr;
  std::vector<int>* received = nullptr;
  // Through a layered specimen: the grating and the steps of each slice
  // (otherwise slice m reads grating m modulo their count, through `steps`).
  std::vector<int> sliceGratings;
  std::vector<const BandLimitedSlices*> sliceSteps;

  size_t PerOutput() const { return size_t(bins) * layout.positions.size(); }

  // Positions a worker carries through the slices together, so that each
  // block of a grating is fetched once for all of them.
  static constexpr int kGroup = 4;
  // The group for count positions on `threads` threads: smaller when there
  // are too few positions to give every thread whole groups.
  static int GroupFor(int count, int threads) { return std::clamp(count / std::max(threads, 1), 1, kGroup); }

  // What a worker keeps from one group to the next: its runs (one per
  // position of a group), the group's windows and sums.
  struct Worker {
    std::vector<MultisliceRun*> runs, group;
    std::vector<int> x0, y0;
    std::vector<double> sums;
  };

  // Positions first … first + n − 1 (n at most the worker's runs); false
  // when a stop came between two slices: the group's positions then hold no
  // value, as if never begun (a thick specimen takes seconds a group).
  bool Group(int first, int n, Worker& worker) const {
    worker.group.assign(worker.runs.begin(), worker.runs.begin() + n);
    worker.x0.resize(size_t(n));
    worker.y0.resize(size_t(n));
    worker.sums.resize(size_t(bins));
    for (int k = 0; k < n; ++k) {
      const STEMScanPosition& p = layout.positions[size_t(first + k)];
      worker.x0[size_t(k)] = p.probeX - N / 2;
      worker.y0[size_t(k)] = p.probeY - N / 2;
      std::memcpy(worker.group[size_t(k)]->Wave().data, probe.data, size_t(N) * N * 2 * sizeof(float));
    }
    const size_t nPot = gratings.size();
    size_t j = 0;
    for (int m = 0; m < lastSlice; ++m) {
      if (gAbort.load(std::memory_order_relaxed)) {
        if (!patterns)
          for (size_t o = 0; o < outputSlices.size(); ++o)
            for (int b = 0; b < bins; ++b)
              for (int k = 0; k < n; ++k)
                values[o * PerOutput() + size_t(b) * layout.positions.size() +
                       size_t(layout.positions[size_t(first + k)].output)] = 0.0f;
        return false;
      }
      const bool output = j < outputSlices.size() && outputSlices[j] == m + 1;
      const TArray& grating = *gratings[sliceGratings.empty() ? size_t(m) % nPot : size_t(sliceGratings[size_t(m)])];
      const BandLimitedSlices& through = sliceSteps.empty() ? *steps : *sliceSteps[size_t(m)];
      through.Slice(worker.group, grating, worker.x0.data(), worker.y0.data(), m > 0, output);
      if (!output) continue;
      for (; j < outputSlices.size() && outputSlices[j] == m + 1; ++j)
        for (int k = 0; k < n; ++k)
          Record(j, layout.positions[size_t(first + k)].output, *worker.group[size_t(k)], worker);
      if (m + 1 < lastSlice)
        for (MultisliceRun* run : worker.group) through.InverseColumns(*run);
    }
    if (received)
      for (int k = 0; k < n; ++k) ++(*received)[size_t(layout.positions[size_t(first + k)].output)];
    return true;
  }

  // Adds the intensity of a wave in reciprocal space to its pattern at
  // output j, moving zero frequency to the centre.
  void AddPattern(size_t j, int pixel, const MultisliceRun& run) const {
    const size_t area = size_t(N) * N;
    float* to = patterns + (j * layout.positions.size() + size_t(pixel)) * area;
    const float* w = run.Wave().data;
    for (int r = 0; r < N; ++r) {
      float* row = to + size_t((r + N / 2) % N) * N;
      const float* from = w + 2 * size_t(r) * N;
      for (int c = 0; c < N; ++c) {
        const float re = from[2 * c], im = from[2 * c + 1];
        row[(c + N / 2) % N] += re * re + im * im;
      }
    }
  }

  // The detector's bins of a wave in reciprocal space, at output j.
  void Record(size_t j, int pixel, const MultisliceRun& run, Worker& worker) const {
    if (patterns) {
      AddPattern(j, pixel, run);
      return;
    }
    std::fill(worker.sums.begin(), worker.sums.end(), 0.0);
    const float* w = run.Wave().data;
    for (const DetectorPixel& d : detector) {
      const double re = w[2 * d.pixel], im = w[2 * d.pixel + 1];
      worker.sums[size_t(d.bin)] += (re * re + im * im) * double(d.weight);
    }
    const size_t count = layout.positions.size();
    for (int b = 0; b < bins; ++b)
      values[j * PerOutput() + size_t(b) * count + size_t(pixel)] = float(worker.sums[size_t(b)]);
  }
};

// The slice potentials as the first configuration's stack: row r of each
// image shows cell fraction 1 − r/H, as the scanned images do, calibrated to
// the potential grid.
void ShowPotentialStack(TSimulation& simulation, const QList<TArray*>& slices, double dx, double dy, float gamma) {
  auto* stack = new TImageStack();
  for (const TArray* slice : slices) {
    const int w = slice->Width(), h = slice->Height();
    TArray rows(w, h, RealArraySpace);
    for (int r = 0; r < h; ++r) {
      const float* from = slice->data + 2 * int64_t((h - r) % h) * w;
      for (int c = 0; c < w; ++c) rows.data[int64_t(r) * w + c] = from[2 * c];
    }
    auto* image = new TImage(&rows, gamma);
    CalibrateSimulationImage(*image, float(w * dx), float(h * dy));
    stack->AddImage(image);
  }
  stack->SetName(QString::asprintf("Potential Stack Config. # %d", 1));
  ShowSimulationStack(simulation, stack);
}

// The periodic potential of one cell on another grid of the same cell,
// through its Fourier components: those both grids hold (the symmetric band
// of the smaller one) are kept, the others dropped or zero. The same grid
// is a copy.
std::unique_ptr<TArray> ResampledPotential(const TArray& potential, int nx, int ny) {
  auto out = std::make_unique<TArray>(potential);
  out->MakeComplex();
  const int fx = potential.Width(), fy = potential.Height();
  if (fx == nx && fy == ny) return out;
  const FFTWFewTransformsScope once;
  if (!out->FFTW()) return nullptr;
  auto target = std::make_unique<TArray>(nx, ny, ComplexArraySpace);
  *target = 0.0f;
  const int mx = std::min(fx, nx), my = std::min(fy, ny);
  const float scale = float(1.0 / (double(fx) * fy));
  const Cmplx* from = out->ComplexData();
  Cmplx* to = target->ComplexData();
  for (int ky = -(my - 1) / 2; ky <= (my - 1) / 2; ++ky)
    for (int kx = -(mx - 1) / 2; kx <= (mx - 1) / 2; ++kx) {
      const Cmplx& c = from[size_t((ky + fy) % fy) * fx + size_t((kx + fx) % fx)];
      Cmplx& d = to[size_t((ky + ny) % ny) * nx + size_t((kx + nx) % nx)];
      d.re = c.re * scale;
      d.im = c.im * scale;
    }
  if (!target->IFFTW(true, false)) return nullptr;
  target->storageMode = RealSpaceStorage;
  return target;
}

// The gratings of a layered specimen's potentials on the potential grid,
// each with its own slice thickness, as the layered multislice makes them.
bool LayerGratings(TSimulation& simulation, const LayerSliceSequence& layers, int potNx, int potNy, double sigma,
                   QList<TArray*>& gratings) {
  for (size_t k = 0; k < layers.potentials.size(); ++k) {
    std::unique_ptr<TArray> grating;
    try {
      grating = ResampledPotential(*layers.potentials[k], potNx, potNy);
    } catch (...) {
    }
    if (!grating) {
      FreeSlices(gratings);
      return false;
    }
    ApplyPhaseGrating(*grating, sigma, layers.thicknesses[k], &simulation.fAbsorption,
                      ImaginaryPotential::kAlwaysAbsorbs);
    gratings.append(grating.release());
  }
  return true;
}

}  // namespace stem_images

namespace stem_images {

// The progress line after `done` positions: the line the scan has reached,
// or, along a scan line, the positions.
QByteArray ProgressText(bool lineScan, const STEMScanLayout& layout, int done) {
  if (lineScan)
    return QString::asprintf("Calculating position %d of %d  ", done, int(layout.positions.size())).toLatin1();
  const int lines = done / std::max(layout.width, 1);
  return QString::asprintf("Calculating Line #%4d of %4d  ", std::min(lines + 1, layout.height), layout.height)
      .toLatin1();
}

// The log's line count for the area-scan lines finished between two counts
// of positions.
void ReportLines(const STEMScanLayout& layout, int before, int after) {
  const int width = std::max(layout.width, 1);
  for (int line = before / width + 1; line <= after / width; ++line)
    Report(QString::asprintf("Computed %d of %d lines\n", line, layout.height));
}

// The positions of one configuration finished in scan order. The workers
// end their groups in any order; the progress (the count, the status line
// and the log's lines) moves over the groups that have ended with all those
// before them, from whichever worker closes the gap, one at a time.
class ScanFrontier {
public:
  ScanFrontier(int count, int group) : mCount(count), mGroup(group), mEnded(size_t((count + group - 1) / group)) {}

  // Group g (positions g·group …) has ended: report(before, after) for the
  // positions the frontier passes, if any.
  template <class Progress>
  void End(int g, const Progress& report) {
    const std::lock_guard<std::mutex> lock(mMutex);
    mEnded[size_t(g)] = true;
    const int before = mDone;
    while (mDone < mCount && mEnded[size_t(mDone / mGroup)]) mDone = std::min(mCount, mDone + mGroup);
    if (mDone > before) report(before, mDone);
  }

private:
  std::mutex mMutex;
  const int mCount, mGroup;
  std::vector<bool> mEnded;
  int mDone = 0;
};

// The log line of a run's end: how many configurations the images average,
// or, after a stop, what they hold.
void ReportScanEnd(bool frozen, int finished, int configurations, int scannedInFirst, int count) {
  if (finished == configurations) {
    if (frozen)
      Report(QString::asprintf("Averaged the STEM intensities of %d frozen-phonon configuration%s\n", finished,
                               finished == 1 ? "" : "s"));
  } else if (finished > 0) {
    Report(QString::asprintf("Stopped: the STEM images average %d finished frozen-phonon configuration%s of %d\n",
                             finished, finished == 1 ? "" : "s", configurations));
  } else if (scannedInFirst > 0) {
    Report(frozen ? QString::asprintf("Stopped: the STEM images hold the first frozen-phonon configuration, %d of %d "
                                      "positions scanned\n",
                                      scannedInFirst, count)
                  : QString::asprintf("Stopped: %d of %d positions scanned\n", scannedInFirst, count));
  } else {
    Report("Stopped before the first position was scanned\n");
  }
}

double OutputThickness(const TSimulation& simulation, int j) {
  return double(simulation.fThicknessStart) + j * double(simulation.fThicknessStep);
}

// The fixed-detector images, one per output thickness: oversampled when the
// record asks, calibrated to the scan's extent (w × h Å) and blurred by the
// source. They keep the scan's sampling along x and y (the two differ by
// less than half a step): resampling them to one sampling would interpolate
// the columns' peaks, which moves an oblique cell's mean by about 1 %, and
// a whole-cell image would no longer tile. A stopped scan's image holds
// only the positions scanned.
TImage* MakeScanImage(TSTEMSimulation& simulation, bool lineScan, const STEMScanLayout& layout,
                      const std::vector<double>& sum, int j, float width, float height,
                      const STEMScanHeld& held) {
  const STEMRecord& rec = *simulation.fSTEMRecord;
  const float gamma = lineScan ? 90.0f : SimulationCellOf(simulation).gamma;
  const int factor = rec.mOversampleImage ? rec.mOversampleFactor : 1;
  const size_t count = layout.positions.size();
  const FFTWFewTransformsScope once;  // the oversampling and blur, once an image
  TArray array(layout.width, layout.height, RealArraySpace);
  for (size_t i = 0; i < count; ++i) array.data[i] = float(sum[size_t(j) * count + i]);
  auto* image = new TImage(&array, gamma);
  if (factor >= 2) image->Oversample(factor);
  CalibrateSimulationImage(*image, width, height);
  if (rec.mPointSpreadFunction > 0.0f) ApplySTEMPointSpreadFunction(image, &rec);
  ClearPositionsNotScanned(*image, held);
  return image;
}

void ShowScanImages(TSTEMSimulation& simulation, bool lineScan, const STEMScanLayout& layout,
                    const std::vector<double>& sum, int outputs, float width, float height,
                    const STEMScanHeld& held) {
  const QString stopped = held.Whole() ? QString() : StoppedScanText(lineScan, held) + " ";
  for (int j = 0; j < outputs; ++j) {
    TImage* image = MakeScanImage(simulation, lineScan, layout, sum, j, width, height, held);
    image->SetName(QString::asprintf(lineScan ? "STEM Line Scan # %d at thickness %.1f "
                                              : "STEM Image # %d at thickness %.1f ",
                                     j + 1, OutputThickness(simulation, j)) +
                   stopped);
    ShowSimulationImage(simulation, image);
  }
}

// The ring-resolved volumes, one per output thickness: section k the ring k,
// x and y calibrated to the scan's extent (w × h Å), z in rings.
void ShowRingVolumes(TSTEMSimulation& simulation, const STEMScanLayout& layout, const std::vector<double>& sum,
                     int outputs, int rings, float width, float height, const STEMScanHeld& held) {
  const size_t perOutput = size_t(rings) * layout.positions.size();
  const float gamma = SimulationCellOf(simulation).gamma;
  std::vector<TImage3D*> volumes;
  std::vector<float> section(perOutput);
  for (int j = 0; j < outputs; ++j) {
    for (size_t i = 0; i < perOutput; ++i) section[i] = float(sum[size_t(j) * perOutput + i]);
    auto* volume = new TImage3D(layout.width, layout.height, rings, section.data(), FloatData, gamma, false);
    volume->sizeX = width;
    volume->sizeY = height;
    volume->sizeZ = float(rings);
    volume->samplingX = width / float(layout.width);
    volume->samplingY = height / float(layout.height);
    volume->samplingZ = 1.0f;
    volume->calibrationUnit = kAngstrom;
    volume->UpdateCalibrationUnitString();
    if (volume->currentImage) CalibrateSimulationImage(*volume->currentImage, width, height);
    volume->SetName(QString::asprintf("STEM Detector Rings # %d at thickness %.1f ", j + 1,
                                      OutputThickness(simulation, j)));
    volumes.push_back(volume);
  }
  ShowSTEMRingVolumes(simulation, std::move(volumes), held);
}

// The most values a volume indexes.
constexpr int64_t kMostVolumeValues = std::numeric_limits<int32_t>::max();

// The zeroed volume of `sections` patterns of N × N floats, or null when it
// is larger than a volume can index or cannot be allocated.
std::unique_ptr<TImage3D> AllocatePatterns(int N, int64_t sections) {
  const int64_t voxels = int64_t(N) * N * sections;
  if (sections < 1 || voxels > kMostVolumeValues) return nullptr;
  try {
    auto volume = std::make_unique<TImage3D>(N, N, int(sections), RealArraySpace, 90.0f);
    if (!volume->array || !volume->array->data) return nullptr;
    return volume;
  } catch (...) {
    return nullptr;
  }
}

// The 4-D patterns to the output hook: each position's patterns the mean of
// the configurations it received, calibrated in 1/Å on the reciprocal axes
// (at 180° − γ), with the log line that lets a saved volume be reshaped.
void ShowPatterns(TSimulation& simulation, std::unique_ptr<TImage3D> volume, const STEMScanLayout& layout,
                  const std::vector<int>& received, int outputs, const STEMGrid& grid) {
  const int N = grid.Width();
  const size_t area = size_t(N) * N, count = layout.positions.size();
  for (int j = 0; j < outputs; ++j)
    for (size_t p = 0; p < count; ++p) {
      if (received[p] <= 1) continue;
      const float scale = 1.0f / float(received[p]);
      float* pattern = volume->array->data + (size_t(j) * count + p) * area;
      for (size_t q = 0; q < area; ++q) pattern[q] *= scale;
    }
  const float gamma = SimulationCellOf(simulation).gamma;
  volume->cellAngle = 180.0f - gamma;
  volume->samplingX = float(grid.reciprocal.aStar);
  volume->samplingY = float(grid.reciprocal.bStar);
  volume->samplingZ = 1.0f;
  volume->sizeX = float(N * grid.reciprocal.aStar);
  volume->sizeY = float(N * grid.reciprocal.bStar);
  volume->sizeZ = float(volume->depth);
  volume->calibrationUnit = kInverseAngstrom;
  volume->ResetData();
  volume->UpdateCalibrationUnitString();
  volume->SetName("4D STEM Diffraction Patterns");
  Report(QString::asprintf("4D STEM data: %d points, %d lines, %d thicknesses; the pattern of point p, line l and "
                           "thickness t is section p + %d*(l + %d*t); %d x %d pixels of %.6g x %.6g 1/A, zero "
                           "frequency at (%d, %d)\n",
                           layout.width, layout.height, outputs, layout.width, layout.height, N, N,
                           grid.reciprocal.aStar, grid.reciprocal.bStar, N / 2, N / 2));
  ShowSimulationVolumeInOwnWindow(simulation, volume.release());
}

}  // namespace stem_images

int STEMPixelsPerCellEdge(double edge, double sampling, int step) {
  step = std::max(step, 1);
  if (!(edge > 0.0) || !(sampling > 0.0)) return step;
  return step * std::max(1, inear(edge / (sampling * step)));
}

STEMCellSampling STEMCellGrid(double a, double b, double width, int size, int step) {
  const double s = width / std::max(size, 1);
  STEMCellSampling cell;
  cell.nx = STEMPixelsPerCellEdge(a, s, step);
  cell.ny = STEMPixelsPerCellEdge(b, s, step);
  cell.dx = a / cell.nx;
  cell.dy = b / cell.ny;
  return cell;
}

double STEMProbeReach(const STEMRecord& r, double thickness) {
  const double alpha = std::tan(double(r.mProbeAngle) * 0.001);
  const double wavelength = ElectronWavelength(double(r.voltage));
  if (!(alpha > 0.0) || !(wavelength > 0.0)) return std::numeric_limits<double>::infinity();
  const double t = std::max(0.0, thickness);
  // The ray of angle θ lands θ·Δf + Cs·θ³ + C5·θ⁵ from the axis.
  double ray = 0.0;
  for (const double focus : {double(r.focus), double(r.focus) + t, double(r.focus) - t})
    for (int k = 1; k <= 64; ++k) {
      const double theta = alpha * k / 64.0, t2 = theta * theta;
      ray = std::max(ray, std::fabs(theta * (focus + t2 * (double(r.cs) + t2 * double(r.cs5)))));
    }
  return ray + 3.4 * wavelength / alpha;
}

namespace {

// The window and the reach of the probe through the specimen, for a window
// that breaks the cell off (not whole cells along both axes); false when
// the window holds whole cells or the record has no window. The window is
// N pixels of dx by N of dy: its half is measured along the narrower side.
struct ProbeWindowFit {
  int points = 0;
  double sampling = 0.0, narrow = 0.0, half = 0.0, reach = 0.0;
};
bool FitProbeWindow(const STEMRecord& r, double a, double b, double thickness, int step, ProbeWindowFit& fit) {
  const int N = r.mProbeSize;
  if (N < 2 || !(r.mProbeWidth > 0.0f)) return false;
  const STEMCellSampling cell = STEMCellGrid(a, b, r.mProbeWidth, N, std::max(1, step));
  if (cell.nx <= 0 || cell.ny <= 0 || (N % cell.nx == 0 && N % cell.ny == 0)) return false;
  fit.points = N;
  fit.sampling = std::max(cell.dx, cell.dy);
  fit.narrow = std::min(cell.dx, cell.dy);
  fit.half = 0.5 * N * fit.narrow;
  fit.reach = STEMProbeReach(r, thickness);
  return true;
}

// Whether the probe reaches past the half of a window of `points` pixels:
// the one test of the warning and of the count it advises.
bool ReachesPastHalf(const ProbeWindowFit& fit, double points) { return fit.reach > 0.5 * points * fit.narrow; }

}  // namespace

int STEMLeastProbeWindowPoints(const STEMRecord& r, double a, double b, double thickness, int step) {
  ProbeWindowFit fit;
  // A probe without an aperture angle has no reach to compare.
  if (!FitProbeWindow(r, a, b, thickness, step, fit) || !std::isfinite(fit.reach) ||
      !ReachesPastHalf(fit, fit.points))
    return 0;
  // Whole steps of 32 on the pixels the window is tested on; one step more
  // where rounding leaves the probe a hair past the half.
  double points = std::ceil(2.0 * fit.reach / fit.narrow / 32.0) * 32.0;
  if (ReachesPastHalf(fit, points)) points += 32.0;
  return points <= 1e6 ? int(points) : 1000000;
}

QString STEMProbeWindowWarning(const STEMRecord& r, double a, double b, double thickness, int step) {
  const int least = STEMLeastProbeWindowPoints(r, a, b, thickness, step);
  if (least == 0) return QString();
  ProbeWindowFit fit;
  FitProbeWindow(r, a, b, thickness, step, fit);
  return QString::fromUtf8("The probe window of %1 points (%2 Å) is too small for this probe: through %3 Å it "
                           "reaches %4 Å from its centre, past the window's half width of %5 Å, where the cell "
                           "breaks off, and the scan comes out too bright between the columns. Use at least %6 "
                           "points at this sampling, or a window holding whole cells.")
      .arg(fit.points)
      .arg(fit.points * fit.sampling, 0, 'f', 2)
      .arg(thickness, 0, 'f', 2)
      .arg(fit.reach, 0, 'f', 2)
      .arg(fit.half, 0, 'f', 2)
      .arg(least);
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

void TSTEMSimulation::sayOncePerRun(const QString& note) {
  if (fNotesSaid.contains(note)) return;
  Report(note);
  fNotesSaid.append(note);
}

bool TSTEMSimulation::CalculateConcurrentMultisliceSTEMImage() {
  fNotesSaid.clear();
  return RunSTEMScan(STEMScanKind::Area);
}

bool TSTEMSimulation::CalculateConcurrentMultisliceLineScanSTEMImage() {
  fNotesSaid.clear();
  return RunSTEMScan(STEMScanKind::Line);
}

bool TSTEMSimulation::CalculateConcurrentMultislice4DSTEMImage() {
  fNotesSaid.clear();
  return RunSTEMScan(STEMScanKind::Patterns);
}

bool TSTEMSimulation::RunSTEMScan(STEMScanKind kind, STEMScanCapture* capture) {
  using namespace stem_images;
  const bool lineScan = kind == STEMScanKind::Line;
  const bool fourD = kind == STEMScanKind::Patterns;
  STEMRecord* rec = fSTEMRecord;
  if (!rec || !fSpecimen) return false;
  const int step = rec->mScanIncrement;
  if (step < 1) {
    PutMessage(QString::asprintf("The scan step is %d pixels; it must be at least 1", step));
    return false;
  }
  // A layered specimen's layers are fixed potentials: no configurations to
  // vary and no cell to extend.
  const LayerSliceSequence* layers = fLayers.get();
  const bool frozen = rec->mUseFrozenPhonons && !layers;
  if (frozen && rec->mNumConfigurations < 1) {
    PutMessage(QString::asprintf("The number of frozen-phonon configurations is %d; it must be at least 1",
                                 rec->mNumConfigurations));
    return false;
  }
  const int N = rec->mProbeSize;
  if (!UsableProbeWindow(*rec)) return false;
  if (!fSpecimen->HasPartialOccupancy()) rec->mUsePartialOccupancy = false;
  const bool partial = rec->mUsePartialOccupancy && !layers;
  const bool varied = frozen || partial;
  if (layers && (rec->mUseFrozenPhonons || rec->mUsePartialOccupancy || rec->mExtendSpecimen))
    Report("The layers of a layered specimen are fixed potentials: no frozen phonons, partial occupancy or "
           "extension\n");

  // The grid: every cell edge a whole number of scan steps.
  const double a0 = fSpecimen->mA, b0 = fSpecimen->mB, c0 = fSpecimen->mC, gamma = fSpecimen->mGamma;
  const STEMCellSampling cell = STEMCellGrid(a0, b0, rec->mProbeWidth, N, step);
  const int nxCell = cell.nx, nyCell = cell.ny;
  const double dx = cell.dx, dy = cell.dy;
  const bool extend =
      !layers && rec->mExtendSpecimen && (rec->mExtendCellsWide >= 2 || rec->mExtendCellsHigh >= 2);
  const int wide = extend ? std::max(1, rec->mExtendCellsWide) : 1;
  const int high = extend ? std::max(1, rec->mExtendCellsHigh) : 1;
  const int potNx = nxCell * wide, potNy = nyCell * high;
  if (!layers)
    if (const QString warning = STEMProbeWindowWarning(*rec, a0 * wide, b0 * high, fThicknessEnd, step);
        !warning.isEmpty())
      sayOncePerRun(warning + "\n");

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
  const int outputs = std::max(1, int(fNumThickness));
  std::unique_ptr<TImage3D> patterns;
  if (fourD) {
    // Refused with its size before anything is allocated: beyond what the
    // machine can still give, or beyond what one volume indexes.
    const int64_t sections = int64_t(layout.positions.size()) * outputs;
    const int64_t bytes = int64_t(N) * N * sections * int64_t(sizeof(float));
    const int64_t most = kMostVolumeValues * int64_t(sizeof(float));
    QString refusal = MemoryRefusal(QStringLiteral("4-D STEM data set"), bytes);
    if (refusal.isEmpty() && bytes > most)
      refusal = QStringLiteral("Unable to allocate sufficient memory: the 4-D STEM data set needs ") +
                MemorySizeText(bytes) + QStringLiteral(", one data set holds at most ") + MemorySizeText(most);
    if (!refusal.isEmpty()) {
      PutMemoryMessage(refusal);
      return false;
    }
    patterns = AllocatePatterns(N, sections);
    if (!patterns) {
      PutMessage(OutOfMemoryText(QStringLiteral("allocating the 4-D STEM data set"), bytes));
      return false;
    }
  }

  SavedMembers saved(*this);
  const int nCellsZ = layers ? 1 : std::max(1, inear(fThicknessEnd / c0));
  const int perCell = std::max(1, int(rec->mNumSlices));
  // Each cell down to the last thickness its own configuration.
  const int nPot = layers ? int(layers->potentials.size()) : varied ? perCell * nCellsZ : perCell;
  if (varied || extend) saved.Extend(wide, high, varied ? nCellsZ : 1);
  std::vector<int> outputSlices(static_cast<size_t>(outputs));
  if (layers) {
    // The whole stack, its one output after the last slice.
    fSliceThickness = layers->thicknesses.front();
    fNumSlices = int(layers->slices.size());
    outputSlices.assign(1, fNumSlices);
  } else {
    fSliceThickness = float(fSpecimen->mC / nPot);
    fNumSlices = perCell * nCellsZ;
    for (int j = 0; j < outputs; ++j) {
      const double t = double(fThicknessStart) + j * double(fThicknessStep);
      outputSlices[size_t(j)] = std::clamp(std::max(1, inear(t / c0)) * perCell, 1, fNumSlices);
    }
  }

  const STEMGrid grid = MakeSTEMGrid(N, N, dx, dy, gamma);
  const double wavelength = ElectronWavelength(double(rec->voltage));
  const double sigma = InteractionConstant(double(rec->voltage));
  WriteRunSampling(*rec, grid);
  const STEMRingLayout rings = STEMDetectorRings(grid);
  rec->mNumDetectorRings = rings.count;
  rec->mDetectorRingWidth = float(rings.width);

  const bool ringMode = kind == STEMScanKind::Area && !capture && rec->mDynamicCalculation;
  const int bins = ringMode ? std::max(rings.count, 0) : 1;
  const int count = int(layout.positions.size());
  // The sums (double) and values (float) of every output, ring and position
  // and the images or ring volumes made of them, refused with their size
  // before anything is computed.
  if (const QString refusal =
          MemoryRefusal(QStringLiteral("STEM scan"), int64_t(outputs) * bins * count * int64_t(sizeof(double) + 2 * sizeof(float)));
      !refusal.isEmpty()) {
    PutMemoryMessage(refusal);
    return false;
  }
  const int threads = std::max(1, EngineThreadCount());
  const int group = ScanJob::GroupFor(count, threads);
  std::unique_ptr<TArray> probe;
  std::unique_ptr<FFTWFloatPlanPair> plans;
  std::unique_ptr<BandLimitedSlices> steps;
  std::vector<DetectorPixel> detector;
  std::vector<std::unique_ptr<TArray>> waves;
  std::vector<std::unique_ptr<MultisliceRun>> runs;
  std::vector<MultisliceRun*> runPointers;
  std::vector<ScanJob::Worker> workers;
  // A layered specimen's further slice thicknesses: a propagator and its
  // steps each, the layers' index into them (-1: the run's own).
  std::vector<std::unique_ptr<TArray>> layerPropagators;
  std::vector<std::unique_ptr<BandLimitedSlices>> layerSteps;
  std::vector<int> stepsOfLayer;
  // Declared last, so that a return waits for the planning before anything
  // it reads goes.
  std::unique_ptr<BandLimitedSlices> plannedSteps;
  std::optional<PartsOnThreads> planning;
  const auto takePlannedSteps = [&] {
    if (!steps && planning) {
      try {
        planning->Join();
        steps = std::move(plannedSteps);
      } catch (...) {
      }
    }
    return steps && steps->isValid();
  };
  try {
    probe = CalculateSTEMProbe(grid);
    fNx = N;
    fNy = N;
    fGMax = float(grid.gMax);
    if (!probe || !CalculateSTEMProbePropagator(grid)) return false;
    if (const QString note = STEMDetectorBandLimitNote(grid, rec->mOuterAperture, wavelength); !note.isEmpty())
      sayOncePerRun(note);
    detector = ringMode ? RingDetectorPixels(STEMRingIndices(grid, rings), bins)
                        : AnnularDetectorPixels(
                              STEMAnnularDetector(grid, rec->mInnerAperture, rec->mOuterAperture, wavelength));
    // The runs' own transforms stay unused (the band-limited steps do the
    // slices): the pair is not worth measuring.
    plans = std::make_unique<FFTWFloatPlanPair>(N, N, FFTWPlanUse::Few);
    // Plans or steps that cannot be had are memory that cannot be had.
    if (!plans->isValid()) throw std::bad_alloc();
    // Thousands of slices go through the band-limited steps, so their plans
    // are measured (once a process and size); the first run's measuring
    // goes on, on a part thread, beside the allocations and the first
    // potentials (with no thread to be had, it is done when taken).
    planning.emplace(1, [&plannedSteps, N, propagator = fPropagator](int) {
      plannedSteps = std::make_unique<BandLimitedSlices>(N, N, *propagator);
    });
    if (layers) {
      if (!takePlannedSteps()) throw std::bad_alloc();
      std::vector<float> made;
      for (const float t : layers->thicknesses) {
        if (std::fabs(t - fSliceThickness) <= 0.001f) {
          stepsOfLayer.push_back(-1);
          continue;
        }
        size_t k = 0;
        while (k < made.size() && std::fabs(made[k] - t) > 0.001f) ++k;
        if (k == made.size()) {
          made.push_back(t);
          layerPropagators.push_back(std::make_unique<TArray>(N, N, ComplexArraySpace));
          if (!FillSTEMPropagator(*layerPropagators.back(), grid, wavelength, t)) return false;
          layerSteps.push_back(std::make_unique<BandLimitedSlices>(N, N, *layerPropagators.back()));
          if (!layerSteps.back()->isValid()) throw std::bad_alloc();
        }
        stepsOfLayer.push_back(int(k));
      }
    }
    // The runs of every worker for the whole job, each on a wave of its own
    // (the band-limited steps read the one propagator): the batches
    // allocate nothing.
    const int groups = (count + group - 1) / group;
    workers.resize(size_t(std::min(threads, groups)));
    for (ScanJob::Worker& worker : workers)
      for (int k = 0; k < group; ++k) {
        waves.push_back(std::make_unique<TArray>(N, N, ComplexArraySpace));
        runs.push_back(std::make_unique<MultisliceRun>(*plans, *waves.back(), *fPropagator));
        worker.runs.push_back(runs.back().get());
      }
    for (ScanJob::Worker& worker : workers) runPointers.push_back(worker.runs.front());
  } catch (...) {
    PutOutOfMemory(QStringLiteral("setting up the STEM scan"));
    return false;
  }

  const int configurations = frozen ? rec->mNumConfigurations : 1;
  std::uint64_t runSeed = fFrozenPhononSeed;
  if (runSeed == 0) {  // high word first, in statements of their own
    runSeed = std::uint64_t(Random::engine()()) << 32;
    runSeed ^= Random::engine()();
  }
  std::vector<double> sum(size_t(outputs) * size_t(bins) * count, 0.0);
  std::vector<float> values(sum.size(), 0.0f);
  ScanJob job{layout, N, *probe, steps.get(), {}, outputSlices.back(), outputSlices, detector, bins, values};
  if (layers)
    for (const int layer : layers->slices) {
      const int k = stepsOfLayer[size_t(layer)];
      job.sliceGratings.push_back(layer);
      job.sliceSteps.push_back(k < 0 ? steps.get() : layerSteps[size_t(k)].get());
    }
  std::vector<int> received;
  if (fourD) {
    received.assign(size_t(count), 0);
    job.patterns = patterns->array->data;
    job.received = &received;
  }

  // One map covers a configuration's positions: the workers take the next
  // group as they end one and report the progress themselves, so no thread
  // waits for the others before the configuration ends (a stop is seen
  // before every group). With Shift held a map covers at most one group of
  // positions per thread, and the calling thread looks at the stop between
  // maps.
  const bool shiftBatches = EngineShiftKeyDown();
  const int perBatch = shiftBatches ? group * threads : count;
  const char* title = lineScan ? "Calculating STEM Line Scan..."
                     : fourD  ? "Calculating Multislice STEM Difraction Patterns..."
                              : "Calculating Multislice STEM Images...";
  // A captured scan is part of a series, which shows the progress dialog.
  if (!capture)
    openProgressDialog(lineScan ? "Calculating STEM Line Scan" : "Calculating Multislice STEM Images",
                       "Setting up Atomic Configuration..");
  // One count over the whole job: each configuration's potentials, then its
  // positions.
  const int perConfiguration = nPot + count;
  startTimer(title, configurations * perConfiguration);
  fCountingWholeRun = true;
  QElapsedTimer elapsed;
  elapsed.start();
  bool failed = false;
  int finished = 0, scannedInFirst = 0;
  // The positions the first configuration scanned: what a scan stopped in
  // it holds.
  STEMScanHeld scannedInFirstMap{layout.width, layout.height, std::vector<uint8_t>(count, 0)};

  for (int config = 0; config < configurations && !gAbort && !failed; ++config) {
    // Slice potentials of this configuration on the potential grid.
    QList<TArray*> slices;
    if (varied) Random::seedThisThread(runSeed, std::uint64_t(config));
    setMessage(frozen ? QString::asprintf("Calculating Frozen Phonon Potentials # %d...", config + 1)
                            .toLatin1()
                            .constData()
                      : "Calculating Projected Potentials...");
    failed = layers ? !LayerGratings(*this, *layers, potNx, potNy, sigma, slices)
                    : !STEMSlicePotentials(*this, potNx, potNy, N, nPot, frozen, partial, slices);
    if (failed || (!gAbort && int(slices.size()) != nPot)) {
      FreeSlices(slices);
      failed = true;
      break;
    }
    if (gAbort) {  // stopped while the potentials ran
      FreeSlices(slices);
      break;
    }
    // Empty slices count no cycle of their own.
    const int potentialsDone = config * perConfiguration + nPot;
    if (fCyclesCompleted < potentialsDone) addCyclesCompleted(potentialsDone - fCyclesCompleted, true, nullptr);
    if (!takePlannedSteps()) {
      FreeSlices(slices);
      failed = true;
      break;
    }
    job.steps = steps.get();
    job.gratings.assign(slices.begin(), slices.end());
    if (!layers) {
      if (config == 0 && rec->mShowEachPotential)
        ShowPotentialStack(*this, slices, dx, dy, SimulationCellOf(*this).gamma);
      setMessage("Calculating Phasegratings...");
      CalculatePhasegratings(job.gratings, sigma, fSliceThickness);
    }
    std::fill(values.begin(), values.end(), 0.0f);

    // The positions, a batch per map, the stop checked between maps; the
    // window's title and line follow the stage.
    if (lineScan)
      setMessage(QString::asprintf("Calculating Intensities for %d Positions...", count).toLatin1().constData());
    else
      setMessage(title);
    setStatus(ProgressText(lineScan, layout, 0).constData());
    std::atomic<int> scanned{0};
    ScanFrontier frontier(count, group);
    const auto progress = [&](int before, int after) {
      addCyclesCompleted(after - before, true, ProgressText(lineScan, layout, after).constData());
      if (!lineScan) ReportLines(layout, before, after);
      WakeEngineWaiters();
    };
    int done = 0;
    while (done < count && !gAbort) {
      const int batch = std::min(perBatch, count - done);
      const int groups = (batch + group - 1) / group;
      const bool ok = RunMultislicesOnWorkers(groups, runPointers, [&](int g, int worker, MultisliceRun&) {
        const int first = done + g * group;
        const int n = std::min(group, done + batch - first);
        if (!job.Group(first, n, workers[size_t(worker)])) return false;  // stopped
        if (config == 0)
          for (int k = first; k < first + n; ++k) scannedInFirstMap.scanned[size_t(layout.positions[size_t(k)].output)] = 1;
        scanned += n;
        frontier.End(first / group, progress);
        return true;
      });
      if (!ok && !gAbort) failed = true;
      if (failed) break;
      done += batch;
    }
    if (lineScan)
      setMessage(QString::asprintf("Finished Calculating Intensities for %d Positions", count).toLatin1().constData());
    FreeSlices(slices);
    job.gratings.clear();
    if (failed) break;
    const bool complete = scanned.load() == count;
    if (complete || config == 0) {
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += values[i];
      if (complete) ++finished;
      if (config == 0) scannedInFirst = scanned.load();
    }
  }
  planning.reset();
  stopTimer();
  if (!capture) closeProgressDialog();
  runs.clear();
  waves.clear();
  if (failed) {
    PutMessage("Unable to allocate sufficient memory");
    return false;
  }
  const double seconds = elapsed.elapsed() / 1000.0;
  const int averaged = std::max(finished, 1);
  ReportScanEnd(frozen, finished, configurations, scannedInFirst, count);
  const STEMScanHeld held = finished == 0 ? std::move(scannedInFirstMap) : STEMScanHeld();

  // Output, one image (or ring volume) per thickness.
  for (double& v : sum) v /= averaged;
  const float width = lineScan ? float(layout.width * layout.stepLength) : float(layout.width * step * dx);
  const float height = lineScan ? float(layout.stepLength) : float(layout.height * step * dy);
  if (capture) {
    // A tilt image that cannot be had ends the series as the run's own
    // arrays do.
    bool made = true;
    try {
      capture->image.reset(MakeScanImage(*this, false, layout, sum, 0, width, height, held));
    } catch (const std::bad_alloc&) {
      PutMessage("Unable to allocate sufficient memory");
      made = false;
    }
    capture->complete = made && finished == configurations;
    delete fPropagator;
    fPropagator = nullptr;
    return made;
  }
  if (fourD)
    ShowPatterns(*this, std::move(patterns), layout, received, outputs, grid);
  else if (ringMode)
    ShowRingVolumes(*this, layout, sum, outputs, bins, width, height, held);
  else
    ShowScanImages(*this, lineScan, layout, sum, outputs, width, height, held);
  Report("\n// //////////////////////////////////////////////////////////////// \n");
  Report(QString::asprintf("Elapsed Time for STEM Calculation  %f seconds\n", seconds));
  Report("// //////////////////////////////////////////////////////////////// \n");
  delete fPropagator;
  fPropagator = nullptr;
  return true;
}
