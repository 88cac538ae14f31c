#pragma once
// Diffraction spots measured at the points of a reciprocal lattice: a
// template-sized region cut out about the point, its background plane
// removed (PeakBackgrounds.h), correlated with the template (the average
// spot), re-centred once on the correlation maximum, and turned into an
// intensity by the method gIntensityMeasurementMethod (PeakCriteria.h):
//   0 V (the correlation maximum), rejected when the R-factor is below the limit;
//   1 as 0, the ring set to 0 first; 2 as 1, a spot off its lattice point
//   measured at zero shift (the origin value O); 3 the region's sum divided
//   by MotifSum when the R-factor passes, else V; 4 and 5 as 3 after the
//   ring (4) or every negative remainder (5) is set to 0; other values V.
// The R-factor is R = V·F / (F² + ε), F = template width × the standard
// deviation of the background-subtracted region. UseAllDiffractionSpots
// turns the R-factor rejection off; PeakOffTol (a squared distance) limits
// how far a spot may lie from its lattice point.
//
// Masks hold 1 on the background ring and 0 in the central hole. Peaks carry
// the region's mean after subtraction as background and R as quality.
// Interface thread only.

#include "core/numeric/Rectangles.h"

class TImage;
class TLattice;
class TPeak;
class TPeakList;

// The ring masks of the template scans: a fixed hole of about a quarter of
// the template width, or a hole of RadSize × half the width. The caller owns
// the image.
TImage* NewFixedHoleSpotMask(int width, int height);
TImage* NewRadSizeSpotMask(int width, int height);

// The spot at the truncated point; a new peak with lattice indices from the
// lattice, or null (too near the edge, saturated, rejected, or a value of 0).
// Writes a status line with the origin value, maximum, R-factor and shift.
TPeak* FindLatticePeak(TImage* image, TPoint& point, TImage* templateImage, TImage* mask, TLattice* lattice);
// The spot near the rounded point, started at the largest pixel of its
// 3 × 3 square, correlated without normalisation: the value when the spot
// moved less than √maxDist2 from the point (the point is moved to it), else
// 0. A saturated region is measured as it is.
float FindLatticePeak(TImage* image, FPoint* point, TImage* templateImage, TImage* mask, float minR,
                      float maxDist2);
// As the lattice form with the caller's R-factor limit; rOut receives R once
// the spot passed the off-lattice test, backgroundOut the region's mean
// when the spot was measured at its correlation maximum (the point then
// moved to it).
float FindLatticePeak(TImage* image, FPoint* point, TImage* templateImage, TImage* mask, float minR, float& rOut,
                      float& backgroundOut);
// The lattice form with a status line of its own; a saturated region shows
// "Peak border is saturated\nNot measurable".
TPeak* TestLatticePeak(TImage* image, TPoint& point, TImage* templateImage, TImage* mask, TLattice* lattice);
// One clicked spot, with the fixed-hole mask.
TPeak* FindDiffractionSpotAtLatticePoint(TPoint& point, TImage* image, TLattice* lattice, TImage* templateImage);

// The lattice scans with the aperture circle (LatticePeaks.h); null when no
// spot was kept.
// First pass: the ring test at every point, radius min(|u|, |v|) / 3.
TPeakList* FindDiffractionSpotsAtLatticePoints(TImage* image, TLattice* lattice);
// The template, the distance form with a quarter of the shorter squared
// lattice vector as the limit.
TPeakList* FindDiffractionSpotsAtLatticePoints(TImage* image, TLattice* lattice, TImage* templateImage, float minR);
// The points placed by the quadratic distortion model (6 coefficients per
// coordinate), measured by the output form; spots measured as 0 are kept.
TPeakList* FindDiffractionSpotsAtLatticePoints(TImage* image, TLattice* lattice, TImage* templateImage, float minR,
                                               float* xCoefficients, float* yCoefficients);
// The same with the cubic model (13 coefficients per coordinate).
TPeakList* FindDiffractionSpotsAtLatticePointsC(TImage* image, TLattice* lattice, TImage* templateImage, float minR,
                                                float* xCoefficients, float* yCoefficients);
