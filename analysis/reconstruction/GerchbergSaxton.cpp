#include "analysis/reconstruction/GerchbergSaxton.h"

#include <fftw3.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>
#include <mutex>
#include <numbers>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/ImageComparison.h"
#include "analysis/reconstruction/ImageListOperations.h"
#include "analysis/reconstruction/ParallelTasks.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "analysis/ImageAlignment.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "simulation/microscope/TMicroscope.h"

namespace gerchberg_saxton {

using Complex = std::complex<float>;

struct FftwFree {
  void operator()(Complex* p) const { fftwf_free(p); }
};
// FFTW-aligned complex storage, so that shared plans may run on it.
using ComplexBuffer = std::unique_ptr<Complex[], FftwFree>;

ComplexBuffer NewComplexBuffer(size_t count) {
  auto* p = reinterpret_cast<Complex*>(fftwf_alloc_complex(count));
  if (!p) throw std::bad_alloc();
  return ComplexBuffer(p);
}

fftwf_complex* Raw(Complex* p) { return reinterpret_cast<fftwf_complex*>(p); }

// Plain complex arithmetic for the hot loops (std::complex checks for
// infinities on every product and takes the modulus through hypot).
inline Complex Times(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex TimesConjugate(Complex a, Complex b) {
  return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}
inline float Modulus(Complex a) { return std::sqrt(a.real() * a.real() + a.imag() * a.imag()); }

void LogLine(const char* format, auto... values) { Report(QString::asprintf(format, values...)); }

int NearestInt(double v) { return int(std::lround(v)); }

// Out-of-place plans of W × H, made once per run and shared by its tasks.
struct OutOfPlacePlans {
  fftwf_plan forward = nullptr, backward = nullptr;
  OutOfPlacePlans(int width, int height) {
    ComplexBuffer in = NewComplexBuffer(size_t(width) * size_t(height));
    ComplexBuffer out = NewComplexBuffer(size_t(width) * size_t(height));
    std::lock_guard<std::mutex> lock(FFTWPlannerMutex());
    forward = fftwf_plan_dft_2d(height, width, Raw(in.get()), Raw(out.get()), FFTW_FORWARD, FFTWPlannerFlags());
    backward = fftwf_plan_dft_2d(height, width, Raw(in.get()), Raw(out.get()), FFTW_BACKWARD, FFTWPlannerFlags());
    if (!forward || !backward) throw std::bad_alloc();
  }
  ~OutOfPlacePlans() {
    std::lock_guard<std::mutex> lock(FFTWPlannerMutex());
    if (forward) fftwf_destroy_plan(forward);
    if (backward) fftwf_destroy_plan(backward);
  }
  OutOfPlacePlans(const OutOfPlacePlans&) = delete;
  OutOfPlacePlans& operator=(const OutOfPlacePlans&) = delete;
};

// One thread's scratch wave, kept between tasks of the same size.
Complex* ThreadScratch(size_t count) {
  thread_local ComplexBuffer buffer;
  thread_local size_t size = 0;
  if (size != count) {
    buffer = NewComplexBuffer(count);
    size = count;
  }
  return buffer.get();
}
std::vector<float>& ThreadModulus(size_t count) {
  thread_local std::vector<float> modulus;
  modulus.resize(count);
  return modulus;
}

// The run's data: measured amplitudes, image waves, transfer functions and
// the back-propagation weights G_i = T_i* / S, all in one place.
class GSRun {
public:
  GSRun(TIERecord& record, GSRunView& view, int width, int height, bool earlier)
      : record(record), view(view), W(width), H(height), N(size_t(width) * size_t(height)), plans(width, height),
        across(width, height), earlier(earlier), threads(earlier ? 1 : 0) {
    control.earlierVariant = earlier;
  }

  bool prepare(const std::vector<std::vector<float>>& intensities);
  void iterate();
  GSResult finish();
  float linearIteration() {
    backPropagate();
    forwardStep();
    controlChiSquare(0, 1);
    return control.previous;
  }

private:
  void makeTransferFunction(int i);
  void makeWeights();
  void backPropagate();
  void transformExitWave();  // F[Ψ] into the exit spectrum
  void forwardPropagateAll();
  void forwardStep();
  // True when the cycle's iterations end converged.
  bool controlChiSquare(int cycle, int iteration);
  // True when the focus changed and the next cycle must start at once.
  bool searchFocus(int cycle);
  float chiSquareAt(const Complex* spectrum, int i, float focus, Complex* transfer);
  void noteCancel();

  TIERecord& record;
  GSRunView& view;
  const int W, H;
  const size_t N;
  FFTWFloatPlanPair plans;
  OutOfPlacePlans across;
  const bool earlier;
  const int threads;  // 0: the whole pool
  int n = 0;
  float sampling = 0.0f;
  TIECTFComponents components;
  std::unique_ptr<TImage> transferImage;
  std::vector<std::vector<float>> amplitudes;
  std::vector<ComplexBuffer> waves, transfer, spectra;
  std::vector<float> weightSum;
  std::vector<float> focus, previousChi, chi;
  std::vector<double> amplitudeMean, amplitudeDeviation;  // of every A_i, for the chi-square
  struct AreaSums {
    double sum = 0.0, squares = 0.0;
  };
  std::vector<AreaSums> amplitudeAreaSums;  // of every A_i over the chi-square area
  std::vector<char> accepted;
  ComplexBuffer exitWave, exitSpectrum;
  TRect area;
  int numCycles0 = 0;
  int updates = 0;
  GSChiSquareControl control;
  float lastDelta = 0.0f;
  bool focusSearchAllowed = true, cancelNoted = false;
};

bool GSRun::prepare(const std::vector<std::vector<float>>& intensities) {
  n = int(intensities.size());
  sampling = record.sampling;
  view.setMessage(QStringLiteral("Setting Starting Images..."));
  amplitudes = intensities;
  const TMicroscope& m = record.microscope;
  if (m.vibrationX != 0.0f || m.vibrationY != 0.0f)
    GSCorrectVibration(amplitudes, W, H, sampling, m.vibrationX, m.vibrationY, m.outerAperture);
  if (record.normalize) LogLine("Normalizing Images\n");
  GSNormaliseSeries(amplitudes, record.normalize, record.normalizeEachImage);
  RunIndexedTasks(n, [&](int i) {
    for (float& v : amplitudes[size_t(i)]) v = std::sqrt(std::max(v, 0.0f));
  }, threads);

  view.setMessage(QStringLiteral("Pre-Computing Transfer Functions..."));
  TMicroscope imaging(m);
  imaging.cs = m.cs * 1.0e7f;
  imaging.cs5 = m.cs5 * 1.0e7f;
  imaging.divergence = m.divergence * 0.001f;
  components = MakeStandardTIECTFComponents(imaging, W, H, sampling);
  transferImage = std::make_unique<TImage>(W, H, ComplexFloatData, nullptr, 90.0f);

  LogLine("Computing CTFs....\n");
  record.numImagesToUse = n;
  focus.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    focus[size_t(i)] = record.arraysAllocated && i < record.numImages ? record.focus[i] : record.defaultFocus(i);
    if (record.arraysAllocated && i < record.numImages) record.startFocus[i] = focus[size_t(i)];
  }
  for (int i = 0; i < n; ++i) {
    waves.push_back(NewComplexBuffer(N));
    transfer.push_back(NewComplexBuffer(N));
    spectra.push_back(NewComplexBuffer(N));
    makeTransferFunction(i);
  }
  makeWeights();
  exitWave = NewComplexBuffer(N);
  exitSpectrum = NewComplexBuffer(N);

  const int a = NearestInt(0.75 * W), b = NearestInt(0.75 * H);
  area = TRect(W / 2 - a / 2, H / 2 - b / 2, W / 2 + a / 2, H / 2 + b / 2);

  bool started = false;
  if (record.useExistingExitWave) {
    const TImage* start = record.startingExitWave;
    const TArray* data = start ? start->GetArray() : nullptr;
    if (data && data->IsComplex() && data->Width() == W && data->Height() == H) {
      const auto* z = reinterpret_cast<const Complex*>(data->ComplexData());
      std::copy(z, z + N, exitWave.get());
      forwardPropagateAll();
      started = true;
    } else {
      PutMessage("No starting exit wave of the series size: the reconstruction starts from the measured amplitudes");
    }
  }
  if (!started) {
    for (int i = 0; i < n; ++i)
      for (size_t p = 0; p < N; ++p) waves[size_t(i)][p] = Complex(amplitudes[size_t(i)][p], 0.0f);
  }
  for (const std::vector<float>& a : amplitudes) {
    double sum = 0.0, squares = 0.0;
    for (float v : a) sum += v;
    const double mean = sum / double(N);
    for (float v : a) squares += (v - mean) * (v - mean);
    amplitudeMean.push_back(mean);
    amplitudeDeviation.push_back(std::sqrt(squares / double(N)));
    AreaSums inArea;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, H); ++y)
      for (int x = std::max(area.left, 0); x < std::min(area.right, W); ++x) {
        const double v = a[size_t(y) * size_t(W) + size_t(x)];
        inArea.sum += v, inArea.squares += v * v;
      }
    amplitudeAreaSums.push_back(inArea);
  }
  previousChi.assign(size_t(n), 1.0e20f);
  chi.assign(size_t(n), 0.0f);
  accepted.assign(size_t(n), 0);
  return true;
}

