#pragma once
// The comparison of the experimental image with every image of the current
// simulation's focus × thickness series, and of the experimental exit wave
// with every simulated exit wave (one per thickness), by the method, area
// and Fourier-space options of the comparison settings (gComparisonMethod,
// gComparisonRect, gCalculateExactFTXCF, gEstimateImageShift).
//
// The walks take copies of the experimental and standard-deviation images
// on the simulation's pixel grid and change them (Fourier transform, stored
// statistics); the caller deletes them. The result is a new real image
// (caller owns) with one cell per compared image: column f, row t for image
// t·foci + f of the series, column 0, row t for exit wave t; in the shift
// form (amplitude-only Fourier correlation with shift estimation) three
// cells side by side: the coefficient, −x and −y. A simulated image that
// cannot be read leaves its cell 0. Between images the status line counts
// "Comparing image #k(of n)" and the GUI may run; a stop (gAbort) returns
// the cells compared so far after "Cancelled !". Null after a message.
//
// With the difference-image method the residual images go to a difference
// image map, shown at the end of the walk; the exit waves' map replaces the
// one of the exit-wave comparison before (gResidualImageDisplay). A stop or
// a refused image removes the map. A straightened simulated image of
// another size than the experimental copy gets NaN (said once).

#include "analysis/ImageMatching.h"

class TImage;
class TSimulation;

TImage* CompareImageWithSavedImages(TSimulation& simulation, TImage* experimental, TImage* sigma);
// The complex mode compares complex exit waves with a complex experimental
// wave, by the measures that have a complex form.
TImage* CompareExitWaveWithCalculation(TSimulation& simulation, TImage* experimental, TImage* sigma,
                                       ExitWaveMode mode);
