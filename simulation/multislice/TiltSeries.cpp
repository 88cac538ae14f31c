// Tilt series of a mono-layer specimen (see TiltSeries.h).
//
// Every tilt needs new slice potentials (the atoms move), so the potentials
// are the expensive part and the tilts are what runs in parallel, as an
// ordered pipeline (RunOrderedPipeline): each worker has its own copy of the
// layer's atoms, slice arrays and wave, takes the next tilt as soon as it has
// finished one, and leaves its result in a small reorder ring; the interface
// thread takes the results out in tilt order as soon as the next one is
// there, forms the outputs (images through the objective lens run in parts
// of their own) and writes them while the workers go on. All workers share the
// one propagator and plan pair; a tilt's potentials come from the
// single-task potential kernels and its multislice from MultisliceRun, so a
// tilt's result does not depend on the thread that ran it.

#include "simulation/multislice/TiltSeries.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/TiltSeriesOutput.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "core/Platform.h"
#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/TArray.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/ImageResampling.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/ImageFormation.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/ParallelRuns.h"
#include "simulation/multislice/PhaseGrating.h"
#include "simulation/multislice/PotentialTasks.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/WorkArrays.h"
#include "simulation/potential/SpecimenPotentialSetup.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

TiltSeriesHooks& tiltHooks() {
  static TiltSeriesHooks hooks;
  return hooks;
}

const char* const kStackNames[] = {"Calculated Potentials", "Calculated Complex Exit Waves",
                                   "Calculated Exit Wave Amplitudes", "Calculated Exit Wave Phases",
                                   "Calculated Images"};
const char* const kProgressTexts[] = {"Computing Projected Potentials", "Computing Complex Exit Waves",
                                      "Computing Exit Wave Amplitudes", "Computing Exit Wave Phase",
                                      "Computing TEM Images",           "Computing STEM Images"};

// ---- workers and the reorder ring -------------------------------------------------------------------

// What one worker computes a tilt with: the layer's atoms turned to the
// tilt, the slice potentials (turned into gratings), the wave and, for the
// outputs that need no lens, the finished section image. The worker makes
// the arrays itself at its first tilt, so that the workers allocate and
// touch their pages at the same time instead of the interface thread
// making all of them before the first tilt starts.
struct TiltSlot {
  std::vector<TAtom> atoms;
  std::vector<std::unique_ptr<TArray>> slices;
  std::unique_ptr<TArray> wave;
  std::unique_ptr<TArray3D> volume;  // 3-D potentials only
  std::unique_ptr<TImage> section;
  int tilt = -1;
  bool done = false;
};

// A finished tilt waiting to be written: its section, or for images the
// exit wave (swapped with the worker's, so nothing is copied; an entry's
// first tilt leaves it the worker's wave, and the worker makes a new one).
struct PendingTilt {
  std::unique_ptr<TArray> wave;
  std::unique_ptr<TImage> section;
};

// How the potentials of one tilt are made.
struct SliceScheme {
  enum Kind { kProjected, kByHeight, kVolume } kind = kProjected;
  int gratings = 1;  // distinct slices per pass
  int nz = 0;        // planes of the 3-D potential
};

} // namespace

TiltSeriesHooks SetTiltSeriesHooks(TiltSeriesHooks hooks) {
  TiltSeriesHooks previous = std::move(tiltHooks());
  tiltHooks() = std::move(hooks);
  return previous;
}

int TiltSeriesCount(float startAngle, float endAngle, float angleStep) {
  const float step = std::fabs(angleStep);
  if (!(step > 0.0f)) return 0;
  const float count = std::fabs(endAngle - startAngle) / step;
  if (!(count <= float(kMostTiltSeriesTilts))) return kMostTiltSeriesTilts + 1;
  return inear(count);
}

QString TiltSeriesCountRefusal(float startAngle, float endAngle, float angleStep) {
  const int tilts = TiltSeriesCount(startAngle, endAngle, angleStep);
  if (tilts >= 1 && tilts <= kMostTiltSeriesTilts) return QString();
  const double start = double(startAngle), end = double(endAngle), step = std::fabs(double(angleStep));
  if (tilts < 1)
    return QString::asprintf("The tilt range from %g to %g degrees is less than half a step of %g degrees: make "
                             "Starting Angle [deg] and Ending Angle [deg] further apart or Increment [deg] smaller",
                             start, end, step);
  return QString::asprintf("The tilt range from %g to %g degrees in steps of %g degrees makes more than %d tilts "
                           "(allowed: 1 to %d): make Starting Angle [deg] and Ending Angle [deg] closer or "
                           "Increment [deg] larger",
                           start, end, step, kMostTiltSeriesTilts, kMostTiltSeriesTilts);
}

