#pragma once
// The largest upright rectangle of a matrix whose entries all reach a
// minimum, by the histogram-and-stack method: one pass over the rows, each
// row's column heights searched with a stack of column indices. Of several
// rectangles of the largest area the first found wins: the one that ends
// highest, and within that row the one found first.
//
// The drift correction's findLargestRectangle (analysis/) packs this result;
// the image rotation that crops to the source's pixels uses it directly.

#include <vector>

// Inclusive row and column indices; an empty result (no entry reaches the
// minimum, or no rows) has top 0, left 0, bottom -1, right -1.
struct MatrixRectangle {
  int top = 0;
  int left = 0;
  int bottom = -1;
  int right = -1;
};

// rows[i][j] is row i, column j; every row is as long as the first (shorter
// rows count as holding no entry beyond their end).
MatrixRectangle LargestRectangleAtLeast(const std::vector<std::vector<double>>& rows, double minimum);
