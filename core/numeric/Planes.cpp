#include "core/numeric/Planes.h"

#include <cmath>
#include <utility>

namespace {

CVector difference(const FPoint3D& a, const FPoint3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVector asVector(const FPoint3D& p) { return {p.x, p.y, p.z}; }
double length(const CVector& v) { return std::sqrt(v ^ v); }

// Parameters that scale a direction are rounded to single precision first.
CVector scaled(double factor, const CVector& v) { return float(factor) * v; }

void planeThroughPoints(Plane& plane, const FPoint3D& p0, const FPoint3D& p1, const FPoint3D& p2) {
  CVector n = difference(p1, p0) * difference(p2, p0);
  const CVector centroid = {(p0.x + p1.x + p2.x) / 3.0, (p0.y + p1.y + p2.y) / 3.0, (p0.z + p1.z + p2.z) / 3.0};
  if ((n ^ centroid) < 0.0) n = -n;
  const double norm = length(n);
  plane.normal = {n.x / norm, n.y / norm, n.z / norm};
  plane.d = (-plane.normal) ^ asVector(p0);
  const double distanceFromOrigin = std::fabs(plane.d);
  plane.point = FPoint3D(plane.normal.x * distanceFromOrigin, plane.normal.y * distanceFromOrigin,
                         plane.normal.z * distanceFromOrigin);
}

// The nearest point to P on the segment (clamped) or on the line through it.
FPoint3D nearestOnSegment(const FPoint3D& P, const FPoint3D& a, const FPoint3D& b, bool clamp) {
  const CVector v = difference(b, a);
  const CVector w = difference(P, a);
  const double c1 = w ^ v;
  const double c2 = v ^ v;
  if (clamp) {
    if (c1 <= 0.0) return a;
    if (c2 <= c1) return b;
  }
  return a + scaled(c1 / c2, v);
}

FPoint3D in3D(const FPoint& p) { return {p.x, p.y, 0.0}; }

} // namespace

// ---- planes ---------------------------------------------------------------

Plane::Plane(double gx, double gy, double gz) {
  const double g2 = gx * gx + gy * gy + gz * gz;
  const double g = std::sqrt(g2);
  normal = {gx / g, gy / g, gz / g};
  point = FPoint3D(gx / g2, gy / g2, gz / g2);
  d = -1.0 / g;
}

Plane::Plane(FPoint3D* p) { planeThroughPoints(*this, p[0], p[1], p[2]); }

Plane::Plane(TVector* p) { planeThroughPoints(*this, FPoint3D(p[0]), FPoint3D(p[1]), FPoint3D(p[2])); }

Plane::Plane(FPoint3D& n) {
  const double norm = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  point = n;
  normal = {n.x / norm, n.y / norm, n.z / norm};
  d = -norm;
}

void Plane::setDistanceFromOrigin(double s) {
  point = FPoint3D(s * normal.x, s * normal.y, s * normal.z);
  d = -s;
}

double distance(FPoint3D& P, Plane& pl) { return difference(P, pl.point) ^ pl.normal; }

bool inPlane(FPoint3D& P, Plane& pl) { return std::fabs(distance(P, pl)) < 1e-5; }

bool inPlane(TVector& P, Plane& pl) {
  FPoint3D point(P);
  return inPlane(point, pl);
}

// ---- segments -------------------------------------------------------------

int intersect2D_2Segments(Segment S1, Segment S2, FPoint3D* I0, FPoint3D* I1) {
  const CVector u = difference(S1.p1, S1.p0);
  const CVector v = difference(S2.p1, S2.p0);
  const CVector w = difference(S1.p0, S2.p0);
  const double D = u.x * v.y - u.y * v.x;

  if (std::fabs(D) < 1e-8) {
    if (u.x * w.y - u.y * w.x != 0.0 || v.x * w.y - v.y * w.x != 0.0) return 0;  // parallel, not collinear
    const double uu = u ^ u, vv = v ^ v;
    if (uu == 0.0 && vv == 0.0) {
      if (S1.p0 != S2.p0) return 0;
      *I0 = S1.p0;
      return 1;
    }
    if (uu == 0.0) {
      if (dist_Point_to_Segment(S1.p0, S2) >= 0.001) return 0;
      *I0 = S1.p0;
      return 1;
    }
    if (vv == 0.0) {
      if (!inSegment(S2.p0, S1)) return 0;
      *I0 = S2.p0;
      return 1;
    }
    // Collinear: S1's end points as parameters along S2.
    double t0, t1;
    if (v.x != 0.0) {
      t0 = w.x / v.x;
      t1 = (S1.p1.x - S2.p0.x) / v.x;
    } else {
      t0 = w.y / v.y;
      t1 = (S1.p1.y - S2.p0.y) / v.y;
    }
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > 1.0 || t1 < 0.0) return 0;
    if (t0 < 0.0) t0 = 0.0;
    if (t1 > 1.0) t1 = 1.0;
    *I0 = S2.p0 + scaled(t0, v);
    if (t0 == t1) return 1;
    *I1 = S2.p0 + scaled(t1, v);
    return 2;
  }

  const double sI = (v.x * w.y - v.y * w.x) / D;
  if (sI < 0.0 || sI > 1.0) return 0;
  const double tI = (u.x * w.y - u.y * w.x) / D;
  if (tI < 0.0 || tI > 1.0) return 0;
  *I0 = S1.p0 + scaled(sI, u);
  return 1;
}

