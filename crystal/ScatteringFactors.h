#pragma once
// Scattering-factor parameters of the crystal model.
//
// The two text tables are filled at start-up from the compiled-in files
// ":/Datafiles/ElectronScatteringFactors.txt" (four-Gaussian electron fits,
// line "Z symbol a1 b1 .. a4 b4", H to U) and ":/Datafiles/ScatteringFactors.txt"
// (Cromer-Mann X-ray fits, line "Z(SYMBOL) a1 b1 .. a4 b4 c", H to Cf, all
// read, so that Np to Cf have X-ray factors too). The line of atomic number
// Z is line Z - 1.
// A crystal copies the coefficients of its atom types into records
// (TCrystal::LoadScatteringFactors) and evaluates them with
// TCrystal::ScatteringFactor. Tables and records are written on the
// interface thread only, while no calculation runs.

#include <QByteArray>
#include <cstdint>

constexpr int kNumElectronTableLines = 98;
constexpr int kNumXRayTableLines = 98;
constexpr int kScatteringTableLineLength = 256;

extern char gElectronScatteringFactorsInfo[kNumElectronTableLines][kScatteringTableLineLength];
extern char gXRayScatteringFactorsInfo[kNumXRayTableLines][kScatteringTableLineLength];

// Fill the tables from the resource files; a missing file leaves its table
// as it was.
void LoadElectronScatteringFactors();
void LoadXRayScatteringFactors();
// Fills numLines lines of a table from a text, one non-empty line each;
// lines past the end of the text are left as they were. Returns the number
// of lines read.
int LoadScatteringFactorTableFromText(const QByteArray& text, char (*table)[kScatteringTableLineLength],
                                      int numLines);

// One atom type, four-Gaussian electron fit: f(s) = sum a_i exp(-b_i s^2), A.
struct ElectronScatteringRecord {
  char symbol[5] = {0};
  int32_t Z = 0;
  float a[4] = {0, 0, 0, 0};
  float b[4] = {0, 0, 0, 0};
};

// One atom type, X-ray fit: f_x(s) = sum a_i exp(-b_i s^2) + c0, electrons;
// the fifth pair only with the five-Gaussian fit.
struct XRayScatteringRecord {
  float a[5] = {0, 0, 0, 0, 0};
  float b[5] = {0, 0, 0, 0, 0};
  float c0 = 0.0f;
};
