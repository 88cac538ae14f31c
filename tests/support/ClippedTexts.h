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
