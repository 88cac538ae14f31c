#include "analysis/reconstruction/GerchbergSaxton.h"

#include <fftw3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <functional>
#include <limits>
#include <cmath>
#include <new>
#include <mutex>
#include <numbers>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/ImageComparison.h"
#include "analysis/reconstruction/ImageListOperations.h"
#include "analysis/reconstruction/NonLinearImage.h"
#include "analysis/reconstruction/ImageFromWave.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "analysis/ImageAlignment.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/Abort.h"
#include "core/numeric/BlockFFT2D.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "core/progress/ParallelParts.h"
#include "image/TImage.h"
#include "image/StackKernels.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"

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
float* Floats(Complex* p) { return reinterpret_cast<float*>(p); }
const float* Floats(const Complex* p) { return reinterpret_cast<const float*>(p); }

// Rows of a block of the run's 2-D transforms. The rows of the spectra that
// the objective aperture leaves zero in every product come in whole blocks
// (the high frequencies along y), which are neither transformed nor
// multiplied.
constexpr int kBlockRows = 16;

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
// A real image of W × H holding a copy of the pixels, calibrated in Å.
std::unique_ptr<TImage> RealImage(int width, int height, const float* pixels, float sampling) {
  auto image = std::make_unique<TImage>(width, height, FloatData, pixels, 90.0f);
  CalibrateImage(*image, sampling);
  return image;
}
void CopyPixels(const TImage& image, std::vector<float>& pixels) {
  const float* d = image.GetArray()->data;
  std::copy(d, d + pixels.size(), pixels.begin());
}
// The modulus of a complex wave cut to the box, calibrated in Å.
std::unique_ptr<TImage> BoxModulus(const Complex* wave, int width, const TRect& box, float sampling) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  std::vector<float> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = Modulus(wave[size_t(y + box.top) * width + size_t(x + box.left)]);
  return RealImage(w, h, pixels.data(), sampling);
}
// The phase of the wave in the box, against that of the box's mean value.
std::unique_ptr<TImage> BoxPhase(const Complex* wave, int width, const TRect& box, float sampling) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  std::complex<double> mean = 0.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mean += std::complex<double>(wave[size_t(y + box.top) * width + size_t(x + box.left)]);
  const std::complex<double> turn = std::abs(mean) > 0.0 ? std::conj(mean) / std::abs(mean) : 1.0;
  std::vector<float> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] =
          float(std::arg(std::complex<double>(wave[size_t(y + box.top) * width + size_t(x + box.left)]) * turn));
  return RealImage(w, h, pixels.data(), sampling);
}
std::unique_ptr<TImage> BoxCut(const std::vector<float>& image, int width, const TRect& box, float sampling) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  std::vector<float> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    std::copy_n(image.data() + size_t(y + box.top) * width + box.left, w, pixels.data() + size_t(y) * w);
  return RealImage(w, h, pixels.data(), sampling);
}
// Moves the pixels by (dx, dy) as TImage::ShiftOrigin does, band-limited:
// the measured amplitudes keep their highest frequencies through every
// shift the alignment applies.
// False, the pixels as they were, when no Fourier transform could be made.
bool ShiftPixels(std::vector<float>& pixels, int width, int height, double dx, double dy) {
  TImage image(width, height, FloatData, pixels.data(), 90.0f);
  if (!ShiftImageBandLimited(image, dx, dy)) return false;
  CopyPixels(image, pixels);
  return true;
}
bool ShiftWave(Complex* wave, int width, int height, double dx, double dy) {
  TImage image(width, height, ComplexFloatData, wave, 90.0f);
  if (!ShiftImageBandLimited(image, dx, dy)) return false;
  const auto* z = reinterpret_cast<const Complex*>(image.GetArray()->ComplexData());
  std::copy(z, z + size_t(width) * size_t(height), wave);
  return true;
}

// Images that wrap the run's pixel vectors for the list operations of the
// preparation, written back afterwards.
class ImageList {
public:
  ImageList(std::vector<std::vector<float>>& pixels, int width, int height, float sampling) : pixels(pixels) {
    for (std::vector<float>& p : pixels) {
      owned.push_back(RealImage(width, height, p.data(), sampling));
      list.push_back(owned.back().get());
    }
  }
  ~ImageList() {
    for (size_t i = 0; i < pixels.size(); ++i) CopyPixels(*owned[i], pixels[i]);
  }
  QList<TImage*> list;

private:
  std::vector<std::vector<float>>& pixels;
  std::vector<std::unique_ptr<TImage>> owned;
};


// The run's data: measured amplitudes, image waves, transfer functions and
// the back-propagation weights 1/S, all in one place.
class GSRun {
public:
  GSRun(TIERecord& record, GSRunView& view, int width, int height, bool earlier)
      : record(record), view(view), W(width), H(height), N(size_t(width) * size_t(height)),
        blockRows(std::max(1, std::min(kBlockRows, height))), forwardBlocks(width, height, FFTW_FORWARD, blockRows),
        backwardBlocks(width, height, FFTW_BACKWARD, blockRows), earlier(earlier),
        threads(earlier ? 1 : std::numeric_limits<int>::max()) {
    if (!forwardBlocks.IsValid() || !backwardBlocks.IsValid()) throw std::bad_alloc();
    control.earlierVariant = earlier;
  }

  // False when the user cancelled (reported; nothing is shown).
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
  bool canceledBeforeCycles();
  void removeDefectsAndFilter();
  void alignInitially();
  void alignOnce(bool first);
  void makeTransferFunction(int i);
  void makeWeights();
  void measureAmplitude(int i);
  void measureAmplitudes();
  void backPropagate();
  void backPropagateAligning();
  // Σ_i F[ψ_i] · T_i* / (S·N) over columns [from, to) of the row starting
  // at pixel `row`, into sum[from, to).
  void SumWeightedTerms(Complex* sum, size_t row, int from, int to) const;
  void transformExitWave();  // F[Ψ] into the exit spectrum
  void forwardPropagateAll();
  void formCandidate(int i);
  // F⁻¹[F[Ψ] · T_i] into `wave`, from the exit spectrum.
  void formWave(int i, Complex* wave);
  // The column transforms of `from` into `to`, on the calling thread.
  void transformColumns(const Complex* from, Complex* to) const;
  // The inverse 2-D transform in place, on the calling thread, of an array
  // whose rows in empty blocks are zero.
  void transformBackInPlace(Complex* data) const;
  void acceptLinear(int i);
  void forwardStep();
  void forwardStepNonLinear();
  void alignInImagePlane(int i);
  // Applies, ignores or refuses a measured shift; true when it is applied.
  bool decideShift(int i, double dx, double dy, const char* plane);
  void takeBackShift(int i, double dx, double dy);
  FPoint exitPlaneShift(TImage& mean, TImage& x);
  void calibrateAgainstLinear();
  void rescaleAmplitudes(double offset, double scale);
  void feather();
  void showLive();
  // True when the cycle's iterations end converged.
  bool controlChiSquare(int cycle, int iteration);
  // True when the focus changed and the next cycle must start at once.
  bool searchFocus(int cycle);
  float chiSquareAt(const Complex* spectrum, int i, float focus, Complex* transfer);
  void noteCancel(const char* before = "");
  void switchToNonLinear(bool marks);
  void reportShifts(GSResult& result);
  // The mean modulus D of the transfer functions: applied to the wave
  // (post-processing with CTF damping) and shown when asked.
  void averageTransferFunction(Complex* wave);

