// Live microscope control on a simulation copy that one picture owns: the
// stored exit wave the picture was made from, kept in reciprocal space, is
// imaged again after a microscope change; a tilt or thickness change
// propagates a new wave from the plane wave. The picture is left in fImage.
//
// Every failure shows its message and leaves fImage and the kept wave as
// they were, so the picture on screen and the next microscope update stay
// those of the last good state.

#include <memory>

#include "core/numeric/Abort.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "simulation/multislice/MultisliceRun.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/WorkArrays.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// Reads stored exit wave b into fWaveFunction and keeps it in reciprocal
// space; an image picture also gets its beam list.
bool loadStoredWave(TSimulation& s, int b, const LivePictureInfo& picture) {
  if (!s.OpenExitWaveFunctionFile(kReadFile)) {
    PutMessage("Unable to open the exit wavefunction File");
    return false;
  }
  if (!s.LoadExitWaveFunction(b)) {
    PutMessage("Unable to open the exit wavefunction File");
    s.CloseExitWaveFunctionFile();
    return false;
  }
  s.fWaveFunction->storageMode = RealSpaceStorage;
  s.fWaveFunction->FFT();
  if (picture.kind == LivePictureInfo::kImage) s.SetImageReflections();
  s.CloseExitWaveFunctionFile();
  return true;
}

// The thickness index of the stored wave a picture was made from, and for
// an image its focus index.
int storedWaveIndex(TSimulation& s, const LivePictureInfo& picture) {
  switch (picture.kind) {
  case LivePictureInfo::kExitWave:
    s.fCurrentThickness = picture.thickness;
    return s.fThicknessStep > 0.0f ? inear((picture.thickness - s.fThicknessStart) / s.fThicknessStep) : 0;
  case LivePictureInfo::kImage: {
    const int focusCount = std::max(1, s.fNumFocus);
    const int n = std::max(0, picture.number - 1);
    const int b = n / focusCount, f = n % focusCount;
    s.fCurrentThickness = s.fThicknessStart + float(b) * s.fThicknessStep;
    s.fCurrentFocus = s.fFocusStart + float(f) * s.fFocusStep;
    if (s.fMicroscope) s.fMicroscope->focus = s.fCurrentFocus;
    return b;
  }
  default: return 0;
  }
}

// Keeps a copy of the wave while an update runs, and puts it back unless
// the update is confirmed.
class KeptWave {
public:
  explicit KeptWave(TSimulation& s) : s(s) {
    if (s.fWaveFunction) kept = std::make_unique<TArray>(*s.fWaveFunction);
  }
  ~KeptWave() {
    if (kept && !confirmed) *s.fWaveFunction = *kept;
  }
  void confirm() { confirmed = true; }

private:
  TSimulation& s;
  std::unique_ptr<TArray> kept;
  bool confirmed = false;
};

} // namespace

bool TSimulation::allocateLiveArrays(bool fresh) {
  if (fNx <= 0 || fNy <= 0 || !fSpecimen || !fMicroscope) return false;
  if (fresh) endLiveMicroscopeControl();
  // Every beam of h in [-nx/2, nx/2] and k in [-ny/2, ny/2] may pass the
  // aperture: the beam list and both index arrays hold that many.
  const int capacity = (fNx + 1) * (fNy + 1);
  try {
    if (!fPotential) fPotential = NewComplexWorkArrayOrThrow(fNx, fNy);
    if (!fPropagator) fPropagator = NewComplexWorkArrayOrThrow(fNx, fNy);
    if (!fImage) fImage = NewComplexWorkArrayOrThrow(fNx, fNy);
    if (!fWaveFunction) fWaveFunction = NewComplexWorkArrayOrThrow(fNx, fNy);
    if (!fImageBeams || fImageBeams->Count() < capacity) {
      delete fImageBeams;
      fImageBeams = nullptr;
      fImageBeams = new TArray(capacity, ComplexArraySpace);
      delete[] fImageBeamH;
      delete[] fImageBeamK;
      fImageBeamH = fImageBeamK = nullptr;
    }
    if (!fImageBeamH) fImageBeamH = new int32_t[size_t(capacity)];
    if (!fImageBeamK) fImageBeamK = new int32_t[size_t(capacity)];
  } catch (...) {
    PutOutOfMemory(QStringLiteral("setting up the live microscope control"));
    return false;
  }
  // The plate multiplies the spectrum of linear images; non-linear images
  // give its phase to the central beam (as the simulation's own images).
  delete fPhasePlate;
  fPhasePlate = nullptr;
  const TPhasePlate* plate = fMicroscope->phasePlate;
  if (fKinematicalImaging && plate && plate->active) {
    const TSpecimen& sp = *fSpecimen;
    fPhasePlate = PhasePlate(fNx, fNy, float(1.0 / (sp.mA * sp.mSinBeta)), float(1.0 / (sp.mB * sp.mSinAlpha)),
                             fSpecimen->GetSpecimenGamma(), plate);
    if (fPhasePlate) fPhasePlate->ConvertToReciprocalSpaceStorage();
  }
  fPhaseGrating = fPotential;
  return true;
}

bool TSimulation::InitializeLiveMicroscopeControl(const LivePictureInfo& picture) {
  const int b = storedWaveIndex(*this, picture);
  if (!allocateLiveArrays(false)) return false;
  if (!OpenPotentialFile(kReadFile)) {
    PutMessage("Unable to open the Potential File");
    return false;
  }
  if (!LoadPotential(0)) {
    PutMessage("Unable to read the Potential File");
    ClosePotentialFile();
    return false;
  }
  ClosePotentialFile();
  fPhaseGrating = fPotential;
  CalculatePhaseGrating();
  CalculatePropagator();
  return loadStoredWave(*this, b, picture);
}