void GSRun::makeTransferFunction(int i) {
  image_ComputeTIECTF(transferImage.get(), *components.c3, *components.c4, *components.c5, *components.c6,
                      *components.c7, *components.c8, *components.c9, focus[size_t(i)]);
  const auto* t = reinterpret_cast<const Complex*>(transferImage->GetArray()->ComplexData());
  std::copy(t, t + N, transfer[size_t(i)].get());
}

void GSRun::makeWeights() {
  weightSum.assign(N, record.wienerConstant);
  for (int i = 0; i < n; ++i) {
    const Complex* t = transfer[size_t(i)].get();
    for (size_t p = 0; p < N; ++p) weightSum[p] += std::norm(t[p]);
  }
  for (float& s : weightSum) s = 1.0f / s;
}

// Ψ = F⁻¹[Σ_i F[ψ_i] · T_i* / S]: n forward transforms in parallel, one
// weighted sum over the pixels, one inverse transform.
void GSRun::backPropagate() {
  RunIndexedTasks(n, [&](int i) {
    fftwf_execute_dft(across.forward, Raw(waves[size_t(i)].get()), Raw(spectra[size_t(i)].get()));
  }, threads);
  const int blocks = std::max(1, int(N / 8192));
  RunIndexedTasks(blocks, [&](int blk) {
    const size_t begin = N * size_t(blk) / size_t(blocks), end = N * size_t(blk + 1) / size_t(blocks);
    Complex* sum = exitSpectrum.get();
    for (size_t p = begin; p < end; ++p) sum[p] = 0.0f;
    for (int i = 0; i < n; ++i) {
      const Complex* f = spectra[size_t(i)].get();
      const Complex* t = transfer[size_t(i)].get();
      for (size_t p = begin; p < end; ++p) sum[p] += TimesConjugate(f[p], t[p]);
    }
    const float scale = 1.0f / float(N);
    for (size_t p = begin; p < end; ++p) sum[p] *= weightSum[p] * scale;
  }, threads);
  fftwf_execute_dft(across.backward, Raw(exitSpectrum.get()), Raw(exitWave.get()));
}