  TIERecord& record;
  GSRunView& view;
  const int W, H;
  const size_t N;
  const int blockRows;  // as the blocks take it: no more than the rows
  BlockFFT2D<float> forwardBlocks, backwardBlocks;
  const bool earlier;
  const int threads;  // the most threads a step may use
  int n = 0;
  float sampling = 0.0f, lambda = 0.0f;
  TMicroscope imaging;
  TIECTFComponents components;
  std::unique_ptr<TImage> transferImage;
  std::vector<std::vector<float>> amplitudes;
  std::vector<std::vector<float>> imagePlaneAmplitudes;  // kept for the comparison window
  std::vector<ComplexBuffer> waves, transfer, spectra;
  std::vector<float> weightSum;
  // Per row of the spectra the columns [0, first) and [second, W) outside
  // which every transfer function is 0 (the objective aperture): the sums
  // and products in reciprocal space skip the rest.
  std::vector<std::pair<int, int>> rowSupport;
  std::vector<char> emptyBlock;  // per block of rows: every row outside the aperture
  std::vector<float> focus, previousChi, chi;
  // The last focus search's result for every image: what the run reports,
  // also when the search's average change was too small for a restart.
  std::vector<float> focusArray;
  std::vector<double> amplitudeMean, amplitudeDeviation;  // of every A_i, for the chi-square
  struct AreaSums {
    double sum = 0.0, squares = 0.0;
  };
  std::vector<AreaSums> amplitudeAreaSums;  // of every A_i over the chi-square area
  std::vector<char> accepted, planeMark;
  std::vector<TIEImageShift> totals, reference;
  bool haveTotals = false;
  ComplexBuffer exitWave, exitSpectrum;
  TRect area, reconstruction, box;
  int numCycles0 = 0;
  int updates = 0;
  GSChiSquareControl control;
  float lastDelta = 0.0f;
  bool focusSearchAllowed = true, cancelNoted = false;
  bool nonLinearNow = false, calibrated = false, exitPlaneAlignment = false, alignmentDone = false;
  bool featheringPending = false;
  // The non-linear intensities of the current forward step and their
  // comparison with the linear ones (first non-linear step).
  std::vector<std::vector<float>> nonLinearImages;
  double linearOffset = 0.0, linearScale = 0.0;
  QElapsedTimer clock;
  // The spectra hold the column transforms of the current image waves (made
  // by the forward step while each wave was in the cache).
  bool columnsReady = false;
};

bool GSRun::canceledBeforeCycles() {
  view.handleEvents();
  if (!gAbort) return false;
  TakeBackTheStopOfTheWork();
  LogLine("---- Canceled ----\n");
  return true;
}

bool GSRun::prepare(const std::vector<std::vector<float>>& intensities) {
  n = int(intensities.size());
  sampling = record.sampling;
  lambda = float(ElectronWavelength(record.microscope.voltage));
  reconstruction = GSReconstructionRectangle(W, H, record.reconstructionRect);
  LogLine("Setting Starting Images\n");
  view.setMessage(QStringLiteral("Setting Starting Images..."));
  if (canceledBeforeCycles()) return false;
  amplitudes = intensities;
  removeDefectsAndFilter();
  if (canceledBeforeCycles()) return false;
  box = GSAlignmentBox(W, H, record.alignmentRect, reconstruction);
  view.setMessage(QStringLiteral("Aligning Images..."));
  totals.assign(size_t(n), {});
  reference.assign(size_t(n), {});
  haveTotals = !record.imagesAreSimulated && record.alignImages;
  if (haveTotals) alignInitially();
  if (canceledBeforeCycles()) return false;
  RunForEachIndex(n, [&](int i) {
    for (float& v : amplitudes[size_t(i)]) v = std::sqrt(std::max(v, 0.0f));
  }, threads);

  view.setMessage(QStringLiteral("Pre-Computing Transfer Functions..."));
  const TMicroscope& m = record.microscope;
  imaging = m;
  imaging.cs = m.cs * 1.0e7f;
  imaging.cs5 = m.cs5 * 1.0e7f;
  imaging.divergence = m.divergence * 0.001f;
  if (earlier) {
    // The earlier form has the rotationally symmetric aberrations only.
    imaging.astig2 = imaging.astig3 = imaging.coma = 0.0f;
  }
  components = MakeStandardTIECTFComponents(imaging, W, H, sampling);
  transferImage = std::make_unique<TImage>(W, H, ComplexFloatData, nullptr, 90.0f);
  if (canceledBeforeCycles()) return false;

  if (earlier) {
    LogLine("Allocating Work Images\n");
  } else {
    LogLine("\nAllocating Work Images\n");
    view.setMessage(QStringLiteral("Allocating Work Images..."));
  }
  LogLine("Computing CTFs....\n");
  record.numImagesToUse = n;
  focus.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    focus[size_t(i)] = record.arraysAllocated && i < record.numImages ? record.focus[i] : record.defaultFocus(i);
    if (record.arraysAllocated && i < record.numImages) record.startFocus[i] = focus[size_t(i)];
  }
  for (int i = 0; i < n; ++i) {
    view.handleEvents();
    waves.push_back(NewComplexBuffer(N));
    transfer.push_back(NewComplexBuffer(N));
    spectra.push_back(NewComplexBuffer(N));
    makeTransferFunction(i);
  }
  makeWeights();
  exitWave = NewComplexBuffer(N);
  exitSpectrum = NewComplexBuffer(N);
  if (!earlier) LogLine("\n\nFinished Allocating Work Images\n");
  if (canceledBeforeCycles()) return false;

  const int a = NearestInt(0.75 * W), b = NearestInt(0.75 * H);
  area = TRect(W / 2 - a / 2, H / 2 - b / 2, W / 2 + a / 2, H / 2 + b / 2);
  planeMark.assign(size_t(n), 1);
  featheringPending = record.fadeToMean && !earlier;
  if (featheringPending) {
    view.setMessage(QStringLiteral("Feathering and Padding Images..."));
    ImageList list(amplitudes, W, H, sampling);
    FeatherImageList(list.list, &reconstruction, record.fadeWidth);
  }

  bool started = false;
  if (record.useExistingExitWave) {
    std::unique_ptr<TImage> read;
    const TImage* start = record.startingExitWave;
    if (!start && !record.exitWavePath.isEmpty() && QFileInfo::exists(record.exitWavePath)) {
      try {
        read = std::make_unique<TImage>(record.exitWavePath, W, H, ComplexFloatData, 0, false, true);
      } catch (const std::exception&) {
        read.reset();
      }
      start = read.get();
    }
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
  measureAmplitudes();
  previousChi.assign(size_t(n), 1.0e20f);
  chi.assign(size_t(n), 0.0f);
  accepted.assign(size_t(n), 0);
  if (record.showImagePlaneWaves) imagePlaneAmplitudes.assign(size_t(n), std::vector<float>(N, 0.0f));
  // A run that starts from a wave of its own starts non-linear right away.
  if (record.nonLinearImaging && started) {
    nonLinearNow = true;
    control.firstNonLinear = true;
  } else if (record.nonLinearImaging) {
    LogLine("\n -- The first complete pass of #%d cycles will be done using linear images -- \n", record.numCycles);
    LogLine(" -- followed by a second pass of #%d cycles using linear images                -- \n\n",
            record.numCycles);
  }
  return true;
}

// CCD defects, background and Fourier filters (the filters and the defect
// removal only for recorded series), then the vibration de-damping and the
// normalisation.
void GSRun::removeDefectsAndFilter() {
  const bool recorded = !record.imagesAreSimulated;
  if (recorded) {
    LogLine("Removing any CCD defects...\n");
    view.setMessage(QStringLiteral("Removing any CCD defects..."));
    ImageList list(amplitudes, W, H, sampling);
    RemoveCCDDefectsFromImageList(list.list, 10.0f);
  }
  const TMicroscope& m = record.microscope;
  if (m.vibrationX != 0.0f || m.vibrationY != 0.0f)
    GSCorrectVibration(amplitudes, W, H, sampling, m.vibrationX, m.vibrationY, m.outerAperture);
  if (record.preProcessing) {
    ImageList list(amplitudes, W, H, sampling);
    if (record.subtractBackground && record.backgroundValue > 0.0f) {
      LogLine("Subtracting Background\n");
      SubtractFromImageList(list.list, record.backgroundValue);
      FloorImageList(list.list);
    }
    if (recorded || earlier) {
      LogLine("Filtering the Images...\n");
      if (record.lowFrequencyFilter) ApplyHighPassFilter(list.list, record.lowFrequencyCutoff, 0, true);
      if (record.highFrequencyFilter) ApplyLowPassFilter(list.list, record.highFrequencyCutoff, 0);
      if (record.wienerFilter) ApplyWienerFilter(list.list, 1.0f);
      for (TImage* image : list.list) {
        view.handleEvents();
        if (gAbort) break;
        float* d = image->GetArray()->data;
        const float low = *std::min_element(d, d + N);
        if (low < 0.0f)
          for (size_t p = 0; p < N; ++p) d[p] -= low;
      }
    }
  }
  if (!gAbort) {
    if (record.normalize) LogLine("Normalizing Images\n");
    const FRect area = GSNormalisationArea(record.normalizationRect, record.reconstructionRect);
    GSNormaliseSeries(amplitudes, W, H, record.normalize, record.normalizeEachImage, &area);
  }
}

