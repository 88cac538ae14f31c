#pragma once
// The simulation object: ties a specimen and a microscope to the output
// series the user asked for (thicknesses, focus values), keeps the sampling
// grid, the working arrays of a calculation, the open result files and the
// progress counters, and runs every calculation of the multislice engine.
//
// Ownership: a simulation made by a structure document uses the document's
// specimen and microscope; a copy owns its own; one made from a bare specimen
// has no microscope and leaves the specimen to its maker. Results are not
// kept in memory between the steps of a calculation: each step writes its
// result file (".pout", ".mout", ".hout", ".iout" beside the structure file)
// and the next reads it back.
//
// The calculations live in files of their own in this folder (potentials,
// phase gratings and propagators, exit waves, images, ...); each adds its
// members in its own block below.

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/messaging/Commander.h"
#include "core/numeric/Vectors.h"
#include "simulation/multislice/Propagator.h"
#include "core/progress/TProgressClient.h"
#include "simulation/specimen/AbsorptionControl.h"

class QFile;
class CellSlices;
class TArray;
class TArray3D;
class TMicroscope;
class TSpecimen;
class TStackingInfo;
class TQuorixDataObject;
class PDBStructure;
class TDPDataObject;
struct TDisplaySettings;
struct TTiltSeriesRecord;
struct STEMRecord;
struct CBEDRecord;
struct TiltDisc;
struct FrozenPhononOptions;

// The most slices one run calculates, and the most whose beam amplitudes
// the ".aout" file can hold (its slice count is a signed 16-bit field).
// The most slices one run calculates: far beyond any specimen an electron
// passes (a micrometre in slices of 1 Å is 10^4), and a bound on the run's
// time and its report.
inline constexpr int32_t kMaxTotalSlices = 1000000;
// Whether the log gets the line of slice m (from 0) of a run of total
// slices: every slice of a short run; of a long one the first
// kLoggedLeadingSlices, then the slice that ends each twentieth of the run,
// and the last.
inline constexpr int kLoggedLeadingSlices = 20;
inline bool LogsSliceLine(int m, int total) {
  if (m < kLoggedLeadingSlices || m >= total - 1) return true;
  const int step = total / 20 > 0 ? total / 20 : 1;
  return (m + 1) % step == 0;
}
inline constexpr int32_t kMaxStoredAmplitudeSlices = 32767;

// Open mode of a result file.
enum FileCode : int32_t { kReadFile = 0, kWriteFile = 1 };

// What a wave loaded for display shows.
enum DisplayObjectType : int32_t {
  kExitWaveComplex = 2,
  kExitWaveIntensity = 3,
  kExitWaveAmplitude = 4,
  kExitWavePhase = 5,
  kImageDisplay = 6,
  kImagePlaneWaveComplex = 7,
  kImagePlaneWaveIntensity = 8,
  kImagePlaneWaveAmplitude = 9,
  kImagePlaneWavePhase = 10
};

// Real space, or the Fourier transform of the loaded array.
enum DataSpaceRepresentation : int32_t { kRealSpace = 0, kReciprocalSpace = 1 };

// Bits of fStatus: what is up to date. kStatusNothing alone means nothing is
// calculated; a bit is only valid with every bit before it.
enum SimulationStatus : uint16_t {
  kStatusNothing = 1,
  kStatusPotentials = 2,
  kStatusExitWaves = 4,
  kStatusImages = 8,
  kStatusImagePlaneWaves = 16
};

// Result of the header check of a result file opened for reading.
enum ResultHeaderKind : int32_t {
  kNoResultHeader = 0,       // no magic: records from byte 0
  kOldResultHeader = 1,      // "QUORIXSIM": records from byte 32
  kResultHeader = 2,         // "QUORIXSIM-1" matching this simulation: byte 80
  kMismatchedResultHeader = 3 // another simulation's file (refused)
};

// The stored reflection (h, k, l, 0) of a beam whose amplitude is recorded.
struct TStoredBeam {
  double h = 0, k = 0, l = 0, zero = 0;
};

