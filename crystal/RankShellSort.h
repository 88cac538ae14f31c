#pragma once
// The Shell sort (gaps n/2, n/4, ..., 1, each pass an insertion sort of the
// gap's chains) of elements that pack a rank above a place in one word, as
// the view's depth order sorts the ranks of its depths.

#include <cstdint>

// Sorts the n elements by their upper 32 bits (the rank) to the arrangement
// the element-by-element passes leave, ties included. A pass leaves each of
// its chains in the order a stable sort by rank gives it; so a large sort's
// pass runs in parts on the part threads: the gap's chains shared out among
// the parts while each part still has long runs of neighbouring places, else
// each part sorting the chains within a stretch of the places (whole rows of
// the gap) and the caller then passing once more over all of them, which
// moves only the elements that belong in an earlier stretch.
void ShellSortRanks(uint64_t* elements, int64_t n);