// Phase correlation of every image against its aligned predecessor, on the
// alignment box: with stored shifts those are applied first and one pass
// follows, otherwise two passes; the earlier form makes one pass by the
// record's method and starts no totals from stored shifts.
void GSRun::alignInitially() {
  if (earlier) {
    LogLine("Initial Alignment of Images...\n");
    alignOnce(true);
    return;
  }
  const bool stored = record.imageShifts && record.numImages >= n;
  if (stored) {
    LogLine("\nInitial Alignment of Images (Pass One) Using Previous shifts ...\n");
    ImageList list(amplitudes, W, H, sampling);
    for (int i = 0; i < n; ++i) {
      const TIEImageShift s = record.imageShifts[i];
      if (!ShiftImageBandLimited(*list.list[i], s.x, s.y)) {
        LogLine("Image %d could not be moved by its previous estimate x = %.4f , y = %.4f (no Fourier transform "
                "could be made)\n",
                i + 1, s.x, s.y);
        continue;
      }
      totals[size_t(i)] = s;
      LogLine("Based on previous estimate: Shifted  Image %d  x = %.4f , y = %.4f\n", i + 1, s.x, s.y);
    }
  } else {
    LogLine("\nInitial Alignment of Images (Pass One) ...\n");
    if (record.numImages >= n) {
      delete[] record.imageShifts;
      record.imageShifts = new TIEImageShift[size_t(record.numImages)]();
    }
    alignOnce(false);
  }
  LogLine("\nInitial Alignment of Images (Pass Two) ...\n\n");
  alignOnce(true);
}

void GSRun::alignOnce(bool last) {
  ImageList list(amplitudes, W, H, sampling);
  const AlignmentMethod method = earlier ? record.alignmentMethod : 1;
  const std::vector<ImageShift> shifts =
      AlignImages(list.list.data(), n, method, record.phaseCorrelationCutoff,
                  float(record.increment) * record.microscope.focusStep, lambda, &box, record.integerPixelShifts,
                  ShiftInterpolation::BandLimited);
  for (size_t i = 0; i < shifts.size() && i < size_t(n); ++i) {
    totals[i].x += shifts[i].x;
    totals[i].y += shifts[i].y;
  }
  if (!last || earlier) return;
  LogLine("\n");
  for (int i = 0; i < n; ++i) {
    reference[size_t(i)] = totals[size_t(i)];
    LogLine("Total Initial Shift of image # %d is (%.3f , %.3f) pixels\n", i + 1, totals[size_t(i)].x,
            totals[size_t(i)].y);
  }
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
  // 1/(S·N): the weight and the scale of the inverse transform in one.
  for (float& s : weightSum) s = 1.0f / (s * float(N));
  rowSupport.assign(size_t(H), {0, W});
  const int middle = (W + 1) / 2;
  for (int y = 0; y < H; ++y) {
    int low = 0, high = W;
    for (int i = 0; i < n; ++i) {
      const Complex* t = transfer[size_t(i)].get() + size_t(y) * size_t(W);
      for (int x = middle - 1; x >= low; --x)
        if (t[x] != Complex(0.0f, 0.0f)) {
          low = x + 1;
          break;
        }
      for (int x = middle; x < high; ++x)
        if (t[x] != Complex(0.0f, 0.0f)) {
          high = x;
          break;
        }
    }
    rowSupport[size_t(y)] = {low, high};
  }
  emptyBlock.assign(size_t(forwardBlocks.RowBlocks()), 1);
  for (int y = 0; y < H; ++y)
    if (rowSupport[size_t(y)] != std::pair<int, int>(0, W)) emptyBlock[size_t(y / blockRows)] = 0;
}

// The whole-image moments and the chi-square area's sums of A_i, from which
// the forward step's chi-square follows in its single pass.
void GSRun::measureAmplitude(int i) {
  const std::vector<float>& a = amplitudes[size_t(i)];
  const PixelMoments md = MomentsOf(a.data(), int64_t(N));
  amplitudeMean[size_t(i)] = md.mean;
  amplitudeDeviation[size_t(i)] = md.deviation;
  AreaSums inArea;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, H); ++y)
    for (int x = std::max(area.left, 0); x < std::min(area.right, W); ++x) {
      const double v = a[size_t(y) * size_t(W) + size_t(x)];
      inArea.sum += v, inArea.squares += v * v;
    }
  amplitudeAreaSums[size_t(i)] = inArea;
}

void GSRun::measureAmplitudes() {
  amplitudeMean.resize(size_t(n));
  amplitudeDeviation.resize(size_t(n));
  amplitudeAreaSums.resize(size_t(n));
  RunForEachIndex(n, [&](int i) { measureAmplitude(i); }, threads);
}

// Ψ = F⁻¹[Σ_i F[ψ_i] · T_i* / S]: the column transforms of every ψ_i (made
// by the forward step while each wave was in the cache); then, a block of
// rows at a time, the row transforms of the images, their weighted sum and
// its inverse row transform; then the inverse column transforms of the sum.
// While exit-plane alignment is armed every term is transformed back on its
// own instead.
void GSRun::backPropagate() {
  const bool columnsWereReady = columnsReady;
  columnsReady = false;
  if (!columnsWereReady)
    RunForEachIndex(n, [&](int i) { transformColumns(waves[size_t(i)].get(), spectra[size_t(i)].get()); }, threads);
  if (exitPlaneAlignment) {
    RunForEachIndex(n, [&](int i) {
      for (int b = 0; b < forwardBlocks.RowBlocks(); ++b)
        if (!emptyBlock[size_t(b)]) forwardBlocks.RunRowBlock(Floats(spectra[size_t(i)].get()), b);
    }, threads);
    return backPropagateAligning();
  }
  RunForEachIndex(forwardBlocks.RowBlocks(), [&](int b) {
    const int first = b * blockRows, last = std::min(H, first + blockRows);
    if (emptyBlock[size_t(b)]) {
      std::fill(exitSpectrum.get() + size_t(first) * size_t(W), exitSpectrum.get() + size_t(last) * size_t(W),
                Complex(0.0f, 0.0f));
      return;
    }
    for (int i = 0; i < n; ++i) forwardBlocks.RunRowBlock(Floats(spectra[size_t(i)].get()), b);
    for (int y = first; y < last; ++y) {
      const size_t row = size_t(y) * size_t(W);
      const auto [low, high] = rowSupport[size_t(y)];
      Complex* sum = exitSpectrum.get() + row;
      std::fill(sum + low, sum + high, Complex(0.0f, 0.0f));
      SumWeightedTerms(sum, row, 0, low);
      SumWeightedTerms(sum, row, high, W);
    }
    backwardBlocks.RunRowBlock(Floats(exitSpectrum.get()), b);
  }, threads);
  RunForEachIndex(backwardBlocks.ColumnBlocks(), [&](int b) {
    float* gathered = backwardBlocks.GatherColumns(Floats(exitSpectrum.get()), b);
    backwardBlocks.TransformGathered(gathered, b);
    backwardBlocks.ScatterColumns(gathered, Floats(exitWave.get()), b);
  }, threads);
}

void GSRun::transformColumns(const Complex* from, Complex* to) const {
  for (int b = 0; b < forwardBlocks.ColumnBlocks(); ++b) {
    float* gathered = forwardBlocks.GatherColumns(Floats(from), b);
    forwardBlocks.TransformGathered(gathered, b);
    forwardBlocks.ScatterColumns(gathered, Floats(to), b);
  }
}

void GSRun::transformBackInPlace(Complex* data) const {
  for (int b = 0; b < backwardBlocks.RowBlocks(); ++b)
    if (!emptyBlock[size_t(b)]) backwardBlocks.RunRowBlock(Floats(data), b);
  for (int b = 0; b < backwardBlocks.ColumnBlocks(); ++b) backwardBlocks.RunColumnBlock(Floats(data), b);
}