// What a picture under live microscope control tells about itself (the
// information record of the simulated image it is shown as).
struct LivePictureInfo {
  enum Kind { kOther = 0, kExitWave = 1, kImage = 2 } kind = kOther;
  int number = 1;          // its number in its series, from 1
  float thickness = 0.0f;  // an exit wave's thickness (Å)
};

class TSimulation : public TListener, public TProgressClient {
public:
  // Empty: no specimen, microscope or document, fStatus 1.
  TSimulation();
  // A bare specimen: no document and no microscope; the specimen stays its
  // maker's. The thickness and focus series are left to the caller.
  explicit TSimulation(TSpecimen* specimen);
  // A copy of another simulation with its own specimen and microscope.
  explicit TSimulation(TSimulation* other);
  // The simulation of a structure document: its specimen and microscope,
  // which stay the document's, its layered flag and its calculation state.
  // Defined with the document (simulation/document/SimulationFromDocument.cpp).
  explicit TSimulation(TQuorixDataObject* document);
  // The simulation of the structure file at the path (any kind a structure
  // document reads), made without a window, e.g. for a script. It opens a
  // new structure document, which becomes this simulation's own: the
  // document's simulation is this one (the one it made for itself is
  // replaced), so the document's updates and saves reach it, and the
  // document with its crystal, specimen and microscope is freed with this
  // simulation. A file that gives no document throws the document's text
  // ("File Does not exist", "Error", ...). Defined with the document
  // (simulation/document/SimulationFromStructureFile.cpp).
  explicit TSimulation(const QString& path);
  ~TSimulation() override;
  TSimulation(const TSimulation&) = delete;
  TSimulation& operator=(const TSimulation&) = delete;

  // A new simulation made by the copy constructor.
  virtual TSimulation* Copy();
  // The layers and stacking sequence of a layered simulation (which owns
  // them); null for every other kind. The layered structure file reads it.
  virtual TStackingInfo* GetStackingInfo() { return nullptr; }

  // ---- set-up and series (TSimulation.cpp, SimulationSeries.cpp) ----
  // Re-reads specimen, microscope and series after the parameters changed.
  void Update();
  // The sampling grid the specimen chooses for its g-max (which it may
  // lower, its own with it). Results stored on another grid are out of
  // date: a change of fNx, fNy, fNz or fGMax sets fStatus to nothing.
  void TakeSpecimenGrid();
  // Output thicknesses start, end, step (x, y, z of the vector, Å), moved to
  // whole slices when the potential is sliced within a cell; cellRepeat -1
  // takes the specimen's c.
  void SetThickness(TVector& thickness, float cellRepeat);
  // The focus series of the microscope, its step signed towards the end.
  void SetFocus();
  // fTotalSlices from the last thickness; warns once of an incomplete cell.
  // A thickness needing more than kMaxTotalSlices slices leaves
  // kMaxTotalSlices + 1, which CheckSliceCount refuses.
  virtual void SetNumSlices();
  // Whether a run of fTotalSlices slices can be done and recorded: an end
  // thickness of 0 or more (not NaN), a series with a step that does not
  // end below its begin, at most kMaxTotalSlices, and at most
  // kMaxStoredAmplitudeSlices when beam amplitudes are stored (".aout"
  // holds the count in 16 bits). False after a message giving the limit;
  // the callers then write nothing.
  bool CheckSliceCount() const;
  void SetSliceThickness();
  // Whether the wave at thickness t is an output.
  bool OutputThisThickness(float t);
  // Script setters: exit waves (and what depends on them) become invalid.
  void ChangeThickness(TVector& thickness);
  void ChangeFocus(TVector& focus);
  // Fills the montage table from the series; false (with a message) when
  // the series does not fit the table.
  bool SetMontageSequence();
  // Magnification... ('magn'): the fixed-image settings dialog on the
  // display settings (through the calculation dialogs' hook).
  void SetMagnification();
  // The check mark of 'magn': the display settings ask for a fixed image.
  bool FixedImageRequested() const;
  uint16_t MontageImage(int row, int column) const;

