#pragma once
// The depth order of a view's places, back to front (IncreasingDepthOrder
// in crystal/Atoms.h): the depths sorted by their bits, and the Shell sort
// (gaps n/2, n/4, ..., 1, each pass an insertion sort of the gap's chains)
// of the ranks of equal depths, which decides where equal depths go. A large
// view's steps run in parts on the part threads, to the order one thread
// finds.

#include <cstdint>
#include <vector>

// A depth as bits that order as the numbers do, with its place.
struct KeyedDepth {
  uint64_t bits;
  uint32_t place;
};

// The bits of a depth that is no NaN (-0 as 0).
inline uint64_t DepthBits(double depth) {
  if (depth == 0.0) depth = 0.0;
  uint64_t bits;
  static_assert(sizeof bits == sizeof depth);
  __builtin_memcpy(&bits, &depth, sizeof bits);
  return (bits >> 63) ? ~bits : (bits | (uint64_t(1) << 63));
}

// The order of the keyed depths (keyed[i] the depth of place i), as the Shell
// sort of the depths leaves it: the keys sorted by their bits (passes over
// 11 bits at a time, each stable); when no two are equal that is the order,
// else the Shell sort of each key's rank among the distinct keys decides
// where equal keys go. keyed is used up.
std::vector<int64_t> DepthOrderOfKeys(std::vector<KeyedDepth>& keyed);

// Sorts the n elements by their upper 32 bits (the rank) to the arrangement
// the element-by-element passes leave, ties included. A pass leaves each of
// its chains in the order a stable sort by rank gives it; so a large sort's
// pass runs in parts on the part threads: the gap's chains shared out among
// the parts while each part still has long runs of neighbouring places, else
// each part sorting the chains within a stretch of the places (whole rows of
// the gap) and the caller then passing once more over all of them, which
// moves only the elements that belong in an earlier stretch.
void ShellSortRanks(uint64_t* elements, int64_t n);

// The parts a large view's work over n places is cut into on the part
// threads (at least 16 384 places each): one below 32 768 places.
int DepthOrderParts(int64_t n);