void GSRun::SumWeightedTerms(Complex* sum, size_t row, int from, int to) const {
  if (from >= to) return;
  const float* weight = weightSum.data() + row;
  // Four images a pass: the sum stays in the cache between them.
  int i = 0;
  for (; i + 3 < n; i += 4) {
    const Complex *f0 = spectra[size_t(i)].get() + row, *f1 = spectra[size_t(i + 1)].get() + row,
                  *f2 = spectra[size_t(i + 2)].get() + row, *f3 = spectra[size_t(i + 3)].get() + row;
    const Complex *t0 = transfer[size_t(i)].get() + row, *t1 = transfer[size_t(i + 1)].get() + row,
                  *t2 = transfer[size_t(i + 2)].get() + row, *t3 = transfer[size_t(i + 3)].get() + row;
    for (int x = from; x < to; ++x) {
      const Complex s = TimesConjugate(f0[x], t0[x]) + TimesConjugate(f1[x], t1[x]) + TimesConjugate(f2[x], t2[x]) +
                        TimesConjugate(f3[x], t3[x]);
      sum[x] = i == 0 ? s : sum[x] + s;
    }
  }
  for (; i < n; ++i) {
    const Complex* f = spectra[size_t(i)].get() + row;
    const Complex* t = transfer[size_t(i)].get() + row;
    for (int x = from; x < to; ++x) sum[x] = i == 0 ? TimesConjugate(f[x], t[x]) : sum[x] + TimesConjugate(f[x], t[x]);
  }
  for (int x = from; x < to; ++x) sum[x] *= weight[x];
}

// Every B_i on its own: its modulus on the alignment box is measured against
// the running mean of the earlier ones (the earlier form: against the one
// before), and a shift found moves B_i and A_i before B_i is added.
void GSRun::backPropagateAligning() {
  LogLine("Checking Alignment by Checking alignmnent of back-propagated exit wave for different focii...\n");
  Complex* term = ThreadScratch(N);
  std::unique_ptr<TImage> mean;
  std::fill_n(exitWave.get(), N, Complex(0.0f, 0.0f));
  for (int i = 0; i < n; ++i) {
    noteCancel();
    const Complex* f = spectra[size_t(i)].get();
    const Complex* t = transfer[size_t(i)].get();
    for (size_t p = 0; p < N; ++p) term[p] = TimesConjugate(f[p], t[p]) * weightSum[p];
    transformBackInPlace(term);
    std::unique_ptr<TImage> x = BoxPhase(term, W, box, sampling);
    if (i > 0) {
      FPoint s = record.alignmentMethod == 0
                     ? CalculateCCImageShift(*mean, *x, static_cast<TRect*>(nullptr), nullptr, true)
                     : exitPlaneShift(*mean, *x);
      double dx = s.x, dy = s.y;
      if (record.integerPixelShifts && !earlier) dx = NearestInt(dx), dy = NearestInt(dy);
      if (decideShift(i, dx, dy, "Comparing Back-Propagated Complex Waves:")) {
        bool moved = ShiftPixels(amplitudes[size_t(i)], W, H, dx, dy);
        if (moved && !earlier && !ShiftWave(term, W, H, dx, dy)) {
          moved = false;
          if (!ShiftPixels(amplitudes[size_t(i)], W, H, -dx, -dy)) throw std::bad_alloc();
        }
        if (moved) {
          x->ShiftOrigin(float(dx), float(dy));
          measureAmplitude(i);
        } else {
          takeBackShift(i, dx, dy);
        }
      }
      view.handleEvents();
    }
    if (!mean || earlier) {
      mean = std::move(x);
    } else {
      // R ← R + (X_i − R)/(i + 1)
      float* r = mean->GetArray()->data;
      const float* xi = x->GetArray()->data;
      const size_t count = size_t(mean->GetArray()->count);
      for (size_t p = 0; p < count; ++p) r[p] += (xi[p] - r[p]) / float(i + 1);
      mean->GetArray()->InvalidateStatistics();
    }
    Complex* psi = exitWave.get();
    for (size_t p = 0; p < N; ++p) psi[p] += term[p];
  }
  std::fill(planeMark.begin(), planeMark.end(), 1);
  alignmentDone = true;
  exitPlaneAlignment = false;
}

// Each B_i is the exit wave as one image gives it: its modulus keeps what
// that image's focus did to the contrast (in the linear image the
// frequency g of the object's phase φ comes back as φ·sin 2χ, reversed
// where the sine is negative), its phase does not (φ·(1 − cos 2χ), never
// negative). The phases are compared, by the plain phase correlation.
FPoint GSRun::exitPlaneShift(TImage& mean, TImage& x) {
  return CalculateImageShift(mean, x, static_cast<TRect*>(nullptr), nullptr, record.phaseCorrelationCutoff, 0.0f,
                             0.0f);
}

bool GSRun::decideShift(int i, double dx, double dy, const char* plane) {
  const GSShiftDecision decision =
      earlier ? (std::fabs(dx) <= 0.05 && std::fabs(dy) <= 0.05   ? GSShiftDecision::Ignore
                 : std::fabs(dx) > 10.0 || std::fabs(dy) > 10.0 ? GSShiftDecision::Large
                                                                : GSShiftDecision::Apply)
              : GSClassifyShift(dx, dy, reference[size_t(i)].x, reference[size_t(i)].y);
  const bool exitPlane = plane[0] == 'C';
  if (decision == GSShiftDecision::Ignore) {
    LogLine("%s Shift for image %d is less than 5/100 of a pixel in either direction.. Ignoring\n",
            exitPlane ? "Comparing Back-Propagated Complex Waves:"
                      : earlier ? "Comparing Images in the Image-Plane:" : "Forward Propagation:",
            i + 1);
    if (!exitPlane) planeMark[size_t(i)] = 0;
    return false;
  }
  if (decision == GSShiftDecision::Large && (earlier || !gAcceptLargeShifts)) {
    if (earlier)
      LogLine(exitPlane ? "*** WARNING *** UNEXPECTED LARGE IMAGE SHIFT!  Shift of Image is # %d by (%.4f , %.4f) "
                          "pixels - Ignoring\n"
                        : "*** WARNING *** UNEXPECTED LARGE IMAGE SHIFT!  IGNORING Shift of Image # %d by (%.4f , "
                          "%.4f) pixels\n",
              i + 1, dx, dy);
    else
      LogLine("%s *** WARNING *** UNEXPECTED LARGE IMAGE SHIFT! Image # %d (%.4f , %.4f) pixels - Ignoring\n",
              exitPlane ? "Comparing Back-Propagated Complex Waves: " : "Forward Propagation:", i + 1, dx, dy);
    if (!earlier) {
      if (!gAlignmentWarningIssued) {
        if (view.acceptLargeShifts()) gAcceptLargeShifts = true;
        gAlignmentWarningIssued = true;
      }
      if (!exitPlane) planeMark[size_t(i)] = 0;
    }
    return false;
  }
  LogLine("%s Shifting Image # %d by (%.4f , %.4f) pixels\n",
          exitPlane ? "Comparing Back-Propagated Complex Waves:"
                    : earlier ? "Comparing Images in the Image-Plane:" : "Forward Propagation:",
          i + 1, dx, dy);
  if (haveTotals) totals[size_t(i)].x += dx, totals[size_t(i)].y += dy;
  if (exitPlane) reference[size_t(i)] = {dx, dy};
  else reference[size_t(i)] = totals[size_t(i)];
  return true;
}

// A shift decideShift took that could not be applied: the totals go back
// and the log says so.
void GSRun::takeBackShift(int i, double dx, double dy) {
  LogLine("Image # %d could not be moved by (%.4f , %.4f) pixels (no Fourier transform could be made); it stays "
          "where it was\n",
          i + 1, dx, dy);
  if (haveTotals) totals[size_t(i)].x -= dx, totals[size_t(i)].y -= dy;
  reference[size_t(i)] = haveTotals ? totals[size_t(i)] : TIEImageShift{};
}

// F[Ψ] into the exit spectrum; only the rows of blocks the aperture passes
// are complete (the others are multiplied by zero only).
void GSRun::transformExitWave() {
  RunForEachIndex(forwardBlocks.ColumnBlocks(), [&](int b) {
    float* gathered = forwardBlocks.GatherColumns(Floats(exitWave.get()), b);
    forwardBlocks.TransformGathered(gathered, b);
    forwardBlocks.ScatterColumns(gathered, Floats(exitSpectrum.get()), b);
  }, threads);
  RunForEachIndex(forwardBlocks.RowBlocks(), [&](int b) {
    if (!emptyBlock[size_t(b)]) forwardBlocks.RunRowBlock(Floats(exitSpectrum.get()), b);
  }, threads);
}

