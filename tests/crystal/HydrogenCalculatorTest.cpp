// Hydrogen placement: bond length and angle in several cells, neighbours
// across the cell faces, symmetry images counted once, cancelling bonds and
// unusable cells.

#include <gtest/gtest.h>

#include <cmath>

#include "crystal/HydrogenCalculator.h"
#include "crystal/SpaceGroupOperatorList.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct SiteVector {
  double x, y, z;
  SiteVector operator-(const SiteVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  SiteVector operator+(const SiteVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  SiteVector operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const SiteVector& o) const { return x * o.x + y * o.y + z * o.z; }
  double length() const { return std::sqrt(dot(*this)); }
};

SiteVector Cartesian(const HydrogenCalculator& calculator, const AtomSite& site) {
  const double f[3] = {site.x, site.y, site.z};
  double p[3];
  EXPECT_TRUE(calculator.fractionalToCartesian(f, p));
  return {p[0], p[1], p[2]};
}

AtomSite SiteAt(const HydrogenCalculator& calculator, const QString& label, const QString& type, const SiteVector& r,
                int hydrogens = 0) {
  const double p[3] = {r.x, r.y, r.z};
  double f[3];
  EXPECT_TRUE(calculator.cartesianToFractional(p, f));
  AtomSite site;
  site.label = label;
  site.typeSymbol = type;
  site.x = f[0];
  site.y = f[1];
  site.z = f[2];
  site.attachedHydrogens = hydrogens;
  return site;
}

double AngleDegrees(const SiteVector& a, const SiteVector& b) {
  return std::acos(std::clamp(a.dot(b) / (a.length() * b.length()), -1.0, 1.0)) * 180.0 / M_PI;
}

QList<SymmetryOperation> Identity() { return AssembleSpacegroup(1); }

}  // namespace

// In orthogonal, monoclinic and hexagonal cells the hydrogen lies 0.96 A from
// its parent and 125.25 degrees from the mean bond (weights 1/d^2, Si x3).
TEST(HydrogenCalculator, BondLengthAndAngleInSeveralCells) {
  const UnitCell cells[] = {{9, 10, 11, 90, 90, 90}, {9, 10, 11, 90, 112, 90}, {9, 9, 11, 90, 90, 120}};
  for (const UnitCell& cell : cells) {
    SCOPED_TRACE(testing::Message() << "gamma " << cell.gamma << " beta " << cell.beta);
    HydrogenCalculator frame({}, {}, cell);
    const SiteVector parent{4.0, 3.0, 5.0};
    const SiteVector bonds[] = {{1.5, 0.0, 0.0}, {-0.4, 1.3, 0.5}, {0.2, -0.3, 1.8}};
    const char* types[] = {"C", "O", "Si4+"};
    QList<AtomSite> sites{SiteAt(frame, "N1", "N", parent, 2)};
    SiteVector mean{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      sites.append(SiteAt(frame, QString("X%1").arg(i), types[i], parent + bonds[i]));
      const double d = bonds[i].length();
      mean = mean + bonds[i] * ((i == 2 ? 3.0 : 1.0) / (d * d * d));
    }
    HydrogenCalculator calculator(sites, Identity(), cell);
    CapturingMessageSink sink;
    const QList<AtomSite> hydrogens = calculator.calculateHydrogens();
    ASSERT_EQ(hydrogens.size(), 1);
    EXPECT_EQ(hydrogens[0].label, "N1_H1");
    EXPECT_EQ(hydrogens[0].typeSymbol, "H");
    EXPECT_EQ(hydrogens[0].calcFlag, "calc");
    const SiteVector toHydrogen = Cartesian(calculator, hydrogens[0]) - Cartesian(calculator, sites[0]);
    EXPECT_NEAR(toHydrogen.length(), 0.96, 1e-5);
    EXPECT_NEAR(AngleDegrees(toHydrogen, mean), 125.25, 0.5);
  }
}

TEST(HydrogenCalculator, SingleNeighbourAlongXAndNoNeighbour) {
  const UnitCell cell{10, 10, 10, 90, 90, 90};
  HydrogenCalculator frame({}, {}, cell);
  const QList<AtomSite> sites{SiteAt(frame, "C1", "C", {5, 5, 5}, 3), SiteAt(frame, "O1", "O", {6.4, 5, 5}),
                              SiteAt(frame, "N9", "N", {1, 1, 1}, 1)};
  HydrogenCalculator calculator(sites, Identity(), cell);
  const QList<AtomSite> hydrogens = calculator.calculateHydrogens();
  ASSERT_EQ(hydrogens.size(), 2);  // one hydrogen per site, whatever the count
  const SiteVector first = Cartesian(calculator, hydrogens[0]) - SiteVector{5, 5, 5};
  EXPECT_NEAR(first.x, -0.554, 1e-3);
  EXPECT_NEAR(first.y, 0.0, 1e-3);
  EXPECT_NEAR(first.z, -0.784, 1e-3);
  // Without neighbours the hydrogen goes along +z.
  const SiteVector second = Cartesian(calculator, hydrogens[1]) - SiteVector{1, 1, 1};
  EXPECT_NEAR(second.z, 0.96, 1e-5);
  EXPECT_NEAR(second.x, 0.0, 1e-5);
}