  // ---- crystal, zone axis and tilt (SimulationLattice.cpp) ----
  void SetLatticeParameterA(float a);
  void SetLatticeParameterB(float b);
  void SetLatticeParameterC(float c);
  void SetLatticeParameterAlpha(float degrees);
  void SetLatticeParameterBeta(float degrees);
  void SetLatticeParameterGamma(float degrees);
  float GetLatticeParameterA() const;
  float GetLatticeParameterB() const;
  float GetLatticeParameterC() const;
  float GetLatticeParameterAlpha() const;
  float GetLatticeParameterBeta() const;
  float GetLatticeParameterGamma() const;
  float GetA() const;
  float GetB() const;
  float GetC() const;
  float GetAlpha() const;
  float GetBeta() const;
  void SetZoneAxis(TVector& zone);
  float GetCrystalTiltAngle() const;     // mrad
  float GetCrystalTiltDirection() const; // degrees
  void SetCrystalTiltAngle(float milliradians);
  void SetCrystalTiltDirection(float degrees);

  // ---- files ----
  // fPath = path, then setFilePath.
  void SetFilePath(const QString& path);
  // fFilePath, fName (the base name without its last suffix) and their
  // Latin-1 copies.
  void setFilePath(const QString& path);
  // The document's PDB structure, if it has one (null without a document).
  // These three read the document: defined with it
  // (simulation/document/SimulationFromDocument.cpp), for its callers above
  // the engine.
  bool hasPDBStructure() const;
  PDBStructure* pdbStructure() const;
  // Stores the calculation state in the document's file when that file
  // holds no unsaved edits (TQuorixDataObject::SaveCalculationState); false
  // without a document or when the file was left alone.
  bool SaveSimulationFile();
  // Copies of the other simulation's tilt-series, STEM and CBED settings,
  // for those this one has none of (a document read back after Save As
  // keeps the settings used before).
  void TakeRunSettings(const TSimulation& other);
  // directory of fFilePath + "/" + fName + extension.
  QString ResultFilePath(const char* extension) const;
  // fStatus without the results whose files are missing beside the structure
  // file (and without what was calculated from them); the state a structure
  // file keeps is true only where its result files came along.
  uint16_t StatusOfExistingResults() const;

  // ---- result files (SimulationResultFiles.cpp) ----
  bool OpenPotentialFile(FileCode code);
  bool OpenPotentialFile(const QString& path);
  bool OpenExitWaveFunctionFile(FileCode code);
  bool OpenImagePlaneXWFFile(FileCode code);
  bool OpenImageFile(FileCode code);
  // A kind opened for writing is written to a temporary file beside the
  // result file. Finishing it puts it in the result file's place (false,
  // after a message, when that fails); closing it unfinished throws the new
  // records away and keeps the earlier file as it was. Closing a file opened
  // for reading just closes it; finishing it does the same.
  bool FinishPotentialFile();
  bool FinishExitWaveFunctionFile();
  bool FinishImagePlaneXWFFile();
  bool FinishImageFile();
  bool ClosePotentialFile();
  bool CloseExitWaveFunctionFile();
  bool CloseImagePlaneXWFFile();
  bool CloseImageFile();
  // Writes the array as the only record of a new ".pout" (made complex).
  bool StorePotential(TArray* potential);
  // Appends fPotential (made complex if it is real) as the next slice record
  // of the ".pout" opened with OpenPotentialFile(kWriteFile), which wrote its
  // header. The potential calculations write their slices, in slice order,
  // through this. False when no potential file is open, fPotential is not
  // fNx × fNy (the record would not fit the header) or the write fails.
  bool StorePotential();
  // The same for ".mout" (written unchanged).
  bool StoreExitWaveFunction(TArray* wave);
  // Appends fWaveFunction to the open ".mout".
  bool StoreExitWaveFunction();
  // Appends fImage to the open ".iout" (or ".hout" when image-plane waves
  // are being written).
  bool StoreImage();
  bool StoreImagePlaneWave();
  // Record n of the open ".pout" into fPotential, of ".mout" into
  // fWaveFunction; false when it lies beyond the file or the read fails.
  bool LoadPotential(int n);
  bool LoadExitWaveFunction(int n);
  // Opens for reading and checks the header; null (after a message) when
  // the file is missing, unreadable or another simulation's.
  QFile* OpenInputFile(const QString& path);
  // Creates or truncates the path and writes the header; null after a message.
  QFile* OpenOutputFile(const QString& path);
  // The same into a temporary file that replaces the path when finished
  // (FinishPotentialFile and the like); what opening a kind for writing uses.
  QFile* OpenReplacingOutputFile(const QString& path);
  // The opened file with its header written; null, after the message, when
  // it was not created or the header not written.
  QFile* StartedWithHeader(std::unique_ptr<QFile> file, bool created, const QString& path);
  virtual bool WriteHeaderInfo(QFile* file);
  virtual int ReadHeaderInfo(QFile* file);
  // Byte where records start for the last header check.
  qint64 RecordStart() const;
  // Record n read into a new array the caller owns; null on any failure.
  virtual TArray* ImageLoadPotential(int n, DataSpaceRepresentation space);
  TArray* ImageLoadExitWaveFunction(int n, DisplayObjectType type, DataSpaceRepresentation space);
  TArray* ImageLoadImagePlaneXWF(int n, DisplayObjectType type, DataSpaceRepresentation space);
  TArray* ImageLoadImage(int n, DataSpaceRepresentation space);
  // Focus and thickness of result n of an image series (thickness-major:
  // n / foci is the thickness index, n mod foci the focus index).
  float GetImageFocus(int32_t n) const;
  float GetImageThickness(int32_t n) const;

