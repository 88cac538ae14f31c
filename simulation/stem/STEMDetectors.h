#pragma once
// What a STEM image pixel is made of: the detector masks on the run's grid
// (STEMGrid.h; real arrays in FFT order, the order of an exit wave's
// unscaled forward transform), the detector sum of one wave, and the blur of
// a finished image by the size of the electron source, and what a stopped
// scan's images hold.

#include <QString>

#include "simulation/multislice/CalculationHooks.h"

#include <QString>

class TArray;
class TImage;
struct STEMGrid;
struct STEMRecord;

// 1 where kin ≤ |k| ≤ kout, else 0: the annular detector between the two
// angles (mrad), kout never beyond the grid's band limit.
TArray STEMAnnularDetector(const STEMGrid& grid, double innerMilliradians, double outerMilliradians,
                           double wavelength);

// Segment 1 to 4 of the differential-phase-contrast detector: the annulus
// above cut into quadrants by the signs of the Cartesian frequency (kx, ky),
// counter-clockwise from kx > 0, ky > 0 (1); 2 is kx ≤ 0 < ky, 3 kx ≤ 0,
// ky ≤ 0 (it holds k = 0 when the inner angle is 0), 4 ky ≤ 0 < kx. Another
// segment number gives an empty mask.
TArray STEMQuadrantDetector(const STEMGrid& grid, int segment, double innerMilliradians, double outerMilliradians,
                            double wavelength);

// The outer angle a run's detector really has: the given one, or the band
// limit's angle when it lies beyond, which it then reports in the log, naming
// both angles.
double STEMDetectorOuterAngle(const STEMGrid& grid, double outerMilliradians, double wavelength);
// That report's line, empty when the outer angle lies within the band limit.
QString STEMDetectorBandLimitNote(const STEMGrid& grid, double outerMilliradians, double wavelength);

// The rings of the ring-resolved detector: trunc(g-max / min(du, dv)) rings
// of equal width g-max / count (1/Å), covering 0 to the band limit.
struct STEMRingLayout {
  int count = 0;
  double width = 0.0;
};
STEMRingLayout STEMDetectorRings(const STEMGrid& grid);
// The ring index trunc(|k| / width) of every pixel (count or more beyond the
// band limit, which no ring records).
TArray STEMRingIndices(const STEMGrid& grid, const STEMRingLayout& rings);

// Σ|ψ|²·D over all pixels in double precision, for a wave and a detector of
// the same size (the wave complex or real); neither is changed. NaN when an
// argument is missing or the sizes differ.
double STEMDetectorIntensity(const TArray* wave, const TArray* detector);

// Convolves a real, real-space image in place, periodically, with the
// Gaussian source image of the record, full width at half maximum
// mPointSpreadFunction (Å): exp(−r²/σ²), σ = FWHM / (2·√ln 2), cut to 0 where
// r²/σ² ≥ 25, r the physical distance on the image's own axes (pixel sizes
// from its calibration, in Å or nm, the axes at its angle γ), so the blur is
// round in space however oblique the image. The kernel is normalised to sum
// 1, so the mean stays. The image keeps its size, calibration and angle.
// False (the image unchanged) for a missing image or record, a complex or
// reciprocal-space image; true, unchanged, for a width of 0.
bool ApplySTEMPointSpreadFunction(TImage* image, const STEMRecord* record);

// The pixels of an image made from a stopped scan (of the scan's size, or
// oversampled by a whole factor) whose positions were not scanned set to 0:
// the oversampling and the source blur are periodic, and would carry the
// first lines' values into the last rows and the scanned lines into those
// not scanned. A whole scan's image is left alone.
void ClearPositionsNotScanned(TImage& image, const STEMScanHeld& held);
// What a stopped scan holds, for its window's title: "(stopped: 3 of 20
// lines)", "(stopped: 3 of 20 lines and 2 positions)" with positions scanned
// beyond the whole lines, along a scan line "(stopped: 8 of 20 positions)".
QString StoppedScanText(bool lineScan, const STEMScanHeld& held);
