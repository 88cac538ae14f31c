#pragma once
// The checks and the zone snapping of the CBED parameter dialog's OK.

#include <QString>

#include "core/numeric/Vectors.h"

class TRecipLattice;

// The values OK would store, read from the dialog's fields.
struct CBEDSetUpValues {
  TVector zoneAxis, surfaceNormal, tiltDirection;
  double voltage = 0.0, thickness = 0.0, gMaxCalculation = 0.0, diskRadiusPixels = 0.0;
};

// The message refusing the values, or empty: a zone of [0 0 0], a disk of
// less than one pixel, a thickness or calculation g-max that is not positive,
// or a voltage of 10 kV or less. *field, when given, receives the object
// name of the dialog field that mends it (the first of a row).
QString CBEDSetUpRefusal(const CBEDSetUpValues& values, const char** field = nullptr);

// With no tilt typed, a zone within 10 degrees of its nearest major zone m
// is replaced by m and the beam stays where the typed zone put it: the tilt
// of angle theta between the two zones, towards the azimuth phi (degrees
// from the pattern's x axis, towards zone x x) of the typed zone's part
// perpendicular to m. False (nothing changed) when the zone is far from m,
// already m, or the pattern has no crystal.
bool SnapToMajorZone(TRecipLattice& pattern, TVector& zone, double& theta, double& phi);
