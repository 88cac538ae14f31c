#pragma once
// The result images of one phase calculation of the geometric phase
// analysis, as named images with their display limits: "Phase Image N",
// "GNx"/"GNy" (local g, y counted upwards), "Amplitude Image N" and
// "Bragg Filtered Image N", in that order, as the options ask (N is 1 for
// g1, 2 for g2). The window stores them under these names.

#include <complex>
#include <memory>
#include <vector>

#include <QString>

#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseRecords.h"

class TImage;

struct GeometricPhaseResult {
  QString name;
  std::unique_ptr<TImage> image;
};

struct GeometricPhaseReflection {
  double x = 0, y = 0;  // pixel of the centred power spectrum
  int number = 1;       // 1 for g1, 2 for g2
};

// From the forward transform of the analysed W x H image (layout of
// GeometricPhaseTransform) and q = sy/sx. Writes the G used to the log.
// Empty when the transform could not be planned.
std::vector<GeometricPhaseResult> CalculateGeometricPhaseResults(const GPATransform& transform,
                                                                 int width, int height, float q,
                                                                 const GeometricPhaseReflection& g,
                                                                 const TCalculateGeometricPhaseData& options);

// The power spectrum "PowerSpectrum" of the analysed image, zero frequency at
// (W/2, H/2): the mean removed, the apodisation window applied, the squared
// modulus of the transform.
std::unique_ptr<TImage> GeometricPhasePowerSpectrum(const TImage& source);

// The display limits of a new result: its minimum and maximum over the
// central rectangle from 0.2 to 0.8 of the width and height (whole pixels,
// truncated; the right and bottom ends excluded).
void SetCentralDisplayLimits(TImage& image);
void CentralLimits(const float* pixels, int width, int height, float& low, float& high);