void GSRun::forwardPropagateAll() {
  columnsReady = false;
  transformExitWave();
  RunForEachIndex(n, [&](int i) { formWave(i, waves[size_t(i)].get()); }, threads);
}

void GSRun::formWave(int i, Complex* wave) {
  const float scale = 1.0f / float(N);
  for (int b = 0; b < backwardBlocks.RowBlocks(); ++b) {
    const int first = b * blockRows, last = std::min(H, first + blockRows);
    if (emptyBlock[size_t(b)]) {
      std::fill(wave + size_t(first) * size_t(W), wave + size_t(last) * size_t(W), Complex(0.0f, 0.0f));
      continue;
    }
    for (int y = first; y < last; ++y) {
      const size_t row = size_t(y) * size_t(W);
      Complex* out = wave + row;
      const Complex* t = transfer[size_t(i)].get() + row;
      const Complex* f = exitSpectrum.get() + row;
      const auto [low, high] = rowSupport[size_t(y)];
      for (int x = 0; x < low; ++x) out[x] = Times(f[x], t[x]) * scale;
      std::fill(out + low, out + high, Complex(0.0f, 0.0f));
      for (int x = high; x < W; ++x) out[x] = Times(f[x], t[x]) * scale;
    }
    backwardBlocks.RunRowBlock(Floats(wave), b);
  }
  for (int b = 0; b < backwardBlocks.ColumnBlocks(); ++b) backwardBlocks.RunColumnBlock(Floats(wave), b);
}

// The candidate ψ_i = F⁻¹[F[Ψ] · T_i] in the image's spectrum buffer, which
// is free until the next back-propagation.
void GSRun::formCandidate(int i) { formWave(i, spectra[size_t(i)].get()); }

// One pass over the candidate: its modulus M is replaced by A_i, and the
// sums from which the chi-square of M against A_i follows are taken on the
// way (whole-image moments for the fit, area sums for the residual). The
// candidate is swapped in when it lowers the image's chi-square.
void GSRun::acceptLinear(int i) {
  Complex* candidate = spectra[size_t(i)].get();
  const std::vector<float>& a = amplitudes[size_t(i)];
  float* kept = imagePlaneAmplitudes.empty() ? nullptr : ThreadModulus(N).data();
  double sum = 0.0, squares = 0.0, areaM = 0.0, areaMM = 0.0, areaMA = 0.0;
  const int left = std::clamp(area.left, 0, W), right = std::clamp(area.right, left, W);
  for (int y = 0; y < H; ++y) {
    Complex* row = candidate + size_t(y) * size_t(W);
    const float* ar = a.data() + size_t(y) * size_t(W);
    float* keptRow = kept ? kept + size_t(y) * size_t(W) : nullptr;
    double rowM = 0.0, rowMM = 0.0;
    // Partial sums in float over short runs (so that the loop vectorises),
    // gathered in double.
    auto replace = [&](int from, int to, double& m1, double& m2, double& ma) {
      for (int x0 = from; x0 < to; x0 += 64) {
        const int x1 = std::min(to, x0 + 64);
        float s1 = 0.0f, s2 = 0.0f, sa = 0.0f;
        for (int x = x0; x < x1; ++x) {
          const float re = row[x].real(), im = row[x].imag(), target = ar[x];
          const float m2x = re * re + im * im;
          const float m = std::sqrt(m2x);
          s1 += m, s2 += m2x, sa += m * target;
          if (keptRow) keptRow[x] = m;
          const float scale = m > 0.0f ? target / m : 0.0f;
          row[x] = Complex(m > 0.0f ? re * scale : target, im * scale);
        }
        m1 += s1, m2 += s2, ma += sa;
      }
    };
    double unused = 0.0;
    if (y >= area.top && y < area.bottom) {
      double inM = 0.0, inMM = 0.0, inMA = 0.0;
      replace(0, left, rowM, rowMM, unused);
      replace(left, right, inM, inMM, inMA);
      replace(right, W, rowM, rowMM, unused);
      rowM += inM, rowMM += inMM;
      areaM += inM, areaMM += inMM, areaMA += inMA;
    } else {
      replace(0, W, rowM, rowMM, unused);
    }
    sum += rowM, squares += rowMM;
  }
  const double mean = sum / double(N), deviation = std::sqrt(std::max(0.0, squares / double(N) - mean * mean));
  const ChiSquareFit fit = ChiSquareFitOf(mean, deviation, amplitudeMean[size_t(i)], amplitudeDeviation[size_t(i)]);
  const AreaSums& as = amplitudeAreaSums[size_t(i)];
  const int64_t count = int64_t(right - left) * int64_t(std::clamp(area.bottom, 0, H) - std::clamp(area.top, 0, H));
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
  if (kept) std::copy(kept, kept + N, imagePlaneAmplitudes[size_t(i)].begin());
}

// ψ_i = F⁻¹[F[Ψ] · T_i] from one transform of Ψ; each image one task that
// forms its candidate and decides on it. The image-plane alignment, when it
// is due, runs between the two in image order.
void GSRun::forwardStep() {
  columnsReady = false;
  if (nonLinearNow) return forwardStepNonLinear();
  transformExitWave();
  const bool aligning = alignmentDone && !record.imagesAreSimulated && record.alignImages;
  if (!aligning) {
    // The next back-propagation's column transforms follow each image's
    // decision at once, while its wave is still in the cache.
    RunForEachIndex(n, [&](int i) {
      formCandidate(i);
      acceptLinear(i);
      transformColumns(waves[size_t(i)].get(), spectra[size_t(i)].get());
    }, threads);
    columnsReady = true;
    return;
  }
  RunForEachIndex(n, [&](int i) { formCandidate(i); }, threads);
  for (int i = 0; i < n; ++i)
    if (planeMark[size_t(i)]) alignInImagePlane(i);
  RunForEachIndex(n, [&](int i) { acceptLinear(i); }, threads);
}

// The modulus of the candidate against A_i on the alignment box.
void GSRun::alignInImagePlane(int i) {
  std::unique_ptr<TImage> calculated = BoxModulus(spectra[size_t(i)].get(), W, box, sampling);
  std::unique_ptr<TImage> measured = BoxCut(amplitudes[size_t(i)], W, box, sampling);
  const FPoint s = record.alignmentMethod == 0
                       ? CalculateCCImageShift(*calculated, *measured, static_cast<TRect*>(nullptr), nullptr, true)
                       : CalculateImageShift(*calculated, *measured, static_cast<TRect*>(nullptr), nullptr,
                                             record.phaseCorrelationCutoff, 0.0f, 0.0f);
  double dx = s.x, dy = s.y;
  if (earlier && dx == 0.0 && dy == 0.0) return;
  if (record.integerPixelShifts && !earlier) dx = NearestInt(dx), dy = NearestInt(dy);
  if (decideShift(i, dx, dy, "Forward Propagation:")) {
    if (ShiftPixels(amplitudes[size_t(i)], W, H, dx, dy)) measureAmplitude(i);
    else takeBackShift(i, dx, dy);
  }
  view.handleEvents();
}

// The first non-linear step brings the measured amplitudes to the scale of
// linear images: with f_i = √(σ_m/σ_l) the intensities become
// (A² − O/n)/(F/n), F = Σ f_i, O = Σ (m_m − m_l f_i). The calibration
// factor f = √(σ_m/σ_l) is kept as the owner decided, though it compares
// standard deviations of intensities by their square root.
void GSRun::calibrateAgainstLinear() {
  forwardPropagateAll();
  double sumF = 0.0, sumO = 0.0;
  for (int i = 0; i < n; ++i) {
    std::vector<float>& lin = ThreadModulus(N);
    const Complex* w = waves[size_t(i)].get();
    for (size_t p = 0; p < N; ++p) lin[p] = std::norm(w[p]);
    std::vector<float> measured(amplitudes[size_t(i)]);
    for (float& v : measured) v *= v;
    const PixelMoments l = MomentsOf(lin.data(), int64_t(N)), m = MomentsOf(measured.data(), int64_t(N));
    const double f = std::sqrt(m.deviation / l.deviation);
    sumF += f;
    sumO += m.mean - l.mean * f;
  }
  rescaleAmplitudes(sumO / n, sumF / n);
}

void GSRun::rescaleAmplitudes(double offset, double scale) {
  ImageList list(amplitudes, W, H, sampling);
  SquareOfImageList(list.list);
  SubtractFromImageList(list.list, float(offset));
  DivideImageList(list.list, float(scale));
  SquareRootOfImageList(list.list);
}

