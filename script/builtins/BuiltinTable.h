#pragma once
// The builtin functions of the script language: one table of rows (name,
// handler, help text) in a fixed order, looked up by name without regard to
// case. A handler reads its own argument list (the next token is its "("),
// leaves its result in ret_value and returns non-zero when there is one.

#include <cstddef>

using TBuiltinHandler = int (*)();

struct TBuiltinRow {
  const char* name;  // lower case
  TBuiltinHandler handler;
  const char* help;
};

// The rows, ended by a row with an empty name and no handler.
extern const TBuiltinRow intern_func[];
// The number of rows before the end row.
size_t BuiltinRowCount();
// The row of a name (any case), or -1; a name on several rows maps to its
// last row.
int FindBuiltin(const char* name);