void GSRun::transformExitWave() {
  fftwf_execute_dft(across.forward, Raw(exitWave.get()), Raw(exitSpectrum.get()));
}

void GSRun::forwardPropagateAll() {
  transformExitWave();
  RunIndexedTasks(n, [&](int i) {
    Complex* w = waves[size_t(i)].get();
    const Complex* t = transfer[size_t(i)].get();
    const float scale = 1.0f / float(N);
    for (size_t p = 0; p < N; ++p) w[p] = Times(exitSpectrum[p], t[p]) * scale;
    fftwf_execute_dft(plans.backward, Raw(w), Raw(w));
  }, threads);
}

// ψ_i = F⁻¹[F[Ψ] · T_i]; its modulus is compared with A_i and replaced by
// it when that lowers the image's chi-square, else ψ_i keeps its last
// accepted value. One transform of Ψ; the images in parallel, each in three
// passes over its candidate (product, moments of the modulus, chi-square
// with the modulus replaced), which is then swapped in when accepted.
void GSRun::forwardStep() {
  transformExitWave();
  RunIndexedTasks(n, [&](int i) {
    Complex* candidate = spectra[size_t(i)].get();  // free until the next back-propagation
    const Complex* t = transfer[size_t(i)].get();
    const float scale = 1.0f / float(N);
    for (size_t p = 0; p < N; ++p) candidate[p] = Times(exitSpectrum[p], t[p]) * scale;
    fftwf_execute_dft(plans.backward, Raw(candidate), Raw(candidate));
    // One pass: the modulus replaced by A_i, and the sums from which the
    // chi-square of the modulus against A_i follows (whole-image moments
    // for the fit, area sums for the residual).
    const std::vector<float>& a = amplitudes[size_t(i)];
    double sum = 0.0, squares = 0.0, areaM = 0.0, areaMM = 0.0, areaMA = 0.0;
    for (int y = 0; y < H; ++y) {
      const bool insideRow = y >= area.top && y < area.bottom;
      Complex* row = candidate + size_t(y) * size_t(W);
      const float* ar = a.data() + size_t(y) * size_t(W);
      double rowM = 0.0, rowMM = 0.0, rowInM = 0.0, rowInMM = 0.0, rowInMA = 0.0;
      for (int x = 0; x < W; ++x) {
        const float m = Modulus(row[x]);
        rowM += m, rowMM += double(m) * m;
        if (insideRow && x >= area.left && x < area.right) rowInM += m, rowInMM += double(m) * m, rowInMA += double(m) * ar[x];
        row[x] = m > 0.0f ? row[x] * (ar[x] / m) : Complex(ar[x], 0.0f);
      }
      sum += rowM, squares += rowMM, areaM += rowInM, areaMM += rowInMM, areaMA += rowInMA;
    }
    const double mean = sum / double(N), deviation = std::sqrt(std::max(0.0, squares / double(N) - mean * mean));
    const ChiSquareFit fit = ChiSquareFitOf(mean, deviation, amplitudeMean[size_t(i)], amplitudeDeviation[size_t(i)]);
    const AreaSums& as = amplitudeAreaSums[size_t(i)];
    const int64_t count = int64_t(area.right - area.left) * int64_t(area.bottom - area.top);
    // Σ (m − s·a − o)² over the area, expanded.
    const double s1 = fit.scale, o = fit.offset;
    const double residual = areaMM + s1 * s1 * as.squares + double(count) * o * o - 2.0 * s1 * areaMA -
                            2.0 * o * areaM + 2.0 * s1 * o * as.sum;
    const double chiSum = std::max(0.0, residual) / (fit.normaliser * fit.normaliser);
    chi[size_t(i)] = float(chiSum / double(std::max<int64_t>(count, 1)));
    accepted[size_t(i)] = chi[size_t(i)] < previousChi[size_t(i)] || control.forceAccept;
    if (!accepted[size_t(i)]) return;
    std::swap(waves[size_t(i)], spectra[size_t(i)]);
    previousChi[size_t(i)] = chi[size_t(i)];
  }, threads);
}

