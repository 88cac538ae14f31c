// The simulation commands: the calculation chain (potentials, exit waves,
// images) and its single steps, with their messages and the moves of the
// status word fStatus, and the enabling of each code.
//
// One table holds every code the simulation performs; a calculation built
// later (STEM, CBED, patterns, tilt series, the option dialogs) joins it
// with one entry. A code outside the table is not
// handled and its menu item stays disabled.
//
// A step that fails or is stopped keeps the status bits of the steps before
// it and clears its own and those after it, so the word never claims results
// that were not (re)made.

#include "simulation/multislice/SimulationCommands.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include "core/drawing/CurrentTool.h"
#include "core/progress/RunningCalculations.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "crystal/TTiltSeriesRecord.h"
#include "image/TDisplaySettings.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/PatternCommands.h"
#include "simulation/multislice/STEMCommand.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/TiltSeries.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

SimulationCommandHooks& commandHooks() {
  static SimulationCommandHooks hooks;
  return hooks;
}

// The bits of the steps up to and including a step.
constexpr uint16_t kUpToPotentials = kStatusNothing | kStatusPotentials;
constexpr uint16_t kUpToExitWaves = kUpToPotentials | kStatusExitWaves;
constexpr uint16_t kUpToImages = kUpToExitWaves | kStatusImages;

void saveAndShow(TSimulation& s, SimulationResultView view) {
  const SimulationCommandHooks& hooks = commandHooks();
  if (hooks.saveDocument) hooks.saveDocument(s);
  if (hooks.show) hooks.show(s, view);
}

// The results and reports go beside the structure file: when that folder
// cannot be written (a shared data disk), the log says where the step could
// not write and that nothing was put anywhere else.
void reportUnwritableFolder(const TSimulation& s) {
  if (s.fFilePath.isEmpty()) return;
  const QString folder = QFileInfo(s.fFilePath).absolutePath();
  // Tried by making a file: permission bits alone do not tell (access
  // lists, read-only mounts).
  QTemporaryFile probe(folder + "/.quorin-write-test-XXXXXX");
  if (probe.open()) return;
  Report(QString("The results of %1 are written beside its structure file, in %2, which cannot be written: the "
                 "calculation stopped there and wrote nothing elsewhere. Save the structure in a folder you can "
                 "write to calculate it.\n")
             .arg(QFileInfo(s.fFilePath).fileName(), folder));
}

// Whether the step that failed last gave its own reason in a message box.
bool gStepToldWhy = false;

// One step of a calculation; false when it failed. A step that failed and
// put a message of its own (the thickness beyond the slice bound, a file it
// could not write) is marked, so that its failure gives that one box only.
template <typename Run>
bool step(Run run) {
  const unsigned long long before = MessagesPut();
  gStepToldWhy = false;
  if (run()) return true;
  gStepToldWhy = MessagesPut() != before;
  return false;
}

// A failed step: "Calculation Canceled" after Stop, else its error message
// unless the step gave its own; the bits from this step on are cleared
// (keep = the bits before it).
void fail(TSimulation& s, const char* message, uint16_t keep) {
  s.fStatus = uint16_t((s.fStatus & keep) | kStatusNothing);
  if (gAbort) {
    PutMessage("Calculation Canceled");
    TakeBackTheStopOfTheWork();
  } else {
    if (!gStepToldWhy) PutMessage(message);
    reportUnwritableFolder(s);
  }
  gStepToldWhy = false;
  WriteStatus("Idle");
}

constexpr const char* kPotentialError = "An Error occurred while calculating the Potential";
constexpr const char* kExitWaveError = "An Error occurred while calculating the Exit Waves";
constexpr const char* kImageError = "An Error occurred while calculating the Images";

// The chain from the images on.
void chainImages(TSimulation& s) {
  if (!step([&] { return s.CalculateImages(true); })) return fail(s, kImageError, kUpToExitWaves);
  s.fStatus = uint16_t((s.fStatus & kUpToExitWaves) | kStatusImages);
  saveAndShow(s, SimulationResultView::Images);
}

// New exit waves outdate the images and image-plane waves made from the old.
void chainExitWaves(TSimulation& s) {
  if (!step([&] { return s.CalculateExitWaveFunctions(true); })) return fail(s, kExitWaveError, kUpToPotentials);
  s.fStatus = kUpToExitWaves;
  chainImages(s);
}

void calculate(TSimulation& s) {
  if (!(s.fStatus & kStatusPotentials)) {
    if (!step([&] { return s.CalculatePotential(true); })) return fail(s, kPotentialError, 0);
    s.fStatus = kUpToPotentials;
    chainExitWaves(s);
  } else if (!(s.fStatus & kStatusExitWaves)) {
    chainExitWaves(s);
  } else if (!(s.fStatus & kStatusImages)) {
    chainImages(s);
  }
}