  // ---- print files (PrintFiles.cpp) ----
  bool OpenPotentialPrintFile();
  bool OpenMultiSlicePrintFile();
  static void ClosePrintFile();

  // ---- stored beam amplitudes (StoredAmplitudes.cpp) ----
  // Records the stored beams of the current reciprocal-space wave for
  // slice fCurrentSlice.
  void StoreAmplitudesAndPhases();
  // Writes ".aout" and releases fStoredAmplitudes.
  virtual bool WriteStoredAmplitudes();
  // Reads ".aout" and opens the amplitude window through its hook.
  virtual bool PlotAmplitudesAndPhases();
  // The thickness increment of every slice written to ".aout".
  virtual std::vector<float> StoredAmplitudeIncrements() const;

  // ---- phase gratings and propagators (SimulationGratings.cpp) ----
  // fPotential turned into fPhaseGrating (the same array or a copy) with
  // fAbsorption; here the imaginary potential always absorbs.
  void CalculatePhaseGrating();
  // In place on the potential, by fAbsorption's model.
  void CalculatePhaseGrating(TArray* potential);
  // fPropagator (complex fNx × fNy, made by the caller) for one slice,
  // with the factor 1/(fNx·fNy).
  void CalculatePropagator();
  // The same into the target without the factor; fNx, fNy become its size.
  void CalculatePropagator(TArray* target);
  // Zeroes the elements of a reciprocal-space array beyond gMax.
  void LimitResolution(TArray* reciprocal, float gMax);
  ReciprocalGrid SpecimenReciprocalGrid() const;
  PropagatorSettings SlicePropagatorSettings() const;
  // σ of the microscope's voltage, in double precision (0 without one).
  double RunInteractionConstant() const;

  // ---- multislice exit waves (ExitWaves.cpp) ----
  // A full run from the unit plane wave: every output thickness appended to
  // ".mout"; with verbose, the report (".m_prnt" and log) and status lines.
  virtual bool CalculateExitWaveFunctions(bool verbose);
  // The same from the incident wave of a file (LoadExternalWaveFunction);
  // the command layer passes the path it asked for when the Option key was
  // held.
  bool CalculateExitWaveFunctions(bool verbose, const QString& incidentWavePath);
  // The same from a copy of start (complex fNx × fNy).
  bool CalculateExitWaveFunctions(TArray* start, bool verbose);
  // The exit wave after fTotalSlices slices into fWaveFunction, left as its
  // unscaled forward transform; no file, no report.
  virtual bool CalculateNewExitWaveFunction();
  // Reads an incident wave into fWaveFunction from a file: a result file
  // whose header fits this simulation, or raw complex floats from byte 0.
  bool LoadExternalWaveFunction(const QString& path);
  // Asks for the file through the chooser hook (ExitWaves.h).
  bool LoadExternalWaveFunction();
  // The wave after each slice of the thickness (rounded to whole slices and
  // to whole cells of a sliced cell) as sections of a new volume; null when
  // stopped or on failure.
  TArray3D* PropagateExitWaveFunction(float thickness);

