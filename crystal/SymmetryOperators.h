#pragma once
// Symmetry operators as matrices and texts.
//
// An operator is a TMatrix acting on fractional (x, y, z, 1) taken as a
// column: rotation in the upper-left 3x3 block, translation in column 3,
// row 3 (0, 0, 0, 1). Its text reads like -x+1/2,y,z+1/4. Space groups are
// stored as generator codes: a rotation code (18 bits, two octal digits a
// row: the first marks negative terms, the second the terms present, 4 = x,
// 2 = y, 1 = z) and a translation code (six hex nibbles: numerator and
// denominator for x, y, z; a numerator above 8 stands for 8 - n).

#include <QString>

#include "core/numeric/Vectors.h"

class TCrystal;

// The 64 rotation codes of the generators (entries 1..48 cubic, 49..64
// hexagonal), indexed from 0.
extern const int generators[64];

// The operator of a pair of codes, without any change of setting.
void DecodeGeneratorCodes(int rotationCode, int translationCode, TMatrix* out);
// out = a * b; each translation folded into [0, 1), and set to 0 above
// 0.999 or below 0.001.
void ApplyGenerator(const TMatrix* a, const TMatrix* b, TMatrix* out);
// The inverse of a change-of-setting operator: adjugate over determinant for
// the rotation, the negated translation (exact for the table's operators,
// which are pure shifts or pure rotations).
void GetInverse(const TMatrix* in, TMatrix* out);

// Operator texts. Both readers take any letter case, multi-digit fractions,
// decimals and whole numbers; a text they cannot read is refused (false, the
// matrix unchanged) and named in the log. The writers fold translations into
// [0, 1) first and snap them to the fraction they write.
bool DecodeGeneralSymop(const char* text, TMatrix* op);
void EncodeGeneralSymop(char* text, TMatrix* op);
bool DecodeSymop(const char* text, TMatrix* op);
void EncodeSymop(char* text, TMatrix* op);
// Reads one operator expression (such as -x+y+1/2) into a row: coefficients
// of x, y, z and the translation. False when the text is not an expression.
bool ParseSymopExpression(const char* text, double coefficients[3], double* translation);

// Text of a coefficient's magnitude: empty for 1, a listed fraction, an
// integer, else "%f".
void EncodeValueText(double value, char* text);
// The signed number at the end of a piece of operator text (after its last
// letter): fractions with any numerator and denominator, decimals, integers.
void DecodeValueText(const char* text, double* value);

// True for one or two characters equal, ignoring case, to one of the symbols
// H..U.
bool IsElementSymbol(const QString& text);

// Whether two pairs of lattice directions in two crystals enclose the same
// angle (within 0.01 rad).
bool PossibleOrientationRelationship(TCrystal* crystal1, TVector first1, TVector second1, TCrystal* crystal2,
                                     TVector first2, TVector second2);
