#pragma once
// Calibration units as instrument files name them ("keV", "µm", "1/nm",
// "m", ...), converted to the units an image keeps: Angstrom or nanometres
// for lengths, their reciprocals, electronvolts for energies. A length in
// picometres becomes Angstrom, one in micrometres, millimetres or metres
// nanometres; energies with an SI prefix become electronvolts.

#include <QString>

#include <cstdint>

struct CalibrationUnitConversion {
  int32_t unitCode = 0; // CalibrationUnit of TImage
  double factor = 1.0;  // image units per unit of the file
};

// False for texts that are no unit this program knows (also the empty text).
// "pixel" and "pixels" are unit code 0.
bool ConvertCalibrationUnit(const QString& text, CalibrationUnitConversion& out);

// Angstrom per unit of a length unit code (Angstrom 1, nanometre 10); 0 for
// every other code.
double AngstromPerUnit(int32_t unitCode);