  // ---- the structure file of the simulation (SimulationStructureFile.cpp) ----
  // Writes the specimen in its own cell (P 1, zone [001]) with the
  // microscope and series as a structure text file ".at".
  bool save(const char* name);

  // ---- images through the objective lens (SimulationImages.cpp) ----
  // Every image of the thickness x focus series from the records of ".mout"
  // into ".iout", thickness outer, focus inner: linear images (transfer
  // function with coherence envelopes) in parallel, non-linear images from
  // the beam pairs of the aperture.
  virtual bool CalculateImages(bool verbose);
  // The complex image-plane wave of every (thickness, focus) pair by linear
  // imaging into ".hout".
  bool CalculateImagePlaneWaveFunctions();
  // Applies fPhasePlate to the wave spectrum in fWaveFunction and lists the
  // beams inside the objective aperture above the intensity threshold.
  void SetImageReflections();
  // A new complex fNx x fNy array (reciprocal storage) holding the transfer
  // function E_t E_s e^(-i chi) at fCurrentFocus; the caller deletes it.
  TArray* CalculateCTF();
  // fImage = the spectrum in fWaveFunction x transfer function / (nx ny).
  void ApplyKinematicalLens(bool verbose);
  // The thickness at which the multislice wrote exit-wave record t.
  float ExitWaveThickness(int t) const;
  // Frequency indices (h, k) in Cartesian components (1/Å) by the
  // specimen's reciprocal metric.
  void FrequencyComponents(double h, double k, double* kx, double* ky) const;

  // ---- non-linear imaging (NonLinearImaging.cpp) ----
  // The image spectrum of the beam pairs of the image-beam list into fImage
  // on this thread, with progress and Stop when verbose.
  virtual void ApplyLens(bool verbose);
  // The same split by outer beam over the part threads; the caller waits.
  // Each task adds one cycle to the progress display only while
  // fImageTasksCounted is set: the image series counts its bar in tasks,
  // while a tilt series or the frozen phonons count tilts or slices, which
  // the tasks must not advance. Throws std::bad_alloc when the tasks'
  // partial spectra cannot be had.
  virtual void CalculateConcurrentImage();
  bool fImageTasksCounted = false;

  // ---- incoherent images (IncoherentImages.cpp) ----
  // The intensity averaged over tiltRings rings of beam tilts and focusValues
  // focus values, from the wave spectrum in fWaveFunction at fCurrentFocus,
  // into fImage (real). Needs fImage and the image-beam lists; false (with a
  // message for counts below 1 or rings above kMostIncoherentTiltRings) when
  // refused or stopped.
  bool CalculateIncoherentlySummedImages(int tiltRings, int focusValues);
  // The command: options through the dialog hook, then one averaged image
  // per (thickness, focus) pair to the output hook. Missing potentials or
  // exit waves are calculated instead (and the document saved), no images.
  bool CalculateIncoherentlySummedImages();
  // The tilt disc of N rings over the microscope's convergence.
  TiltDisc IncoherentTiltDisc(int rings) const;
  // fPhasePlate = the microscope's plate centred on the optic axis (h0, k0)
  // in frequency pixels, in reciprocal storage.
  void placePhasePlate(double h0, double k0);

  // ---- frozen-phonon images (FrozenPhononImages.cpp) ----
  // Images averaged over configurations of thermally displaced atoms, each
  // a multislice of its own (in parallel, on its own specimen copy and
  // random stream), options through the dialog hook, results to the output
  // hook; the average potentials, slice potentials and exit waves when the
  // options ask for them. False when cancelled, refused or stopped; a run
  // that would not fit in the memory that can be had is refused before it
  // starts, one that runs out of memory is reported as such.
  bool CalculateFrozenPhononImages();

  // ---- weak-phase-object series (WeakPhaseObject.cpp) ----
  // One image per resolution limit from the projected potential's Fourier
  // coefficients, options through the dialog hook, images to the output
  // hook (montage or 3-D image); the sampling is restored afterwards.
  bool CalculateWeakPhaseObject();

