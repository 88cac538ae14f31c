#pragma once
// Shared helpers of the crystal tests: the compiled-in resources with the
// element data loaded, crystals made from a cell, a group and basis atoms,
// and the reference data of tests/crystal/fixtures (written by
// make_crystal_references.py with spglib, gemmi and numpy).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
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

// The eight atoms of the diamond cell of one element in P 1, with the B given.
std::vector<BasisSite> DiamondSites(const char* element, double debyeWaller);

// Replaces the basis of a crystal (symbol, Z, position, occupancy, B).
void SetBasis(TCrystal& crystal, const std::vector<BasisSite>& basis);

// Expects every field of two atoms but the coordination shape to be equal
// (a NaN B equal to a NaN B, the tag as a text).
void ExpectSameAtomFields(const TAtom& a, const TAtom& b, const std::string& label);

// Expects two crystals' type tables to be equal: the types' Z and names
// (all eight bytes) and every field of the runs' atoms.
void ExpectSameAtomTypes(const TCrystal& a, const TCrystal& b, const std::string& label);

// Every byte of a file; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// Lines of a fixture file of tests/crystal/fixtures.
QStringList FixtureLines(const QString& name);

// One operator: rotation rows and translation.
struct ReferenceOperator {
  std::array<int, 9> rotation;
  std::array<double, 3> translation;
};

// The CIF fixtures of the structure reader (tests/crystal/fixtures/cif) and
// their references (cif_references.txt, written with them by
// make_cif_fixtures.py): cell, group, basis sites in file order and gemmi's
// unit-cell expansion without hydrogens.
struct CifReferenceAtom {
  QString element;
  double x, y, z;
};
struct CifReferenceFixture {
  QString file;
  double cell[6];
  int group = 0;
  struct Site {
    QString element;
    double occupancy, b;
  };
  std::vector<Site> sites;
  std::vector<CifReferenceAtom> cellAtoms;
  int hydrogens = 0;
};
std::vector<CifReferenceFixture> ReadCifReferences();
QString CifFixturePath(const QString& name);
// The distance of two fractional coordinates across the cell's faces.
double WrappedDistance(double a, double b);
// The unit-cell atoms of a crystal against a fixture's expansion: each atom
// but the hydrogens the reader placed on a reference position of its element
// (mod 1, within 1e-4), each position taken once, with the B of a site of its
// element; and the hydrogens counted.
void ExpectCellAtomsOfReference(const TCrystal& crystal, const CifReferenceFixture& reference);