void TSimulation::UpdateLiveMicroscopeImage(DisplayObjectType type) {
  if (type != kImageDisplay || !fImage || !fWaveFunction || !fMicroscope) return;
  fCurrentFocus = fMicroscope->focus;
  fImage->MakeComplex();
  if (fKinematicalImaging) {
    ApplyKinematicalLens(false);
    fImage->IFFT(true, false);
    fImage->Intensity(false);
  } else {
    CalculateConcurrentImage();
    fImage->IFFT(true, false);
    fImage->ConvertToFloat();
  }
  fImage->storageMode = RealSpaceStorage;
  fImage->InvalidateStatistics();
}

bool TSimulation::propagateLive(bool recomputePropagator) {
  if (!fWaveFunction || !fPropagator || !fPotential || fSliceThickness <= 0.0f) return false;
  if (recomputePropagator) CalculatePropagator();
  std::unique_ptr<FFTWFloatPlanPair> plans;
  try {
    plans = std::make_unique<FFTWFloatPlanPair>(fNx, fNy);
  } catch (...) {
    return false;
  }
  if (!plans->isValid()) return false;
  fWaveFunction->MakeComplex();
  *fWaveFunction = Cmplx{1.0f, 0.0f};
  fWaveFunction->storageMode = RealSpaceStorage;
  MultisliceRun run(*plans, *fWaveFunction, *fPropagator);
  // A thickness below 1.5 slices still gives one slice.
  const int slices = std::max(1, inear(fCurrentThickness / fSliceThickness));
  const int perCell = fSlicesPerCell > 0 ? fSlicesPerCell : 1;
  for (int s = 0; s < slices; ++s) {
    fCurrentSlice = s;
    if (perCell != 1) {
      if (!OpenPotentialFile(kReadFile)) {
        PutMessage("Unable to Open the Potential File. Please calculate the projected potential");
        return false;
      }
      if (!LoadPotential(s % perCell)) {
        PutMessage("Unable to read the Potential File. Please calculate the projected potential");
        ClosePotentialFile();
        return false;
      }
      ClosePotentialFile();
      fPhaseGrating = fPotential;
      CalculatePhaseGrating();
    }
    run.Step(*fPhaseGrating);
  }
  return true;
}

void TSimulation::finishLivePicture(DisplayObjectType type) {
  if (type < kExitWaveComplex || type > kImageDisplay) return;
  if (type == kImageDisplay) {
    fWaveFunction->FFT();
    SetImageReflections();
    UpdateLiveMicroscopeImage(kImageDisplay);
    return;
  }
  *fImage = *fWaveFunction;
  fImage->storageMode = RealSpaceStorage;
  fWaveFunction->FFT();
  if (gExitWFResolutionLimited && gExitWFResolution != fGMax) {
    fImage->FFT();
    LimitResolution(fImage, gExitWFResolution);
    fImage->IFFT(true, true);
  }
  if (type == kExitWaveIntensity) fImage->Intensity(false);
  if (type == kExitWaveAmplitude) fImage->Modulus(false);
  if (type == kExitWavePhase) fImage->Phase(gExitWavePhaseScaleZeroToTwoPi);
  fImage->InvalidateStatistics();
}

void TSimulation::UpdateLiveTiltImage(DisplayObjectType type) {
  KeptWave kept(*this);
  if (!propagateLive(true)) return;
  kept.confirm();
  finishLivePicture(type);
}

void TSimulation::UpdateLiveThicknessImage(DisplayObjectType type) {
  KeptWave kept(*this);
  if (!propagateLive(false)) return;
  kept.confirm();
  finishLivePicture(type);
}

void TSimulation::endLiveMicroscopeControl() {
  delete fPotential;
  delete fPropagator;
  delete fImage;
  delete fWaveFunction;
  delete fImageBeams;
  delete[] fImageBeamH;
  delete[] fImageBeamK;
  delete fPhasePlate;
  fPotential = fPropagator = fImage = fWaveFunction = fImageBeams = fPhasePlate = nullptr;
  fPhaseGrating = nullptr;
  fImageBeamH = fImageBeamK = nullptr;
  fNumImageBeams = 0;
}

// ---- the layered simulation's forms ----------------------------------------------------------------

bool TLayeredSimulation::InitializeLiveMicroscopeControl(const LivePictureInfo& picture) {
  const int b = storedWaveIndex(*this, picture);
  if (!allocateLiveArrays(true)) return false;
  return loadStoredWave(*this, b, picture);
}

// The whole stack, whatever fCurrentThickness holds; the first layer always
// builds the propagator, so a tilt change takes effect.
void TLayeredSimulation::UpdateLiveTiltImage(DisplayObjectType type) {
  if (!fWaveFunction || !fPropagator || !fStackingInfo) return;
  KeptWave kept(*this);
  fWaveFunction->MakeComplex();
  *fWaveFunction = Cmplx{1.0f, 0.0f};
  fWaveFunction->storageMode = RealSpaceStorage;
  if (!propagateSequence(0.0f, false, {})) return;
  kept.confirm();
  finishLivePicture(type);
}

void TLayeredSimulation::UpdateLiveThicknessImage(DisplayObjectType type) { UpdateLiveTiltImage(type); }
