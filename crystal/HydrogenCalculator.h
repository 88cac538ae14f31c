#pragma once
// HydrogenCalculator: hydrogen sites for the atom sites that list attached
// hydrogens. Each such site receives one hydrogen 0.96 A from it, pointing
// 125.25 degrees away from the weighted mean direction of its bonds (bonds:
// neighbours 0.5..2.5 A away among all symmetry images and the 26
// neighbouring cells, each image counted once; Si neighbours weigh three
// times, Mg twice, the others 1/d^2). Without neighbours the hydrogen goes
// along +z; when the bond directions cancel it goes perpendicular to the
// first bond. A cell that cannot be used places no hydrogens.
//
// Cartesian frame: a along x, b in the x-y plane (the PDB convention).
// Positions of the calculation are single precision. A short-lived value
// object; interface thread only.

#include <QList>
#include <QString>
#include <QVector3D>

#include "crystal/CrystalStructureRecords.h"

class HydrogenCalculator {
public:
  struct BondInfo {
    AtomSite atom;
    double distance = 0.0;  // A
    QVector3D direction;    // unit vector from the site to the neighbour
  };

  HydrogenCalculator(const QList<AtomSite>& sites, const QList<SymmetryOperation>& operations, const UnitCell& cell);

  // The hydrogens of all sites with attached hydrogens, in site order.
  QList<AtomSite> calculateHydrogens() const;
  QList<AtomSite> calculateHydrogensForAtom(const AtomSite& site) const;
  // Neighbours of the site, nearest first.
  QList<BondInfo> findBonds(const AtomSite& site) const;
  QVector3D calculateHydrogenDirection(const AtomSite& site, const QList<BondInfo>& bonds) const;
  AtomSite createHydrogenAtom(const AtomSite& site, const QVector3D& direction, int index) const;

  // True when the cell has positive lengths and angles that close a cell.
  bool cellUsable() const;
  QVector3D fractionalToCartesian(const QVector3D& f) const;
  QVector3D cartesianToFractional(const QVector3D& p) const;
  // The same conversions in double precision; false for an unusable cell.
  bool fractionalToCartesian(const double f[3], double p[3]) const;
  bool cartesianToFractional(const double p[3], double f[3]) const;

  // The type symbol without digits and signs (Si4+ -> Si).
  static QString getElementSymbol(const QString& typeSymbol);
  // h turned towards 109.5 degrees from r (unchanged within 0.1 rad of it).
  static QVector3D applyTetrahedralBias(const QVector3D& h, const QVector3D& r);
  static QVector3D rotateVector(const QVector3D& v, const QVector3D& axis, float angle);
  static QVector3D applySymmetryOperation(const QVector3D& f, const SymmetryOperation& op);

  static constexpr double kBondLength = 0.96;  // A, X-H

private:
  QList<AtomSite> mSites;
  QList<SymmetryOperation> mOperations;
  UnitCell mCell;
};