int32_t TiltSeriesMRCMode(int32_t outputKind, int32_t dataType) {
  if (outputKind == kTiltSeriesComplexExitWave) return 4;
  if (outputKind == kTiltSeriesPhase) return 2;
  switch (dataType) {
  case Int8Data: return 0;
  case Int16Data: return 1;
  case UInt16Data: return 6;
  default: return 2;
  }
}

int32_t TiltSeriesSliceCount(double blockHeight, double wavelength, double gMax) {
  if (!(wavelength > 0.0) || !(gMax > 0.0)) return 1;
  const double largest = 0.25 / (wavelength * gMax * gMax);
  return std::max<int32_t>(1, int32_t(blockHeight / largest));
}

// ---- the record from a simulation ---------------------------------------------------------------

void TTiltSeriesRecord::Initialize(TSimulation* s) {
  simulation = s;
  startAngle = 0.0f, endAngle = 180.0f, incrementAngle = 10.0f;
  rotateAboutX = false;
  startingNumber = 1;
  focusSeries = false;
  openImageStack = false;
  outputKind = kTiltSeriesImageStack;
  calculationKind = kTiltSeriesImages;
  // The button step, the data type and the intensity mapping stay as the
  // user left them.
  if (!s) return;
  zone = s->fZoneAxis;
  startFocus = endFocus = s->fFocusStart;
  incrementFocus = 0.0f;
  std::snprintf(baseName, sizeof baseName, "%s_", s->fNameC);
  numSlices = s->fNumSlices;
  // Sub-slicing switched on for the simulation or its specimen, and the
  // specimen cut into more than one slice.
  const TSpecimen* specimen = s->fSpecimen;
  const bool switchedOn = s->fUse3DPotential || (specimen && (specimen->mUse3DPotential || specimen->mFull3DUnitCell));
  subDivide = switchedOn && specimen && specimen->mNumSlices != 1;
}

// ---- the run -----------------------------------------------------------------------------------------

namespace {

// The simulation's fields that a series changes for its duration.
class SavedSeriesFields {
public:
  explicit SavedSeriesFields(TSimulation& s)
      : s(s), zone(s.fZoneAxis), focusStart(s.fFocusStart), focusEnd(s.fFocusEnd), focusStep(s.fFocusStep),
        currentFocus(s.fCurrentFocus), sliceThickness(s.fSliceThickness), numFocus(s.fNumFocus),
        numSlices(s.fNumSlices), totalSlices(s.fTotalSlices), storedBeams(s.fNumStoredBeams),
        specimenSlices(s.fSpecimen->mNumSlices) {}
  ~SavedSeriesFields() {
    s.fZoneAxis = zone;
    s.fFocusStart = focusStart, s.fFocusEnd = focusEnd, s.fFocusStep = focusStep;
    s.fCurrentFocus = currentFocus;
    s.fSliceThickness = sliceThickness;
    s.fNumFocus = numFocus;
    s.fNumSlices = numSlices;
    s.fTotalSlices = totalSlices;
    s.fNumStoredBeams = storedBeams;
    s.fSpecimen->mNumSlices = specimenSlices;
  }

private:
  TSimulation& s;
  TVector zone;
  float focusStart, focusEnd, focusStep, currentFocus, sliceThickness;
  int32_t numFocus, numSlices, totalSlices, storedBeams;
  int specimenSlices;
};

// The working arrays of the image output, freed on every way out.
class SeriesArrays {
public:
  explicit SeriesArrays(TSimulation& s) : s(s) {}
  ~SeriesArrays() {
    delete s.fPropagator;
    s.fPropagator = nullptr;
    ReleaseImageRunArrays(s);
  }
  bool Allocate(bool images) {
    try {
      s.fPropagator = NewComplexWorkArrayOrThrow(s.fNx, s.fNy);
      if (!images) return true;
      s.fWaveFunction = NewComplexWorkArrayOrThrow(s.fNx, s.fNy);
      s.fImagePlaneWave = s.fWaveFunction;
      s.fImage = NewComplexWorkArrayOrThrow(s.fNx, s.fNy);
      const int capacity = (s.fNx + 1) * (s.fNy + 1);
      s.fImageBeams = new TArray(capacity, ComplexArraySpace);
      if (!TArray::AssertArray(&s.fImageBeams)) throw std::bad_alloc();
      s.fImageBeamH = new int32_t[size_t(capacity)];
      s.fImageBeamK = new int32_t[size_t(capacity)];
    } catch (...) {
      return false;
    }
    return true;
  }

private:
  TSimulation& s;
};

// Turns the atoms of a copy of the layer as TSpecimen::RotateMonoLayerAtoms
// turns the layer's own.
void TurnLayerAtoms(std::vector<TAtom>& atoms, const TSpecimen& layer, float angle, TypeRotAxis axis) {
  if (angle == 0.0f) return;
  TurnMonoLayerAtoms(atoms.data(), int(atoms.size()), layer.mA, layer.mB, layer.mC, angle, axis);
}

class TiltSeriesRun {
public:
  TiltSeriesRun(TSimulation& s, const TTiltSeriesRecord& r) : s(s), r(r), sp(*s.fSpecimen) {}

