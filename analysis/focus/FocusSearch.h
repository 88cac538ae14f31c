#pragma once
// Defocus of a recorded image from the Thon rings of its power spectrum.
// The transform is reduced to a rotational median profile of the noise
// power, the profile's local maxima are the rings, and the rings are
// numbered as successive maxima of sin^2 chi (FocusRings.h); the focus that
// best explains their positions with the microscope's Cs and wavelength is
// the result. Every parameter travels through the program-wide globals
// below, which the focus dialogs set (gFocusImageSeriesRecord), so the last
// values used stay in force for the next search.
//
// Headless: the dialogs, the defocus window and the series graph come in
// through hooks of the widget library. Interface thread only.

#include <QString>

#include <functional>
#include <vector>

#include "analysis/focus/FocusImageSeriesRecord.h"

class TImage;
class TImageStack;

// ---- focus-search globals ----------------------------------------------------------------
extern float gFocusScaleX, gFocusScaleY;   // Å per pixel of the image
extern float gInverseAngstromPerPixel;     // 1/Å per pixel of spectrum and profile
extern float gExclusionRadius;             // 1/Å: closer rings are one ring
extern float gCenterOfMassRadius;          // 1/Å: half-width of the ring refinement
extern float gCs;                          // mm
extern float gAccelVoltage;                // kV
extern float gDivergence;                  // mrad (handed to the defocus window)
extern float gDelta;                       // Å, spread of focus (defocus window)
extern bool gUseCenterOfMass;              // refine ring positions by centre of mass
extern bool gRemoveInnerPeak;              // drop the innermost ring before the fit
extern short gNumMaxRingsToUse;            // rings a hypothesis uses at most
extern float gMaxDefocus, gMinDefocus;     // Å, accepted range with gUseSuggestedFocusValues
extern float gSuggestedStartingFocus;      // Å, expected focus of a series' first image
extern float gFocusTolerance;              // Å, tolerance of a series image's focus
extern float gWavelength;                  // Å, from gAccelVoltage
extern bool gReportPeaks;                  // write the peak and fit report to the log
extern bool gUseSuggestedFocusValues;      // restrict ring numberings to the range
extern float gCurrentExpectedFocus;        // Å, expected focus of the next series image
extern float MaxFrequencyInWindow, MinFrequencyInWindow; // 1/Å, power-spectrum picture

// gWavelength from gAccelVoltage (the one relativistic formula).
void UpdateFocusWavelength();
// Copies the search settings of a record into the globals (microscope,
// radii, focus range, calibration, switches) and updates the wavelength.
void ApplyFocusSearchSettings(const TFocusImageSeriesRecord& record);

// ---- rings found in a profile ------------------------------------------------------------
struct CPeak {
  float position = 0.0f; // profile index, fractional after refinement
  float height = 0.0f;   // natural logarithm of the profile value
};

// Rings in order of addition, the ring added last at index 0: since rings
// are added by increasing frequency, index 0 is the highest-frequency ring.
class CPeakList {
public:
  void AddPeak(const CPeak& peak) { mPeaks.insert(mPeaks.begin(), peak); }
  // The peak at an index, or null outside 0 .. count - 1.
  CPeak* GetPeak(int index) {
    return index >= 0 && index < int(mPeaks.size()) ? &mPeaks[size_t(index)] : nullptr;
  }
  void RemovePeak(int index) {
    if (index >= 0 && index < int(mPeaks.size())) mPeaks.erase(mPeaks.begin() + index);
  }
  int Count() const { return int(mPeaks.size()); }

private:
  std::vector<CPeak> mPeaks;
};

// ---- the search steps ----------------------------------------------------------------------

// From a complex transform (interleaved, transform order) of width x height,
// converted in place to magnitude and phase: the noise-normalised radial
// profile of the median power per ring (room for width / 2 floats), its
// count (index of the last non-zero entry) and the noise level. False, with
// count 0, when the transform has fewer than width / 2 rows or no power.
bool FindAverageNoiseSpectrum(float* transform, int width, int height, float* profile, int* count, float* noise);
// Adds the rings (local maxima above a threshold of the log profile, the
// higher of two within the exclusion distance, refined by centre of mass
// when gUseCenterOfMass is set) of a profile to the list.
void FindPeakPositions(const float* profile, int count, CPeakList* list);
// Fits the defocus to the rings, sampling in 1/Å per profile point: focus
// (Å), sigma (Å) and whether the rings are numbered positively (overfocus).
// With gRemoveInnerPeak the innermost of two or more rings is left out, and
// a numbering uses at most gNumMaxRingsToUse rings. False when no numbering
// explains the rings (focus and sigma 0).
bool FindDefocus(CPeakList* list, float sampling, float* focus, float* sigma, bool* positive);

// The focus of one image without window: consumes the image. True with the
// fit's focus and sigma; false when no focus was found (focus -600, sigma 10
// when rings were found but no fit; sigma 0 when the profile was empty).
bool CalculateImageFocus(TImage* image, float* focus, float* sigma);

// The single-image search after its settings dialog: the profile, the fit
// and the 512 x 512 power-spectrum picture of the defocus window. Consumes
// the image.
struct FocusImageAnalysis {
  QString imageName;
  std::vector<float> profile; // count entries
  int count = 0;
  float sampling = 0.0f;      // 1/Å per profile point
  float noise = 0.0f;
  int ringCount = 0;
  bool found = false;         // a focus was fitted
  float focus = -600.0f;
  float sigma = 10.0f;
  bool positive = false;
  std::vector<float> picture; // 512 x 512, rows of k_y, columns of k_x >= 0
};
// False after a message when the image gives no profile; true otherwise
// (found tells whether a focus was fitted, ringCount whether rings were).
bool AnalyseImageForFocus(TImage* image, FocusImageAnalysis* result);

// ---- series ----------------------------------------------------------------------------------

// The value a series image contributes. Its expected focus is the series'
// start for the first image and the previous value plus the focus step for
// the others; the image's focus counts when the search found one within the
// tolerance of that expectation (reliable), else the image takes the
// expected focus, so that one failure does not carry over to the images
// after it.
struct SeriesFocusChoice {
  float value = 0.0f;
  bool reliable = false;
};
SeriesFocusChoice SeriesFocusValue(bool found, float focus, float expected, float tolerance);
// The tolerance of that comparison: 200 Å, and for the first image, compared
// with the start, at least twice the start's uncertainty.
float SeriesFocusTolerance(int index, float focusVariance);

// Runs the series described by the record: one log line per image, a line
// naming the images without a reliable focus, the values to the graph hook
// (title "Focii values"). Each image's search is centred on its expected
// focus. False when a series file
// cannot be read (no graph then). The record's stack is released.
bool FindImageFocii(TFocusImageSeriesRecord* record, std::vector<float>* values = nullptr);

// What shows the series' focus values: a graph window of the widget
// library. Without it the values are only logged.
// Opens the log window before a peak report (the application installs it).
void SetFocusReportLogOpener(std::function<void()> open);
void OpenFocusReportLog();

using FocusSeriesGraphHook = std::function<void(const QString& title, const std::vector<float>& values)>;
void SetFocusSeriesGraphHook(FocusSeriesGraphHook hook);
