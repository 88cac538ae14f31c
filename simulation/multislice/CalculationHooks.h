#pragma once
// What the weak-phase-object, incoherent, frozen-phonon and integrated
// diffraction-pattern calculations need of the interface, without depending
// on it: the dialogs that edit their option records, and the windows that
// show their results.
//
// Option dialogs: each hook edits the record (filled with its defaults, or
// with the simulation's values) and returns whether it was accepted. Without
// a hook the record is taken as it is, so headless callers run on the
// defaults.
//
// Results: each hook takes ownership of what it is given. Without a hook an
// image goes to the image display (ShowImportedImage, which shows it in an
// image window, or describes it in the log when there is none), a stack as
// its first image with the stack, and a 3-D image as a stack of its sections.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TImage;
class TImage3D;
class TImageStack;
class TCBEDSimulation;
class TSimulation;
struct CBEDRecord;
struct DiffractionPatternRecord;
struct TDisplaySettings;
struct FrozenPhononOptions;
struct STEMRecord;
struct IncoherentImageOptions;
struct TWPOCalculation;

struct CalculationOptionDialogs {
  std::function<bool(TWPOCalculation& record)> weakPhaseObject;
  std::function<bool(IncoherentImageOptions& options, const QString& title)> incoherentImages;
  std::function<bool(FrozenPhononOptions& options, const QString& title)> frozenPhonons;
  std::function<bool(DiffractionPatternRecord& record, const QString& title)> diffractionPattern;
  // The fixed-size image settings ('magn'); the dialog writes the record on OK.
  std::function<void(TDisplaySettings& settings)> fixedImageSettings;
  // The simulation's own option dialogs ('mont', 'opdp'): each runs its
  // dialog modally on the simulation's record (display settings, or
  // diffraction-pattern options), titled after the simulation's file.
  std::function<void(TSimulation& simulation)> montage;
  std::function<void(TSimulation& simulation)> diffractionPatternOptions;
  // The STEM set-up ('stem'): edits the record; Cancel leaves it as it was.
  std::function<bool(STEMRecord& record, const QString& title)> stemInput;
  // The CBED parameter dialog ('cbed'), modal on the CBED simulation and its
  // record; true when accepted.
  std::function<bool(TCBEDSimulation& simulation, CBEDRecord& record)> cbedParameters;
};

// The positions a stopped STEM scan holds: 1 for each of its width × height
// positions (row-major, as the scan's output pixels) that was scanned, 0
// for the others. Empty for a whole scan.
struct STEMScanHeld {
  int width = 0, height = 0;
  std::vector<uint8_t> scanned;
  bool Whole() const { return scanned.empty(); }
};

struct SimulationOutputHooks {
  // An image where the simulation's results are shown (integrated
  // diffraction pattern, CBED pattern, STEM scan images).
  std::function<void(TSimulation& simulation, TImage* image)> showImage;
  // A named stack of images (the STEM run's potentials).
  std::function<void(TSimulation& simulation, TImageStack* stack)> showStack;
  // A 3-D image (the weak-phase-object series collected in a stack).
  std::function<void(TSimulation& simulation, TImage3D* volume)> showVolume;
  // The structure display window's montage of weak-phase-object images:
  // begin (once per series, before the first image), place one image (false
  // when it no longer fits; the hook then says so and the series ends), end.
  std::function<void(TSimulation& simulation)> beginMontage;
  std::function<bool(TSimulation& simulation, TImage* image)> placeMontageImage;
  std::function<void(TSimulation& simulation)> endMontage;
  // The ring-resolved STEM volumes, one per output thickness (section k the
  // intensity in ring k of the run's record, mNumDetectorRings rings of
  // mDetectorRingWidth 1/Å), and what a stopped scan holds of them; the hook
  // takes them. Without it each volume is shown as a 3-D image.
  std::function<void(TSimulation& simulation, std::vector<TImage3D*> volumes, STEMScanHeld held)> showSTEMRings;
  // A 3-D result that opens in a window of its own rather than in the
  // structure display window (the 4-D STEM data set); the hook takes it.
  // Without it the volume goes to showVolume.
  std::function<void(TSimulation& simulation, TImage3D* volume)> showVolumeInOwnWindow;
};

// Install the hooks; each returns the ones installed before.
CalculationOptionDialogs SetCalculationOptionDialogs(CalculationOptionDialogs dialogs);
SimulationOutputHooks SetSimulationOutputHooks(SimulationOutputHooks hooks);

// The CBED command's calculation, installed by the CBED library (the
// command is on only while it is installed); returns the one before.
using CBEDCalculation = std::function<bool(TSimulation& simulation)>;
CBEDCalculation SetCBEDCalculation(CBEDCalculation calculation);
bool HasCBEDCalculation();
bool RunCBEDCalculation(TSimulation& simulation);

// The calculations' side of the hooks.
bool EditWPOCalculation(TWPOCalculation& record);
bool EditIncoherentImageOptions(IncoherentImageOptions& options, const QString& title);
bool EditFrozenPhononOptions(FrozenPhononOptions& options, const QString& title);
bool EditDiffractionPatternRecord(DiffractionPatternRecord& record, const QString& title);
// Whether the fixed-image dialog is installed ('magn' is on only then), and
// its run (nothing without it).
bool HasFixedImageSettingsDialog();
void EditFixedImageSettings(TDisplaySettings& settings);
// Whether the montage and pattern-option dialogs are installed ('mont' and
// 'opdp' are on only then), and their runs (nothing without them).
bool HasMontageDialog();
bool HasDiffractionPatternOptionsDialog();
void EditMontageOptions(TSimulation& simulation);
void EditDiffractionPatternOptions(TSimulation& simulation);
// Whether the STEM set-up is installed ('stem' is on only then), and its run
// (false without it).
bool HasSTEMInputDialog();
bool EditSTEMRecord(STEMRecord& record, const QString& title);
// The CBED parameter dialog; without one the record is taken as it is.
bool EditCBEDParameters(TCBEDSimulation& simulation, CBEDRecord& record);
void ShowSimulationImage(TSimulation& simulation, TImage* image);
void ShowSimulationStack(TSimulation& simulation, TImageStack* stack);
void ShowSimulationVolume(TSimulation& simulation, TImage3D* volume);
void ShowSimulationVolumeInOwnWindow(TSimulation& simulation, TImage3D* volume);
// A named stack in an image window of its own, whatever shows the
// simulation's other results (the slice potentials and exit waves of frozen
// phonons): its first image with the stack goes to the image display of files
// read (ShowImportedImage), as an image of its own does.
void ShowStackInOwnWindow(TImageStack* stack);
void ShowSTEMRingVolumes(TSimulation& simulation, std::vector<TImage3D*> volumes, STEMScanHeld held = {});
void BeginWPOMontage(TSimulation& simulation);
bool PlaceWPOMontageImage(TSimulation& simulation, TImage* image);
void EndWPOMontage(TSimulation& simulation);