void GSRun::noteCancel() {
  view.processEvents();
  if (gAbort && !cancelNoted) {
    LogLine("Cancel Requested. Upon completion of Iteration, current Exit Wave will be shown\n");
    cancelNoted = true;
  }
}

bool GSRun::controlChiSquare(int cycle, int iteration) {
  double sum = 0.0;
  for (float c : chi) sum += c;
  const float current = float(sum / n);
  if (!earlier) view.postChiSquare(updates, current);
  const float delta = (current - control.previous) / control.previous;
  lastDelta = delta;
  if (earlier)
    Report(QString::asprintf("\nCycle #%d , iter. #%d: Chi**2=%f, ", cycle + 1, iteration, current) + QChar(0x2206) +
           QString::asprintf("Chi**2=%.3f Perc.\n", 100.0 * delta));
  else
    LogLine("\nCycle #%d , iter. #%d: Chi**2 = %f, deltaChi**2 = %.3f Perc.\n\n", cycle + 1, iteration, current,
            100.0 * delta);
  view.processEvents();
  control.next(current, view);
  if (earlier) return delta > -record.changeInFitLimit / 100.0f;
  return std::fabs(delta) < record.changeInFitLimit / 100.0f;
}

float GSRun::chiSquareAt(const Complex* spectrum, int i, float trialFocus, Complex* wave) {
  // Each task forms its own transfer function: the component images are read only.
  thread_local std::unique_ptr<TImage> trial;
  if (!trial || trial->GetArray()->Width() != W || trial->GetArray()->Height() != H)
    trial = std::make_unique<TImage>(W, H, ComplexFloatData, nullptr, 90.0f);
  image_ComputeTIECTF(trial.get(), *components.c3, *components.c4, *components.c5, *components.c6, *components.c7,
                      *components.c8, *components.c9, trialFocus);
  const auto* t = reinterpret_cast<const Complex*>(trial->GetArray()->ComplexData());
  const float scale = 1.0f / float(N);
  for (size_t p = 0; p < N; ++p) wave[p] = Times(spectrum[p], t[p]) * scale;
  fftwf_execute_dft(plans.backward, Raw(wave), Raw(wave));
  std::vector<float>& modulus = ThreadModulus(N);
  for (size_t p = 0; p < N; ++p) modulus[p] = Modulus(wave[p]);
  return ComputeArrayChiSquare(modulus.data(), amplitudes[size_t(i)].data(), W, H, &area);
}

