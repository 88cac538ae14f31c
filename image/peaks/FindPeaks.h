#pragma once
// The peak search of the whole system: the local maxima (or minima) of a
// real image inside a rectangle, as a new peak list. Five stages: a 3 x 3
// extremum filter; a candidate mask of the pixels that equal their
// neighbourhood's extremum inside the value window; the reduction of
// plateaus to one pixel each (Plateaus.h); a raster pass that drops
// candidates near the edges, merges candidates within the centre-of-mass
// radius, keeps the strongest within the minimum distance and refines the
// positions by a centre of mass; and the list. Regions of one row, one column
// or one pixel are searched like any other (the neighbourhoods are clipped at
// the region's border). The filter finds the values and centres of mass of
// the lone candidates while their rows are in the caches, and the raster
// pass takes them from there. The search never changes the image and keeps
// no state between calls; it may run on any thread.

#include <cstdint>
#include <vector>

#include "image/peaks/PeakCriteria.h"

class TImage;
class TPeakList;
struct TRect;

// The 3 x 3 maximum (minimum) of every pixel of a width x height buffer, the
// neighbourhood clipped at the border (2 x 3 at the edges, 2 x 2 in the
// corners). NaN values take no part; a pixel whose whole neighbourhood is NaN
// gets -infinity (+infinity).
void CreateMaxOfImage(const float* source, float* destination, long width, long height);
void CreateMinOfImage(const float* source, float* destination, long width, long height);
// The same over a pixel and its two neighbours in one row of n.
void CreateMaxOf1DImage(const float* source, float* destination, long n);
void CreateMinOf1DImage(const float* source, float* destination, long n);
// Overwrites the extremum buffer by the candidate mask (1.0 where the image
// equals its extremum and lower - 0.0001 <= extremum <= upper + 0.0001, else
// 0.0) and returns the number of candidates.
long CreateUnrefinedBinaryImage(const float* image, float* extremum, long width, long height, float lower, float upper);

// A peak of a searched region, in the region's coordinates.
struct RegionPeak {
  float x;
  float y;
  float value;
};

enum class PlaneSearchOutcome { kFound, kNothing, kOutOfMemory };

// The search of one real plane: width x height values, row y starting at
// data + y·rowStride. Accepted peaks go to peaks in acceptance order; with
// finalMask, the final candidate mask (width·height bytes, 0 or 1) is left
// there whenever the search got as far as making it. parallel lets the
// filter stage share large planes out to the engine's part threads (callers
// that already run planes in parts pass false). Reports nothing.
PlaneSearchOutcome SearchPeaksInPlane(const float* data, int64_t rowStride, int width, int height,
                                      const PeakCriteraRecord& criteria, bool parallel,
                                      std::vector<RegionPeak>& peaks, std::vector<uint8_t>* finalMask = nullptr);

// The peaks of the image inside rect (null: the whole image; a rectangle
// reaching outside the image is clipped to it), as a new list that the
// caller owns, bound to the image's window, newest (last accepted) first
// (empty when nothing was found); null when the search could not run (no
// pixels, a rectangle outside the image, no memory). Complex images are refused with a message:
// their callers search a real copy made by the complex display mode
// (PeakSearchEntry.h). Allocation failures give "Unable to allocate
// sufficient memory" and null. With createBinaryPeakImage the final mask is
// also shown as "Binary Peak Image", even when nothing was accepted.
TPeakList* FindPeaks(TImage* image, PeakCriteraRecord* criteria, TRect* rect);
