// The layered simulation: construction, layers and their lattice, the
// stacking sequence and its text, the header of a layer file, a layer's
// potential for display, and the command table (see TLayeredSimulation.h).

#include "simulation/multislice/TLayeredSimulation.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DocumentOfSimulation.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/SimulationCommands.h"
#include "simulation/multislice/STEMCommand.h"
#include "simulation/specimen/TSpecimen.h"

float TLayeredSimulation::sDefaultSliceThickness = 3.0f;

namespace {

LayeredSimulationHooks& layeredHooks() {
  static LayeredSimulationHooks hooks;
  return hooks;
}

constexpr double kDegreesToRadians = M_PI / 180.0;
constexpr const char* kNoSequence = "No phase-grating sequence has been specified";

} // namespace

LayeredSimulationHooks SetLayeredSimulationHooks(LayeredSimulationHooks hooks) {
  LayeredSimulationHooks previous = std::move(layeredHooks());
  layeredHooks() = std::move(hooks);
  return previous;
}

// ---- construction ------------------------------------------------------------------------------------

TLayeredSimulation::TLayeredSimulation(TLayeredSimulation* other) : TSimulation(other) {
  fStackingInfo = new TStackingInfo(other->fStackingInfo);
  // The base copy chose a grid for the specimen's cell; the layers' files
  // fix the grid and g-max.
  fNx = other->fNx, fNy = other->fNy, fGMax = other->fGMax;
  fThicknessStart = other->fThicknessStart, fThicknessEnd = other->fThicknessEnd;
  fThicknessStep = other->fThicknessStep, fNumThickness = other->fNumThickness;
  fCrystalTilt = other->fCrystalTilt;
  fAbsorption = other->fAbsorption;
  fTotalSlices = int32_t(fStackingInfo->sequence.size());
  fLayered = true;
}

TLayeredSimulation::TLayeredSimulation(TSpecimen* specimen, TMicroscope* microscope) {
  fSpecimen = specimen;
  fMicroscope = microscope;
  mOwnsSpecimen = true;
  if (fSpecimen) fSpecimen->mSimulation = this;
  fStackingInfo = new TStackingInfo;
  fLayered = true;
  makeDisplaySettings();
}

TLayeredSimulation::~TLayeredSimulation() {
  // A document's record that handed its stacking over no longer owns it.
  const DocumentOfSimulation& document = GetDocumentOfSimulation();
  if (fDataObject && document.releaseStacking) document.releaseStacking(*fDataObject, fStackingInfo);
  delete fStackingInfo;
}

TSimulation* TLayeredSimulation::Copy() { return new TLayeredSimulation(this); }

// ---- the document's modified flag ------------------------------------------------------------------

bool TLayeredSimulation::documentModified() const {
  const DocumentOfSimulation& document = GetDocumentOfSimulation();
  return fDataObject && document.modified && document.modified(*fDataObject);
}

void TLayeredSimulation::markDocumentModified(bool modified) {
  const DocumentOfSimulation& document = GetDocumentOfSimulation();
  if (fDataObject && document.setModified) document.setModified(*fDataObject, modified);
}

// ---- layers ------------------------------------------------------------------------------------------

int TLayeredSimulation::GetNumberOfDefinedPotentials() const {
  return fStackingInfo ? fStackingInfo->NumberOfLayers() : 0;
}

float TLayeredSimulation::GetSpecimenThickness() const {
  return fStackingInfo ? fStackingInfo->SequenceThickness() : 0.0f;
}

void TLayeredSimulation::SetNumSlices() { fTotalSlices = fStackingInfo ? int32_t(fStackingInfo->sequence.size()) : 0; }

void TLayeredSimulation::DefinePhasegratings() {
  const bool modified = documentModified();
  const LayeredSimulationHooks& hooks = layeredHooks();
  if (!hooks.defineLayers || !hooks.defineLayers(this)) markDocumentModified(modified);
}

