#pragma once
// Plateaus of the peak search: flat-topped extrema, where several touching
// pixels share the extreme value and all pass the candidate test. Touching
// candidates (eight-connectivity) are grouped by union-find over the
// horizontal runs of candidates, in time linear in the runs and
// without limits on the size of a region or of a plateau, and each group of
// two or more pixels is replaced by one candidate at its rounded centre.

#include <cstdint>
#include <vector>

// A horizontal run of candidates: columns x0 .. x1 of row y.
struct CandidateRun {
  int32_t y;
  int32_t x0;
  int32_t x1;
};

// mask: width x height bytes, 1 for a candidate and 0 otherwise; runs: the
// maximal horizontal runs of candidates, in raster order. Each plateau,
// newest first (by its first pixel in raster order, last first), has its
// pixels cleared and its centre set: the mean of its pixels' x and y rounded
// to the nearest integer, halves away from zero. The centre of a ring or an
// L lies outside the plateau and becomes a candidate all the same.
// candidates receives the pixel numbers (y·width + x) of the candidates of
// the reduced mask, in raster order. Throws std::bad_alloc when its working
// lists cannot be had.
void ReducePlateaus(uint8_t* mask, int width, int height, const std::vector<CandidateRun>& runs,
                    std::vector<uint32_t>& candidates);
