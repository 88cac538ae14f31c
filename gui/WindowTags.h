#pragma once
// The shared table of "A<n>" tags held by image and table windows.

// The number of tags: n runs from 0 to kWindowTagCount - 1.
inline constexpr int kWindowTagCount = 500;

// The table of kWindowTagCount flags, made on first use.
char* WindowTagTable();
// The lowest free tag, or -1 when all are taken.
int FirstFreeWindowTag();
// Takes tag n for a window that holds `held` (-1 for none): the held tag is
// let go first, so asking for it again keeps it; a taken or negative n gets
// the lowest free tag, and n above the range is brought into it with a
// message. Returns the tag taken, or -1 when every tag is in use (the window
// keeps the one it held).
int ClaimWindowTag(int n, int held);
