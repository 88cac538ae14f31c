#pragma once
// What the transport-of-intensity, full-resolution and Schiske runs share:
// the stop dialog they show while they run, reading the planes of a series
// and making them ready (defects, filters, normalisation, alignment), with
// the cancel checks between the steps.

#include <QList>
#include <QString>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TMicroscope;
class TImage;
struct TIERecord;

// The stop dialog of a run: a non-modal dialog with the text whose Stop
// button sets gAbort, made by the maker the application installs; it closes
// when the returned object is deleted. Without a maker nothing is shown.
using StopDialogMaker = std::function<QObject*(const QString& text)>;
StopDialogMaker SetStopDialogMaker(StopDialogMaker maker);

class RunStopDialog {
public:
  explicit RunStopDialog(const QString& text);
  ~RunStopDialog();
  RunStopDialog(const RunStopDialog&) = delete;
  RunStopDialog& operator=(const RunStopDialog&) = delete;

private:
  QObject* mDialog = nullptr;
};

// Lets the interface handle its events (the Stop button, the cancel key).
void ProcessRunEvents();

// The planes firstIndex, firstIndex + increment, … up to lastIndex of the
// record's series: stack planes, or the numbered files read by the file
// format. False, after a message, for an empty series, a file that cannot be
// read ("Canceled. Could not open file NAME") and a plane sized unlike the
// first (naming its file or plane); nothing is kept then.
bool ReadFocalSeriesPlanes(const TIERecord& record, std::vector<std::unique_ptr<TImage>>& planes);

// The normalisation area: the normalisation rectangle relative to the
// reconstruction rectangle, clipped to 0 … 1; the whole image (0, 0, 1, 1)
// when it lies outside.
struct NormalizationArea {
  float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
};
NormalizationArea RelativeNormalizationArea(const TIERecord& record);

// Every plane whose minimum is below 0 has it subtracted (the GUI handles
// its events before each; a cancel request ends the loop, left set).
void SubtractNegativeMinima(const QList<TImage*>& planes);
// Each plane divided by its mean over the normalisation area (a mean of
// magnitude 0.001 or less adds 1 instead); without normalizeEachImage only
// the planes whose mean differs from the series mean by more than 0.1, by
// the series mean.
void NormalizeSeriesPlanes(const TIERecord& record, const QList<TImage*>& planes);

// How the preparation reports a cancel: each run has its own words.
struct PlanePreparation {
  // Called when a cancel check finds gAbort set (after it was cleared).
  std::function<void()> reportCancel;
};

// CCD defects (unless simulated), the record's pre-processing (filters, then
// a negative minimum subtracted), normalisation and alignment (asked for and
// the images not simulated: a simulated series is registered), with the
// cancel checks after the planes were taken, after pre-processing and after
// alignment. False when a check found gAbort set.
bool PrepareFocalSeriesPlanes(const TIERecord& record, std::vector<std::unique_ptr<TImage>>& planes,
                              const PlanePreparation& how);

// A cancel check: processes events; when gAbort is set clears it and
// answers true.
bool RunCanceled();

// The electron wavelength, Å, for V in kV, in single precision.
float ReconstructionWavelength(float kilovolts);

// New real or complex images of the values (row order), in real space,
// owned by the caller.
TImage* NewRealImage(const std::vector<float>& values, int width, int height);
TImage* NewComplexImage(const std::vector<std::complex<float>>& values, int width, int height);
// Sampling Å per pixel in x and y, unit Å.
void CalibrateInAngstrom(TImage& image, float sampling);
// The pixels of a real image (the real parts of a complex one).
std::vector<float> PixelsOf(const TImage& image);
// The record's microscope in the units of image formation (Cs and C5 in Å,
// divergence in rad).
TMicroscope ImagingMicroscopeOf(const TIERecord& record);
// The found focus of image i (its default focus without per-image arrays).
float FoundFocus(const TIERecord& record, int i);
