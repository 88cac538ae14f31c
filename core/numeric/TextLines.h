#pragma once
// Line reading from a text buffer held in memory, and the case-blind text
// comparison used by the element and space-group look-ups.

// Copies the next non-empty line of a NUL-terminated text buffer into line
// (at most size - 1 characters, NUL-terminated; the rest of a longer line is
// skipped) and moves *cursor past it. Leading blanks, CR and LF are skipped;
// a line ends at CR or LF. False, with an empty line, at the end of the text.
bool ReadLine(char* line, int size, char** cursor);

// Compares the upper-case forms of both texts (each taken to at most 255
// characters) like strcmp: 0 when they are equal ignoring letter case.
int STRCMP(const char* a, const char* b);
