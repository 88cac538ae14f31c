#pragma once
// A large block of fresh memory made ready on several threads. The first
// write to a page the system has not handed out yet is slow: the page is
// zeroed, and on a virtual machine it may first have to come from the host
// (about 1 ms per MB here on one thread). Threads take their pages in
// parallel, so entering them on several threads before the block is filled
// in order makes that cost a fraction; pages already held cost next to
// nothing. Blocks under 8 MB are left alone.

#include <cstddef>

// Advises huge pages for [begin, begin + bytes) and writes a zero byte into
// each of its pages, in parts on several threads. For storage whose
// contents are not yet of use (before its objects are made).
void EnterFreshBlock(void* begin, size_t bytes);
