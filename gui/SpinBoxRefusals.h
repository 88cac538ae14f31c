#pragma once
// Spin boxes put their last value back when the text typed into them is
// out of their range ("-5" in a box of 0 to 100), without a word. A dialog
// that follows them (FollowSpinBoxTyping) remembers such a text, and its OK
// refuses it by the field's label (SpinBoxRefusal), so that the typed value
// is not silently replaced by the one shown before.

#include <QString>

class QWidget;

// Makes every spin box of the dialog remember a typed text it cannot take;
// a value it takes afterwards (typed or stepped) forgets it.
void FollowSpinBoxTyping(QWidget* dialog);
// The refusal of the first spin box (in creation order) whose typed text
// was put back, naming it by its label and stating its range; empty when
// there is none. The remembered texts are forgotten, so the refusal is
// given once and the box shows the value it kept.
QString SpinBoxRefusal(QWidget* dialog);