  bool Run();

private:
  bool prepare();
  void makeSlots(int workers, int pending);
  bool fillSlot(TiltSlot& slot);
  void computeTilt(TiltSlot& slot, const FFTWFloatPlanPair& plans, const FloatVolumePlan* volumePlan);
  bool potentials(TiltSlot& slot, const FFTWFloatPlanPair& plans, const FloatVolumePlan* volumePlan);
  std::unique_ptr<TImage> waveSection(const TArray& wave) const;
  void handOver(TiltSlot& slot, PendingTilt& pending) const;
  bool writeOutputs(PendingTilt& pending, const FFTWFloatPlanPair& plans);
  bool writeTilt(int tilt, PendingTilt& pending, const FFTWFloatPlanPair& plans);
  std::unique_ptr<TImage> sectionImage(const TArray& values) const;
  int64_t stackBytes() const;
  bool output(std::unique_ptr<TImage>& image, ImageDataType rawType);
  void finish(bool completed);

  TSimulation& s;
  const TTiltSeriesRecord& r;
  TSpecimen& sp;
  int kind = 0;
  int tilts = 0;
  SliceScheme scheme;
  float increment = 0.0f;
  TypeRotAxis axis = xAxis;
  QString prefix;
  std::vector<TiltSlot> slots;
  // The reorder ring: tilt t waits in ring[t % ring.size()] until written.
  std::vector<PendingTilt> ring;
  std::vector<TAtom> startAtoms;
  PotentialVoltage voltage;
  std::unique_ptr<TiltSeriesWriter> writer;
  std::atomic<bool> outOfMemory{false};  // a worker could not make its arrays
};

bool TiltSeriesRun::prepare() {
  kind = r.calculationKind;
  tilts = TiltSeriesCount(r.startAngle, r.endAngle, r.incrementAngle);
  const int passSlices = std::max<int32_t>(1, r.numSlices);
  s.fSlicesPerCell = r.subDivide ? passSlices : 1;
  // Focus series, the step signed towards the end.
  s.fFocusStart = r.startFocus, s.fFocusEnd = r.endFocus, s.fFocusStep = r.incrementFocus;
  if ((s.fFocusStart > s.fFocusEnd && s.fFocusStep > 0.0f) || (s.fFocusStart < s.fFocusEnd && s.fFocusStep < 0.0f))
    s.fFocusStep = -s.fFocusStep;
  s.fCurrentFocus = s.fFocusStart;
  s.fNumFocus = 1;
  if (r.focusSeries && kind == kTiltSeriesImages && s.fFocusStep != 0.0f)
    s.fNumFocus = std::max(1, inear((s.fFocusEnd - s.fFocusStart) / s.fFocusStep) + 1);
  s.fNumStoredBeams = 0;
  // One pass through the block height in passSlices slices.
  s.TakeSpecimenGrid();
  sp.mNumSlices = passSlices;
  s.fNumSlices = passSlices;
  s.fTotalSlices = passSlices;
  s.fSliceThickness = float(sp.mC / passSlices);
  if (r.subDivide && s.fUse3DPotential) {
    scheme.kind = SliceScheme::kVolume;
    scheme.nz = std::max(passSlices, s.fNz - s.fNz % passSlices);
  } else if (r.subDivide) {
    scheme.kind = SliceScheme::kByHeight;
  }
  scheme.gratings = kind == kTiltSeriesPotential ? 1 : s.fSlicesPerCell;
  if (kind == kTiltSeriesPotential) scheme.kind = SliceScheme::kProjected;
  increment = r.startAngle < r.endAngle ? -std::fabs(r.incrementAngle) : std::fabs(r.incrementAngle);
  axis = r.rotateAboutX ? xAxis : yAxis;
  const QString folder = QFileInfo(s.fFilePath).absolutePath();
  prefix = folder + "/" + QString::fromLatin1(r.baseName);
  return CheckPotentialGrid(sp, s.fNx, s.fNy, scheme.kind == SliceScheme::kVolume ? scheme.nz : 0, true);
}

// The workers' empty slots and the reorder ring.
void TiltSeriesRun::makeSlots(int workers, int pending) {
  EnsureScatteringRecords(sp);
  voltage = VoltageOf(&s);
  startAtoms.assign(sp.mAtoms, sp.mAtoms + sp.mNumAtoms);
  slots.resize(size_t(workers));
  ring.resize(size_t(pending));
}

// The arrays of a worker's slot that it does not have yet: all of them at
// its first tilt, a wave after it has handed its own to a ring entry that
// had none. False (and outOfMemory set) when they cannot be had.
bool TiltSeriesRun::fillSlot(TiltSlot& slot) {
  try {
    if (slot.atoms.size() != startAtoms.size()) slot.atoms = startAtoms;
    while (int(slot.slices.size()) < scheme.gratings)
      slot.slices.emplace_back(NewComplexWorkArrayOrThrow(s.fNx, s.fNy));
    if (kind != kTiltSeriesPotential && !slot.wave) slot.wave.reset(NewComplexWorkArrayOrThrow(s.fNx, s.fNy));
    if (scheme.kind == SliceScheme::kVolume && !slot.volume)
      slot.volume = std::make_unique<TArray3D>(s.fNx, s.fNy, scheme.nz, ComplexArraySpace);
  } catch (...) {
    outOfMemory = true;
    return false;
  }
  return true;
}

// The slice potentials of the slot's atoms by the specimen's kernel, on this
// thread: the projected potential of the block, its slabs by atom height, or
// the means of the planes of the 3-D potential. False when stopped.
bool TiltSeriesRun::potentials(TiltSlot& slot, const FFTWFloatPlanPair& plans, const FloatVolumePlan* volumePlan) {
  const int nx = s.fNx, ny = s.fNy;
  const int count = int(slot.atoms.size());
  const PotentialForm form = scheme.kind == SliceScheme::kVolume ? PotentialForm::Volume : PotentialForm::Projected;
  PotentialKernelRequest r = SpecimenKernelRequest(sp, form, nx, ny, scheme.nz, voltage);
  r.atoms = slot.atoms.data();
  r.begin = 0, r.end = count;
  r.threads = 1;
  if (scheme.kind == SliceScheme::kProjected) {
    TArray& out = *slot.slices[0];
    out.MakeComplex();
    std::fill(out.data, out.data + out.FloatCount(), 0.0f);
    if (!r.absorption.any()) r.dropImaginary = InversionSymmetricAboutOrigin(r.atoms, 0, count, false);
    if (count > 0 && !RunPotentialKernel(r, out.data)) return false;
    out.IFFTW(plans.backward, true, false);
    return true;
  }
  if (scheme.kind == SliceScheme::kByHeight) {
    // Slab i of n: the atoms whose height lies in it, scaled as the mean over
    // the slab (n times the projected mean over the block).
    r.dropImaginary = false;
    const double scale = r.scale;
    for (int i = 0; i < scheme.gratings; ++i) {
      TArray& out = *slot.slices[size_t(i)];
      out.MakeComplex();
      std::fill(out.data, out.data + out.FloatCount(), 0.0f);
      r.selection.clear();
      for (int a = 0; a < count; ++a)
        if (AtomInSlice(slot.atoms[size_t(a)].z, sp.mC, i, scheme.gratings)) r.selection.push_back(a);
      r.scale = scale * scheme.gratings;
      if (!r.selection.empty() && !RunPotentialKernel(r, out.data)) return false;
      out.IFFTW(plans.backward, true, false);
    }
    return true;
  }
  TArray3D& v = *slot.volume;
  std::fill(v.data, v.data + 2 * int64_t(nx) * ny * scheme.nz, 0.0f);
  if (!r.absorption.any()) r.dropImaginary = InversionSymmetricAboutOrigin(r.atoms, 0, count, true);
  if (count > 0 && !RunPotentialKernel(r, v.data)) return false;
  auto* c = reinterpret_cast<fftwf_complex*>(v.data);
  fftwf_execute_dft(volumePlan->backward, c, c);
  // Slice i: the mean of its p planes.
  const int p = scheme.nz / scheme.gratings;
  const int64_t plane = 2 * int64_t(nx) * ny;
  for (int i = 0; i < scheme.gratings; ++i) {
    TArray& out = *slot.slices[size_t(i)];
    out.MakeComplex();
    std::fill(out.data, out.data + plane, 0.0f);
    for (int z = i * p; z < (i + 1) * p; ++z) {
      const float* in = v.data + z * plane;
      for (int64_t e = 0; e < plane; ++e) out.data[e] += in[e];
    }
    for (int64_t e = 0; e < plane; ++e) out.data[e] /= float(p);
    out.storageMode = RealSpaceStorage;
  }
  return true;
}

// One tilt on a worker: the slot's copy of the layer turned from the start
// to this tilt (the same rotations, in the same order, as a serial run), its
// potentials, gratings and the multislice through the block.
void TiltSeriesRun::computeTilt(TiltSlot& slot, const FFTWFloatPlanPair& plans, const FloatVolumePlan* volumePlan) {
  slot.section.reset();
  if (!fillSlot(slot)) return;
  std::copy(startAtoms.begin(), startAtoms.end(), slot.atoms.begin());
  TurnLayerAtoms(slot.atoms, sp, -r.startAngle, axis);
  for (int n = 0; n < slot.tilt; ++n) TurnLayerAtoms(slot.atoms, sp, increment, axis);
  if (gAbort || !potentials(slot, plans, volumePlan)) return;
  if (kind == kTiltSeriesPotential) {
    TArray v(*slot.slices[0]);
    v.ConvertToFloat();
    slot.section = sectionImage(v);
    slot.done = true;
    return;
  }
  const double sigma = s.RunInteractionConstant();
  for (auto& slice : slot.slices) ApplyPhaseGrating(*slice, sigma, s.fSliceThickness, &sp.mAbsorption);
  std::vector<const TArray*> gratings;
  for (auto& slice : slot.slices) gratings.push_back(slice.get());
  MultisliceRun run(plans, *slot.wave, *s.fPropagator);
  run.SetPlaneWave();
  if (!run.Run(gratings, s.fTotalSlices)) return;
  if (kind != kTiltSeriesImages) slot.section = waveSection(*slot.wave);
  slot.done = true;
}

// The section of a wave output: the complex wave, its amplitude (y = k x + b)
// or its phase in -pi .. pi.
std::unique_ptr<TImage> TiltSeriesRun::waveSection(const TArray& wave) const {
  TArray v(wave);
  if (kind == kTiltSeriesAmplitude) {
    v.Modulus(false);
    if (r.kValue != 1.0f) v *= r.kValue;
    if (r.bValue != 0.0f) v += r.bValue;
  } else if (kind == kTiltSeriesPhase) {
    v.Phase(false);
  }
  v.InvalidateStatistics();
  return sectionImage(v);
}

std::unique_ptr<TImage> TiltSeriesRun::sectionImage(const TArray& values) const {
  // The sections are resampled to equal sampling in the shown row order.
  std::unique_ptr<TImage> image =
      ShownCellImage(values, SimulationCell{float(sp.mA * sp.mSinBeta), float(sp.mB * sp.mSinAlpha), 90.0f});
  image->AdjustSampling();
  image->GetArray()->InvalidateStatistics();
  return image;
}

// What a run to an image stack takes: every section as sectionImage makes
// it (the grid at equal sampling; complex for the complex exit waves, one
// section per focus of the images) with its image and the allocator's
// share, a fifth more than its pixels and 16 KB, and each worker's arrays,
// ten complex arrays of the grid. Measured on 15 workers, the growth a tilt
// beyond the run's own: 1.11 and 1.16 times the pixels for the complex exit
// waves and the potentials of a 512 x 512 grid, 52.8 KB for 32 KB sections;
// the workers' arrays, 9.2 and 5.6 grid arrays each.
int64_t TiltSeriesRun::stackBytes() const {
  const float width = float(sp.mA * sp.mSinBeta), height = float(sp.mB * sp.mSinAlpha);
  const int nx = s.fNx, ny = s.fNy;
  const EqualSamplingSize size =
      EqualSampledSize(nx, ny, width / float(std::max(nx, 1)), height / float(std::max(ny, 1)), width, height);
  const int64_t perSection = int64_t(size.width) * size.height *
                             int64_t(sizeof(float)) * (kind == kTiltSeriesComplexExitWave ? 2 : 1);
  const int64_t perTilt = kind == kTiltSeriesImages ? std::max(1, int(s.fNumFocus)) : 1;
  const int threads = TSimulation::useConcurrentCalculation ? std::max(1, EngineThreadCount()) : 1;
  const int64_t workerBytes = int64_t(10) * nx * ny * int64_t(2 * sizeof(float));
  constexpr int64_t kImageBytes = 16 << 10;
  return (perSection / 5 * 6 + kImageBytes) * perTilt * tilts + std::min(threads, tilts) * workerBytes;
}

// Writes one section through the series' writer.
bool TiltSeriesRun::output(std::unique_ptr<TImage>& image, ImageDataType rawType) {
  return writer->Write(image, rawType);
}

// Moves a finished tilt's result from the worker's slot to its ring entry.
void TiltSeriesRun::handOver(TiltSlot& slot, PendingTilt& pending) const {
  if (kind == kTiltSeriesImages)
    std::swap(slot.wave, pending.wave);
  else
    pending.section = std::move(slot.section);
}

bool TiltSeriesRun::writeOutputs(PendingTilt& pending, const FFTWFloatPlanPair& plans) {
  const ImageDataType dataType = ImageDataType(r.dataType);
  if (kind != kTiltSeriesImages) {
    const ImageDataType rawType = kind == kTiltSeriesPotential        ? dataType
                                  : kind == kTiltSeriesComplexExitWave ? ComplexFloatData
                                                                       : FloatData;
    return pending.section && output(pending.section, rawType);
  }
  // Images of every focus from the wave's spectrum.
  *s.fWaveFunction = *pending.wave;
  s.fWaveFunction->FFT(plans.forward);
  s.SetImageReflections();
  for (int f = 0; f < s.fNumFocus; ++f) {
    s.fCurrentFocus = s.fFocusStart + float(f) * s.fFocusStep;
    WriteStatus("Calculating Image...");
    ProcessEngineEvents();
    if (gAbort) return false;
    s.fImage->MakeComplex();
    s.CalculateConcurrentImage();
    if (gAbort) return false;
    s.fImage->IFFT(plans.backward, true, false);
    s.fImage->ConvertToFloat();
    s.fImage->storageMode = RealSpaceStorage;
    if (r.kValue != 1.0f) *s.fImage *= r.kValue;
    if (r.bValue != 0.0f) *s.fImage += r.bValue;
    s.fImage->InvalidateStatistics();
    std::unique_ptr<TImage> image = sectionImage(*s.fImage);
    if (!output(image, dataType)) return false;
    ++gImageNumber;
  }
  return true;
}

bool TiltSeriesRun::Run() {
  if (!prepare()) return false;
  if (!(std::fabs(r.incrementAngle) > 0.0f)) {
    PutMessage("The tilt step is 0 degrees: no tilt series is calculated");
    return false;
  }
  if (const QString refusal = TiltSeriesCountRefusal(r.startAngle, r.endAngle, r.incrementAngle);
      !refusal.isEmpty()) {
    PutMessage(refusal + ": no tilt series is calculated");
    return false;
  }
  // A stack holds every section: refused with its size before anything is
  // allocated when it cannot fit in what the machine can still give.
  if (r.outputKind == kTiltSeriesImageStack)
    if (const QString refusal = MemoryRefusal(QStringLiteral("image stack of the %1 tilts").arg(tilts), stackBytes());
        !refusal.isEmpty()) {
      PutMemoryMessage(refusal);
      return false;
    }
  gImageNumber = 1;
  gTotalImages = tilts;

  SeriesArrays arrays(s);
  if (!arrays.Allocate(kind == kTiltSeriesImages)) {
    PutMessage(OutOfMemoryText(QStringLiteral("setting up the tilt series"), 0));
    return false;
  }
  std::unique_ptr<FFTWFloatPlanPair> plans;
  std::unique_ptr<FloatVolumePlan> volumePlan;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(s.fNx, s.fNy);
    if (scheme.kind == SliceScheme::kVolume) volumePlan = std::make_unique<FloatVolumePlan>(s.fNx, s.fNy, scheme.nz);
  } catch (...) {
  }
  if (!plans || !plans->isValid() || (scheme.kind == SliceScheme::kVolume && (!volumePlan || !volumePlan->backward))) {
    PutMessage(OutOfMemoryText(QStringLiteral("planning the tilt series' Fourier transforms"), 0));
    return false;
  }
  s.CalculatePropagator();
  if (kind == kTiltSeriesImages && s.fMicroscope->phasePlate && s.fMicroscope->phasePlate->active) {
    const float gamma = float(sp.mGamma * 180.0 / M_PI);
    s.fPhasePlate = PhasePlate(s.fNx, s.fNy, float(1.0 / (sp.mA * sp.mSinBeta)), float(1.0 / (sp.mB * sp.mSinAlpha)),
                               gamma, s.fMicroscope->phasePlate);
    if (s.fPhasePlate) s.fPhasePlate->ConvertToReciprocalSpaceStorage();
  }

