#pragma once
// The average peak of an image: square cut-outs of N x N pixels (N = 2r)
// around the strongest peaks, each with its background plane fitted to the
// pixels outside the peak and subtracted, summed, background-corrected once
// more and normalised to zero mean and unit length. It serves as the
// template of one atomic column or one diffraction spot.
//
// The radius r is 2 * size for a size above 0; for size 0 it follows the
// lattice, inear(min(|u|, |v|) / 2 * Psizer), and without a lattice
// FindAveragePeak takes half a spacing of 10 pixels (r = 8 with Psizer 0.75).
// The peak lies within r * RadSize of the centre; the rest is background.
//
// - FindAveragePeak: the first min(n, inear(0.8 n) + 1) peaks of the array
//   (sorted strongest first by the caller) whose cut-out fits in the image
//   and rises above the image's mean.
// - FindAveragePeakMotif: the same peaks, each cut-out re-centred on the
//   peak's centre of mass when that lies more than 0.1 pixel away, within
//   the tolerance PeakOffTol and between PeakTooLow and PeakIsSaturated;
//   sets MotifSum to the pixel sum of the average normalised to unit length.
//   Size 0 needs the lattice.
// - FindAveragePeakMotifNoIter: without re-centring, the first
//   min(n, inear(0.9 n) + 1) peaks, tested at the cut-out's centre pixel.
//
// The background fits run with a biweight limit of 5 per peak and a larger
// one for the average; NumbBiwt is restored before returning. The result is
// a new N x N float image the caller owns, not named and not shown. When no
// peak contributes, or the sum has no contrast left to normalise, the user is
// told and the result is null. The log gives the number of peaks used; used
// (when not null) receives it. Interface thread only (process-wide settings).

#include <cstdint>

class TImage;
class TLattice;
class TPeakArray;

TImage* FindAveragePeak(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size, int* used = nullptr);
TImage* FindAveragePeakMotif(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size,
                             int* used = nullptr);
TImage* FindAveragePeakMotifNoIter(TImage* image, TLattice* lattice, TPeakArray* peaks, int16_t size,
                                   int* used = nullptr);