// The non-linear forward step: every plane's intensity I_i is formed from Ψ
// with the partially coherent imaging at f_i; the update gives ψ_i the
// target A_i − K_i, K_i = (√I_i − |ψ_i|) × damping, the non-linear part of
// the contrast, so that the linear propagation of the next back-propagation
// sees the amplitude that leaves √I_i at A_i.
void GSRun::forwardStepNonLinear() {
  LogLine("\nCalculating non-linear images: ");
  if (!calibrated) calibrateAgainstLinear();
  const bool first = !calibrated;
  TArray wave(W, H, ComplexArraySpace);
  std::copy(exitWave.get(), exitWave.get() + N, reinterpret_cast<Complex*>(wave.ComplexData()));
  nonLinearImages.assign(size_t(n), {});
  double sumG = 0.0, sumQ = 0.0;
  for (int i = 0; i < n; ++i) {
    if (gAbort && !cancelNoted) noteCancel("\n");
    imaging.focus = focus[size_t(i)];
    LogLine("..%d", i + 1);
    TArray image(W, H, RealArraySpace);
    if (!CalculateImageFromWaveFunction(&wave, &imaging, sampling, &image, false)) throw std::bad_alloc();
    nonLinearImages[size_t(i)].assign(image.data, image.data + N);
    view.handleEvents();
  }
  transformExitWave();
  RunForEachIndex(n, [&](int i) { formCandidate(i); }, threads);
  if (first) {
    for (int i = 0; i < n; ++i) {
      std::vector<float>& lin = ThreadModulus(N);
      const Complex* w = spectra[size_t(i)].get();
      for (size_t p = 0; p < N; ++p) lin[p] = std::norm(w[p]);
      const PixelMoments l = MomentsOf(lin.data(), int64_t(N));
      const PixelMoments nl = MomentsOf(nonLinearImages[size_t(i)].data(), int64_t(N));
      const double g = std::sqrt(nl.deviation / l.deviation);
      sumG += g;
      sumQ += nl.mean - l.mean * g;
    }
  }
  RunForEachIndex(n, [&](int i) {
    Complex* candidate = spectra[size_t(i)].get();
    std::vector<float>& nonLinear = nonLinearImages[size_t(i)];
    for (float& v : nonLinear) v = std::sqrt(std::max(v, 0.0f));
    chi[size_t(i)] = ComputeArrayChiSquare(nonLinear.data(), amplitudes[size_t(i)].data(), W, H, &area);
    accepted[size_t(i)] =
        chi[size_t(i)] < previousChi[size_t(i)] || control.firstNonLinear || control.forceAccept;
    if (!accepted[size_t(i)]) return;
    const std::vector<float>& a = amplitudes[size_t(i)];
    const float damping = control.correctionDamping;
    for (size_t p = 0; p < N; ++p) {
      const float m = Modulus(candidate[p]);
      const float target = a[p] - (nonLinear[p] - m) * damping;
      candidate[p] = m > 0.0f ? candidate[p] * (target / m) : Complex(target, 0.0f);
    }
    if (!imagePlaneAmplitudes.empty()) imagePlaneAmplitudes[size_t(i)] = nonLinear;
    std::swap(waves[size_t(i)], spectra[size_t(i)]);
    previousChi[size_t(i)] = chi[size_t(i)];
  }, threads);
  if (first) {
    rescaleAmplitudes(sumQ / n, sumG / n);
    measureAmplitudes();
    calibrated = true;
  }
  LogLine("\n");
}