  const QString stackName = kind >= 0 && kind <= kTiltSeriesImages ? kStackNames[kind] : "";
  writer = std::make_unique<TiltSeriesWriter>(r, prefix, TiltSeriesMRCMode(kind, r.dataType), stackName);
  if (!writer->Open()) return false;

  const int threads = TSimulation::useConcurrentCalculation ? std::max(1, EngineThreadCount()) : 1;
  const int workers = std::min(threads, tilts);
  // Room for two tilts per worker: a worker that finishes while the tilt
  // before its own is still being computed or written goes straight on.
  makeSlots(workers, workers > 1 ? std::min(tilts, 2 * workers) : 1);

  s.openProgressDialog("Calculating Tilt Series", kProgressTexts[std::clamp(kind, 0, 5)]);
  s.startTimer(kProgressTexts[std::clamp(kind, 0, 5)], tilts);
  const FFTWFloatPlanPair& pair = *plans;
  const FloatVolumePlan* volume = volumePlan.get();
  const auto compute = [&](int tilt, int worker, int entry) {
    TiltSlot& slot = slots[size_t(worker)];
    slot.tilt = tilt;
    slot.done = false;
    computeTilt(slot, pair, volume);
    if (slot.done) handOver(slot, ring[size_t(entry)]);
    return slot.done;
  };
  const auto write = [&](int tilt, int entry) { return writeTilt(tilt, ring[size_t(entry)], pair); };
  bool completed = false;
  std::exception_ptr failure;
  try {
    completed = RunOrderedPipeline(tilts, workers, int(ring.size()), compute, write);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever ended the run, the tilts written are kept as a stop keeps them.
  finish(completed);
  if (outOfMemory) {
    PutOutOfMemory("calculating the tilt series", failure);
    return false;
  }
  if (failure) std::rethrow_exception(failure);
  return completed;
}

// Writes the outputs of a finished tilt and shows the progress.
bool TiltSeriesRun::writeTilt(int tilt, PendingTilt& pending, const FFTWFloatPlanPair& plans) {
  const bool written = writeOutputs(pending, plans);
  pending.section.reset();
  if (!written) return false;
  if (kind != kTiltSeriesImages) ++gImageNumber;
  // The bar counts the tilts written, in order; its estimate follows them.
  (void)tilt;
  s.addCyclesCompleted(1, true, kProgressTexts[std::clamp(kind, 0, 5)]);
  return true;
}

void TiltSeriesRun::finish(bool completed) {
  s.stopTimer();
  s.closeProgressDialog();
  slots.clear();
  ring.clear();
  const int perTilt = kind == kTiltSeriesImages ? std::max(1, int(s.fNumFocus)) : 1;
  const int doneTilts = writer->Written() / perTilt;
  if (!completed && (gAbort || outOfMemory))
    Report(QString::asprintf("%s: the tilt series holds the %d completed tilt%s of %d\n",
                             outOfMemory ? "Out of memory" : "Stopped", doneTilts, doneTilts == 1 ? "" : "s", tilts));
  writer->Finish(float(sp.mC), tilts * perTilt, outOfMemory);
  WriteStatus("IDLE");
}

} // namespace

