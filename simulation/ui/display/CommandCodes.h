#pragma once
// The short name the display windows' sources give a four-character code in
// their command, object-type and menu tables. For source files only: a
// source names it with a using-declaration in its own anonymous namespace.

#include "core/messaging/FourCharCode.h"

namespace display_codes {

constexpr unsigned int C(const char (&code)[5]) { return FourCharCode(code); }

}  // namespace display_codes
