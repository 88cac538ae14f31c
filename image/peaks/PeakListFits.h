#pragma once
// The Gaussian fits of a peak list that the image window offers: every peak
// as one circular Gaussian (FitPeaks), or the peaks in pairs as two
// Gaussians of one common or of separate widths (DoublePeakFits.h), with
// the options of the last accepted fit dialog. The results go, as the
// options ask, nowhere, to a table window linked row for peak with the
// returned list, or to a text file ("Peaks.txt" proposed).
//
// A complex image is fitted on a real copy of what it shows. The list passed
// in is never changed; row r of a table describes peak r of the returned
// list.
//
// "Peaks.txt": the header "X\tY\tAmplitude\tSigma\tBaseline\tChi-Square\n",
// then one line per fitted peak, x, y, amplitude and width with four
// decimals, baseline with six (four for the two-width pair fit) and
// chi-square with six, lines ended by LF; written through a temporary file,
// "Error writing <path>" when that fails.
//
// Shared fitting state: main thread only.

#include <QString>

#include <cstdint>

class TArray;
class TImage;
class TPeakList;

struct SinglePeakFitRec {
  int16_t estimateNumPixelsAcross = 26;  // side of the fitting window (peak size)
  int16_t minNumberOfPixelsInPeak = 100;
  int16_t maxNumIterations = 10;
  float maxChiSquare = 10.0f;
  int32_t output = 0;  // 0 none, 1 file, 2 table
};

struct DoublePeakFitRec {
  int16_t estimateNumPixelsAcross = 26;
  int16_t minNumberOfPixelsInPeak = 100;
  int16_t maxNumIterations = 10;
  float maxChiSquare = 10.0f;
  int16_t maxSeparation = 10;  // largest distance of the two peaks of a pair
  int32_t output = 2;
  bool unresolvedPeaks = false;  // pair a lone peak with an assumed neighbour
  int16_t dx = 2;
  int16_t dy = 2;
  bool equalSigma = false;  // one common width
};

extern SinglePeakFitRec gSinglePeakFitRec;
extern DoublePeakFitRec gDoublePeakFitRec;

// The fitted list (caller owns): the accepted peaks, empty when none was
// accepted; a copy of the given list when the fit refused its arguments;
// null without a list.
TPeakList* FitPeaksAsSingleGaussians(TImage* image, TPeakList* peaks);
// The list of the fitted pairs, two peaks per pair (position, value the
// amplitude, width the fitted width), or null when no pair was fitted.
TPeakList* FitPeaksAsDoubleGaussians(TImage* image, TPeakList* peaks);
TPeakList* FitPeaksAsDoubleGaussians(TImage* image, TPeakList* peaks, int maxSeparation);
TPeakList* FitPeaksAsDoubleGaussians2(TImage* image, TPeakList* peaks);
TPeakList* FitPeaksAsDoubleGaussians2(TImage* image, TPeakList* peaks, int maxSeparation);

// Writes "Peaks.txt" lines: six columns per row of the table; the baseline
// (column 4) with baselineDecimals decimals. False after "Error writing
// <path>" when the file could not be written whole.
bool WriteFittedPeaksFile(const QString& path, const TArray& sixColumns, int baselineDecimals);