bool GSRun::searchFocus(int cycle) {
  if (!record.searchForFocus || gAbort || !focusSearchAllowed || 100.0f * std::fabs(lastDelta) >= 5.0f) return false;
  transformExitWave();
  std::vector<float> found(focus);
  std::vector<int> trials(size_t(n), 0);
  RunIndexedTasks(n, [&](int i) {
    if (record.arraysAllocated && i < record.numImages && record.focusLocked[i]) return;
    Complex* wave = ThreadScratch(N);
    const float start = focus[size_t(i)];
    float best = start, last = start, step = -1.0f;
    float bestChi = chiSquareAt(exitSpectrum.get(), i, start, wave);
    for (int trial = 1;; ++trial) {
      const float t = last + step;
      const float c = chiSquareAt(exitSpectrum.get(), i, t, wave);
      bool goOn = false;
      if (c < bestChi) {
        best = t, bestChi = c, last = t;
        goOn = true;
      } else if (best == start && step < 0.0f) {
        step = 1.0f, last = start;
        goOn = true;
      }
      if (!goOn) break;
      if (trial == 40) {  // still moving after the last allowed trial: no trustworthy minimum
        best = start;
        break;
      }
    }
    found[size_t(i)] = best;
  }, threads);
  double change = 0.0;
  for (int i = 0; i < n; ++i) {
    if (record.arraysAllocated && i < record.numImages && record.focusLocked[i]) {
      LogLine("Focus fixed at %.0f\n", focus[size_t(i)]);
      continue;
    }
    LogLine("Looking for Optimum focus for image # %d (%.0f)...", i + 1, focus[size_t(i)]);
    LogLine("Found Optimum focus at %.0f\n", found[size_t(i)]);
    change += std::fabs(found[size_t(i)] - focus[size_t(i)]);
  }
  const double average = change / n;
  if (average <= 1.0 || gAbort) {
    focusSearchAllowed = false;
    return false;
  }
  LogLine("Average Focus Change is %.0f\n", average);
  if (cycle >= record.numCycles) return false;
  LogLine(" *** Assigning new values for focus and starting over again ***\n");
  LogLine("Re-Computing CTFs....\n");
  for (int i = 0; i < n; ++i) {
    if (found[size_t(i)] == focus[size_t(i)]) continue;
    focus[size_t(i)] = found[size_t(i)];
    if (record.arraysAllocated && i < record.numImages) record.focus[i] = found[size_t(i)];
    view.processEvents();
    makeTransferFunction(i);
  }
  makeWeights();
  forwardPropagateAll();
  return true;
}

void GSRun::iterate() {
  numCycles0 = record.numCycles;
  view.setMessage(QStringLiteral("Starting the Image Reconstruction Cycle..."));
  int cycle = 0;
  for (;;) {
    LogLine("\n-------------------------------------------------------------------------\n");
    LogLine("  **   Starting Linear Image Reconstruction Cycle #%d  **\n", cycle + 1);
    LogLine("-------------------------------------------------------------------------\n");
    bool converged = false;
    if (record.iterationsPerCycle >= 1 && !gAbort) {
      for (int j = 1;; ++j) {
        noteCancel();
        if (j == 1) LogLine("Calculating Exit Wave for iteration #%d\n", 1);
        LogLine("Calculating Exit Wave from Back Propagated Image Waves for iteration # %d...\n", j);
        backPropagate();
        noteCancel();
        if (j >= record.iterationsPerCycle) {
          ++updates;
          break;
        }
        LogLine("Computing Image Waves for iteration # %d...\n", j);
        forwardStep();
        converged = controlChiSquare(cycle, j);
        ++updates;
        noteCancel();
        if (converged || gAbort) break;
      }
    }
    const bool restart = searchFocus(cycle);
    if (restart && cycle + 1 < record.numCycles) {
      ++cycle;
      continue;
    }
    if (gAbort) return;
    ++cycle;
    if (converged) return;
    if (cycle < record.numCycles) continue;
    if (!view.continueBelowThreshold()) return;
    record.numCycles += numCycles0;
  }
}

