#include "crystal/HydrogenCalculator.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "crystal/CrystalSupport.h"

namespace {

using crystal_support::kDegree;
constexpr double kTetrahedralAngle = 1.911135530933791;  // 109.5 degrees
constexpr float kMinBond = 0.5f, kMaxBond = 2.5f;        // A, both excluded

// A unit copy of v; the zero vector stays zero.
QVector3D Normalized(const QVector3D& v) {
  const float length = v.length();
  return length < 1e-5f ? QVector3D() : v / length;
}

// A unit vector perpendicular to d.
QVector3D Perpendicular(const QVector3D& d) {
  const QVector3D axis =
      std::fabs(d.z()) < 0.9f ? QVector3D::crossProduct(d, {0, 0, 1}) : QVector3D::crossProduct(d, {1, 0, 0});
  return Normalized(axis);
}

}  // namespace

HydrogenCalculator::HydrogenCalculator(const QList<AtomSite>& sites, const QList<SymmetryOperation>& operations,
                                       const UnitCell& cell)
    : mSites(sites), mOperations(operations), mCell(cell) {}

bool HydrogenCalculator::cellUsable() const {
  const UnitCell& c = mCell;
  if (!(c.a > 0 && c.b > 0 && c.c > 0) || !std::isfinite(c.a + c.b + c.c + c.alpha + c.beta + c.gamma)) return false;
  const double ca = std::cos(c.alpha * kDegree), cb = std::cos(c.beta * kDegree), cg = std::cos(c.gamma * kDegree);
  const double s = std::sin(c.gamma * kDegree);
  const double k = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  return std::fabs(s) >= 1e-10 && k > 1e-12;
}