void calculatePotentials(TSimulation& s) {
  if (!step([&] { return s.CalculatePotential(true); })) return fail(s, kPotentialError, 0);
  s.fStatus = kUpToPotentials;
  saveAndShow(s, SimulationResultView::Potentials);
}

void calculateExitWaves(TSimulation& s) {
  if (!step([&] { return s.CalculateExitWaveFunctions(true); })) return fail(s, kExitWaveError, kUpToPotentials);
  s.fStatus = kUpToExitWaves;
  saveAndShow(s, SimulationResultView::ExitWaves);
}

void calculateImages(TSimulation& s) {
  if (!step([&] { return s.CalculateImages(true); })) return fail(s, kImageError, kUpToExitWaves);
  s.fStatus = kUpToImages;
  saveAndShow(s, SimulationResultView::Images);
}

void calculateImagePlaneWaves(TSimulation& s) {
  if (!step([&] { return s.CalculateImagePlaneWaveFunctions(); })) return fail(s, kImageError, kUpToImages);
  s.fStatus = kUpToImages | kStatusImagePlaneWaves;
  saveAndShow(s, SimulationResultView::ImagePlaneWaves);
}

void calculateIntegratedPattern(TSimulation& s) {
  if (step([&] { return s.CalculateIntegratedDiffractionPattern(); })) return;
  if (gAbort) {
    PutMessage("Calculation Canceled");
    TakeBackTheStopOfTheWork();
  } else if (!gStepToldWhy) {
    PutMessage("Error calculating the Integrated Diffraction Pattern");
  }
  gStepToldWhy = false;
}

// The tilt series of a mono layer: the record (made when missing) gets the
// slices that keep every slice below the largest thickness for g-max, then
// the dialog and the run.
void calculateTiltSeries(TSimulation& s) {
  if (!s.fSpecimen) return;
  if (!s.fTiltSeriesRecord) {
    s.fTiltSeriesRecord = new TTiltSeriesRecord;
    s.fTiltSeriesRecord->Initialize(&s);
  }
  const double lambda = s.fMicroscope ? ElectronWavelength(double(s.fMicroscope->voltage)) : double(s.fWavelength);
  s.fTiltSeriesRecord->numSlices = TiltSeriesSliceCount(s.fSpecimen->mC, lambda, s.fSpecimen->mGMax);
  s.fSpecimen->SetTiltSeries(&s);
}

bool has(const TSimulation& s, uint16_t bits) { return (s.fStatus & bits) == bits; }

bool always(const TSimulation&) { return true; }

struct CommandEntry {
  unsigned long long code;
  void (*run)(TSimulation&);
  bool (*enabled)(const TSimulation&);
};

const CommandEntry kCommands[] = {
    {MessageId("calc"), calculate,
     [](const TSimulation& s) { return !has(s, kStatusPotentials | kStatusExitWaves | kStatusImages); }},
    {MessageId("clpp"), calculatePotentials, [](const TSimulation& s) { return !has(s, kStatusPotentials); }},
    {MessageId("clxw"), calculateExitWaves,
     [](const TSimulation& s) { return has(s, kStatusPotentials) && !has(s, kStatusExitWaves); }},
    {MessageId("clim"), calculateImages,
     [](const TSimulation& s) { return has(s, kStatusPotentials | kStatusExitWaves) && !has(s, kStatusImages); }},
    {MessageId("ipwf"), calculateImagePlaneWaves,
     [](const TSimulation& s) {
       return has(s, kStatusPotentials | kStatusExitWaves) && !has(s, kStatusImagePlaneWaves);
     }},
    {MessageId("tilt"), calculateTiltSeries,
     [](const TSimulation& s) { return s.fSpecimen && s.fSpecimen->mMonoLayer; }},
    // Accepted; the image scale needs nothing of the simulation.
    {MessageId("iscl"), [](TSimulation&) {}, always},
    {MessageId("cwpo"), [](TSimulation& s) { s.CalculateWeakPhaseObject(); }, always},
    {MessageId("ichi"), [](TSimulation& s) { s.CalculateIncoherentlySummedImages(); }, always},
    {MessageId("phni"), [](TSimulation& s) { s.CalculateFrozenPhononImages(); }, always},
    {MessageId("indp"), calculateIntegratedPattern, always},
    // On while the STEM set-up and the STEM library's runner are installed.
    {MessageId("stem"), RunSTEMCommand,
     [](const TSimulation& s) { return s.fSpecimen && HasSTEMInputDialog() && HasSTEMCalculationRunner(); }},
    // The Pendellösung plots of the beams the last run stored.
    {MessageId("dppl"), [](TSimulation& s) { s.PlotAmplitudesAndPhases(); },
     [](const TSimulation& s) { return s.fStoreAmplitudes; }},
    // Kinematical patterns; on while their options dialogs are installed.
    {MessageId("ring"), CalculateRingPattern, [](const TSimulation&) { return PatternCommandsAvailable(); }},
    {MessageId("sadp"), CalculateSADPattern, [](const TSimulation&) { return PatternCommandsAvailable(); }},
    {MessageId("kcbd"), CalculateKinematicalCBEDPattern,
     [](const TSimulation&) { return PatternCommandsAvailable(); }},
    // CBED by Bloch waves or multislice; on while the CBED library is installed.
    {MessageId("cbed"), [](TSimulation& s) { s.CalculateCBEDPattern(); },
     [](const TSimulation&) { return HasCBEDCalculation(); }},
    // On while its dialog is installed; checked while a fixed-size image is
    // requested (GetCommandStatus).
    {MessageId("magn"), [](TSimulation& s) { s.SetMagnification(); },
     [](const TSimulation& s) { return s.fDisplaySettings && HasFixedImageSettingsDialog(); }},
    // Option dialogs; on while the dialogs are installed.
    {MessageId("opdp"), [](TSimulation& s) { s.SetDiffPatternOptions(); },
     [](const TSimulation& s) { return s.fDPDataObject && HasDiffractionPatternOptionsDialog(); }},
    {MessageId("mont"), [](TSimulation& s) { s.SetMontageOptions(); },
     [](const TSimulation& s) { return s.fDisplaySettings && HasMontageDialog(); }},
};