bool TSimulation::CalculateTiltSeries() {
  if (!fSpecimen || !fMicroscope) return false;
  if (!fTiltSeriesRecord) {
    fTiltSeriesRecord = new TTiltSeriesRecord;
    fTiltSeriesRecord->Initialize(this);
  }
  if (fTiltSeriesRecord->calculationKind < kTiltSeriesPotential || fTiltSeriesRecord->calculationKind > kTiltSeriesImages)
    return false;
  SavedSeriesFields saved(*this);
  TiltSeriesRun run(*this, *fTiltSeriesRecord);
  return run.Run();
}

bool TSimulation::CalculateSTEMTiltSeries() {
  const TiltSeriesHooks& hooks = tiltHooks();
  if (!hooks.stemTiltSeries) {
    PutMessage("STEM tilt series cannot be calculated in this version");
    return false;
  }
  return hooks.stemTiltSeries(this);
}

namespace {

// What the tilt-series dialog changes of a specimen: the layer's atoms (its
// arrows turn them) and the view (the dialog shows the specimen in its own
// preview). Both go back when the dialog is closed, cancelled or not, so a
// turn made for one series never reaches the next calculation.
class SpecimenViewSnapshot {
public:
  explicit SpecimenViewSnapshot(TSpecimen& s)
      : s(s), atoms(s.mAtoms, s.mAtoms + s.mNumAtoms), surface(s.GetDrawingArea()), rect(s.mRect),
        displayRect(s.mDisplayRect), magnification(s.mMagnification), windowFraction(s.mWindowFraction),
        rotation{s.mRotationAngleX, s.mRotationAngleY}, pan{s.mPanX, s.mPanY}, scale(s.mScale),
        inverseScale(s.mInverseScale), displaySize{s.mDisplayWidth, s.mDisplayHeight},
        cells{s.mNumCellsA, s.mNumCellsB, s.mNumCellsC}, viewDirection(s.mViewDirection), viewMatrix(s.mViewMatrix),
        displayRotation(s.mDisplayRotation), viewOffset(s.mViewOffset) {
    std::memcpy(screenCenter, s.mScreenCenter, sizeof screenCenter);
  }