const char* TLayeredSimulation::GetStackingSequence() {
  static char text[128];
  text[0] = '\0';
  fStackingSequenceText.clear();
  if (!fStackingInfo) return text;
  const QList<int32_t>& sequence = fStackingInfo->sequence;
  QStringList entries;
  for (const int32_t layer : sequence) entries << QString::number(layer);
  fStackingSequenceText = entries.join(",");
  const int shown = std::min<int>(int(sequence.size()), 15);
  for (int i = 0; i < shown; ++i) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "%d", sequence[i]);
    std::strncat(text, entry, sizeof text - 1 - std::strlen(text));
    if (i != sequence.size() - 1) std::strncat(text, ",", sizeof text - 1 - std::strlen(text));
  }
  return text;
}

void TLayeredSimulation::StackPhasegratings() {
  if (GetNumberOfDefinedPotentials() == 0) {
    PutMessage("No Phasegratings have been defined");
    return;
  }
  // The whole sequence is compared, not its shortened text: a change beyond
  // the fifteenth entry is a change too.
  const QList<int32_t> oldSequence = fStackingInfo->sequence;
  const float oldTotal = GetSpecimenThickness();
  const bool modified = documentModified();
  const LayeredSimulationHooks& hooks = layeredHooks();
  if (!hooks.stacking || !hooks.stacking(fStackingInfo)) {
    markDocumentModified(modified);
    return;
  }
  SequenceEdited(oldSequence, oldTotal);
}

void TLayeredSimulation::SequenceEdited(const QList<int32_t>& oldSequence, float oldTotal) {
  GetStackingSequence();
  const float newTotal = GetSpecimenThickness();
  if (newTotal != oldTotal) {
    if (fSpecimen) fSpecimen->mThickness = TVector{newTotal, newTotal, 0.0, 0.0};
    TVector thickness{newTotal, newTotal, 0.0, 0.0};
    SetThickness(thickness, -1.0f);
    fThicknessStart = fThicknessEnd = newTotal;
    fThicknessStep = 0.0f;
    fNumThickness = 1;
  }
  fTotalSlices = fStackingInfo ? int32_t(fStackingInfo->sequence.size()) : 0;
  if (newTotal != oldTotal || (fStackingInfo && fStackingInfo->sequence != oldSequence)) {
    fStatus = kStatusNothing | kStatusPotentials;
    markDocumentModified(true);
  }
}

bool TLayeredSimulation::choosePhasegratingFile(QString& path) {
  const LayeredSimulationHooks& hooks = layeredHooks();
  if (!hooks.choosePotentialFile) return false;
  QSettings settings;
  const QString chosen = hooks.choosePotentialFile(settings.value("simulation/opendirectory").toString());
  if (chosen.isEmpty()) return false;
  settings.setValue("simulation/opendirectory", QFileInfo(chosen).absolutePath());
  path = chosen;
  return true;
}

bool TLayeredSimulation::GetLayeredLatticeParameters(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage("Error opening the file " + QFileInfo(path).fileName());
    return false;
  }
  ResultFileHeader header;
  if (DecodeResultHeader(file.read(kResultHeaderBytes), header) && header.kind == ResultFileHeader::kCurrent &&
      fSpecimen) {
    TSpecimen& s = *fSpecimen;
    s.mA = header.a;
    s.mB = header.b;
    s.mC = sDefaultSliceThickness;
    s.mGMax = header.gMax;
    fNx = header.nx;
    fNy = header.ny;
    s.mGamma = double(header.gamma) * kDegreesToRadians;
    s.mAlpha = s.mBeta = M_PI / 2.0;
    s.mCellA = TVector{s.mA, 0.0, 0.0, 0.0};
    s.mCellB = TVector{s.mB * std::cos(s.mGamma), s.mB * std::sin(s.mGamma), 0.0, 0.0};
  }
  return true;
}

bool TLayeredSimulation::DefineLayer() {
  QString path;
  if (!choosePhasegratingFile(path)) return false;
  float thickness = sDefaultSliceThickness;
  const LayeredSimulationHooks& hooks = layeredHooks();
  if (!hooks.sliceThickness || !hooks.sliceThickness(&thickness)) return false;
  sDefaultSliceThickness = thickness;
  return DefineLayer(path, thickness);
}