void GSRun::noteCancel(const char* before) {
  view.handleEvents();
  if (gAbort && !cancelNoted) {
    LogLine("%sCancel Requested. Upon completion of Iteration, current Exit Wave will be shown\n", before);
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
  view.handleEvents();
  const bool firstNonLinear = nonLinearNow && control.firstNonLinear;
  control.firstNonLinear = firstNonLinear;
  control.next(current, view);
  const bool met = earlier ? delta > -record.changeInFitLimit / 100.0f
                           : std::fabs(delta) < record.changeInFitLimit / 100.0f;
  if (!met) {
    if (nonLinearNow) control.firstNonLinear = false;
    return false;
  }
  if (!alignmentDone && !record.imagesAreSimulated && record.alignImages && !nonLinearNow) {
    alignmentDone = true;
    return false;
  }
  if (firstNonLinear) {
    control.firstNonLinear = false;
    return false;
  }
  return true;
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
  transformBackInPlace(wave);
  std::vector<float>& modulus = ThreadModulus(N);
  for (size_t p = 0; p < N; ++p) modulus[p] = Modulus(wave[p]);
  return ComputeArrayChiSquare(modulus.data(), amplitudes[size_t(i)].data(), W, H, &area);
}

bool GSRun::searchFocus(int cycle) {
  if (!record.searchForFocus || gAbort || !focusSearchAllowed || 100.0f * std::fabs(lastDelta) >= 5.0f) return false;
  transformExitWave();
  std::vector<float> found(focus);
  std::vector<int> trials(size_t(n), 0);
  RunForEachIndex(n, [&](int i) {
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
  focusArray = found;
  const double average = change / n;
  if (average <= 1.0 || gAbort) {
    focusSearchAllowed = false;
    return false;
  }
  LogLine("Average Focus Change is %.0f\n", average);
  if (earlier && record.alignImages && !record.imagesAreSimulated && !nonLinearNow) exitPlaneAlignment = true;
  if (cycle >= record.numCycles) return false;
  LogLine(" *** Assigning new values for focus and starting over again ***\n");
  LogLine("Re-Computing CTFs....\n");
  for (int i = 0; i < n; ++i) {
    if (found[size_t(i)] == focus[size_t(i)]) continue;
    focus[size_t(i)] = found[size_t(i)];
    if (record.arraysAllocated && i < record.numImages) record.focus[i] = found[size_t(i)];
    view.handleEvents();
    makeTransferFunction(i);
  }
  makeWeights();
  forwardPropagateAll();
  return true;
}


void GSRun::feather() {
  LogLine("\n* Feathering the amplitude images to mean around perimeter Alignment will be turned off * \n\n");
  {
    ImageList list(amplitudes, W, H, sampling);
    FeatherImageList(list.list, &reconstruction, record.fadeWidth);
  }
  measureAmplitudes();
  exitPlaneAlignment = false;
  featheringPending = false;
  std::fill(planeMark.begin(), planeMark.end(), 0);
}

void GSRun::switchToNonLinear(bool marks) {
  record.numCycles += numCycles0;
  if (record.searchForFocus) {
    LogLine("\n* Focus search will be turned off for the non-linear passes *");
    focusSearchAllowed = false;
  }
  LogLine("\n* Further Alignment will be turned off for the non-linear passes * \n\n");
  nonLinearNow = true;
  control.firstNonLinear = true;
  featheringPending = false;
  std::fill(planeMark.begin(), planeMark.end(), marks ? 1 : 0);
  exitPlaneAlignment = false;
}

void GSRun::showLive() {
  std::vector<float> amplitude(N), phase(N);
  for (size_t p = 0; p < N; ++p) {
    amplitude[p] = Modulus(exitWave[p]);
    phase[p] = std::atan2(exitWave[p].imag(), exitWave[p].real());
  }
  const auto a = RealImage(W, H, amplitude.data(), sampling), f = RealImage(W, H, phase.data(), sampling);
  view.showLiveWave(*a, *f, updates + 1);
}

void GSRun::iterate() {
  numCycles0 = record.numCycles;
  focusArray = focus;
  view.setMessage(QStringLiteral("Starting the Image Reconstruction Cycle..."));
  clock.start();
  int cycle = 0;
  for (;;) {
    if (earlier) {
      LogLine(nonLinearNow ? "  **   Starting Non-Linear Reconstruction Cycle #%d  **\n"
                           : "  **   Starting Linear Image Reconstruction Cycle #%d  **\n",
              cycle + 1);
      std::fill(planeMark.begin(), planeMark.end(), 1);
    } else {
      LogLine("\n-------------------------------------------------------------------------\n");
      LogLine(nonLinearNow ? "  **   Starting Non-Linear Reconstruction Cycle #%d  **\n"
                           : "  **   Starting Linear Image Reconstruction Cycle #%d  **\n",
              cycle + 1);
      LogLine("-------------------------------------------------------------------------\n");
    }
    bool converged = false;
    if (record.iterationsPerCycle >= 1 && !gAbort) {
      alignmentDone = false;
      for (int j = 1;; ++j) {
        noteCancel();
        if (j == 1) LogLine("Calculating Exit Wave for iteration #%d\n", 1);
        LogLine("Calculating Exit Wave from Back Propagated Image Waves for iteration # %d...\n", j);
        if (!nonLinearNow && j == record.iterationsPerCycle / 2 && !record.imagesAreSimulated &&
            record.alignImages) {
          if (earlier) {
            exitPlaneAlignment = true;
          } else {
            if (cycle < 2) exitPlaneAlignment = true;
            LogLine("\nTurning on alignment by checking both backpropagated and forward propagated waves\n");
          }
        }
        backPropagate();
        if (record.liveUpdate) showLive();
        noteCancel();
        if (j >= record.iterationsPerCycle) {
          ++updates;
          break;
        }
        LogLine("Computing Image Waves for iteration # %d...\n", j);
        if (alignmentDone && !record.imagesAreSimulated && record.alignImages && !nonLinearNow)
          LogLine("\nChecking Alignment by comparing forward calculated images with the experiment...\n");
        forwardStep();
        converged = controlChiSquare(cycle, j);
        ++updates;
        noteCancel();
        if (converged || gAbort) break;
      }
    }
    if (searchFocus(cycle)) {
      if (cycle + 1 < record.numCycles) {
        ++cycle;
        continue;
      }
    }
    if (gAbort) return;
    ++cycle;
    if (!converged) {
      if (cycle < record.numCycles) continue;
      if (featheringPending) {
        feather();
        continue;
      }
      if (record.nonLinearImaging && !nonLinearNow) {
        switchToNonLinear(false);
        continue;
      }
      if (!view.continueBelowThreshold()) return;
      record.numCycles += numCycles0;
      featheringPending = false;
      continue;
    }
    if (featheringPending) {
      feather();
      continue;
    }
    if (record.nonLinearImaging && !nonLinearNow) {
      switchToNonLinear(true);
      continue;
    }
    return;
  }
}

void GSRun::reportShifts(GSResult& result) {
  if (!haveTotals) return;
  result.shifts = totals;
  for (int i = 0; i < n; ++i) {
    if (!earlier && record.imageShifts && i < record.numImages) record.imageShifts[i] = totals[size_t(i)];
    LogLine("Total Shift of Image %d : x = %.4f , y = %.4f\n", i + 1, totals[size_t(i)].x, totals[size_t(i)].y);
  }
  if (record.exportImageShifts) {
    const QString path = ImageShiftFilePath(record);
    LogLine("\nSaving Image Shifts to File: %s\n", path.toUtf8().constData());
    std::vector<ImageShift> shifts;
    for (const TIEImageShift& s : totals) shifts.push_back({float(s.x), float(s.y)});
    if (!WriteImageShiftFile(path, shifts))
      PutMessage(QString::asprintf("Unable to save the Image Shifts to the File: %s", path.toUtf8().constData()));
  }
}

void GSRun::averageTransferFunction(Complex* wave) {
  const bool apply = record.postProcessing && record.applyCTFDamping;
  const bool show = record.showAverageCTF && (apply || (!record.postProcessing && !earlier));
  if (!apply && !show) return;
  std::vector<float> damping(N, 0.0f);
  for (int i = 0; i < n; ++i) {
    const Complex* t = transfer[size_t(i)].get();
    for (size_t p = 0; p < N; ++p) damping[p] += Modulus(t[p]);
  }
  for (float& d : damping) d /= float(n);
  if (apply) {
    forwardBlocks.Run(Floats(wave));
    for (size_t p = 0; p < N; ++p) wave[p] *= damping[p] / float(N);
    backwardBlocks.Run(Floats(wave));
  }
  if (!show) return;
  if (!record.showAverage2DCTF) {
    std::vector<float> x, y;
    for (int k = 0; k < W / 2; ++k) {
      x.push_back(float(k) / (float(W) * sampling));
      y.push_back(damping[size_t(k)]);  // frequency (k, 0)
    }
    view.showGraph(QStringLiteral("Average CTF Frequency Damping"), std::move(x), std::move(y),
                   QStringLiteral("1/Angstrom"));
    return;
  }
  // Shown with the zero frequency in the middle.
  std::vector<float> centred(N);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c)
      centred[size_t(r) * W + c] = damping[size_t((r + H / 2) % H) * W + size_t((c + W / 2) % W)];
  auto image = std::make_unique<TImage>(W, H, FloatData, centred.data(), 90.0f);
  image->SetName("Average CTF Frequency Damping Function");
  if (!apply) {
    image->mCalibrationX = 1.0f / (float(W) * sampling);
    image->mCalibrationY = 1.0f / (float(H) * sampling);
    image->mCalibrationUnit = 4;
    image->UpdateCalibrationUnitString();
  }
  view.showImage(std::move(image));
}

void ReportLineFit(const char* title, const char* format, const std::vector<float>& values) {
  const int n = int(values.size());
  std::vector<float> positions(values.size());
  for (int i = 0; i < n; ++i) positions[size_t(i)] = float(i);
  float slope = 0.0f, intercept = 0.0f, chiFit = 0.0f, slopeError = 0.0f, interceptError = 0.0f;
  FitToStraightLine(positions.data(), values.data(), n, slope, intercept, chiFit, slopeError, interceptError);
  LogLine("%s", title);
  LogLine(format, slope, slopeError, chiFit);
}

GSResult GSRun::finish() {
  GSResult result;
  record.numCycles = numCycles0;
  if (record.searchForFocus && !(earlier && gAbort)) {
    if (!earlier) {
      if (focusArray.size() == focus.size()) focus = focusArray;
      auto image = std::make_unique<TImage>(n, 1, FloatData, focus.data(), 90.0f);
      image->SetName("Optimum Focus");
      view.showImage(std::move(image));
    }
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
    if (earlier) {
      LogLine("\n----------------------------\nResult from focus series:\n");
      Report(QString::asprintf("Defocus Increment = %f (", slope) + QChar(0xB1) +
             QString::asprintf("%f),  Starting defocus = %f (", slopeError, intercept) + QChar(0xB1) +
             QString::asprintf("%f)   chi-square = %f\n", interceptError, chiFit * float(n)));
    } else {
      LogLine("\n--------------------------------\nResult from focus series:\n");
      LogLine("\nFitting of Straight Line to 'optimum' Focal Values");
      LogLine("\nDefocus Increment = %f (+/-%f),  Starting defocus = %f (+/-%f)   chi-square = %f\n\n", slope,
              slopeError, intercept, interceptError, chiFit);
    }
  }
  if (gAbort) {
    TakeBackTheStopOfTheWork();
    result.canceled = true;
    LogLine("Canceled! Showing Current Exit Wave\n");
  }
  auto shown = std::make_unique<TImage>(W, H, ComplexFloatData, exitWave.get(), 90.0f);
  CalibrateImage(*shown, sampling);
  // The comparison window gets Ψ as the cycles left it.
  const bool compare = !earlier && !imagePlaneAmplitudes.empty() && !(cancelNoted && nonLinearNow);
  std::unique_ptr<TImage> copy = compare ? std::make_unique<TImage>(*shown) : nullptr;
  if (record.postProcessing && record.postLowFrequencyFilter)
    shown->AnnularHighPassFilter(record.postLowFrequencyCutoff, 0, true);
  shown->SetName(QString::asprintf("%s_ExitWave", record.baseName.toUtf8().constData()));
  if (copy) copy->SetName(shown->GetName());
  auto* z = reinterpret_cast<Complex*>(shown->GetArray()->ComplexData());
  if (!record.normalize) {
    double mean = 0.0;
    for (size_t p = 0; p < N; ++p) mean += std::abs(z[p]);
    mean /= double(N);
    if (mean > 0.0)
      for (size_t p = 0; p < N; ++p) z[p] /= float(mean);
  }
  averageTransferFunction(z);
  result.exitWave.assign(z, z + N);
  result.focus = focus;
  result.nonLinear = nonLinearNow;
  result.earlierVariant = earlier;
  result.ok = true;
  const TRect rect = GSReconstructionRectangle(W, H, record.reconstructionRect);
  const bool whole = rect.right - rect.left == W && rect.bottom - rect.top == H;
  view.showExitWave(std::move(shown), whole || earlier ? TRect() : rect);
  if (record.saveAlignedImages || record.showAlignedImages) {
    result.aligned = amplitudes;
    for (std::vector<float>& image : result.aligned)
      for (float& v : image) v *= v;
    if (record.showAlignedImages) {
      std::vector<std::unique_ptr<TImage>> images;
      for (const std::vector<float>& image : result.aligned) images.push_back(RealImage(W, H, image.data(), sampling));
      view.showAlignedImages(record, std::move(images));
    }
  }
  if (copy) {
    view.setMessage(QStringLiteral("Preparing Propagated Wave/Images..."));
    std::vector<std::unique_ptr<TImage>> calculated, measured;
    for (int i = 0; i < n; ++i) {
      calculated.push_back(RealImage(W, H, imagePlaneAmplitudes[size_t(i)].data(), sampling));
      measured.push_back(RealImage(W, H, amplitudes[size_t(i)].data(), sampling));
    }
    view.showPropagatedImages(record, std::move(calculated), std::move(measured), std::move(copy), nonLinearNow);
  }
  reportShifts(result);
  if (!earlier) view.finished();
  view.showParameters(QString::asprintf(earlier ? "%s_Reconstruction" : "%s_Reconstruction.txt",
                                        record.baseName.toUtf8().constData()),
                      record, result.shifts);
  if (haveTotals && !earlier) {
    std::vector<float> drift(size_t(2 * n)), dx, dy, displacement;
    for (int i = 0; i < n; ++i) {
      const TIEImageShift s = totals[size_t(i)];
      drift[size_t(i)] = float(s.x), drift[size_t(n + i)] = float(s.y);
      dx.push_back(float(s.x)), dy.push_back(float(s.y)), displacement.push_back(float(std::hypot(s.x, s.y)));
    }
    auto image = std::make_unique<TImage>(n, 2, FloatData, drift.data(), 90.0f);
    image->SetName("Image Drift (dx-blue and dy-green vs Image Number )");
    image->SetDisplayType(kDisplayLinePlot);
    view.showImage(std::move(image));
    ReportLineFit("\nFitting of Straight Line to drift in x-direction",
                  "\nSlope (dx-per-image) = %f (+/-%f),  chi-square = %f\n\n", dx);
    ReportLineFit("\nFitting of Straight Line to drift in y-direction",
                  "\nSlope (dy-per-image) = %f (+/-%f),  chi-square = %f\n\n", dy);
    ReportLineFit("\nFitting of Straight Line to drift in Image displacement",
                  "\nSlope (displacement-per-image) = %f (+/-%f),  chi-square = %f\n\n", displacement);
  }
  components.release();
  if (!earlier) {
    // The run's own work images: waves, spectra, transfer functions and
    // amplitudes of every plane, the exit wave, its spectrum and the weights.
    const int images = 4 * n + 3;
    const double bytes = double(N) * (double(3 * n + 2) * sizeof(Complex) + double(n + 1) * sizeof(float));
    const QByteArray rule = "\n" + QByteArray(109, '-') + "\n";
    LogLine("%s", rule.constData());
    LogLine("Max Number of Images Allocated in Routine: %d; taking up %.2f MBytes \n", images, bytes / 1.0e6);
    LogLine("%s", rule.constData());
    LogLine("\n// //////////////////////////////////////////////////////////////// \n");
    LogLine("Elapsed Time for Main Reconstruction Cycle %f seconds\n", double(clock.isValid() ? clock.elapsed() : 0) / 1000.0);
    LogLine("// //////////////////////////////////////////////////////////////// \n");
  }
  LogLine(earlier ? "\n ----- Finished ----\n" : "Finished\n");
  return result;
}

} // namespace gerchberg_saxton

bool gAcceptLargeShifts = false;
bool gAlignmentWarningIssued = false;

GSShiftDecision GSClassifyShift(double dx, double dy, double rx, double ry) {
  const double ax = std::fabs(dx), ay = std::fabs(dy);
  if (ax <= 0.05 && ay <= 0.05) return GSShiftDecision::Ignore;
  const bool large = (ax > 10.0 || ay > 10.0) && (ax > 10.0 * std::fabs(rx) || ay > 10.0 * std::fabs(ry));
  return large ? GSShiftDecision::Large : GSShiftDecision::Apply;
}

// The earlier variant's rules stay as they were, by the owner's decision.
float GSChiSquareControl::next(float chiSquare, GSRunView& view) {
  const float delta = (chiSquare - previous) / previous;
  previous = chiSquare;
  if (earlierVariant) {
    if (delta >= 0.0f && !firstNonLinear) {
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
  } else if (forceAccept || firstNonLinear) {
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
  if (!plans.isValid()) throw std::bad_alloc();
  std::vector<float> minima(images.size(), 1.0e7f);
  RunForEachIndex(int(images.size()), [&](int i) {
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

FRect GSNormalisationArea(const FRect& n, const FRect& r) {
  const double width = r.right - r.left, height = r.bottom - r.top;
  FRect area;
  area.left = area.top = 0.0;
  area.right = area.bottom = 1.0;
  if (width <= 0.0 || height <= 0.0) return area;
  FRect a;
  a.left = std::max(0.0, (n.left - r.left) / width);
  a.right = std::min(1.0, (n.right - r.left) / width);
  a.top = std::max(0.0, (n.top - r.top) / height);
  a.bottom = std::min(1.0, (n.bottom - r.top) / height);
  if (a.left > 1.0 || a.top > 1.0 || a.right < 0.0 || a.bottom < 0.0) return area;
  return a;
}

void GSNormaliseSeries(std::vector<std::vector<float>>& images, int width, int height, bool normalise,
                       bool eachImage, const FRect* area) {
  auto divide = [](std::vector<float>& image, double mean) {
    if (std::fabs(mean) > 0.001)
      for (float& v : image) v = float(v / mean);
    else
      for (float& v : image) v += 1.0f;
  };
  auto meanOf = [&](const std::vector<float>& image) {
    if (image.empty()) return 0.0;
    TArray a(width, height, RealArraySpace, image.data());
    FRect r = area ? *area : FRect();
    return area ? a.Mean(&r) : a.Mean();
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
  TakeBackAStopFromBeforeTheWork();
  gerchberg_saxton::LogLine("\n\n*** Starting Gerchberg-Saxton Reconstruction ***\n\n");
  WriteStatus("Running GS Reconstruction...");
  try {
    gerchberg_saxton::GSRun run(record, view, W, H, options.earlierVariant);
    if (!run.prepare(intensities)) {
      GSResult canceled;
      canceled.canceled = true;
      return canceled;
    }
    run.iterate();
    return run.finish();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory("running the Gerchberg-Saxton reconstruction");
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
    const int step = result.earlierVariant ? 1 : std::max(1, record.increment);
    const int number = record.firstIndex + int(i) * step;
    const QString name = record.baseName + QStringLiteral("_aligned_%1.raw").arg(number, digits, 10, QLatin1Char('0'));
    QString path = record.directory + '/' + name;
    Report(QStringLiteral("\nSaving Aligned Image %1\n").arg(name));
    TImage image(W, H, FloatData, result.aligned[i].data(), 90.0f);
    if (!image.Export(path, FloatData, false)) return gerchberg_saxton::WriteFailed(path);
  }
  const QString path = record.directory + '/' + record.baseName + QStringLiteral("_aligned_focii.txt");
  Report(QStringLiteral("\nSaving Focii File %1\n").arg(QFileInfo(path).fileName()));
  QByteArray text;
  for (size_t i = 0; i < result.focus.size(); ++i) {
    const bool fromRecord = result.earlierVariant && record.arraysAllocated && int(i) < record.numImages;
    text += QString::asprintf("%.2f\n", double(fromRecord ? record.focus[i] : result.focus[i])).toLatin1();
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
    return gerchberg_saxton::WriteFailed(path);
  return true;
}

void GerchbergSaxtonReconstructExitWave(TIERecord* record, GSRunView& view) {
  if (!record) return;
  // The run hands out events: it is a work, and none starts beside another.
  const WorkScope work(QStringLiteral("the Gerchberg-Saxton reconstruction"), QStringLiteral("Gerchberg-Saxton"));
  if (work.Refused()) return;
  if (record->directory.isEmpty())
    record->directory = QSettings().value(QStringLiteral("images/opendirectory")).toString();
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