  // ---- integrated diffraction pattern (IntegratedDiffractionPattern.cpp) ----
  // Multislice runs over a disc of incident tilts summed into one pattern in
  // which every reflection is a disc; options through the dialog hook, the
  // pattern to the output hook. False only when the potential or an array
  // cannot be had.
  virtual bool CalculateIntegratedDiffractionPattern();

  // ---- option dialogs of the simulation (SimulationCommands.cpp) ----
  // 'mont': the montage dialog on fDisplaySettings; 'opdp': the
  // diffraction-pattern options dialog on fDPDataObject (through the
  // CalculationHooks dialogs; nothing without them).
  void SetMontageOptions();
  void SetDiffPatternOptions();

  // ---- commands (SimulationCommands.cpp) ----
  // Runs the command of a simulation code (the calculation chain 'calc',
  // its steps 'clpp', 'clxw', 'clim', 'ipwf', 'iscl', and the calculations
  // 'cwpo', 'ichi', 'phni', 'indp', and the option dialogs 'mont', 'opdp'); handled is true
  // for those codes only. Codes of calculations that are not built yet are
  // neither handled nor enabled. The stop request is cleared at the end;
  // fCommandStopped tells whether the command's run was stopped.
  void DoCommand(unsigned long long code, bool* handled) override;
  bool fCommandStopped = false;
  using TListener::GetCommandStatus;
  bool GetCommandStatus(unsigned long long code, bool* enabled, bool* checked) override;

  // ---- the potential driver (PotentialDriver.cpp) ----
  // The slice potentials of one cell into a new ".pout", in slice order (the
  // first step of the chain): fixes the grid (fNz a multiple of
  // fSlicesPerCell), takes the route of PotentialRoute() and, with report,
  // writes the print file (always on the serial 2-D routes) and shows
  // progress. False after a failure or a stop; a slice that was not
  // finished is never written.
  virtual bool CalculatePotential(bool report);
  // All slice potentials of the cell as new arrays (each with its task
  // record) appended to the list; false on an allocation failure or a stop.
  bool CalculatePotentials(QList<TArray*>& slices);
  // Every sub-slice potential by one task per slab, written to the open
  // ".pout"; false on a failure or a stop.
  virtual bool CalculateConcurrentPotentials();
  // The route CalculatePotential takes for the current settings, switch and
  // Shift key (PotentialDriver.h).
  int PotentialRoute() const;
  // fNz lowered to a multiple of fSlicesPerCell (fSlicesPerCell when that
  // would be 0).
  void FitPlanesToSlices();

  // ---- tilt series (TiltSeries.cpp) ----
  // The series of fTiltSeriesRecord (made and initialised when missing) for
  // output kinds 0 to 4; true when every tilt was written. The simulation's
  // series and slicing are restored afterwards (the grid, g-max and
  // fSlicesPerCell keep the run's values).
  bool CalculateTiltSeries();
  // The STEM tilt series, through the STEM simulation's hook.
  virtual bool CalculateSTEMTiltSeries();
  // The CBED command: the parameter dialog on a CBED copy of the simulation,
  // then the Bloch-wave or multislice pattern (through the CBED library's
  // hook); false when cancelled, failed or not installed.
  bool CalculateCBEDPattern();

  // ---- live microscope control (LiveMicroscopeControl.cpp) ----
  // On a copy of a simulation that one picture owns: prepares the arrays,
  // the grating of the first slice and the propagator, and loads the stored
  // exit wave the picture was made from into fWaveFunction (reciprocal
  // space). False, after a message, when a file cannot be read.
  virtual bool InitializeLiveMicroscopeControl(const LivePictureInfo& picture);
  // The image (type 6) again from the kept wave at the microscope's focus.
  virtual void UpdateLiveMicroscopeImage(DisplayObjectType type);
  // A new propagator for fCrystalTilt, then as the thickness update.
  virtual void UpdateLiveTiltImage(DisplayObjectType type);
  // The wave through fCurrentThickness (at least one slice) and the
  // picture of the type in fImage; a failure leaves fImage as it was.
  virtual void UpdateLiveThicknessImage(DisplayObjectType type);
  // Releases the arrays of live control.
  void endLiveMicroscopeControl();

