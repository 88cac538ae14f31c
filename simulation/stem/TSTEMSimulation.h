#pragma once
// The calculation object of a STEM run: a full copy of the user's simulation
// (its own specimen, microscope and STEM record, TSimulation(TSimulation*)),
// made right before a calculation and deleted after it, so a run never
// changes the document except through what its caller copies back. Its
// output thicknesses are snapped to whole unit cells. It adds no data.
//
// Every run describes its grid once (STEMGrid.h): the probe window on the
// pixels of the potential grid at the cell angle; the probe, the propagator,
// the detectors and the point spread all come from that description.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "simulation/multislice/TSimulation.h"
#include "simulation/stem/STEMGrid.h"

class TArray;
struct LayerSliceSequence;
struct STEMScanCapture;

// The output thicknesses of a STEM run on whole cells of edge `cell` (Å)
// along the beam, with rounding half away from zero: the start rounded to a
// whole number of cells, at least one; the step likewise (0 allowed); the
// number of steps to the end rounded, at least 0, so an end below the start
// or a step of 0 gives one thickness, the start.
struct STEMThicknessSeries {
  float start = 0.0f, end = 0.0f, step = 0.0f;
  int count = 1;
};
STEMThicknessSeries SnapSTEMThicknesses(double start, double end, double step, double cell);

// Installs the STEM tilt series as the tilt series' hook, so that
// TSimulation::CalculateSTEMTiltSeries runs it on a STEM copy of the
// simulation.
void InstallSTEMTiltSeries();
// Installs the runner of the simulation's 'stem' command (STEMCommand.h):
// the calculation the accepted set-up chose, on a STEM copy.
void InstallSTEMCalculations();

class TSTEMSimulation : public TSimulation {
public:
  // A copy of the source with its thickness series on whole cells.
  explicit TSTEMSimulation(TSimulation* source);
  ~TSTEMSimulation() override;

  // A layered source's slices: its layers read from their files, its
  // sequence as the run's slices and the whole stack as the one output
  // thickness; the scans then go through the layers instead of the
  // specimen's unit cell. True for a source without layers; false, after a
  // message, when a layer cannot be read.
  bool TakeLayers(TSimulation& source);
  bool HasLayers() const { return bool(fLayers); }

  // The probe window of the record (mProbeSize pixels square) on the
  // record's sampling mSampling, at the specimen's cell angle γ. Not valid
  // without a record.
  STEMGrid ProbeGrid() const;

  // The probes of STEMProbe.h from the record's microscope part and
  // convergence angle mProbeAngle; null without a record or for a grid that
  // is not valid. The Hankel construction is chosen by the caller (the
  // command layer reads the Option key through the engine hooks).
  std::unique_ptr<TArray> CalculateSTEMProbe(const STEMGrid& grid) const;
  std::unique_ptr<TArray> CalculateFocussedSTEMProbe(const STEMGrid& grid, bool hankel) const;
  // fPropagator (made or remade to the grid's size) for one slice of
  // fSliceThickness at the record's wavelength; false without a record or
  // for a grid that is not valid.
  bool CalculateSTEMProbePropagator(const STEMGrid& grid);

  // ---- STEM images and line scans (STEMImages.cpp) ----
  // The annular-detector images of the record's scan area, one per output
  // thickness, to the output hook showImage. Refused, with a message and
  // nothing computed, for a scan step below 1 or a frozen-phonon count below
  // 1. Frozen phonons average the detector intensities of whole scans, one
  // configuration each (drawn on the stream of fFrozenPhononSeed and its
  // number). A stop keeps the finished configurations (the partial first one
  // when none finished). False when refused or out of memory.
  bool CalculateConcurrentMultisliceSTEMImage();
  // The same along the record's line (one row per thickness); also refused
  // for a line shorter than one scan step.
  bool CalculateConcurrentMultisliceLineScanSTEMImage();

  // The diffraction intensity at every position of the area scan and every
  // output thickness, as the volume "4D STEM Diffraction Patterns" to the
  // output hook showVolume: N × N sections with zero frequency at (N/2, N/2),
  // the pattern of point p, line l and thickness t at section
  // p + points·(l + lines·t). The run is the area scan's (same grid,
  // gratings and frozen-phonon configurations), so a pattern summed over a
  // detector is that detector's image pixel; each position's patterns are
  // the mean of the configurations it went through. A volume too large for
  // the machine is refused before anything is allocated.
  bool CalculateConcurrentMultislice4DSTEMImage();

  // The probe at the record's mScanLineStart (fractions of the cell; 1 is
  // the edge, as 0) propagated through round(end thickness / Δz) slices of
  // the area scan's gratings on the calling thread, the complex real-space
  // wave after each slice one section of "Probe Propagation 3D" to
  // showVolume. The window reads the gratings periodically. A stop discards
  // the sections (true); false when a work array cannot be had.
  bool CalculateConcurrentMultisliceSTEMProbePropagation();

  // The four segments of the differential-phase-contrast detector on the
  // area scan's grid (STEMQuadrantDetector between the record's detector
  // angles), shown through showImage as "DPC Segment 1" to "DPC Segment 4":
  // real masks in transform order, marked as reciprocal-space data, at the
  // reciprocal cell angle. No image is computed. Returns 0.
  int CalculateMultisliceDPC_STEMImage();

  // The STEM tilt series of the simulation's tilt-series record: at every
  // tilt the specimen's layer turned about the record's axis, the area
  // scan of one cell with the annular detector, the image to the record's
  // destination through the tilt series' writer, in tilt order. Integer
  // data types store intensity × k + b of the record, saturated; real types
  // the intensities. A stop ends the series after the tilt in progress and
  // writes the tilts completed. The specimen is left as it was. True when
  // the series ran to its end.
  bool CalculateSTEMTiltSeries() override;

  // The run seed of the frozen-phonon configurations; 0 draws one per run.
  std::uint64_t fFrozenPhononSeed = 0;

private:
  std::unique_ptr<LayerSliceSequence> fLayers;

  enum class STEMScanKind { Area, Line, Patterns };
  // With a capture, the area scan's first image goes there instead of the
  // output hook, and the caller shows the progress dialog.
  bool RunSTEMScan(STEMScanKind kind, STEMScanCapture* capture = nullptr);
  // The notes on the set-up the run has said (a probe window too small, a
  // detector beyond the band limit): the scans of a series, one per tilt,
  // say each note once. Empty at the start of every run.
  QStringList fNotesSaid;
  void sayOncePerRun(const QString& note);
};