bool HydrogenCalculator::fractionalToCartesian(const double f[3], double p[3]) const {
  if (!cellUsable()) return false;
  const UnitCell& c = mCell;
  const double ca = std::cos(c.alpha * kDegree), cb = std::cos(c.beta * kDegree), cg = std::cos(c.gamma * kDegree);
  const double s = std::sin(c.gamma * kDegree);
  const double k = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  p[0] = c.a * f[0] + c.b * cg * f[1] + c.c * cb * f[2];
  p[1] = c.b * s * f[1] + c.c * (ca - cb * cg) / s * f[2];
  p[2] = c.c * std::sqrt(k) / s * f[2];
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool HydrogenCalculator::cartesianToFractional(const double p[3], double f[3]) const {
  if (!cellUsable()) return false;
  const UnitCell& c = mCell;
  const double ca = std::cos(c.alpha * kDegree), cb = std::cos(c.beta * kDegree), cg = std::cos(c.gamma * kDegree);
  const double s = std::sin(c.gamma * kDegree);
  const double k = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  f[2] = p[2] / (c.c * std::sqrt(k) / s);
  f[1] = (p[1] - c.c * (ca - cb * cg) / s * f[2]) / (c.b * s);
  f[0] = (p[0] - c.b * cg * f[1] - c.c * cb * f[2]) / c.a;
  return std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
}

QVector3D HydrogenCalculator::fractionalToCartesian(const QVector3D& f) const {
  const double in[3] = {f.x(), f.y(), f.z()};
  double out[3];
  if (!fractionalToCartesian(in, out)) {
    StructureDebugLog("Invalid unit cell parameters in fractionalToCartesian");
    return {};
  }
  return QVector3D(float(out[0]), float(out[1]), float(out[2]));
}

QVector3D HydrogenCalculator::cartesianToFractional(const QVector3D& p) const {
  const double in[3] = {p.x(), p.y(), p.z()};
  double out[3];
  if (!cartesianToFractional(in, out)) {
    StructureDebugLog("Invalid unit cell parameters in cartesianToFractional");
    return {};
  }
  return QVector3D(float(out[0]), float(out[1]), float(out[2]));
}

QList<AtomSite> HydrogenCalculator::calculateHydrogens() const {
  QList<AtomSite> hydrogens;
  bool wanted = false;
  for (const AtomSite& site : mSites) wanted = wanted || site.attachedHydrogens > 0;
  if (!wanted) return hydrogens;
  if (!cellUsable()) {
    StructureDebugLog(QString("No hydrogens placed: the cell %1 %2 %3 %4 %5 %6 cannot be used")
                          .arg(mCell.a)
                          .arg(mCell.b)
                          .arg(mCell.c)
                          .arg(mCell.alpha)
                          .arg(mCell.beta)
                          .arg(mCell.gamma));
    return hydrogens;
  }
  for (const AtomSite& site : mSites)
    if (site.attachedHydrogens > 0) hydrogens.append(calculateHydrogensForAtom(site));
  return hydrogens;
}

QList<AtomSite> HydrogenCalculator::calculateHydrogensForAtom(const AtomSite& site) const {
  const QList<BondInfo> bonds = findBonds(site);
  if (bonds.isEmpty()) return {createHydrogenAtom(site, QVector3D(0, 0, 1), 0)};
  const QVector3D direction = calculateHydrogenDirection(site, bonds);
  const AtomSite hydrogen = createHydrogenAtom(site, direction, 0);
  StructureDebugLog(QString("Calculated H for %1 at direction (%2, %3, %4) "
                            "resulting position: %5 %6 %7")
                        .arg(site.label)
                        .arg(direction.x())
                        .arg(direction.y())
                        .arg(direction.z())
                        .arg(hydrogen.x)
                        .arg(hydrogen.y)
                        .arg(hydrogen.z));
  return {hydrogen};
}

QList<HydrogenCalculator::BondInfo> HydrogenCalculator::findBonds(const AtomSite& site) const {
  QList<BondInfo> bonds;
  const QVector3D centreFractional(float(site.x), float(site.y), float(site.z));
  const QVector3D centre = fractionalToCartesian(centreFractional);
  QList<SymmetryOperation> operations = mOperations;
  if (operations.isEmpty()) {
    SymmetryOperation identity;
    for (int i = 0; i < 3; ++i) identity.rotation[i][i] = 1.0;
    operations.append(identity);
  }
  for (const AtomSite& other : mSites) {
    if (other.label == site.label) continue;
    // The images of the neighbour, each brought next to the site and then
    // taken in the 27 cells around it; an image reached twice (by the
    // identity listed among the operators, or on a special position) counts
    // once.
    QList<QVector3D> seen;
    const QVector3D f(float(other.x), float(other.y), float(other.z));
    for (const SymmetryOperation& op : operations) {
      QVector3D image = applySymmetryOperation(f, op);
      const QVector3D offset = image - centreFractional;
      image -= QVector3D(std::round(offset.x()), std::round(offset.y()), std::round(offset.z()));
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
          for (int k = -1; k <= 1; ++k) {
            const QVector3D shifted = image + QVector3D(float(i), float(j), float(k));
            const QVector3D p = fractionalToCartesian(shifted);
            const float d = (p - centre).length();
            if (!(d > kMinBond && d < kMaxBond)) continue;
            bool again = false;
            for (const QVector3D& q : seen) again = again || (q - p).length() < 1e-3f;
            if (again) continue;
            seen.append(p);
            bonds.append(BondInfo{other, double(d), Normalized(p - centre)});
          }
    }
  }
  std::stable_sort(bonds.begin(), bonds.end(),
                   [](const BondInfo& x, const BondInfo& y) { return x.distance < y.distance; });
  return bonds;
}

QVector3D HydrogenCalculator::calculateHydrogenDirection(const AtomSite& /*site*/, const QList<BondInfo>& bonds) const {
  if (bonds.isEmpty()) return QVector3D(0, 0, 1);
  QVector3D sum;
  double total = 0.0;
  for (const BondInfo& bond : bonds) {
    double weight = 1.0 / (bond.distance * bond.distance);
    const QString element = getElementSymbol(bond.atom.typeSymbol);
    if (element == "Si") weight *= 3.0;
    if (element == "Mg") weight *= 2.0;
    sum += float(weight) * bond.direction;
    total += weight;
  }
  if (total <= 0.0) return QVector3D(0, 0, 1);
  const QVector3D mean = sum / float(total);
  // Bonds that cancel (a site between two equal neighbours) give no mean
  // direction: the hydrogen stands perpendicular to the first bond.
  if (mean.length() < 1e-3f) return Perpendicular(bonds.first().direction);
  const QVector3D m = Normalized(mean);
  return Normalized(applyTetrahedralBias(-m, m));
}

QVector3D HydrogenCalculator::applyTetrahedralBias(const QVector3D& h, const QVector3D& r) {
  const float cosine = std::clamp(-QVector3D::dotProduct(h, r), -1.0f, 1.0f);
  const float angle = std::acos(cosine);
  if (std::fabs(angle - float(kTetrahedralAngle)) <= 0.1f) return h;
  const QVector3D axis = Perpendicular(r);
  if (axis.isNull()) return h;
  const float phi = float(kTetrahedralAngle - angle) / 2.0f;
  return Normalized(rotateVector(h, axis, phi));
}

QVector3D HydrogenCalculator::rotateVector(const QVector3D& v, const QVector3D& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + QVector3D::crossProduct(axis, v) * s + axis * QVector3D::dotProduct(axis, v) * (1.0f - c);
}

QVector3D HydrogenCalculator::applySymmetryOperation(const QVector3D& f, const SymmetryOperation& op) {
  float out[3];
  for (int i = 0; i < 3; ++i)
    out[i] = float(op.rotation[i][0] * f.x() + op.rotation[i][1] * f.y() + op.rotation[i][2] * f.z() +
                   double(op.translation[i]));
  return QVector3D(out[0], out[1], out[2]);
}

AtomSite HydrogenCalculator::createHydrogenAtom(const AtomSite& site, const QVector3D& direction, int index) const {
  const QVector3D unit = direction.isNull() ? QVector3D(0, 0, 1) : Normalized(direction);
  const double parent[3] = {site.x, site.y, site.z};
  double p[3], f[3] = {site.x, site.y, site.z + kBondLength / std::max(mCell.c, 1e-9)};
  if (fractionalToCartesian(parent, p)) {
    for (int k = 0; k < 3; ++k) p[k] += kBondLength * double(unit[k]);
    cartesianToFractional(p, f);
  }
  AtomSite hydrogen;
  hydrogen.label = QString("%1_H%2").arg(site.label).arg(index + 1);
  hydrogen.typeSymbol = "H";
  hydrogen.x = double(float(f[0]));
  hydrogen.y = double(float(f[1]));
  hydrogen.z = double(float(f[2]));
  hydrogen.occupancy = site.occupancy;
  hydrogen.attachedHydrogens = 0;
  hydrogen.calcFlag = "calc";
  hydrogen.debyeWaller = site.debyeWaller;
  return hydrogen;
}

QString HydrogenCalculator::getElementSymbol(const QString& typeSymbol) {
  static const QRegularExpression digitsAndSigns("[0-9+-]");
  return QString(typeSymbol).remove(digitsAndSigns);
}
