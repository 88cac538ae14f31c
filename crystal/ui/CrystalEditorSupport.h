#pragma once
// Small helpers shared by the crystal editors: atom colours as QColor, atom
// labels, the colour chooser and table commits. The field texts and the
// edited-field rule they use are the dialogs' common ones
// (gui/DialogFieldText.h).

#include <QColor>
#include <QFont>
#include <QString>

#include "crystal/Atoms.h"
#include "gui/DialogFieldText.h"

class QTableWidget;
class QWidget;

// The editors' font: the default one at the given point size.
inline QFont EditorFont(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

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

// The values an atom editor's number fields take: those a structure file's
// atom line holds, so that a crystal written after the edit opens again.
// A coordinate lies within kFarthestSite of the origin in lengths of its
// edge (1 for a coordinate in Å), in whole fractions a little inside the
// bound, which the single-precision numbers of the file keep inside it; an
// edge that is no length counts as 1.
FieldRange AtomCoordinateRange(double edge);
// B and the occupancy are not negative (the reader drops an atom of
// negative occupancy).
inline FieldRange AtomFactorRange() { return AtLeast(0.0); }
// The drawing radius of either sign, as the readers take it.
inline FieldRange AtomRadiusRange() { return FieldRange{-kMaxAtomRadius, kMaxAtomRadius}; }

// Commits a cell still being edited: a Tab key press sent to the table.
void CommitTableEdit(QTableWidget* table);
