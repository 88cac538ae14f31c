#pragma once
// Small helpers of the structure files and of the simulation dialogs: a
// line reader for text streams, the range tests of typed values, the
// conversions between a crystal tilt given as the centre (h, k) of the Laue
// circle and a tilt given as an angle and an azimuth, and the numbering of
// atom types. No state; interface thread (they read a crystal's cell).

#include <QTextStream>

#include "core/drawing/Colors.h"

class TCrystal;
struct TAtom;

// The next line of the stream (at most size - 1 characters, Latin-1, NUL-
// terminated, its line feed removed); an empty line gives an empty buffer.
char* ReadLine(char* buffer, int size, QTextStream& stream);

// min <= value <= max; a value that is not a number is refused.
bool TestFloatValue(float value, float min, float max);
bool TestIntValue(int value, int min, int max);

// What is wrong with a thickness series (start, end, step in Å) a
// calculation cannot run through and no structure file holds, named as the
// simulation's dialog names its fields: "Final Thickness = 50 Å is below
// Beg. Thickness = 200 Å"; empty for a sound series.
QString ThicknessSeriesRefusal(const float series[3]);

// The cell a structure file holds, the one rule of the readers, the dialogs
// and the script's setters: finite edges above 0 Å, angles strictly between
// 0 and 180 degrees that together close a cell (each below the sum of the
// other two, the three below 360 degrees). cell is a, b, c (Å), alpha,
// beta, gamma (degrees). The entry refused first (0-5), kCellAnglesOpen
// for three angles that close no cell, -1 for a cell with volume.
inline constexpr int kCellAnglesOpen = 6;
int RefusedCellEntry(const double cell[6]);
// The words of a refused entry, by the names "A" ... "Gamma": "A = 0 Å is
// no cell edge (allowed: above 0)", "Gamma = 180° is no cell angle
// (allowed: above 0 to below 180)", "Alpha = 20°, Beta = 20° and Gamma =
// 170° close no cell (each angle must be below the sum of the other two,
// the three below 360°)". Empty for -1.
QString CellRefusalText(const double cell[6], int entry);

// The tilt (radians) whose Laue-circle centre is (h, k) in units of a*, b*
// of the crystal (a specimen): asin(|g| wavelength).
float CalculateTiltAngle(float h, float k, float wavelength, const TCrystal* crystal);
// Its azimuth in degrees from the a axis, between -90 and 270.
float CalculatePositionAngle(float h, float k, const TCrystal* crystal);
// The inverse of both: (h, k) of a tilt in mrad at an azimuth in degrees.
void CalculateTiltPosition(float tilt, float angle, float wavelength, const TCrystal* crystal, float* h, float* k);

// Numbers the atom types: one type per element (symbol entry) and B as a
// float; returns the number of types.
int types(TAtom* atoms, long count);
// Shell sort by type number (whole records exchanged; not stable).
void SortAtoms(TAtom* atoms, long count);
// A 0..1 colour as 16-bit channels, truncated, low 16 bits kept.
CRGBColor crgbColor(const TRGBColor& color);