const CommandEntry* findCommand(unsigned long long code) {
  for (const CommandEntry& entry : kCommands)
    if (entry.code == code) return &entry;
  return nullptr;
}

} // namespace

void TSimulation::SetMontageOptions() {
  if (fDisplaySettings) EditMontageOptions(*this);
}

void TSimulation::SetDiffPatternOptions() {
  if (fDPDataObject) EditDiffractionPatternOptions(*this);
}

bool TSimulation::CalculateCBEDPattern() { return RunCBEDCalculation(*this); }

void SaveAndShowResults(TSimulation& simulation, SimulationResultView view) { saveAndShow(simulation, view); }

SimulationCommandHooks SetSimulationCommandHooks(SimulationCommandHooks hooks) {
  SimulationCommandHooks previous = std::move(commandHooks());
  commandHooks() = std::move(hooks);
  return previous;
}

void SaveSimulationDocument(TSimulation& simulation) {
  if (commandHooks().saveDocument) commandHooks().saveDocument(simulation);
}

void TSimulation::DoCommand(unsigned long long code, bool* handled) {
  gCurrentSimulation = this;
  if (handled) *handled = false;
  fCommandStopped = false;
  if (fPath.isEmpty()) {
    const QString text = "You must save the structure file before you can run any calculation";
    if (commandHooks().warn)
      commandHooks().warn(text);
    else
      PutMessage(text);
    return;
  }
  const CommandEntry* entry = findCommand(code);
  if (entry) {
    SetCurrentTool(0);
    // The Option key held while the command is given selects the serial routes.
    useConcurrentCalculation = !EngineOptionKeyDown();
    TSpecimen::useConcurrentCalculation = useConcurrentCalculation;
    if (handled) *handled = true;
    entry->run(*this);
  }
  fCommandStopped = gAbort;
  // A stop of the script whose step the command was stays for the script.
  TakeBackTheStopOfTheWork();
}

bool TSimulation::GetCommandStatus(unsigned long long code, bool* enabled, bool* checked) {
  const CommandEntry* entry = findCommand(code);
  if (enabled) *enabled = entry && entry->enabled(*this);
  if (checked && code == MessageId("magn")) *checked = FixedImageRequested();
  return entry != nullptr;
}

void TSimulation::SetMagnification() {
  if (fDisplaySettings) EditFixedImageSettings(*fDisplaySettings);
}

bool TSimulation::FixedImageRequested() const { return fDisplaySettings && fDisplaySettings->createFixedImage; }


const char* SimulationCommandRequirement(unsigned long long code) {
  // A tilt series turns the whole specimen, which must be one unit cell.
  if (code == MessageId("tilt")) return "Needs Options > Unit Cell is Entire Specimen";
  // The phase-grating commands belong to layered structures only.
  if (code == MessageId("dfpg")) return "Needs a layered structure (File > New Layered Structure...)";
  if (code == MessageId("stpg")) return "Needs a layered structure with a phase grating defined";
  if (code == MessageId("clxw")) return "Needs a layered structure with a stacking sequence";
  if (code == MessageId("clim") || code == MessageId("ipwf"))
    return "Needs a layered structure whose exit wavefunctions are calculated";
  if (code == MessageId("dppl")) return "Needs a layered structure with a stacking sequence and stored reflections";
  return "";
}
