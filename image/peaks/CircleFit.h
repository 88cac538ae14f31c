#pragma once
// Circles through 2-D points: two closed-form estimates and a least-squares
// refinement. Points are a TArray with one column per point, x in row 0 and
// y in row 1 (real parts of a complex array).
//
// Fewer than three points, coordinates that are not finite, or points on one
// line give a message box and leave cx, cy and r as they were.

class TArray;

// Algebraic least squares: the centre solves the normal equations of
// x² + y² = 2·cx·x + 2·cy·y + const about the mean point; r is the mean
// distance of the points from it. True when cx, cy, r were written.
bool EstimateCircle1(TArray* points, float& cx, float& cy, float& r);
// The mean of the crossings of the perpendicular bisectors of successive
// chords (pairs of successive chords that are parallel, or of zero length,
// are passed over); r is the mean distance of the points from it.
bool EstimateCircle2(TArray* points, float& cx, float& cy, float& r);

// Refines (cx, cy, r) to the least squares of d = (x - cx)² + (y - cy)² - r²
// over the points: start 1 from EstimateCircle1, 2 from EstimateCircle2, any
// other value from the caller's cx, cy, r. Each of at most maxIter iterations
// moves the circle by step times the Gauss-Newton step (1 for the full step)
// and ends the refinement when tolerance > |(Q - P)/Q| for the cost Q = Σd²
// and the previous cost P. With report set, "Fitted Circle after %d
// iterations" goes to the log. Returns the cost of the last iteration (the
// cost before its update), 0 when maxIter ≤ 0, -1 when the points were
// refused; the refinement stops with a message when its equations become
// singular (a radius of 0), leaving the last circle.
float FitCircle(TArray* points, float& cx, float& cy, float& r, int maxIter, float step, bool report, float tolerance,
                short start);

// Self-check: EstimateCircle1 on ten points of the circle of centre (3, 4)
// and radius 5 (angles 0, π/40, ..., 9π/40) gives that circle within 1e-3.
bool testCircle();