bool TLayeredSimulation::DefineLayer(const QString& path, float thickness) {
  if (!fSpecimen || !fStackingInfo) return false;
  TSpecimen& s = *fSpecimen;
  const float keptA = float(s.mA), keptB = float(s.mB), keptGamma = float(s.mGamma), keptGMax = s.mGMax;
  const int keptNx = fNx, keptNy = fNy;
  ResultFileHeader header;
  {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && (!DecodeResultHeader(file.read(kResultHeaderBytes), header) ||
                                           header.kind != ResultFileHeader::kCurrent || header.recordBytes() <= 0)) {
      PutMessage("Error reading the file " + QFileInfo(path).fileName() +
                 ": it is not a potential file with a cell (\"QUORIXSIM-1\")");
      return false;
    }
  }
  if (!GetLayeredLatticeParameters(path)) return false;
  if (fStackingInfo->NumberOfLayers() > 0) {
    // Every layer shares the lattice and g-max of the first; gamma is
    // compared in degrees (0.1 rad would accept lattices 5.7 degrees apart).
    struct Check {
      double now, kept, tolerance;
      const char* message;
    } checks[] = {
        {s.mA, keptA, 0.1, "The lattice parameter A of this layer does not match that of previous"},
        {s.mB, keptB, 0.1, "The lattice parameter B of this layer does not match that of previous"},
        {s.mGamma / kDegreesToRadians, keptGamma / kDegreesToRadians, 0.1,
         "The lattice parameter Gamma of this layer does not match that of previous"},
        {s.mGMax, keptGMax, 0.1, "The  parameter G-max of this layer does not match that of previous"},
    };
    bool refused = false;
    for (const Check& c : checks)
      if (std::fabs(c.now - c.kept) > c.tolerance) {
        PutMessage(c.message);
        refused = true;
        break;
      }
    if (!refused && (header.nx != keptNx || header.ny != keptNy)) {
      PutMessage(QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                   header.nx, header.ny, keptNx, keptNy));
      refused = true;
    }
    if (refused) {
      s.mA = keptA, s.mB = keptB, s.mGamma = keptGamma, s.mGMax = keptGMax;
      s.mCellA = TVector{s.mA, 0.0, 0.0, 0.0};
      s.mCellB = TVector{s.mB * std::cos(s.mGamma), s.mB * std::sin(s.mGamma), 0.0, 0.0};
      fNx = keptNx, fNy = keptNy;
      s.SetReciprocalSpace();
      return false;
    }
    s.SetReciprocalSpace();
  } else {
    fGMax = s.mGMax;
    s.DefineLayeredParameters();
  }
  // The layer's colour, blue, green, red drawn in turn (one stream order
  // whatever the compiler).
  const float blue = float(ran1());
  const float green = float(ran1());
  const float red = float(ran1());
  fStackingInfo->AddLayer(new TLayerRecord(path, thickness, QColor::fromRgbF(red, green, blue)));
  return true;
}

// ---- a layer file's header ---------------------------------------------------------------------------

int TLayeredSimulation::ReadHeaderInfo(QFile* file) {
  ResultFileHeader header;
  if (!DecodeResultHeader(file->read(kResultHeaderBytes), header)) {
    PutMessage("Error reading the header of the file " + file->fileName());
    return kMismatchedResultHeader;
  }
  if (header.kind == ResultFileHeader::kNone) return kNoResultHeader;
  const int kind = header.kind == ResultFileHeader::kCurrent ? kResultHeader : kOldResultHeader;
  if (header.kind == ResultFileHeader::kCurrent && fSpecimen) {
    fSpecimen->mA = header.a;
    fSpecimen->mB = header.b;
    fSpecimen->mGamma = double(header.gamma) * kDegreesToRadians;
    fGMax = header.gMax;
  }
  if (GetNumberOfDefinedPotentials() == 0) {
    fNx = header.nx, fNy = header.ny;
    fInputComplex = header.complex;
    return kind;
  }
  if (header.nx == int16_t(fNx) && header.ny == int16_t(fNy)) {
    fInputComplex = header.complex;
    return kind;
  }
  PutMessage(QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ", header.nx,
                               header.ny, fNx, fNy));
  return kMismatchedResultHeader;
}