GSResult GSRun::finish() {
  GSResult result;
  record.numCycles = numCycles0;
  if (record.searchForFocus && !(earlier && gAbort)) {
    LogLine("\n\nEstimated Optimum Focus Values for the Series:\n");
    for (int i = 0; i < n; ++i) {
      if (!earlier && record.arraysAllocated && i < record.numImages) record.focus[i] = focus[size_t(i)];
      LogLine("\tImage # %d\t- Focus:%.0f [A]\n", i + 1, focus[size_t(i)]);
    }
    LogLine("\n\n");
    std::vector<float> positions(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) positions[size_t(i)] = float(i);
    float slope = 0.0f, intercept = 0.0f, chiFit = 0.0f, slopeError = 0.0f, interceptError = 0.0f;
    FitToStraightLine(positions.data(), focus.data(), n, slope, intercept, chiFit, slopeError, interceptError);
    LogLine("\n--------------------------------\nResult from focus series:\n");
    if (!earlier) LogLine("\nFitting of Straight Line to 'optimum' Focal Values");
    LogLine("\nDefocus Increment = %f (+/-%f),  Starting defocus = %f (+/-%f)   chi-square = %f\n\n", slope,
            slopeError, intercept, interceptError, chiFit);
  }
  if (gAbort) {
    gAbort = false;
    result.canceled = true;
    LogLine("Canceled! Showing Current Exit Wave\n");
  }
  result.exitWave.assign(exitWave.get(), exitWave.get() + N);
  if (!record.normalize) {
    double mean = 0.0;
    for (const Complex& z : result.exitWave) mean += std::abs(z);
    mean /= double(N);
    if (mean > 0.0)
      for (Complex& z : result.exitWave) z /= float(mean);
  }
  result.focus = focus;
  if (record.saveAlignedImages || record.showAlignedImages) {
    result.aligned = amplitudes;
    for (std::vector<float>& image : result.aligned)
      for (float& v : image) v *= v;
  }
  result.ok = true;
  auto shown = std::make_unique<TImage>(W, H, ComplexFloatData, result.exitWave.data(), 90.0f);
  shown->SetName(QString::asprintf("%s_ExitWave", record.baseName.toUtf8().constData()));
  const TRect rect = GSReconstructionRectangle(W, H, record.reconstructionRect);
  const bool whole = rect.right - rect.left == W && rect.bottom - rect.top == H;
  view.showExitWave(std::move(shown), whole || earlier ? TRect() : rect);
  view.showParameters(QString::asprintf(earlier ? "%s_Reconstruction" : "%s_Reconstruction.txt",
                                        record.baseName.toUtf8().constData()),
                      record);
  components.release();
  LogLine(earlier ? "\n ----- Finished ----\n" : "Finished\n");
  return result;
}

} // namespace gerchberg_saxton

float GSChiSquareControl::next(float chiSquare, GSRunView& view) {
  const float delta = (chiSquare - previous) / previous;
  previous = chiSquare;
  if (earlierVariant) {
    if (delta >= 0.0f) {
      if (increaseCount == 0) correctionDamping *= 0.5f;
      if (++increaseCount == 2) {
        Report("Chi-Square Increasing (twice); Terminating!\n");
        gAbort = true;
      }
    }
    return delta;
  }
  if (!(delta > 0.0f)) {
    increaseCount = 0;
  } else if (forceAccept) {
    forceAccept = false;
  } else {
    if (increaseCount == 0) correctionDamping *= 0.5f;
    ++increaseCount;
    if (increaseCount == 2) {
      if (view.continueAfterRisingChiSquare()) {
        forceAccept = true;
      } else {
        Report("Chi-Square Increasing (twice); Terminating!\n");
        gAbort = true;
        forceAccept = false;
      }
    } else {
      forceAccept = false;
    }
  }
  return delta;
}

TRect GSReconstructionRectangle(int width, int height, const FRect& r) {
  return TRect(int(std::lround(width * r.left)), int(std::lround(height * r.top)), int(std::lround(width * r.right)),
               int(std::lround(height * r.bottom)));
}

int GSAlignmentBoxSide(int width, int height) {
  const float p = std::min(std::log2(float(width)), std::log2(float(height)));
  const int e = int(p);
  return p - float(e) < 0.1f ? 1 << (e - 1) : 1 << e;
}

