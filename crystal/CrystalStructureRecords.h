#pragma once
// Plain records of a crystal structure read from CIF text or received from a
// crystallographic database: the cell, the atom sites and the symmetry
// operators. They are shared by the CIF text reader (TCrystalStructureData),
// the database record (CrystalStructureData), the hydrogen placement
// (HydrogenCalculator) and the operator lists of SpaceGroupOperatorList.h.

#include <QList>
#include <QString>

#include <functional>

class TCrystal;
struct TAtom;
struct SortedBasisPlaces;

struct UnitCell {
  double a = 0.0, b = 0.0, c = 0.0;                // A
  double alpha = 90.0, beta = 90.0, gamma = 90.0;  // degrees
};

// The displacement parameter of a site when the file gives none (A^2).
constexpr double kDefaultSiteB = 0.5;

struct AtomSite {
  QString label;
  QString typeSymbol;                // element or type symbol as written (Fe2+), else from the
                                     // label
  double x = 0.0, y = 0.0, z = 0.0;  // fractional once reading is complete
  double occupancy = 1.0;
  int attachedHydrogens = 0;
  QString calcFlag = QStringLiteral("d");
  // Isotropic displacement parameter B (A^2): B as written, or 8 pi^2 U.
  double debyeWaller = kDefaultSiteB;
};

// One operator: the image of a fractional position p is rotation * p +
// translation; rotation[i] is the row of coordinate i.
struct SymmetryOperation {
  QString operation;  // the text, such as -x,y+1/2,-z
  double rotation[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  float translation[3] = {0, 0, 0};
};

// A line of the structure readers' diagnostics: it goes to the log window
// (through Report) so that a refused file says why.
void StructureDebugLog(const QString& text);

// Atomic number of an element or type symbol (Fe2+, O2-, Si, D): the
// system's element table, the first two characters and then the first one,
// ignoring case; deuterium and tritium count as hydrogen. -1 when the symbol
// names none of the 92 elements.
int ElementNumberOfSymbol(const QString& symbol);

// The atom of site index of a list: element, position, occupancy, B, the
// index as its site, radius and colour from the element data. False (the
// atom untouched) when the site's symbol names no element.
bool AtomOfSite(const AtomSite& site, int index, TAtom* atom);

// The atoms of the sites, in their order: element from the type symbol,
// position, occupancy, B, radius and colour from the element data, and, with
// withSiteIndex, each site's index as its site. Each distinct type symbol's
// element and each element's radius and colour are looked up once. Null,
// with *failedSite the first site whose symbol names no element.
TAtom* AtomsOfSites(const QList<AtomSite>& sites, bool withSiteIndex, qsizetype* failedSite);
// The same atoms without their sites' indices, typed and in the order a
// crystal's SortAtomsByElementAndSetTypes leaves them, made there at once;
// *numTypes gets the number of types, and *places (when given) where each
// element's atoms start and each type's first atom is.
TAtom* AtomsOfSitesSortedByElementAndType(const QList<AtomSite>& sites, qsizetype* failedSite, int* numTypes,
                                          SortedBasisPlaces* places = nullptr);

// The crystal of a cell, atom sites (basis then attached) and operators, as
// both structure records build it; the sites carry their B and occupancy.
// Null, with a line in the log, when the cell or the sites cannot make one.
// With deferView the crystal's view is made when first asked for.
// freeSites, when given, is called once the basis atoms are made and the
// sites no longer read (it may free them), while the unit-cell atoms'
// records are made on a part thread.
TCrystal* CreateCrystalFromSites(const UnitCell& cell, const QList<AtomSite>& sites,
                                 const QList<SymmetryOperation>& operations, int spaceGroupNumber, bool secondSetting,
                                 bool deferView = false, const std::function<void()>& freeSites = {});
