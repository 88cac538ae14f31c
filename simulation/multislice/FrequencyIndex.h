#pragma once
// Where a frequency index of the grid is stored: the negative ones count
// from the end of their row or column. For source files only: a source
// names it with a using-declaration in its own anonymous namespace.

namespace frequency_index {

// The array index of frequency index i (-n < i < n) on an axis of n points.
inline int wrapped(int i, int n) { return i < 0 ? i + n : i; }

}  // namespace frequency_index