TRect GSAlignmentBox(int width, int height, const FRect& a, const TRect& r) {
  const int side = GSAlignmentBoxSide(width, height), half = side / 2;
  const int L = int(width * a.left) - r.left, R = int(width * a.right) - r.left;
  const int T = int(height * a.top) - r.top, B = int(height * a.bottom) - r.top;
  const int cx = (std::max(L, 0) + std::min(R, width)) / 2, cy = (std::max(T, 0) + std::min(B, height)) / 2;
  TRect box(cx - half, cy - half, cx + half, cy + half);
  auto move = [&box](int dx, int dy) { box.left += dx, box.right += dx, box.top += dy, box.bottom += dy; };
  if (box.left < 0) move(-box.left, 0);
  if (box.top < 0) move(0, -box.top);
  if (box.right > width) move(width - box.right, 0);
  if (box.bottom > height) move(0, height - box.bottom);
  return box;
}

void GSCorrectVibration(std::vector<std::vector<float>>& images, int width, int height, float sampling, float a,
                        float b, float apertureRadius) {
  if (a == 0.0f && b == 0.0f) return;
  constexpr double pi2 = std::numbers::pi * std::numbers::pi;
  const size_t N = size_t(width) * size_t(height);
  // The envelope in transform storage (zero frequency at (0, 0)).
  std::vector<float> envelope(N, 1.0f);
  for (int y = 0; y < height; ++y) {
    const int ky0 = (y + height / 2) % height - height / 2;
    const double ky = ky0 / (height * double(sampling));
    for (int x = 0; x < width; ++x) {
      const int kx0 = (x + width / 2) % width - width / 2;
      const double kx = kx0 / (width * double(sampling));
      const double k2 = kx * kx + ky * ky;
      if (k2 >= double(apertureRadius) * apertureRadius) continue;
      const double v = a == b ? pi2 * a * a * k2 : pi2 * (double(a) * a * kx * kx + double(b) * b * ky * ky);
      if (v < 2.0) envelope[size_t(y) * width + x] = float(std::exp(v));
    }
  }
  FFTWFloatPlanPair plans(width, height);
  std::vector<float> minima(images.size(), 1.0e7f);
  RunIndexedTasks(int(images.size()), [&](int i) {
    gerchberg_saxton::Complex* w = gerchberg_saxton::ThreadScratch(N);
    std::vector<float>& image = images[size_t(i)];
    for (size_t p = 0; p < N; ++p) w[p] = gerchberg_saxton::Complex(image[p], 0.0f);
    fftwf_execute_dft(plans.forward, gerchberg_saxton::Raw(w), gerchberg_saxton::Raw(w));
    for (size_t p = 0; p < N; ++p) w[p] *= envelope[p] / float(N);
    fftwf_execute_dft(plans.backward, gerchberg_saxton::Raw(w), gerchberg_saxton::Raw(w));
    for (size_t p = 0; p < N; ++p) image[p] = w[p].real();
    minima[size_t(i)] = *std::min_element(image.begin(), image.end());
  });
  const float lift = 1.0f - std::min(1.0e7f, *std::min_element(minima.begin(), minima.end()));
  for (std::vector<float>& image : images)
    for (float& v : image) v += lift;
}

void GSNormaliseSeries(std::vector<std::vector<float>>& images, bool normalise, bool eachImage) {
  auto divide = [](std::vector<float>& image, double mean) {
    if (std::fabs(mean) > 0.001)
      for (float& v : image) v = float(v / mean);
    else
      for (float& v : image) v += 1.0f;
  };
  auto meanOf = [](const std::vector<float>& image) {
    double s = 0.0;
    for (float v : image) s += v;
    return image.empty() ? 0.0 : s / double(image.size());
  };
  if (normalise && !images.empty()) {
    if (eachImage) {
      for (std::vector<float>& image : images) divide(image, meanOf(image));
    } else {
      std::vector<float> means;
      double seriesMean = 0.0;
      for (const std::vector<float>& image : images) seriesMean += (means.emplace_back(float(meanOf(image))));
      seriesMean /= double(images.size());
      for (size_t i = 0; i < images.size(); ++i)
        if (std::fabs(means[i] - seriesMean) > 0.1) divide(images[i], seriesMean);
    }
  }
  for (std::vector<float>& image : images) {
    if (image.empty()) continue;
    const float low = *std::min_element(image.begin(), image.end());
    if (low <= 0.0f)
      for (float& v : image) v += 0.001f - low;
  }
}

