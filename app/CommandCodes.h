#pragma once
// The table of menu command codes: which object of the menu bar sends which
// four-character code. The application registers every row with its signal
// mapper at start-up; windows answer the codes in their handleCommand and
// report their state through GetCommandStatus.

#include <cstddef>

struct CommandCodeEntry {
  // The four characters of the code ("fft " for a three-letter code).
  const char* code;
  // Object name of the action or top-level menu that sends the code; "" for
  // the two items of the Windows menu that have no name (Quit and about),
  // null for a code that no menu item sends (reached only by code).
  const char* object;
  // Where the item sits, for readers of the table ("File › Image Stack").
  const char* menu;
};

// The rows in menu-bar order.
const CommandCodeEntry* CommandCodeTable();
std::size_t CommandCodeCount();

// The code value of a row (first character in the most significant byte).
unsigned int CommandCodeValue(const CommandCodeEntry& entry);
