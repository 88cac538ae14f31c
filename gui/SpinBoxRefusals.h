#pragma once
// Spin boxes drop a keystroke their range cannot take ("e" of "1e400", the
// tenth digit of a count) and put their last value back when the editing
// ends on a text they cannot take, without a word. A dialog that follows
// them (FollowSpinBoxTyping) lets every text be typed in full and remembers
// one its box could not take; its OK refuses it through the shared field
// check (FieldTextRefusal: the field's label and range, SpinBoxRefusal), so
// that the typed value is neither cut nor silently replaced by the one
// shown before.

#include <QString>

class QAbstractSpinBox;
class QWidget;

// Makes every spin box of the dialog keep and remember a typed text it
// cannot take; a value it takes afterwards (typed, stepped or set) forgets
// it. Boxes with a prefix, a suffix or a special-value text keep their own
// typing rules.
void FollowSpinBoxTyping(QWidget* dialog);
// The refusal of the first spin box (in creation order) holding a typed
// text it could not take, naming it by its label (with its column's head
// where its row label names several boxes) and stating its range; empty
// when there is none. *refusedBox, when given, receives that box. The
// refused text is put back into its box, so the dialog shows what was
// typed, and stays refused until the box takes a value. A typed number
// within the range that the box could not show as typed (more decimals
// than it has, "1e1") is taken as its value.
QString SpinBoxRefusal(QWidget* dialog, QAbstractSpinBox** refusedBox = nullptr);
// Whether the box holds a typed text it could not take, which OK will
// refuse: a dialog then leaves the box's value alone when the editing ends.
bool HoldsRefusedText(const QAbstractSpinBox* box);