GSResult RunGerchbergSaxton(TIERecord& record, const std::vector<std::vector<float>>& intensities, GSRunView& view,
                            const GSOptions& options) {
  const int W = int(record.imageWidth), H = int(record.imageHeight);
  if (intensities.size() < 2) {
    PutMessage("The Gerchberg-Saxton reconstruction needs at least two images");
    return {};
  }
  for (size_t i = 0; i < intensities.size(); ++i) {
    if (W <= 0 || H <= 0 || intensities[i].size() != size_t(W) * size_t(H)) {
      PutMessage(QString::asprintf("Image %d of the series is not %d x %d pixels", int(i) + 1, W, H));
      return {};
    }
  }
  gAbort = false;
  gerchberg_saxton::LogLine("\n\n*** Starting Gerchberg-Saxton Reconstruction ***\n\n");
  WriteStatus("Running GS Reconstruction...");
  try {
    gerchberg_saxton::GSRun run(record, view, W, H, options.earlierVariant);
    run.prepare(intensities);
    run.iterate();
    return run.finish();
  } catch (const std::bad_alloc&) {
    PutMessage("Out of Memory");
    return {};
  }
}

GSResult GSReconstructExitWave0(TIERecord& record, const std::vector<std::vector<float>>& intensities,
                                GSRunView& view) {
  GSOptions options;
  options.earlierVariant = true;
  return RunGerchbergSaxton(record, intensities, view, options);
}

GSLinearIterations::GSLinearIterations(TIERecord& record, const std::vector<std::vector<float>>& intensities,
                                       GSRunView& view)
    : run(std::make_unique<gerchberg_saxton::GSRun>(record, view, int(record.imageWidth), int(record.imageHeight),
                                                    false)) {
  run->prepare(intensities);
}

GSLinearIterations::~GSLinearIterations() = default;

float GSLinearIterations::step() { return run->linearIteration(); }

namespace gerchberg_saxton {

bool WriteFailed(const QString& path) {
  PutMessage(QStringLiteral("Error writing %1").arg(QFileInfo(path).fileName()));
  return false;
}

} // namespace gerchberg_saxton

bool WriteGerchbergSaxtonFiles(const TIERecord& record, const GSResult& result) {
  if (!record.saveAlignedImages) return true;
  const int W = int(record.imageWidth), H = int(record.imageHeight);
  const int digits = record.numberFormat == 1 ? 2 : record.numberFormat == 2 ? 3 : 1;
  for (size_t i = 0; i < result.aligned.size(); ++i) {
    const int number = record.firstIndex + int(i) * std::max(1, record.increment);
    const QString name = record.baseName + QStringLiteral("_aligned_%1.raw").arg(number, digits, 10, QLatin1Char('0'));
    QString path = record.directory + '/' + name;
    Report(QStringLiteral("\nSaving Aligned Image %1\n").arg(name));
    TImage image(W, H, FloatData, result.aligned[i].data(), 90.0f);
    if (!image.Export(path, FloatData, false)) return gerchberg_saxton::WriteFailed(path);
  }
  const QString path = record.directory + '/' + record.baseName + QStringLiteral("_aligned_focii.txt");
  Report(QStringLiteral("\nSaving Focii File %1\n").arg(QFileInfo(path).fileName()));
  QByteArray text;
  for (float f : result.focus) text += QString::asprintf("%.2f\n", double(f)).toLatin1();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
    return gerchberg_saxton::WriteFailed(path);
  return true;
}

void GerchbergSaxtonReconstructExitWave(TIERecord* record, GSRunView& view) {
  if (!record) return;
  std::vector<TImage*> images;
  if (!ReadSeriesImages(*record, images)) return;
  const size_t W = size_t(record->imageWidth), H = size_t(record->imageHeight);
  std::vector<std::vector<float>> intensities;
  for (size_t i = 0; i < images.size(); ++i) {
    TArray* a = images[i]->GetArray();
    if (a && a->IsComplex()) a->MakeReal();
    if (!a || size_t(a->Width()) != W || size_t(a->Height()) != H) {
      PutMessage(QStringLiteral("%1 is not %2 x %3 pixels: the series cannot be reconstructed")
                     .arg(QFileInfo(SeriesImagePath(*record, int(i))).fileName())
                     .arg(W)
                     .arg(H));
      for (TImage* image : images) delete image;
      return;
    }
    intensities.emplace_back(a->data, a->data + W * H);
  }
  for (TImage* image : images) delete image;
  const GSResult result = RunGerchbergSaxton(*record, intensities, view);
  if (result.ok) WriteGerchbergSaxtonFiles(*record, result);
}
