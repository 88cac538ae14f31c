#pragma once
// Asking the system to back a large block of fresh memory by huge pages:
// filling a few hundred megabytes otherwise takes one page fault per 4 KB.
// A hint only (failing it, or a system without them, changes nothing);
// blocks under 8 MB are left alone.

#include <cstddef>

// Advises the whole huge pages inside [begin, begin + bytes).
void AdviseHugePages(const void* begin, size_t bytes);