TArray* TLayeredSimulation::ImageLoadPotential(int layer, DataSpaceRepresentation space) {
  fInputComplex = true;
  if (!fStackingInfo || layer < 0 || layer >= fStackingInfo->NumberOfLayers()) return nullptr;
  const QString path = fStackingInfo->layers[layer]->path;
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.exists()) {
    PutMessage("The File " + name + "does not exist");
    return nullptr;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage("Error opening the file " + name + "does not exist");
    return nullptr;
  }
  fInputHeaderKind = ReadHeaderInfo(&file);
  if (fNx <= 0 || fNy <= 0 || (space != kRealSpace && space != kReciprocalSpace)) return nullptr;
  const qint64 values = qint64(fNx) * fNy * (fInputComplex ? 2 : 1);
  std::unique_ptr<TArray> array;
  try {
    array = std::make_unique<TArray>(fNx, fNy, fInputComplex ? ComplexArraySpace : RealArraySpace);
  } catch (...) {
    return nullptr;
  }
  if (!file.seek(RecordStart()) ||
      file.read(reinterpret_cast<char*>(array->data), values * 4) != values * 4)
    return nullptr;
  array->storageMode = RealSpaceStorage;
  array->InvalidateStatistics();
  if (space == kReciprocalSpace) {
    array->MakeComplex();
    array->FFT();
    return array.release();
  }
  if (array->IsComplex()) array->ConvertToFloat();
  return array.release();
}

// ---- commands ------------------------------------------------------------------------------------------

