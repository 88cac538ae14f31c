#pragma once
// The STEM drift correction's engine (scan-line merge): its settings record,
// arrays, kernels and correlations, merge state and image building, and the
// largest well-covered rectangle of a result.
//
// findLargestRectangle: the largest upright rectangle of the matrix whose
// entries are all at least 1 - threshold (threshold 0.1: a mean density of
// at least 0.9), packed into one 64-bit value of four signed 16-bit fields,
// from the least significant: top row, left column, bottom row, right
// column, all inclusive. Nothing found (or no rows) packs top 0, left 0,
// bottom -1, right -1. Rows and columns beyond 32767 cannot be expressed.

#include <cstdint>
#include <vector>

#include "analysis/drift/NArray.h"
#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "analysis/drift/ScanMergeKernels.h"
#include "analysis/drift/ScanMergeState.h"
#include "core/numeric/Rectangles.h"

int64_t findLargestRectangle(const std::vector<std::vector<double>>& rows, double threshold);

// The packed value's fields.
struct PackedRectangle {
  int top, left, bottom, right;
};
PackedRectangle UnpackLargestRectangle(int64_t packed);
// As a TRect (left, top, right, bottom), the fields unchanged.
TRect LargestRectangleAsTRect(int64_t packed);
