#pragma once
// The plane groups by name and the symmetry relations they impose on the
// reflections (h, k) of a two-dimensional crystal. The groups come in 22
// settings (pm, pg, cm and pmg also with the axes exchanged, p4g twice);
// the seventeen group names themselves (gPlaneGroup) and their numbering are
// those of the origin search in image/OriginSearch.h.
//
// equiv2 gives the class of reflections a symbol makes equivalent to (h, k),
// one relation code per member:
//    1  same phase              -1  Friedel mate of a code-1 member
//    3  same phase, centric      200  phase + π
//  300  −(phase + π)            1000  phase + π, centric
//    0  systematically absent (the amplitude must vanish)
// A class has at most kMaxClassMembers members. Pure functions; no state.

#include "image/OriginSearch.h"

// Symbols of the 22 settings (four characters, blank padded); setting n is
// entry n − 1.
extern const char* const gPlaneGroupSymbols[22];
// Display names of the settings in the quantification window's list.
extern const char* const gAlternatePlaneGroup[22];
// Symbols of the seventeen groups, as equiv2 takes them.
extern const char* const gPlaneGroupS[17];
// The older upper-case spelling of the group symbols.
extern const char* const gOldPlaneGroupSymbols[17];

constexpr int kMaxClassMembers = 12;

enum RelationCode : int {
  kRelationAbsent = 0,
  kRelationSame = 1,
  kRelationFriedel = -1,
  kRelationCentric = 3,
  kRelationShifted = 200,
  kRelationShiftedFriedel = 300,
  kRelationShiftedCentric = 1000
};

// Fills hs, ks and codes (at least kMaxClassMembers entries each) with the
// class of (h, k) under the symbol (first four characters compared) and
// sets n. An unknown symbol gives the reflection alone with code 1.
void equiv2(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);

// The family rules behind equiv2 (same arguments).
void ms(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);
void p2symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);
void p2mgs(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);
void p2ggs(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);
void p4symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);
void p4mg(int* hs, int* ks, int* codes, int h, int k, int& n);
void p3symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);
void p6symm(int* hs, int* ks, int* codes, int h, int k, int& n, const char* symbol);

// Lattice classes of the settings and groups.
enum LatticeClass : int { kObliqueLattice, kRectangularLattice, kSquareLattice, kHexagonalLattice };
// The class of a number: the 17-group numbering when count is 17, the 22
// settings otherwise.
LatticeClass PlaneGroupLatticeClass(int number, int count);
// The symbol of a number in the numbering chosen by count (null outside it).
const char* PlaneGroupSymbol(int number, int count);
// Whether a metric (reciprocal lengths a*, b*, angle γ* in degrees) fits a class.
bool MetricFitsLatticeClass(LatticeClass lattice, float recipA, float recipB, float gammaStar);
