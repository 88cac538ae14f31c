#include "image/ui/calculator/CalculatorGlobals.h"

#include <numbers>

int gAngleMode = 1;
// Constant initializers, so that other files' globals may use them.
const double gDegreeToRad = std::numbers::pi / 180.0;
const double gRadToDegree = 180.0 / std::numbers::pi;
TImageCalculator* gImageCalculator = nullptr;