  void Restore() {
    if (int(atoms.size()) == s.mNumAtoms) std::copy(atoms.begin(), atoms.end(), s.mAtoms);
    s.SetDrawingArea(surface);
    s.mRect = rect;
    s.mDisplayRect = displayRect;
    s.mMagnification = magnification;
    s.mWindowFraction = windowFraction;
    s.mRotationAngleX = rotation[0], s.mRotationAngleY = rotation[1];
    s.mPanX = pan[0], s.mPanY = pan[1];
    s.mDisplayWidth = displaySize[0], s.mDisplayHeight = displaySize[1];
    s.mViewDirection = viewDirection;
    s.mDisplayRotation = displayRotation;
    s.CreateView(int16_t(cells[0]), int16_t(cells[1]), int16_t(cells[2]));
    s.mViewMatrix = viewMatrix;
    s.mScale = scale;
    s.mInverseScale = inverseScale;
    s.mViewOffset = viewOffset;
    std::memcpy(s.mScreenCenter, screenCenter, sizeof screenCenter);
    s.CreateUnitCellViewAtoms();
    s.UpdateViewAtoms();
  }

private:
  TSpecimen& s;
  std::vector<TAtom> atoms;
  TObjectSurface* surface;
  QRect rect, displayRect;
  float magnification, windowFraction;
  float rotation[2], pan[2];
  float scale;
  double inverseScale;
  int16_t displaySize[2];
  int32_t cells[3];
  TVector viewDirection;
  TMatrix viewMatrix, displayRotation;
  TVector viewOffset;
  double screenCenter[3];
};

}  // namespace