  // ---- potentials on the part threads (SimulationPotentialTasks.cpp) ----
  // Virtual: the refinement simulation replaces them with its own.
  // One array per slice of the specimen (mNumSlices), by atom height, each
  // with its task record, appended to the list (the caller owns both).
  virtual void CalculateConcurrentPotentials(QList<TArray*>& slices);
  // The projected potential of the cell into the array, its coefficient rows
  // and transform lines shared by the part threads.
  virtual void CalculateConcurrent2DPotential(TArray* potential);
  // The 3-D potential of the cell into the array (the callers pass it zero),
  // likewise.
  virtual void CalculateConcurrent3DPotential(TArray3D* potential);

  // ---- members, in the documented order ----
  TTiltSeriesRecord* fTiltSeriesRecord = nullptr;
  STEMRecord* fSTEMRecord = nullptr;
  CBEDRecord* fCBEDRecord = nullptr;        // owned, copied with the simulation
  TStoredBeam* fStoredBeamIndices = nullptr; // fNumStoredBeams entries, owned
  bool fKinematicalImaging = false;
  TSpecimen* fSpecimen = nullptr;
  TMicroscope* fMicroscope = nullptr;
  // Not owned; the engine asks it through DocumentOfSimulation.h.
  TQuorixDataObject* fDataObject = nullptr;
  uint16_t fStatus = kStatusNothing;
  bool fLayered = false;
  TVector fZoneAxis;
  TVector fCrystalTilt; // Gx, Gy, tilt angle (rad), direction (degrees)
  TVector fBeamTilt;
  bool fInputComplex = false;
  bool fOutputComplex = false;
  int32_t fNx = 0, fNy = 0, fNz = 0;
  float fGMax = 0.0f;
  float fThicknessStart = 0.0f, fThicknessEnd = 0.0f, fThicknessStep = 0.0f;
  float fFocusStart = 0.0f, fFocusEnd = 0.0f, fFocusStep = 0.0f;
  float fCurrentThickness = 0.0f, fCurrentFocus = 0.0f;
  float fWavelength = 0.0f;
  float fSliceThickness = 0.0f;
  float fLastOutputThickness = 0.0f;
  // fTotalCycles, fCyclesCompleted, fElapsedTime, fTimer: TProgressClient.
  AbsorptionControl fAbsorption;
  TDPDataObject* fDPDataObject = nullptr;
  TDisplaySettings* fDisplaySettings = nullptr; // owned
  int32_t fNumFocus = 1;
  int32_t fNumThickness = 1;
  int32_t fNumSlices = 1;
  int32_t fSlicesPerCell = 1;
  int32_t fCurrentSlice = 0;
  int32_t fTotalSlices = 0;
  int32_t fNumStoredBeams = 0;
  bool fStoreAmplitudes = false;
  bool fUse3DPotential = false;
  TArray* fPotential = nullptr;         // owned
  TArray* fPhaseGrating = nullptr;      // not owned
  TArray* fPropagator = nullptr;        // owned
  TArray* fWaveFunction = nullptr;      // owned
  TArray* fImagePlaneWave = nullptr;    // not owned
  TArray* fImage = nullptr;             // owned
  TArray* fImageBeams = nullptr;        // owned
  TArray* fStoredAmplitudes = nullptr;  // owned
  TArray* fPhasePlate = nullptr;        // owned
  int32_t fNumImageBeams = 0;
  int32_t* fImageBeamH = nullptr;       // owned
  int32_t* fImageBeamK = nullptr;       // owned
  QString fPath;
  QString fName;
  QString fFilePath;
  char fNameC[256] = {};
  char fFilePathC[256] = {};
  QFile* fExitWaveFile = nullptr;
  QFile* fPotentialFile = nullptr;
  QFile* fImageFile = nullptr;
  QFile* fImagePlaneWaveFile = nullptr;
  int32_t fInputHeaderKind = kNoResultHeader;
  // The run identity of each result file, by path, that this simulation
  // wrote last (or, for files of an earlier session, read first). Another
  // simulation of the same structure writes the same files: one of another
  // identity holds that simulation's results, not this one's.
  QHash<QString, quint64> fResultIdentities;
  // The identity the header of a file being written gets.
  quint64 fOutputIdentity = 0;
  // A copy owns its specimen (and its microscope, when it has one).
  bool mOwnsSpecimen = false;
  // The document a simulation made from a path owns (fDataObject then),
  // released after everything else with the deleter its maker set.
  std::unique_ptr<TQuorixDataObject, void (*)(TQuorixDataObject*)> mOwnedDocument{nullptr, nullptr};

