#pragma once
// Finds texts that a widget shows cut off: labels, buttons, check boxes,
// radio buttons, group-box titles, line edits and combo boxes whose text
// needs more room than the widget gives it, measured with the widget's own
// font. Run it on a shown widget after its layout has settled.

#include <string>

class QWidget;

// One line per cut text of the widget and its visible descendants, naming
// the widget's class, object name and text, the room the text needs and the
// room it has (in pixels); empty when every text shows whole, so that a test
// expects "" and prints the cut texts when there are any. The room of a
// widget that sticks out of an ancestor ends at that ancestor's edge
// (scrolled contents excepted). Trailing blanks of a text take no room.
std::string ClippedTexts(const QWidget* root);
// The same for the widths of the texts alone: a text that is wider than
// its room, of line edits only a number (a field of text scrolls). Texts
// lower than their room and texts under other widgets are not looked for.
std::string TextsWiderThanTheirRoom(const QWidget* root);

// One line per shown line edit of the widget whose validator takes a value
// wider than the room the field gives its text: for a whole-number field the
// wider of its lowest and highest value, for a real-number field the wider of
// the two written with all the decimals it takes (ranges beyond a billion are
// taken as open and not measured); the field of an editable combo box for
// the widest of its items. Empty when every field is wide enough.
std::string FieldsNarrowerThanTheirValues(const QWidget* root);
