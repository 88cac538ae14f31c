#pragma once
// Asking the system to back a large block of fresh memory by huge pages:
// filling a few hundred megabytes otherwise takes one page fault per 4 KB.
// A hint only (failing it, or a system without them, changes nothing);
// blocks under 8 MB are left alone. And handing the allocator's free pages
// back once a large step has freed much.

#include <cstddef>

// Advises the whole huge pages inside [begin, begin + bytes).
void AdviseHugePages(const void* begin, size_t bytes);

// Hands the whole free pages the allocator keeps in its heaps back to the
// system (a few milliseconds): the many small blocks a large step freed
// otherwise stay resident until they are used again, beside the arrays the
// next step maps afresh. Does nothing where the allocator cannot.
void ReturnFreePagesToSystem();
