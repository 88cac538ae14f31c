#pragma once
// The operators of a space group as a list of SymmetryOperation, made from
// the generator table of the resources without a crystal. The expansion is
// the crystal's own (TCrystal::AssembleSpacegroup): the same table line, the
// same generator codes, products folded into [0, 1) and compared within
// 0.001. The second setting (origin choice 2, rhombohedral axes) is built
// as the crystal builds it, each generator turned by the table's
// change-of-setting pair.
//
// Reentrant: the work matrices live in each call.

#include <QByteArray>
#include <QList>

#include "core/numeric/Vectors.h"
#include "crystal/CrystalStructureRecords.h"

// The operators of group n (1..230). A table that cannot be read gives the
// identity alone after a message; n outside 1..230 gives an empty list.
QList<SymmetryOperation> AssembleSpacegroup(int number, bool secondSetting = false);
// Line n (1..230) of the generator table. A table that cannot be opened or
// has fewer lines gives its message and the line of group 1.
QByteArray SpacegroupTableLine(int number);
// The operators of one line of the generator table.
QList<SymmetryOperation> GenerateSpacegroup(const char* line, bool secondSetting = false);

// A decoded table line: the generators (at most 20), the centrosymmetry flag
// and the change-of-setting pair P, Q (identities when the line has none).
struct DecodedSpaceGroupLine {
  TMatrix generators[20];
  int numGenerators = 0;
  int centrosymmetric = 0;
  bool hasAlternativeSetting = false;
  TMatrix p{1.0};
  TMatrix q{1.0};
};
void DecodeSpcgrp(const char* line, DecodedSpaceGroupLine* out);
// The generator of a rotation and a translation code (no change of setting).
void DecodeGenerator(int rotationCode, int translationCode, TMatrix* out);
// True when no matrix of the list equals m within 0.001 in every element.
bool NewSymop(const TMatrix& m, const QList<TMatrix>& list);
bool IsIdentity(const TMatrix& m);
// The record of an operator matrix: its text, rotation and translation.
SymmetryOperation SymmetryOperationFromMatrix(const TMatrix& m);

// The group (1..230) whose operators, in either setting, are the given ones
// in any order (translations compared modulo 1 within 0.001); 0 when none
// is. secondSetting tells which setting matched.
int IdentifySpaceGroup(const QList<SymmetryOperation>& operations, bool* secondSetting);
