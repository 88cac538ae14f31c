#pragma once
// Analytic geometry in space: planes (a point and a unit normal), segments
// and lines (two points), and the intersections, distances and closest
// points between them. The crystal model cuts unit cells with lattice planes,
// the polyhedra find vertices where three planes meet, and the 2-D views
// hit-test segments.
//
// All functions are pure: they write only their output parameters, allocate
// nothing and report nothing. Degenerate input (a zero normal, collinear
// points, a line of zero length) gives NaN results rather than a message.
// Tolerances are absolute; several intermediate parameters are rounded to
// single precision before they scale a vector.

#include "core/numeric/Rectangles.h"
#include "core/numeric/Vectors.h"

// The plane of points X with normal . X + d = 0; point is its point nearest
// to the origin and -d its signed distance from the origin along normal.
struct Plane {
  FPoint3D point;
  CVector normal;
  double d = 0.0;

  Plane() = default;
  // The lattice plane of the reciprocal vector g: unit normal along g, at
  // distance 1/|g| from the origin.
  Plane(double gx, double gy, double gz);
  // The plane through p[0], p[1], p[2], its normal pointing away from the
  // origin (a plane through the origin keeps (p1 - p0) x (p2 - p0)).
  explicit Plane(FPoint3D* p);
  explicit Plane(TVector* p);
  // The plane through n perpendicular to the direction of n.
  explicit Plane(FPoint3D& n);

  // Moves the plane along its normal to signed distance s from the origin.
  void setDistanceFromOrigin(double s);
};

struct Segment {
  FPoint3D p0, p1;
};

// The infinite line through p0 and p1 (direction p1 - p0).
struct Line {
  FPoint3D p0, p1;
};

struct Segment2D {
  FPoint p0, p1;
};

// Signed distance (P - point) . normal.
double distance(FPoint3D& P, Plane& pl);
// |distance| < 1e-5.
bool inPlane(FPoint3D& P, Plane& pl);
bool inPlane(TVector& P, Plane& pl);

// Intersection of two segments judged in x and y (directions and results
// keep z): 0 disjoint; 1 one point, written to I0; 2 collinear overlap, the
// shared part from I0 to I1.
int intersect2D_2Segments(Segment S1, Segment S2, FPoint3D* I0, FPoint3D* I1);
// True only for a single crossing point, written to I; an overlap of
// collinear segments gives false and leaves I alone.
bool segment_Intersects_Segment(Segment2D S1, Segment2D S2, FPoint* I);
// 3-D crossing test: s and t are the parameters of the crossing along S1 and
// S2 (-99999 for parallel segments); true when both lie in [0, 1]. Skew
// segments are not told apart from crossing ones.
bool segment_Intersects_Segment(Segment S1, Segment S2, double& s, double& t);
// Distance to the segment below 0.001.
bool inSegment(FPoint3D P, Segment S);
bool inSegment(FPoint P, Segment2D S);

// 0 no intersection; 1 one point, written to I; 2 the segment lies in the
// plane.
int intersect3D_SegmentPlane(Segment S, Plane pl, FPoint3D* I);
// 0 parallel and disjoint; 1 the same plane; 2 they meet in L.
int intersect3D_2Planes(Plane pl1, Plane pl2, Line* L);
// 1 with the common point in I; 0 when there is no single common point.
int intersect3D_3Planes(Plane pl1, Plane pl2, Plane pl3, FPoint3D* I);

// B receives the foot of the perpendicular from P; returns |P - B|.
double dist_Point_to_Plane(FPoint3D P, Plane pl, FPoint3D* B);
double dist_Point_to_Segment(FPoint P, Segment2D S);
double dist_Point_to_Segment(FPoint3D P, Segment S);
double dist_Point_to_Line(FPoint3D P, Line L);
FPoint3D closestPointInSegment(FPoint3D P, Segment S);
FPoint3D closestPointInLine(FPoint3D P, Line L);
