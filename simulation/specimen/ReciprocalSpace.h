#pragma once
// Kinematical reciprocal-space computations of a crystal, shared by the
// reflection and angle tables, the plane calculator and the reflection angle
// search: the structure-factor magnitude, the enumeration of reflections by
// cube shells, the shell sort every list is ordered with, the angle between
// two reflections and the zone axis that holds both. No widgets; interface
// thread (the crystal's lattice helpers are not const).
//
// Reflections are index triples h, k, l in the x, y, z of a TVector (t = 0);
// lengths |g| in 1/Å, spacings and extinction distances in Å, angles in
// degrees. "crystal" gives the cell, the reciprocal cell, the volume and the
// unit-cell atoms; "scatterer" (the specimen, or the crystal itself) gives
// the scattering factors of the atom types.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/numeric/Vectors.h"

class TCrystal;

// |F(hkl)| in Å: the sum over the unit-cell atoms of f·occupancy·exp(-2πi g·r),
// with f the scatterer's factor at |g| = length for the atom's type and B
// (evaluated once per run of atoms of one type). 0 without atoms.
float StructureFactorMagnitude(const TCrystal& crystal, const TCrystal& scatterer, const TVector& hkl, float length);

// Visits the triples of cube shells m = first .. last in shell order: h runs
// 0, 1, .. (+h before -h), inside it k, inside that l, and a triple belongs
// to shell m when its largest absolute index is m. A bound limits the
// absolute value of its index (negative: no limit). The visitor returns
// false to stop the walk; the function returns false when it was stopped.
struct ShellBounds {
  int h = -1, k = -1, l = -1;
};
bool ForEachShellTriple(int firstShell, int lastShell, ShellBounds bounds,
                        const std::function<bool(int h, int k, int l)>& visit);

// Shell sort with gaps n/2, n/4, .. 1 over n elements: outOfOrder(a, b) tells
// whether element a (the earlier) must go after b; swap exchanges them in
// every array of the record.
void ShellSort(int n, const std::function<bool(int a, int b)>& outOfOrder, const std::function<void(int a, int b)>& swap);

// The angle between reflections g1 and g2 of lengths L1, L2 (1/Å), degrees:
// 0 or 180 for (anti)parallel reflections (|cos| within 0.001 of 1).
float AngleBetweenReflections(TCrystal& crystal, TVector g1, TVector g2, float length1, float length2);

// g1 × g2 reduced by ReduceVector: the zone axis that holds both.
TVector ZoneAxisOfReflections(const TVector& g1, const TVector& g2);

// ---- the reflection table ----

struct ReflectionRow {
  TVector hkl;
  float length = 0.0f;              // |g|, 1/Å
  float spacing = 0.0f;             // d = 1/|g| (0 for 000), Å
  float structureFactor = 0.0f;     // |F|, Å
  float extinctionDistance = 0.0f;  // ξ, Å (0 for 000)
};

struct ReflectionList {
  std::vector<ReflectionRow> rows;
  // Lattice points with |g| <= gMax that were not examined because the
  // list was full (their reflections are left out).
  int64_t leftOut = 0;
};

// The most rows a reflection table holds (its count is 16-bit).
constexpr int kMaxReflectionRows = 32767;

// Every reflection with 0 <= |g| <= gMax and |F| > 0.001 (000 included),
// found among the h, k, l with |h| <= gMax·a, |k| <= gMax·b, |l| <= gMax·c,
// in shell order. When more than `capacity` qualify, the `capacity` of
// smallest |g| are listed. The extinction distance at the voltage (kV) is
// ξ = πV cosθ / (λ γ |F|), γ the relativistic mass factor. Empty for
// gMax <= 0 or when gMax·a*, gMax·b* or gMax·c* rounds to 0.
ReflectionList ListReflections(TCrystal& crystal, const TCrystal& scatterer, float kiloVolts, float gMax,
                               int capacity = kMaxReflectionRows);

// The orders of a reflection list: 1 |g| ascending, 2 |F| descending,
// 3 ξ ascending (any other key leaves the order).
void SortReflections(std::vector<ReflectionRow>& rows, int key);

// ---- the angle table and the search ----

struct ReflectionOfLength {
  TVector hkl;
  float length = 0.0f;
};

// Reflections of shells 1 to 9 (indices -9 .. 9) in shell order with
// |g| > 0, up to `limit`; with `excludeForbidden`, only those that pass
// `keep(|F|)`. Sorted by |g| ascending when more than one was found.
std::vector<ReflectionOfLength> ShellReflections(TCrystal& crystal, const TCrystal& scatterer, int limit,
                                                 bool excludeForbidden, const std::function<bool(float)>& keep);

// The criteria of the reflection angle search (angles in degrees,
// spacings in Å, tolerances of the ratio and spacings in percent).
struct AngleSearchCriteria {
  double angle = 45.0;
  double ratio = 1.5;
  double spacing1 = 2.0;
  double spacing2 = 2.0;
  double angleTolerance = 5.0;
  double spacing1Tolerance = 2.0;
  double spacing2Tolerance = 2.0;
  double ratioTolerance = 5.0;
  bool excludeForbidden = true;
  int method = 0;  // 0 angle only, 1 angle and ratio, 2 angle and both spacings
};

struct AngleMatch {
  float angle = 0.0f;
  int first = 0;   // candidate that matches spacing 1 (or the ratio's numerator)
  int second = 0;
};

constexpr int kMaxAngleCandidates = 1000;
constexpr int kMaxAngleMatches = 64;

// The candidates of the search: reflections of shells 1 to 9, with
// excludeForbidden only those whose potential coefficient |F|·47.874/V
// exceeds 0.01 V, at most 1000, sorted by |g|.
std::vector<ReflectionOfLength> AngleSearchCandidates(TCrystal& crystal, const TCrystal& scatterer,
                                                      bool excludeForbidden);
// The pairs (i outer, j inner, both over every candidate) whose angle and
// spacings fit, in the order examined, at most 64.
std::vector<AngleMatch> MatchReflectionAngles(TCrystal& crystal, const std::vector<ReflectionOfLength>& candidates,
                                              const AngleSearchCriteria& criteria);

// ---- the plane calculator ----

// The sign variants of a reflection: (h, k, l), then l, k, k and l negated
// where non-zero, then the same with -h when h is not 0 (1, 2, 4 or 8).
std::vector<TVector> SignVariants(const TVector& g);

struct PlanePair {
  TVector first, second, zone;
  float angle = 0.0f;
};

// Every pair of a sign variant of g1 (outer) and one of g2 (inner) that is
// neither parallel nor antiparallel, with its angle and zone axis; a
// reflection 0 0 0 has no direction and gives no pairs.
std::vector<PlanePair> PlanePairs(TCrystal& crystal, const TVector& g1, const TVector& g2);
