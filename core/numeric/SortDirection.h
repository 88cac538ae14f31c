#pragma once
// The sort order of the peak lists and of the atom sorts: 1 is decreasing.

enum SortDirection : int { kSortIncreasing = 0, kSortDecreasing = 1 };
