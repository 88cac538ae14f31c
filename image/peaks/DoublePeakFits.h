#pragma once
// Fitting the peaks of an image in pairs: near neighbours (or a lone peak
// and an assumed unresolved neighbour at a fixed offset) are fitted together
// with two circular Gaussians on one baseline, of one common width
// (f2gauss2: x1, y1, σ, B, A1, x2, y2, A2) or one width each (f2gauss2s:
// x1, y1, σ1, B, A1, x2, y2, σ2, A2). The width enters as exp(-r²/σ²).
//
// Each peak of a pair contributes the pixels of a spiral walk about its
// rounded position (gSpiral of the peak size D, N = 3/4 of the inscribed
// disc): at least the minimum pixels, then on while at most 3 valley pixels
// (below both horizontal or both vertical neighbours, the image periodic)
// were met, never past the N points the spiral lists, and ending at the
// image edge. The deviation of all samples is the mean step of the first
// walk's values; a pair whose first walk took fewer than 2 pixels is not
// fitted.
//
// Result tables (one row per accepted pair, q the chi-square per sample):
//   FitDoublePeaks (9):   x1, y1, A1, x2, y2, A2, |σ|, B, q
//   FitDoublePeaks2 (10): x1, y1, A1, |σ1|, x2, y2, A2, |σ2|, B, q
// A pair is accepted when the engine succeeded, every centre moved less
// than 4 pixels and q is below the limit; "Fitted Pair #%d (chisq=%.4f)"
// goes to the status line after each fit. Pairs within D/2 of an edge are
// skipped. Shared fitting state: main thread only.

class TArray;
class TImage;
class TPeakArray;

// The pairs as a peak array whose count is the number of pairs P and whose
// x, y and value hold 2P entries: entries 2k and 2k + 1 are the peaks of
// pair k. A peak pairs with the first later unused peak strictly closer
// than maxSeparation; a lone peak pairs, when asked, with (x + dx, y + dy)
// of 0.8 times its value. Entries whose x is -1 count as used.
TPeakArray* CreateDoublePeaks(TPeakArray* peaks, short maxSeparation, bool unresolvedPeaks, short dx, short dy);

void FitSingleDoublePeak(float* values, int n, double* chisq, double* a, int nFirst, short maxIterations);
void FitSingleDoublePeak2(float* values, int n, double* chisq, double* a, int nFirst, short maxIterations);

// The table (caller owns) or null; "No double peaks were found" when no pair
// could be formed.
TArray* FitDoublePeaks(TImage* image, TPeakArray* peaks, float maxChiSquare, short peakSize, short minPixels,
                       short maxSeparation, short maxIterations, bool unresolvedPeaks, short dx, short dy);
TArray* FitDoublePeaks2(TImage* image, TPeakArray* peaks, float maxChiSquare, short peakSize, short minPixels,
                        short maxSeparation, short maxIterations, bool unresolvedPeaks, short dx, short dy);
