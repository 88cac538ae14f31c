#pragma once
// The calculator's globals: its angle unit, kept outside the window so that
// it survives closing and reopening, the two angle factors, and the one open
// calculator window.

class TImageCalculator;

// 1 while angles are in radians (the value at program start), 0 in degrees.
extern int gAngleMode;
// pi/180 and 180/pi, computed once at start-up.
extern const double gDegreeToRad;
extern const double gRadToDegree;
// The open calculator, null when none is open.
extern TImageCalculator* gImageCalculator;