bool segment_Intersects_Segment(Segment2D S1, Segment2D S2, FPoint* I) {
  FPoint3D i0, i1;
  if (intersect2D_2Segments({in3D(S1.p0), in3D(S1.p1)}, {in3D(S2.p0), in3D(S2.p1)}, &i0, &i1) != 1) return false;
  I->x = i0.x;
  I->y = i0.y;
  return true;
}

bool segment_Intersects_Segment(Segment S1, Segment S2, double& s, double& t) {
  s = t = -99999.0;
  TVector e{S1.p1.x - S1.p0.x, S1.p1.y - S1.p0.y, S1.p1.z - S1.p0.z, 0.0};
  TVector f{S2.p1.x - S2.p0.x, S2.p1.y - S2.p0.y, S2.p1.z - S2.p0.z, 0.0};
  const TVector g{S2.p0.x - S1.p0.x, S2.p0.y - S1.p0.y, S2.p0.z - S1.p0.z, 0.0};
  if (isParallel(e, f)) return false;

  const TVector gf = g * f, ge = g * e, ef = e * f;
  const double ef2 = ef.length();
  s = gf.length() / ef2;
  if ((gf ^ ef) < 0.0) s = -s;
  t = ge.length() / ef2;
  if ((ge ^ ef) < 0.0) t = -t;
  return s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0;
}

bool inSegment(FPoint3D P, Segment S) { return dist_Point_to_Segment(P, S) < 0.001; }

bool inSegment(FPoint P, Segment2D S) { return dist_Point_to_Segment(P, S) < 0.001; }

// ---- planes and segments --------------------------------------------------

int intersect3D_SegmentPlane(Segment S, Plane pl, FPoint3D* I) {
  const CVector u = difference(S.p1, S.p0);
  const CVector w = difference(S.p0, pl.point);
  const double D = pl.normal ^ u;
  const double N = -(pl.normal ^ w);
  if (std::fabs(D) < 1e-8) return (pl.normal ^ w) == 0.0 ? 2 : 0;
  const double sI = N / D;
  if (sI < 0.0 || sI > 1.0) return 0;
  *I = S.p0 + scaled(sI, u);
  return 1;
}

int intersect3D_2Planes(Plane pl1, Plane pl2, Line* L) {
  const CVector& m = pl1.normal;
  const CVector& n = pl2.normal;
  const CVector u = m * n;
  const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
  if (ax + ay + az < 1e-8) return (difference(pl2.point, pl1.point) ^ m) == 0.0 ? 1 : 0;

  const double dm = -(m ^ asVector(pl1.point));
  const double dn = -(n ^ asVector(pl2.point));
  FPoint3D p;
  if (ax > ay && ax > az)
    p = FPoint3D(0.0, (dn * m.z - dm * n.z) / u.x, (dm * n.y - dn * m.y) / u.x);
  else if (ay >= ax && ay > az)
    p = FPoint3D((dm * n.z - dn * m.z) / u.y, 0.0, (dn * m.x - dm * n.x) / u.y);
  else
    p = FPoint3D((dn * m.y - dm * n.y) / u.z, (dm * n.x - dn * m.x) / u.z, 0.0);
  L->p0 = p;
  L->p1 = p + u;
  return 2;
}

int intersect3D_3Planes(Plane pl1, Plane pl2, Plane pl3, FPoint3D* I) {
  const CVector& l = pl1.normal;
  const CVector& m = pl2.normal;
  const CVector& n = pl3.normal;
  const CVector lm = l * m;
  if (std::fabs(lm.x) + std::fabs(lm.y) + std::fabs(lm.z) < 1e-8) return 0;
  const double det = lm ^ n;
  if (std::fabs(det) < 1e-8) return 0;
  const float kl = float(l ^ asVector(pl1.point));
  const float km = float(m ^ asVector(pl2.point));
  const float kn = float(n ^ asVector(pl3.point));
  const CVector sum = kl * (m * n) + km * (n * l) + kn * lm;
  *I = FPoint3D(sum.x / det, sum.y / det, sum.z / det);
  return 1;
}

// ---- distances and closest points -----------------------------------------

double dist_Point_to_Plane(FPoint3D P, Plane pl, FPoint3D* B) {
  const double sb = -(pl.normal ^ difference(P, pl.point)) / (pl.normal ^ pl.normal);
  *B = P + scaled(sb, pl.normal);
  return length(difference(P, *B));
}

double dist_Point_to_Segment(FPoint P, Segment2D S) {
  const FPoint3D nearest = nearestOnSegment(in3D(P), in3D(S.p0), in3D(S.p1), true);
  return std::hypot(P.x - nearest.x, P.y - nearest.y);
}

double dist_Point_to_Segment(FPoint3D P, Segment S) {
  return length(difference(P, nearestOnSegment(P, S.p0, S.p1, true)));
}

double dist_Point_to_Line(FPoint3D P, Line L) { return length(difference(P, nearestOnSegment(P, L.p0, L.p1, false))); }

FPoint3D closestPointInSegment(FPoint3D P, Segment S) { return nearestOnSegment(P, S.p0, S.p1, true); }

FPoint3D closestPointInLine(FPoint3D P, Line L) { return nearestOnSegment(P, L.p0, L.p1, false); }