  // Calculations use the part threads when set (every command sets them anew).
  static bool useConcurrentCalculation;

protected:
  // LiveMicroscopeControl.cpp: the arrays of live control (made afresh, or
  // only those missing), the base propagation through fCurrentThickness,
  // and the picture of a display type from the wave in fWaveFunction.
  bool allocateLiveArrays(bool fresh);
  bool propagateLive(bool recomputePropagator);
  void finishLivePicture(DisplayObjectType type);
  // ExitWaves.cpp
  bool allocateRunArrays();
  void freeRunArrays();
  // SimulationSetup.cpp
  void makeDisplaySettings();

private:
  void setLatin1Name();
  void takeSlices();
  void afterLatticeChange();
  void setEdge(int edge, float x);
  void setAngle(int angle, float degrees);
  float tiltWavelength() const;
  void setTilt(float theta, float phi, float directionDegrees);
  void takeSpecimenSettings();
  void takeMicroscopeSettings();
  void takeGridAndSlices();
  void makeStoredBeamTables();
  void freeStoredBeamTables();
  int thicknessCount() const;
  bool openKind(QFile*& member, const char* extension, bool complex, FileCode code);
  bool finishKind(QFile*& member);
  bool appendRecord(QFile* file, const TArray* array);
  void limitExitWaveResolution(TArray* wave);
  TArray* loadForDisplay(const char* extension, int n, bool complexRecord, bool potentials);
  // A result file of this simulation whose header does not match it (made
  // with other settings) cannot be read: nothing stored counts as
  // calculated, and the log says what calculates it again.
  void forgetMismatchedResults(const QString& path);
  // True, after a message and with what was made from the file no longer
  // counted as calculated, when the open result file was written by a run
  // of another simulation since this one wrote (or first read) it.
  bool replacedByAnother(QFile& file);
  bool openPrintFile(const char* extension);
  // ExitWaves.cpp
  bool runExitWaves(bool verbose, const TArray* start, const QString& incidentWavePath);
  bool loadCellGratings(CellSlices& cell, bool handleEvents);
  void writeRunReport(bool startForm);
  // PotentialDriver.cpp
  bool appendPotentialRecord(const TArray* slice);
  bool runPotentialRoute(int route, bool report);
  bool run3DPotentialRoute(int route, bool report);
  bool runSubSlices(bool report);
  // The progress cycles of a whole run of the route.
  int potentialRunCycles(int route) const;
  void endPotentialRun();
  // FrozenPhononImages.cpp: the run of the options given, its size checked
  // first; imaged counts the configurations added to the sums. An
  // allocation failure leaves it as std::bad_alloc, the progress display
  // still open.
  bool runFrozenPhonons(const FrozenPhononOptions& options, int& imaged);
};

// The simulation that last received a command.
extern TSimulation* gCurrentSimulation;
// Called with each simulation as it is destroyed, on the thread that
// destroys it, by whoever refers to simulations it does not own (the script
// values); none by default.
using SimulationDestroyedHook = void (*)(const TSimulation* simulation);
void SetSimulationDestroyedHook(SimulationDestroyedHook hook);
// Once-only flag of the incomplete-cell warnings; the parameter dialog
// clears it when the user accepts new parameters.
extern bool gHaveWarnedAboutIncompleteCell;
// Resolution of loaded exit waves and whether it is limited below g-max.
extern float gExitWFResolution;
extern bool gExitWFResolutionLimited;
// Phases of exit waves shown in real space run from 0 to 2π instead of ±π.
extern bool gExitWavePhaseScaleZeroToTwoPi;
