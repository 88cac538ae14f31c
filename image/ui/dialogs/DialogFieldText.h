#pragma once
// The texts of dialog number fields: printf-formatted values, the number a
// field's text reads as, and the rule that tells a field the user edited
// from one left alone.
//
// A field counts as edited when the number of its text differs from the
// number of the text the dialog wrote into it. A field left alone therefore
// keeps the unrounded value behind the rounded text it shows, and a typed
// value that differs only slightly from the stored one is still taken.

#include <QString>

// The value in a printf format of one double ("%.4f", "%.2f").
QString FormatValue(const char* format, double value);
// The text as a single-precision number, the way the C library reads a
// number at the start of a text; a text that does not start with a number
// reads as 0.
float FieldNumber(const QString& text);
// Whether the text reads as a number at all (blanks around it allowed).
bool IsNumberText(const QString& text);
// True when the number of now differs from the number of written.
bool FieldEdited(const QString& written, const QString& now);
