#include "image/peaks/PeakCriteria.h"

#include <cmath>

#include "image/TPeak.h"

PeakCriteraRecord gPeakCriteraRecord;

float PeakIsSaturated = 65534.1f;
float PeakOffTol = 24.99f;
float PeakTooLow = 4.0f;
float PeakMuchTooLow = 0.1f;
float MotifSum = 1.0f;
float Psizer = 0.75f;
int64_t NumbBiwt = 15;
float RadSize = 0.75f;
float Btune = 4.685f;
float Btune2 = 0.04555969685f;
float BiweightTol = 0.001f;
bool UseBiweight = true;
int32_t gPeakCriteria = 1;
int32_t gIntensityMeasurementMethod = 1;
bool QuadraticFit = false;
bool CubicFit = false;
bool UseAllDiffractionSpots = false;

void SetGlobalDiffractionPeakCriteria(const TPeakMotifOptions& options) {
  PeakIsSaturated = options.peakSaturation;
  PeakOffTol = options.displacementTolerance;
  PeakTooLow = options.motifBaseLevel;
  Psizer = options.motifSize;
  RadSize = options.maskSize;
  Btune = options.censorValue;
  Btune2 = 1.0f / (Btune * Btune);
  QuadraticFit = options.quadraticLattice;
  CubicFit = options.cubicLattice;
  UseBiweight = options.biWeights;
  UseAllDiffractionSpots = options.useAllSpots;
  gPeakCriteria = int32_t(options.peakCriteria);
  gIntensityMeasurementMethod = int32_t(options.intensityMethod);
}

float ReturnOffTol() { return std::sqrt(PeakOffTol); }

void SetOffTol(float distance) { PeakOffTol = distance * distance; }

bool ReturnQuadFit() { return QuadraticFit; }

bool ReturnCubicFit() { return CubicFit; }

bool UseZero() { return UseAllDiffractionSpots; }

void SetUseZero(bool useAll) { UseAllDiffractionSpots = useAll; }

int GetPeakCriteria() { return gPeakCriteria; }

int GetIntensityMeasurementMethod() { return gIntensityMeasurementMethod; }
