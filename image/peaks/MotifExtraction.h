#pragma once
// Motif extraction: the average of an image around many equivalent
// positions (the peaks of a peak list, optionally only those on the points
// of a lattice), so that noise cancels and the repeating motif remains.
//
// Template mode averages a W x H rectangle centred on every peak into an
// "Average Template" (optionally with a "Standard Deviation of Template").
// Unit-cell mode samples the lattice's unit cell centred on every peak along
// u' and v' (u with ux >= 0, v with vy >= 0), ceil(|u|) x ceil(|v|) samples
// (a whole length is used as it is), and either resamples the average cell
// onto the lattice axes ("Resampled Average Unit Cell", axis angle the angle
// between u' and v') or repeats it over a rectangle of Cx x Cy cells ("%d by
// %d Average Unit Cells"), with the matching sigma images on request.
//
// Samples are bilinear; a peak contributes only when every pixel its samples
// read lies inside the image. The lattice-point test keeps the peaks whose
// both lattice coordinates lie within 0.05 of whole numbers. When no peak
// contributes nothing is made and the user is told; with one contribution
// the standard deviation (n - 1 = 0) is not made and the log says why.
// Complex images average complex values; their standard deviation, made
// only on request of the complex form, is sqrt(sum |z - mean|^2 / (n - 1)),
// kept as the real part of a complex image with zero imaginary parts.
// Interface thread.

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TImage;
class TImageWindow;
class TLattice;
class TObjectWindow;
class TPeakList;

// The options of one motif extraction, as the motif dialog edits them.
struct ExtractMotifRecord {
  int32_t averageMode = 0;                  // 0 average template, 1 average unit cells
  TImageWindow* templateWindow = nullptr;   // its image or selection gives the template size
  TImageWindow* dataWindow = nullptr;       // its image is averaged
  bool overrideTemplateDimensions = false;
  bool calculateSigmaTemplate = false;
  int16_t templateWidth = 36;
  int16_t templateHeight = 36;
  bool calculateSigmaMotif = false;
  bool resampleMotif = true;                // false: a rectangle of several cells
  float templateExtentX = 36.0f;
  float templateExtentY = 36.0f;
  int16_t resampleWidth = 36;
  int16_t resampleHeight = 36;
  int16_t cellsAcross = 1;
  int16_t cellsDown = 1;
  bool useLatticePeaks = false;
  uint8_t reserved = 0;
  bool extractComplex = false;
  TPeakList* peakList = nullptr;            // not owned
  TLattice* lattice = nullptr;              // not owned; needed in unit-cell mode
  QList<TImageWindow*> imageWindows;        // the windows the dialog offered (not owned)
};

// The lattice as the extraction reads it (pixels).
struct MotifLattice {
  double ox = 0.0, oy = 0.0, ux = 0.0, uy = 0.0, vx = 0.0, vy = 0.0;
};
MotifLattice MotifLatticeOf(const TLattice& lattice);

// Samples per cell edge: the length itself when whole, else its ceiling.
int MotifSamplesAlong(double length);
// The lattice-point test (tolerance 0.05 in both lattice coordinates).
bool MotifPeakAtLatticePoint(const MotifLattice& lattice, double x, double y);

// What one extraction computes, before anything is shown.
struct MotifSettings {
  bool unitCells = false;
  int templateWidth = 36, templateHeight = 36;
  bool sigma = false;
  bool latticePeaksOnly = false; // applied only when a lattice is given
  bool resample = true;
  int resampleWidth = 36, resampleHeight = 36;
  int cellsAcross = 1, cellsDown = 1;
};
struct MotifResult {
  std::unique_ptr<TImage> average;
  std::unique_ptr<TImage> sigma; // null when not asked for or n < 2; complex (zero imaginary parts) for a complex image
  int contributions = 0;
};
// The averages of the image around the peak positions (pixels); the lattice
// may be null in template mode. No image when nothing contributed.
MotifResult ComputeMotif(const TImage& image, const std::vector<float>& x, const std::vector<float>& y,
                         const MotifLattice* lattice, const MotifSettings& settings);

// The extraction with the record's peak list and lattice; the results open in
// new windows (the average first). A complex image goes to the complex form.
// Without a peak list, or in unit-cell mode without a lattice, it says so and
// does nothing. The complex form makes no standard deviation unless asked
// to (withDeviation: then as the record's switches say).
void ExtractMotif(TImage* image, ExtractMotifRecord* record);
void ExtractComplexMotif(TImage* image, ExtractMotifRecord* record, bool withDeviation = false);

// The script's form: the peaks and lattice are the window's first peak list
// and lattice; template mode when a template image is given (its size, and
// a copy of it carries the average), unit-cell mode otherwise (the record's
// resampling fields). In template mode the lattice-point test applies
// whenever the window has a lattice. Returns the average, not shown, owned by
// the caller; null (after a message) without a peak list, without a lattice
// in unit-cell mode, or when no peak contributed.
TImage* ExtractAverageMotif(TObjectWindow* window, ExtractMotifRecord* record, TImage* templ);
TImage* ExtractAverageComplexMotif(TObjectWindow* window, ExtractMotifRecord* record, TImage* templ);

// From a fitted-peak table (rows of FitPeaks for the Gaussian shape: columns
// 2 x, 3 y, 4 amplitude, 5 sigma, 6 background, 7 chi^2/n): the average s x s
// cut-out at the fitted positions of the rows with chi^2/n below 2 (s =
// 2 inear(min(|u|, |v|)/2 Psizer) with a lattice, else 36); null after a
// message when no row contributed.
TImage* FindAverageFittedPeakMotif(TImage* image, TImage* table, TLattice* lattice);
// An image of the data image's size painted with the fitted Gaussians of the
// rows whose chi^2/n is below the threshold (every row of a one-row table),
// over their mean background; null after a message for an empty table.
TImage* CreateFittedPeaks(TImage* image, TImage* table, float threshold);
