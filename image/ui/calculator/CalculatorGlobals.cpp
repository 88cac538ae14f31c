#include "image/ui/calculator/CalculatorGlobals.h"

#include <cmath>

int gAngleMode = 1;
const double gDegreeToRad = std::asin(1.0) / 90.0;
const double gRadToDegree = 90.0 / std::asin(1.0);
TImageCalculator* gImageCalculator = nullptr;
