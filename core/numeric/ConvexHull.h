#pragma once
// Convex hull of a point set in one to three dimensions, built incrementally
// in input order, with a triangulation of its inside.
//
// The hull is kept in the manner of incremental construction with a point at
// infinity: every hull facet is a simplex whose remaining vertex is that
// point, so the simplices without it tile the inside of the hull. A point
// that lies inside the hull (or on its boundary) when it is inserted is
// dropped. Visibility is decided by exact integer orientation tests (the
// coordinates are whole numbers, see below), so nearly flat or repeated
// input does not corrupt the construction.
//
// Each call keeps its own record pools, so the function may be used from
// several threads at once.

class QString;

// points: count points of dim coordinates each, 32-bit integers when scale
// is 0, else floats whose coordinate v is taken as floor(v * scale + 0.5).
//
// Returns point indices (0 = first input point), three per triangle, in a
// list allocated with malloc that the caller releases with free; *outCount
// receives the number of integers (three times the number of triangles).
//  - Points spanning a plane (dim 2, or coplanar points in 3-D): the
//    triangles that tile the hull. They depend on the input order and are
//    in general not a Delaunay triangulation.
//  - Points spanning space (dim 3): the triangles of the hull's surface,
//    each ordered counter-clockwise seen from outside.
//  - Fewer than three points off a line: an empty list.
// orientation: 0 keeps the order above; > 0 orders every triangle so that
// S = (x1 - x0)(y0 + y1) + (x2 - x1)(y1 + y2) + (x0 - x2)(y2 + y0) >= 0 in
// the points' x and y, < 0 so that S <= 0 (the order of i0, i1, i2 is then
// reversed where needed).
//
// On a dimension outside 1 to 3, a negative count, missing points, a
// coordinate that is not a finite number or an internal inconsistency, the
// function returns null, sets *outCount to 0 and, when error is given,
// writes the reason there for the caller to report.
int* BuildTriangleIndexList(void* points, float scale, int count, int dim, int orientation, int* outCount,
                            QString* error = nullptr);
