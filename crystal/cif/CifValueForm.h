#pragma once
// How a text can stand as a CIF value: bare, between apostrophes, between
// double quotes, as a text field, or not at all. Every writer of CIF text
// asks here, so that what one writes another reads back as the same text.
//
// A text field is taken to be written as ";" on a line of its own, the
// text, a line break and ";": the text may then hold any line but one that
// begins with ";". A quoted value holds no line break and not its own quote
// character. A bare value is non-empty, holds no blank, tab or line break,
// does not begin with one of _ # $ ' " [ ] ;, is not "?" or "." (the marks of
// an unknown and an inapplicable value) and does not begin with a reserved
// word (data_, loop_, save_, global_, stop_, in any case).

#include <string_view>

enum class CifValueForm { Bare, SingleQuoted, DoubleQuoted, TextField, None };

bool CifCanBeBare(std::string_view text);
bool CifCanBeQuoted(std::string_view text, char quote);
bool CifCanBeTextField(std::string_view text);

// The first form that holds the text, in the order bare (only with
// allowBare), apostrophes, double quotes, text field. With
// textFieldFromLength, a text of that many bytes or more is written as a
// text field when it can be.
CifValueForm ChooseCifValueForm(std::string_view text, bool allowBare, size_t textFieldFromLength = 0);