bool TSpecimen::SetTiltSeries(TSimulation* simulation) {
  if (!simulation) return false;
  if (!simulation->fTiltSeriesRecord) {
    simulation->fTiltSeriesRecord = new TTiltSeriesRecord;
    simulation->fTiltSeriesRecord->Initialize(simulation);
  }
  TTiltSeriesRecord& record = *simulation->fTiltSeriesRecord;
  record.simulation = simulation;
  // The size of the grid the series will use: before any calculation the
  // simulation does not know it yet, and a name of "0x0" would say nothing.
  int nx = simulation->fNx, ny = simulation->fNy;
  if (nx <= 0 || ny <= 0) {
    float gMax = mGMax;
    int nz = 0;
    SetCalculationSize(&gMax, &nx, &ny, &nz);
  }
  const QByteArray base = (QFileInfo(simulation->fFilePath).completeBaseName() + QString::asprintf("%dx%d_", nx, ny))
                              .toLatin1()
                              .left(511);
  std::memset(record.baseName, 0, sizeof record.baseName);
  std::memcpy(record.baseName, base.constData(), size_t(base.size()));
  const TiltSeriesHooks& hooks = tiltHooks();
  if (!hooks.dialog) return false;
  SpecimenViewSnapshot opening(*this);
  if (!hooks.dialog(this, &record)) {
    opening.Restore();
    return false;
  }
  // The layer keeps its cell for the run: the workers turn copies of it.
  const bool full3D = mFull3DUnitCell;
  mFull3DUnitCell = record.subDivide;
  if (record.calculationKind == kTiltSeriesSTEMImages)
    simulation->CalculateSTEMTiltSeries();
  else
    simulation->CalculateTiltSeries();
  mFull3DUnitCell = full3D;
  opening.Restore();
  return true;
}
