#pragma once
// Shared helpers of the crystal tests: the compiled-in resources with the
// element data loaded, crystals made from a cell, a group and basis atoms,
// and the reference data of tests/crystal/fixtures (written by
// make_crystal_references.py with spglib, gemmi and numpy).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "crystal/TCrystal.h"

// Registers the resources and loads the element data once.
void EnsureCrystalResources();

struct BasisSite {
  const char* element;
  double x, y, z;
  double occupancy = 1.0;
  double debyeWaller = 0.5;
};

// A crystal with the cell (A, degrees), the space group and its basis,
// brought up to date with Update().
TCrystal* MakeCrystal(double a, double b, double c, double alpha, double beta, double gamma, int group, bool second,
                      const std::vector<BasisSite>& basis);

// Replaces the basis of a crystal (symbol, Z, position, occupancy, B).
void SetBasis(TCrystal& crystal, const std::vector<BasisSite>& basis);

// Every byte of a file; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// Lines of a fixture file of tests/crystal/fixtures.
QStringList FixtureLines(const QString& name);

// One operator: rotation rows and translation.
struct ReferenceOperator {
  std::array<int, 9> rotation;
  std::array<double, 3> translation;
};