// A neighbour across the cell face is found; the identity listed among the
// operators and the images of a special position count once; the bounds
// 0.5 and 2.5 A are not bonds; a site does not bond to its own label.
TEST(HydrogenCalculator, NeighbourSearch) {
  const UnitCell cell{10, 10, 10, 90, 90, 90};
  AtomSite parent;
  parent.label = "O1";
  parent.typeSymbol = "O";
  parent.x = 0.03;
  parent.y = 0.5;
  parent.z = 0.5;
  parent.attachedHydrogens = 1;
  AtomSite across = parent;
  across.label = "C1";
  across.typeSymbol = "C";
  across.x = 0.93;  // 1.0 A away through the face x = 0
  across.attachedHydrogens = 0;
  AtomSite far = across;
  far.label = "C2";
  far.x = 0.28;  // exactly 2.5 A
  AtomSite sameLabel = across;
  sameLabel.label = "O1";
  sameLabel.x = 0.13;

  QList<SymmetryOperation> twice = Identity();
  twice.append(Identity());
  HydrogenCalculator calculator({parent, across, far, sameLabel}, twice, cell);
  const QList<HydrogenCalculator::BondInfo> bonds = calculator.findBonds(parent);
  ASSERT_EQ(bonds.size(), 1);
  EXPECT_EQ(bonds[0].atom.label, "C1");
  EXPECT_NEAR(bonds[0].distance, 1.0, 1e-5);
  EXPECT_NEAR(bonds[0].direction.x(), -1.0, 1e-5);
  const QList<AtomSite> hydrogens = calculator.calculateHydrogens();
  ASSERT_EQ(hydrogens.size(), 1);
  // Pointing away from the neighbour across the face.
  EXPECT_GT(hydrogens[0].x, parent.x);

  // Inversion through the origin maps a neighbour at 0.1 onto -0.1, another
  // place; a site on the centre itself (x = 0) has one image only.
  AtomSite centre = across;
  centre.label = "Ca1";
  centre.typeSymbol = "Ca";
  centre.x = 0.0;
  centre.y = 0.5;
  centre.z = 0.5;
  AtomSite hydroxyl = parent;
  hydroxyl.x = 0.12;
  HydrogenCalculator inversion({hydroxyl, centre}, AssembleSpacegroup(2), cell);
  EXPECT_EQ(inversion.findBonds(hydroxyl).size(), 1);
}

// Bonds that cancel give a hydrogen perpendicular to them, never on the
// parent; two parents never share a hydrogen position.
TEST(HydrogenCalculator, CancellingBondsAndDistinctPositions) {
  const UnitCell cell{10, 10, 10, 90, 90, 90};
  HydrogenCalculator frame({}, {}, cell);
  const QList<AtomSite> sites{SiteAt(frame, "O1", "O", {5, 5, 5}, 1), SiteAt(frame, "C1", "C", {3.6, 5, 5}),
                              SiteAt(frame, "C2", "C", {6.4, 5, 5}), SiteAt(frame, "O2", "O", {5, 8, 5}, 1),
                              SiteAt(frame, "O3", "O", {5, 2, 5}, 1)};
  HydrogenCalculator calculator(sites, Identity(), cell);
  const QList<AtomSite> hydrogens = calculator.calculateHydrogens();
  ASSERT_EQ(hydrogens.size(), 3);
  const SiteVector toHydrogen = Cartesian(calculator, hydrogens[0]) - SiteVector{5, 5, 5};
  EXPECT_NEAR(toHydrogen.length(), 0.96, 1e-5);
  EXPECT_NEAR(toHydrogen.x, 0.0, 1e-5);
  for (int i = 0; i < hydrogens.size(); ++i)
    for (int j = i + 1; j < hydrogens.size(); ++j)
      EXPECT_GT((Cartesian(calculator, hydrogens[i]) - Cartesian(calculator, hydrogens[j])).length(), 0.1);
}

TEST(HydrogenCalculator, UnusableCellPlacesNoHydrogens) {
  AtomSite site;
  site.label = "N1";
  site.typeSymbol = "N";
  site.attachedHydrogens = 2;
  const UnitCell cells[] = {{0, 5, 5, 90, 90, 90}, {5, 5, 5, 90, 90, 0}, {5, 5, 5, 120, 120, 120}};
  for (const UnitCell& cell : cells) {
    CapturingMessageSink sink;
    EXPECT_TRUE(HydrogenCalculator({site}, Identity(), cell).calculateHydrogens().isEmpty());
    EXPECT_TRUE(sink.log().contains("No hydrogens placed")) << sink.log().toStdString();
  }
}

TEST(HydrogenCalculator, TetrahedralBiasAndElementSymbols) {
  // Already at 109.5 degrees from the reversed reference: unchanged.
  const float t = float(109.5 * M_PI / 180);
  const QVector3D h(std::sin(t), 0, -std::cos(t));
  EXPECT_EQ(HydrogenCalculator::applyTetrahedralBias(h, {0, 0, 1}), h);
  const QVector3D turned = HydrogenCalculator::rotateVector({1, 0, 0}, {0, 0, 1}, float(M_PI / 2));
  EXPECT_NEAR(turned.y(), 1.0f, 1e-6f);
  EXPECT_EQ(HydrogenCalculator::getElementSymbol("Si4+"), "Si");
  EXPECT_EQ(HydrogenCalculator::getElementSymbol("O2-"), "O");
}
