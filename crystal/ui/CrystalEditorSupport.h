#pragma once
// Small helpers shared by the crystal editors: printf-formatted field texts,
// the number of a field text, the rule that tells an edited field from one
// the user left alone, and atom colours as QColor.
//
// A field counts as edited when the number of its text differs from the
// number of the text the dialog wrote into it. A field left alone therefore
// keeps the unrounded value behind the rounded text it shows.

#include <QColor>
#include <QString>

#include "crystal/Atoms.h"

class QTableWidget;
class QWidget;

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

QColor AtomQColor(const AtomColor& color);
// The 16-bit channels of the QColor; pad and alpha of the atom colour stay.
void SetAtomColor(AtomColor* color, const QColor& from);

// The label of an atom: element symbol followed by the tag (Fe2).
QString AtomLabel(const TAtom& atom);
// Sets element and tag from a label: the element of atomno (1..92), the
// symbol one or two letters long as it matches, and the rest of the label
// as the tag (at most 4 characters, empty when nothing follows). False, with
// the atom unchanged, when the label names no element.
bool ApplyAtomLabel(TAtom* atom, const QString& label);

// The colour dialog of the editors: true, with the colour in *chosen, when
// the user picked one. Tests install their own chooser (null restores the
// dialog).
bool ChooseColor(const QColor& initial, QWidget* parent, QColor* chosen);
using ColorChooser = bool (*)(const QColor& initial, QWidget* parent, QColor* chosen);
void SetColorChooser(ColorChooser chooser);

// Commits a cell still being edited: a Tab key press sent to the table.
void CommitTableEdit(QTableWidget* table);
