#pragma once
// Peaks at the points of a lattice laid over an image: the lattice-point
// scan, the per-point tests, and the searches that collect the accepted
// points, with their lattice indices (h = i along u, k = j along v), in a
// new peak list owned by the caller (null when no point was accepted).
//
// The scan visits i (outer) and j (inner) from min(0, smallest corner
// index) up to, not including, max(0, largest corner index), the corner
// indices being the lattice coordinates of the image corners truncated
// toward zero; a point origin + i·u + j·v counts when it lies on the image
// rectangle, edges included, and, for the scans with an aperture, strictly
// inside the circle of radius LatticeAperture about the origin. A lattice
// with parallel or zero vectors has no points, nor has one with far more
// points than the image has pixels.
//
// Pixels are pixel amplitudes (PeakCentres.h). Several operations store the
// mean of the whole image in the image's mean. gDiffractionAperture (start
// value 1024 pixels) is set by the windows that scan diffraction patterns
// and Fourier transforms. Interface thread only.

#include <cstdint>
#include <functional>

#include "core/numeric/Rectangles.h"
#include "image/peaks/SinglePeakSearch.h"

class TImage;
class TLattice;
class TPeakList;

extern float gDiffractionAperture;
// The base tolerance of a diffraction lattice's refinement against its
// spots, a fraction of a lattice spacing (start value 0.2).
extern float LatticeFractionalTolerance;

// How the criteria form of FindLatticePeak tests a point: 0 the value test,
// 1 the ring test, others the plain amplitude.
using PeakCriteria = int32_t;

// The points of the scan: visit(i, j, P) for every point on the image (and,
// withAperture, inside the aperture circle).
void ScanLatticePoints(TImage* image, const TLattice& lattice, bool withAperture,
                       const std::function<void(int i, int j, FPoint& p)>& visit);
// The index ranges of the scan, [first, last) each; false for a lattice
// without points (parallel or zero vectors, cells of a tiny fraction of a
// pixel).
bool LatticeScanRange(const TLattice& lattice, int width, int height, int* iFirst, int* iLast, int* jFirst,
                      int* jLast);
// The aperture radius A: gDiffractionAperture, limited so that the circle
// about the origin stays on the image.
float LatticeAperture(const TLattice& lattice, int width, int height);

// The value test at every point of the scan with the aperture; "Found 0
// peaks" and null when none passes. The flag is not read.
TPeakList* FindPeaksAtLatticePoints(TImage* image, TLattice* lattice, bool unused = false);
// Moves every peak of the list to the position the peak form gives in the
// square of half-size min(3, |u|/8, |v|/8) (at least 1) about it; a peak
// whose square finds nothing keeps its place. The lattice points found by
// FindPeaksAtLatticePoints are the lattice's own, so a refinement fits the
// lattice to these located positions.
void LocateLatticePeaks(TImage* image, const TLattice& lattice, TPeakList* list, PeakForm form);
// Value test: the amplitude at the rounded point when it reaches the mean of
// the 16 × 16 block about it plus 1.5 deviations and the image mean, else 0
// (also when its 3 × 3 neighbourhood leaves the image). The point stays.
float FindLatticePeak(TImage* image, FPoint* point);
// Criteria test within the radius r of the point. Mode 1 (ring test) moves
// the point to the peak pixel: the largest of the square of half-size
// min(r, 2), accepted when its centre mean reaches 1.4 times the mean of
// its ring at r (r·√½ on the diagonals) and it lies closer than r.
float FindLatticePeak(TImage* image, FPoint* point, float radius, PeakCriteria criteria);
// The amplitude at the rounded point (with gPeakForm 0 the largest of its
// 3 × 3 square), 0 below the image mean or when the square leaves the
// image; the point is set to the pixel.
float FindFTLatticePeak(TImage* image, FPoint* point);

// The template form: the template-sized region about each point, its
// background plane removed, kept when its correlation with the template
// exceeds the threshold; the peak lies at the lattice point.
TPeakList* FindPeaksAlongLattice(TImage* image, TLattice* lattice, TImage* templateImage, float threshold);
// The square form: the peak of the square of half-size s about each point
// (peak form 1), kept above the image mean at its found position.
TPeakList* FindPeaksAlongLattice(TImage* image, TLattice* lattice, short halfSize);
// The lattice walk: rows along u from the origin, each followed along v
// from peak to peak, so that a slowly distorted lattice is tracked; the
// search rectangles use gPeakForm and, with testMean, the image mean.
TPeakList* FindPeaksAlongLattice(TImage* image, TLattice* lattice, bool testMean);