namespace {

bool hasSequence(const TLayeredSimulation& s) { return s.fTotalSlices != 0; }
bool hasStatus(const TLayeredSimulation& s, uint16_t bits) { return (s.fStatus & bits) == bits; }

void saveAndShowLayered(TLayeredSimulation& s, SimulationResultView view) { SaveAndShowResults(s, view); }

void layeredCalculate(TLayeredSimulation& s) {
  if (!hasStatus(s, kStatusExitWaves)) {
    if (!hasSequence(s)) {
      PutMessage(kNoSequence);
      return;
    }
    if (!s.CalculateExitWaveFunctions(true)) return;
    s.fStatus = uint16_t(s.fStatus | kStatusExitWaves);
  }
  if (hasStatus(s, kStatusImages)) {
    saveAndShowLayered(s, SimulationResultView::Images);
    return;
  }
  if (!s.CalculateImages(true)) return;
  s.fStatus = uint16_t(s.fStatus | kStatusImages);
  saveAndShowLayered(s, SimulationResultView::Images);
}

struct LayeredCommand {
  unsigned long long code;
  void (*run)(TLayeredSimulation&);
  bool (*enabled)(const TLayeredSimulation&);
  bool leavesHandled = false;  // the caller's flag stays as it was
};

const LayeredCommand kLayeredCommands[] = {
    {MessageId("calc"), layeredCalculate,
     [](const TLayeredSimulation& s) { return hasSequence(s) && !hasStatus(s, kStatusExitWaves | kStatusImages); }},
    {MessageId("clim"),
     [](TLayeredSimulation& s) {
       if (!s.CalculateImages(true)) return;
       s.fStatus = 15;
       saveAndShowLayered(s, SimulationResultView::Images);
     },
     [](const TLayeredSimulation& s) { return hasSequence(s) && hasStatus(s, kStatusExitWaves) && !hasStatus(s, kStatusImages); }},
    {MessageId("clxw"),
     [](TLayeredSimulation& s) {
       if (!hasSequence(s)) return PutMessage(kNoSequence);
       if (!s.CalculateExitWaveFunctions(true)) return;
       s.fStatus = 7;
       saveAndShowLayered(s, SimulationResultView::ExitWaves);
     },
     [](const TLayeredSimulation& s) { return hasSequence(s) && !hasStatus(s, kStatusExitWaves); }},
    {MessageId("dfpg"), [](TLayeredSimulation& s) { s.DefinePhasegratings(); },
     [](const TLayeredSimulation&) { return true; }, true},
    {MessageId("dppl"), [](TLayeredSimulation& s) { s.PlotAmplitudesAndPhases(); },
     [](const TLayeredSimulation& s) { return hasSequence(s) && s.fStoreAmplitudes; }},
    {MessageId("ichi"), [](TLayeredSimulation& s) { s.CalculateIncoherentlySummedImages(); },
     [](const TLayeredSimulation& s) { return hasSequence(s); }},
    {MessageId("indp"),
     [](TLayeredSimulation& s) {
       if (!hasSequence(s)) return PutMessage(kNoSequence);
       s.CalculateIntegratedDiffractionPattern();
     },
     [](const TLayeredSimulation&) { return false; }},
    {MessageId("ipwf"),
     [](TLayeredSimulation& s) {
       if (!s.CalculateImagePlaneWaveFunctions()) return;
       s.fStatus = 23;
       saveAndShowLayered(s, SimulationResultView::ImagePlaneWaves);
     },
     [](const TLayeredSimulation& s) {
       return hasSequence(s) && hasStatus(s, kStatusExitWaves) && !hasStatus(s, kStatusImagePlaneWaves);
     }},
    {MessageId("iscl"), [](TLayeredSimulation&) {}, [](const TLayeredSimulation&) { return true; }},
    {MessageId("magn"), [](TLayeredSimulation& s) { s.SetMagnification(); },
     [](const TLayeredSimulation& s) { return s.fDisplaySettings && HasFixedImageSettingsDialog(); }},
    {MessageId("mont"), [](TLayeredSimulation& s) { s.SetMontageOptions(); },
     [](const TLayeredSimulation& s) { return s.fDisplaySettings && HasMontageDialog(); }},
    // The STEM scans run through the stacked layers (TSTEMSimulation::TakeLayers).
    {MessageId("stem"),
     [](TLayeredSimulation& s) {
       if (!hasSequence(s)) return PutMessage(kNoSequence);
       RunSTEMCommand(s);
     },
     [](const TLayeredSimulation& s) {
       return hasSequence(s) && s.fSpecimen && HasSTEMInputDialog() && HasSTEMCalculationRunner();
     }},
    {MessageId("stpg"), [](TLayeredSimulation& s) { s.StackPhasegratings(); },
     [](const TLayeredSimulation& s) { return s.GetNumberOfDefinedPotentials() > 0; }, true},
};

// Codes a layered simulation reports and never performs.
const unsigned long long kLayeredRefused[] = {MessageId("clpp"), MessageId("cwpo"), MessageId("kcbd"), MessageId("sadp")};

} // namespace

void TLayeredSimulation::DoCommand(unsigned long long code, bool* handled) {
  gCurrentSimulation = this;
  const LayeredCommand* found = nullptr;
  for (const LayeredCommand& c : kLayeredCommands)
    if (c.code == code) found = &c;
  if (!found) {
    if (handled) *handled = false;
  } else {
    if (handled && !found->leavesHandled) *handled = true;
    found->run(*this);
  }
  TakeBackTheStopOfTheWork();
}

bool TLayeredSimulation::GetCommandStatus(unsigned long long code, bool* enabled, bool* checked) {
  // A layered simulation has no potential to calculate.
  if (fStatus == kStatusNothing) fStatus = kStatusNothing | kStatusPotentials;
  for (const LayeredCommand& c : kLayeredCommands)
    if (c.code == code) {
      if (enabled) *enabled = c.enabled(*this);
      if (checked && code == MessageId("magn")) *checked = FixedImageRequested();
      return true;
    }
  if (enabled) *enabled = false;
  for (const unsigned long long refused : kLayeredRefused)
    if (refused == code) return true;
  return false;
}
